#include "wallet/AboutDialog.h"
#include "wallet/ImportDialog.h"
#include "wallet/SecretInput.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

TEST(ImportDialog, FormAndKeyText)
{
    ImportDialog dialog;
    EXPECT_EQ(dialog.objectName(), "ImportDialog");
    EXPECT_EQ(dialog.windowTitle(), "Import wallet");
    EXPECT_EQ(dialog.size(), QSize(400, 164));
    auto* description = dialog.findChild<QLabel*>("importDescriptionLabel");
    auto* hint = dialog.findChild<QLabel*>("importDescription2");
    auto* input = dialog.findChild<QLineEdit*>("keyInput");
    auto* buttons = dialog.findChild<QDialogButtonBox*>("importButtonBox");
    ASSERT_TRUE(description && hint && input && buttons);
    EXPECT_EQ(description->text(), "Enter your  private key.");
    EXPECT_TRUE(description->wordWrap());
    EXPECT_EQ(hint->text(), "If you wish to create new wallet then press Cancel and new key will be generated.");
    EXPECT_EQ(buttons->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);

    dialog.show();
    EXPECT_TRUE(hint->isVisible());
    dialog.hideNewKeyHint();
    EXPECT_FALSE(hint->isVisible());

    input->setText(QString::fromUtf8("p\xC3\xA4ss"));
    SecureString const text = dialog.keyText();
    EXPECT_EQ(std::string(text.data(), text.size()), "p\xC3\xA4ss");
    EXPECT_GE(text.capacity(), 1024u);
}

TEST(ImportDialog, ButtonsAcceptAndReject)
{
    ImportDialog dialog;
    auto* buttons = dialog.findChild<QDialogButtonBox*>("importButtonBox");
    buttons->button(QDialogButtonBox::Ok)->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    buttons->button(QDialogButtonBox::Cancel)->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST(ImportDialog, KeyTextStopsAtAZeroCharacter)
{
    ImportDialog dialog;
    dialog.findChild<QLineEdit*>("keyInput")->setText(QString("abc") + QChar(0) + "def");
    SecureString const text = dialog.keyText();
    EXPECT_EQ(std::string(text.data(), text.size()), "abc");
}

TEST(ImportDialog, BlanksTheKeyBeforeItsWidgetsGo)
{
    auto* dialog = new ImportDialog;
    auto* input = dialog->findChild<QLineEdit*>("keyInput");
    input->setText("secret");
    QStringList texts;
    QObject::connect(input, &QLineEdit::textChanged, [&](QString const& text) { texts << text; });
    delete dialog;
    EXPECT_EQ(texts, QStringList({"      "}));
}

TEST(SecretInput, BlankingKeepsTheLengthAndDropsTheText)
{
    QLineEdit field;
    field.setText("secret");
    blankSecretField(field);
    EXPECT_EQ(field.text(), "      ");
}

TEST(AboutDialog, ShowsLogoVersionAndLinks)
{
    AboutDialog dialog;
    EXPECT_EQ(dialog.objectName(), "AboutDialog");
    EXPECT_EQ(dialog.windowTitle(), "About KOXWallet");
    EXPECT_EQ(dialog.size(), QSize(400, 282));
    auto* logo = dialog.findChild<QLabel*>("logoLabel");
    ASSERT_TRUE(logo);
    QPixmap const picture = logo->pixmap(Qt::ReturnByValue);
    EXPECT_EQ(picture.size(), QSize(210, 110));
    EXPECT_EQ(dialog.findChild<QLabel*>("versionLabel")->text(), "KOX GUI Application \nVersion 0.0.5");
    EXPECT_FALSE(dialog.findChild<QLabel*>("descriptionLabel")->text().isEmpty());
    EXPECT_TRUE(dialog.findChild<QLabel*>("descriptionLabel")->wordWrap());
    for (char const* link : {"koxUrl", "qtUrl"}) {
        auto* label = dialog.findChild<QLabel*>(link);
        ASSERT_TRUE(label) << link;
        EXPECT_TRUE(label->text().contains("<a href=")) << link;
        EXPECT_TRUE(label->openExternalLinks()) << link;
    }
    EXPECT_EQ(dialog.findChild<QLabel*>("koxUrl")->textFormat(), Qt::RichText);
    EXPECT_EQ(dialog.findChild<QDialogButtonBox*>("buttonBox")->standardButtons(), QDialogButtonBox::Ok);
}

TEST(Resources, EveryCompiledInFileIsPresentAndTheCertificateIsOnlyAPlaceholder)
{
    AboutDialog registersResources;
    for (char const* path : {":/KOX_Logo_all1.png", ":/KOX.ico", ":/KOX.icns", ":/KOX.crt"}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path;
        EXPECT_GT(file.size(), 0) << path;
    }
    QFile certificate(":/KOX.crt");
    ASSERT_TRUE(certificate.open(QIODevice::ReadOnly));
    QByteArray const text = certificate.readAll();
    EXPECT_TRUE(text.startsWith("PLACEHOLDER"));
    EXPECT_FALSE(text.contains("BEGIN CERTIFICATE"));
}
