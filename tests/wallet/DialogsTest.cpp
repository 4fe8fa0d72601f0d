/*
 * Builds each wallet dialog and checks its object names, titles, sizes, texts and buttons, along
 * with how its accessors return what was entered. The SecretInput tests drive a plain QLineEdit
 * through guardSecretField, secretFieldText and wipeSecretField. Guarding comes first; after it,
 * typing must keep the text in one buffer, leave no undo history and tell input methods nothing.
 * Wiping must empty the field without touching a string its giver still holds. Keystrokes go
 * through the type helper, so they reach the widget's key handling the way a keyboard's would,
 * rather than going through setText.
 */
#include "wallet/AboutDialog.h"
#include "wallet/EnterPassword.h"
#include "wallet/ImportDialog.h"
#include "wallet/SecretInput.h"
#include "wallet/SwitchAccount.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QInputMethodQueryEvent>
#include <QItemSelectionModel>
#include <QJsonArray>
#include <QListView>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Types the text key by key, as a keyboard would.
void type(QLineEdit& field, char const* text)
{
    // Sends one key click per byte, so only ASCII text arrives as written; every call here passes
    // ASCII.
    for (char const* c = text; *c != '\0'; ++c)
        QTest::keyClick(&field, *c);
}

} // namespace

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
    // findChild returns null for a missing or renamed child, and the ASSERT stops the test before
    // any of them is dereferenced.
    ASSERT_TRUE(description && hint && input && buttons);
    EXPECT_EQ(description->text(), "Enter your  private key.");
    EXPECT_TRUE(description->wordWrap());
    EXPECT_EQ(hint->text(), "If you wish to create new wallet then press Cancel and new key will be generated.");
    EXPECT_EQ(buttons->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);

    // The hint's visibility means something only once the dialog is shown, because children of a
    // hidden window always report isVisible as false.
    dialog.show();
    EXPECT_TRUE(hint->isVisible());
    dialog.hideNewKeyHint();
    EXPECT_FALSE(hint->isVisible());

    // The text holds one two-byte UTF-8 character, so keyText must return the five UTF-8 bytes and
    // not the four characters.
    input->setText(QString::fromUtf8("p\xC3\xA4ss"));
    SecureString const text = dialog.keyText();
    EXPECT_EQ(std::string(text.data(), text.size()), "p\xC3\xA4ss");
    // The returned SecureString is expected to have room for at least 1024 bytes, whatever the
    // length of the key.
    EXPECT_GE(text.capacity(), 1024u);
}

