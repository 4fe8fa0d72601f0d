/*
 * Checks the transaction preview dialog's fixed layout and its toggle between JSON and hex, then
 * the validators on the main window's send fields under two locales. The preview test walks a
 * table of expected text and button label, clicking after each check. The validator test rebuilds
 * the store and window for each locale, because the validators take the default locale in force
 * when the window is built.
 */
#include "WalletFixture.h"
#include "WindowProbe.h"

#include "wallet/TransactionPreview.h"
#include "wallet/WalletMain.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextBrowser>
#include <QValidator>

using namespace kox::test;

TEST(TransactionPreview, ShowsTheJsonFirstAndSwitchesToTheHex)
{
    // No parent: the dialog lives on the stack for this test alone.
    TransactionPreview dialog(nullptr, "{\n   \"Fee\" : \"10\"\n}\n", "1200002280000000");
    EXPECT_EQ(dialog.objectName(), "TransactionPreview");
    EXPECT_EQ(dialog.windowTitle(), "Transaction preview");
    EXPECT_EQ(dialog.size(), QSize(583, 310));
    EXPECT_EQ(dialog.findChild<QLabel*>("descriptionLabel")->text(), "Transaction data:");
    auto* browser = dialog.findChild<QTextBrowser*>("txBrowser");
    auto* button = dialog.findChild<QPushButton*>("switchFormat");
    auto* buttons = dialog.findChild<QDialogButtonBox*>("tx");
    ASSERT_TRUE(browser && button && buttons);
    EXPECT_EQ(buttons->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    EXPECT_FALSE(browser->openLinks());

    struct Step {
        QString shown;
        char const* button;
    };
    // Three steps show that the toggle goes back to JSON, not only to hex and then nowhere.
    Step const steps[] = {
        {"{\n   \"Fee\" : \"10\"\n}\n", "Switch to Hex"},
        {"1200002280000000", "Switch to JSON"},
        {"{\n   \"Fee\" : \"10\"\n}\n", "Switch to Hex"},
    };
    for (Step const& step : steps) {
        // Compared trimmed, so a trailing newline the browser adds or drops does not matter.
        EXPECT_EQ(browser->toPlainText().trimmed(), step.shown.trimmed());
        EXPECT_EQ(button->text(), step.button);
        // The click comes after the checks, so each step sees the state the previous click left.
        button->click();
    }
    buttons->button(QDialogButtonBox::Cancel)->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

namespace {

QValidator::State check(QLineEdit const& field, QString text)
{
    // validate takes non-const references, hence text by value; the cursor sits at the end, as
    // after typing.
    int position = text.size();
    return field.validator()->validate(text, position);
}

} // namespace

class SendFieldValidators : public WalletTest {};

TEST_F(SendFieldValidators, TakeTheLocalesDecimalSeparatorAndLeaveOtherMarksVisible)
{
    // Only the locale's separator makes an amount; the other mark and a group separator stay
    // visible, for Send and Preview to refuse.
    struct Case {
        QLocale locale;
        char const* amount;
        QValidator::State amountState;
        char const* tag;
        QValidator::State tagState;
    };
    QLocale const german(QLocale::German, QLocale::Germany);
    // Under the C locale "1.5" is an amount and "1,5" stays Intermediate; under German the roles
    // swap. A tag is a whole number, so any separator in it is Invalid.
    Case const cases[] = {
        {QLocale::c(), "1.5", QValidator::Acceptable, "1000", QValidator::Acceptable},
        {QLocale::c(), "1,5", QValidator::Intermediate, "1,000", QValidator::Invalid},
        {QLocale::c(), "1,000.5", QValidator::Intermediate, "1,0", QValidator::Invalid},
        {german, "1,5", QValidator::Acceptable, "1000", QValidator::Acceptable},
        {german, "1.5", QValidator::Intermediate, "1.000", QValidator::Invalid},
        {german, "1.000,5", QValidator::Intermediate, "1.0", QValidator::Invalid},
    };
    for (Case const& c : cases) {
        // Set before the window is built, so its validators take this locale.
        QLocale::setDefault(c.locale);
        // SetUp runs again on each pass so that each window reads a freshly written store.
        WalletTest::SetUp();
        writeStore(plainStore({testKey(1)}, 0));
        WalletMain window;
        EXPECT_EQ(check(*child<QLineEdit>(window, "amountToSend"), c.amount), c.amountState) << c.amount;
        EXPECT_EQ(check(*child<QLineEdit>(window, "sendTransactionFeeValue"), c.amount), c.amountState) << c.amount;
        EXPECT_EQ(check(*child<QLineEdit>(window, "destinationTag"), c.tag), c.tagState) << c.tag;
    }
    // Put back, so tests that run later see the C locale.
    QLocale::setDefault(QLocale::c());
}