TEST(ImportDialog, ButtonsAcceptAndReject)
{
    ImportDialog dialog;
    auto* buttons = dialog.findChild<QDialogButtonBox*>("importButtonBox");
    // Ok and then Cancel are clicked on the same dialog, and each click overwrites the result the
    // one before it set.
    buttons->button(QDialogButtonBox::Ok)->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    buttons->button(QDialogButtonBox::Cancel)->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST(ImportDialog, KeyTextIsTakenWholeEvenWithAZeroCharacter)
{
    ImportDialog dialog;
    // The zero character sits inside the text, so the expected value is given an explicit length
    // of 7; a plain C-string constructor would stop at the zero.
    dialog.findChild<QLineEdit*>("keyInput")->setText(QString("abc") + QChar(0) + "def");
    SecureString const text = dialog.keyText();
    EXPECT_EQ(std::string(text.data(), text.size()), std::string("abc\0def", 7));
}

TEST(SecretInput, TheTextIsTheUtf8ThatQtMakes)
{
    // The bytes must be those the store was encrypted under, whatever was typed.
    QString const cases[] = {
        "plain ascii",
        QString::fromUtf8("p\xC3\xA4ss \xE2\x82\xAC \xF0\x9F\x98\x80"),
        QString("a") + QChar(0xD800) + "b",
        QString("a") + QChar(0xDC00) + QChar(0xD800),
        QString("end") + QChar(0xD83D),
        QString("zero") + QChar(0) + "inside",
        QString(QChar(0x07FF)) + QChar(0x0800) + QChar(0xFFFF),
    };
    // Lone, reversed and trailing surrogates and a zero character are compared against whatever
    // QString::toUtf8 makes of them, so secretFieldText must reproduce Qt's conversion exactly
    // rather than encode on its own.
    for (QString const& text : cases) {
        QLineEdit field;
        guardSecretField(field);
        field.setText(text);
        SecureString const utf8 = secretFieldText(field);
        // The size is passed explicitly so the zero-character case is compared in full.
        EXPECT_EQ(QByteArray(utf8.data(), static_cast<int>(utf8.size())), text.toUtf8()) << text.toStdString();
    }
}

TEST(SecretInput, ATextSetOnTheFieldIsLeftToItsGiver)
{
    // The wipe reaches the field's own buffer only (the memory probe shows it gone): a text the
    // field shares with whoever set it is theirs, and must not turn into zeros under them.
    for (QLineEdit::EchoMode const mode : {QLineEdit::Normal, QLineEdit::Password}) {
        QLineEdit field;
        field.setEchoMode(mode);
        guardSecretField(field);
        // Concatenated at run time, so given holds its own string data, which the field can share
        // after setText.
        QString const given = QString("given ") + "text";
        field.setText(given);
        wipeSecretField(field);
        EXPECT_EQ(given, "given text") << mode;
        EXPECT_EQ(field.text(), "") << mode;
    }
}

TEST(SecretInput, TypingNeverMovesTheTextAndLeavesNoHistory)
{
    for (QLineEdit::EchoMode const mode : {QLineEdit::Normal, QLineEdit::Password}) {
        SCOPED_TRACE(mode);
        QLineEdit field;
        field.setEchoMode(mode);
        guardSecretField(field);
        EXPECT_EQ(field.maxLength(), longestSecretText);
        // This is the data pointer of the empty guarded field. Every edit below must leave the
        // text at this address, even though the typed text is longer than thirty characters.
        QChar const* const buffer = field.text().constData();
        type(field, "a pass phrase longer than the thirty characters Qt reserves");
        // Left puts the cursor before the final s, Backspace removes the e before it and x goes in
        // its place, so reserves becomes reservxs with the cursor one short of the end.
        QTest::keyClick(&field, Qt::Key_Left);
        QTest::keyClick(&field, Qt::Key_Backspace);
        type(field, "x");
        EXPECT_EQ(field.text(), "a pass phrase longer than the thirty characters Qt reservxs");
        EXPECT_EQ(field.cursorPosition(), field.text().size() - 1);
        EXPECT_EQ(field.text().constData(), buffer);
        // Undo stays unavailable after all these edits, so the field keeps no earlier version of
        // the text.
        EXPECT_FALSE(field.isUndoAvailable());
        // A password field takes undo for clearing it; any other field has nothing to undo.
        QTest::keyClick(&field, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(field.text(), mode == QLineEdit::Normal ? "a pass phrase longer than the thirty characters Qt reservxs" : "");

        wipeSecretField(field);
        EXPECT_EQ(field.text(), "");
    }
}

TEST(SecretInput, InputMethodsAreNotToldTheText)
{
    QLineEdit field;
    field.setEchoMode(QLineEdit::Password);
    guardSecretField(field);
    type(field, "secret");
    // Asks for every text-bearing property at once, along with the cursor position, enabled state
    // and hints, as an input method would.
    QInputMethodQueryEvent query(Qt::ImSurroundingText | Qt::ImCurrentSelection | Qt::ImTextBeforeCursor |
                                 Qt::ImTextAfterCursor | Qt::ImCursorPosition | Qt::ImEnabled | Qt::ImHints);
    QCoreApplication::sendEvent(&field, &query);
    for (Qt::InputMethodQuery const text : {Qt::ImSurroundingText, Qt::ImCurrentSelection, Qt::ImTextBeforeCursor,
                                            Qt::ImTextAfterCursor})
        EXPECT_EQ(query.value(text).toString(), "") << text;
    // The field still reports itself enabled and marked as hidden text, but its cursor position is
    // 0.
    EXPECT_EQ(query.value(Qt::ImCursorPosition).toInt(), 0);
    EXPECT_TRUE(query.value(Qt::ImEnabled).toBool());
    EXPECT_TRUE(query.value(Qt::ImHints).toInt() & Qt::ImhHiddenText);
}

TEST(EnterPassword, FormTextsAndPassPhrase)
{
    // Both modes share the same form; only the intro text depends on confirm.
    for (bool confirm : {false, true}) {
        SCOPED_TRACE(confirm);
        EnterPassword dialog(nullptr, confirm);
        EXPECT_EQ(dialog.objectName(), "EnterPassword");
        EXPECT_EQ(dialog.windowTitle(), "Authentication");
        EXPECT_EQ(dialog.size(), QSize(426, 99));
        auto* intro = dialog.findChild<QLabel*>("encryptedIntroLabel");
        auto* input = dialog.findChild<QLineEdit*>("passwordInput");
        auto* buttons = dialog.findChild<QDialogButtonBox*>("buttonBox");
        ASSERT_TRUE(intro && input && buttons);
        EXPECT_EQ(intro->text(), confirm ? "Confirm your password:" : "Please enter password to proceed.");
        EXPECT_TRUE(intro->wordWrap());
        EXPECT_EQ(input->echoMode(), QLineEdit::Password);
        EXPECT_EQ(buttons->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        buttons->button(QDialogButtonBox::Ok)->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        buttons->button(QDialogButtonBox::Cancel)->click();
        EXPECT_EQ(dialog.result(), QDialog::Rejected);

        // A pasted pass phrase is taken whole, a zero character in it too.
        input->setText(QString::fromUtf8("p\xC3\xA4ss") + QChar(0) + "rest");
        SecureString const text = dialog.passPhrase();
        // Ten bytes: five for the first word, the zero, then four more. The length is given so
        // that std::string keeps the zero.
        EXPECT_EQ(std::string(text.data(), text.size()), std::string("p\xC3\xA4ss\0rest", 10));
        EXPECT_GE(text.capacity(), 1024u);
    }
}

TEST(EnterPassword, ARefusedPassPhraseIsWipedFromTheFieldAndTheReasonShownWhole)
{
    EnterPassword dialog(nullptr, false);
    dialog.show();
    auto* intro = dialog.findChild<QLabel*>("encryptedIntroLabel");
    auto* input = dialog.findChild<QLineEdit*>("passwordInput");
    ASSERT_TRUE(intro && input);
    type(*input, "refused");
    QString const reason = "A reason long enough to take several lines in a dialog of this width, so that the "
                           "dialog must grow to show all of it to the person who reads it.";
    dialog.refuse(reason);
    // Lets posted layout events run, so the label's height reflects the longer text before it is
    // measured.
    QCoreApplication::processEvents();
    EXPECT_EQ(intro->text(), reason);
    EXPECT_EQ(input->text(), "");
    // The label must be at least as tall as its wrapped text needs at its current width, so the
    // reason shows in full.
    EXPECT_GE(intro->height(), intro->heightForWidth(intro->width()));
    // The field is guarded still: what is typed next never moves its text.
    QChar const* const buffer = input->text().constData();
    type(*input, "a pass phrase longer than the thirty characters Qt reserves");
    EXPECT_EQ(input->text().constData(), buffer);
    EXPECT_FALSE(input->isUndoAvailable());
}

TEST(SwitchAccount, ShowsTheAddressesAndAnswersOnlyAChosenRow)
{
    QJsonArray const addresses{"rAddressOne", "rAddressTwo", "rAddressThree"};
    // Starts with row 2 of the three chosen.
    SwitchAccount dialog(nullptr, addresses, 2);
    EXPECT_EQ(dialog.objectName(), "SwitchAccount");
    EXPECT_EQ(dialog.windowTitle(), "Choose main account");
    EXPECT_EQ(dialog.size(), QSize(400, 300));
    EXPECT_EQ(dialog.findChild<QLabel*>("chooseAccoiuntLabel")->text(), "Choose main account:");
    auto* buttons = dialog.findChild<QDialogButtonBox*>("buttonBox");
    EXPECT_EQ(buttons->orientation(), Qt::Vertical);
    EXPECT_EQ(buttons->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    auto* list = dialog.findChild<QListView*>("accountsList");
    ASSERT_TRUE(list);
    ASSERT_EQ(list->model()->rowCount(), 3);
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(list->model()->index(row, 0).data().toString(), addresses.at(row).toString());
    // The third address is shown chosen, and accepting without a change answers its row.
    EXPECT_TRUE(list->selectionModel()->isSelected(list->model()->index(2, 0)));
    EXPECT_EQ(dialog.selectedRow(), 2);
    EXPECT_EQ(list->editTriggers(), QAbstractItemView::NoEditTriggers);

    list->setCurrentIndex(list->model()->index(0, 0));
    EXPECT_EQ(dialog.selectedRow(), 0);
    // Clearing the selection leaves the current index at row 0, yet selectedRow answers -1: it
    // follows the selection, not the current index.
    list->selectionModel()->clearSelection();
    EXPECT_EQ(dialog.selectedRow(), -1);

    // A starting row past the end selects nothing, so selectedRow gives -1 rather than 7.
    SwitchAccount outOfRange(nullptr, addresses, 7);
    EXPECT_EQ(outOfRange.selectedRow(), -1);
}

TEST(AboutDialog, ShowsLogoVersionAndLinks)
{
    AboutDialog dialog;
    EXPECT_EQ(dialog.objectName(), "AboutDialog");
    EXPECT_EQ(dialog.windowTitle(), "About KOXWallet");
    EXPECT_EQ(dialog.size(), QSize(400, 282));
    auto* logo = dialog.findChild<QLabel*>("logoLabel");
    ASSERT_TRUE(logo);
    // Qt::ReturnByValue picks the pixmap overload that returns a copy rather than a pointer.
    QPixmap const picture = logo->pixmap(Qt::ReturnByValue);
    EXPECT_EQ(picture.size(), QSize(210, 110));
    EXPECT_EQ(dialog.findChild<QLabel*>("versionLabel")->text(), "KOX GUI Application \nVersion 0.0.5");
    EXPECT_FALSE(dialog.findChild<QLabel*>("descriptionLabel")->text().isEmpty());
    EXPECT_TRUE(dialog.findChild<QLabel*>("descriptionLabel")->wordWrap());
    // Both link labels must hold an anchor and open it externally; only koxUrl's text format is
    // also checked, as rich text.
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
    // The dialog is built before any resource file is opened, and the test relies on that
    // construction making the compiled-in files reachable.
    AboutDialog registersResources;
    for (char const* path : {":/KOX_Logo_all1.png", ":/KOX.ico", ":/KOX.icns", ":/KOX.crt"}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path;
        EXPECT_GT(file.size(), 0) << path;
    }
    QFile certificate(":/KOX.crt");
    ASSERT_TRUE(certificate.open(QIODevice::ReadOnly));
    QByteArray const text = certificate.readAll();
    // The certificate resource must be only a placeholder: its text starts with PLACEHOLDER and
    // contains no PEM certificate block.
    EXPECT_TRUE(text.startsWith("PLACEHOLDER"));
    EXPECT_FALSE(text.contains("BEGIN CERTIFICATE"));
}
