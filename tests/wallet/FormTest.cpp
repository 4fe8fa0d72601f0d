/*
 * Holds the main window's form to its exact shape. The first test builds only the generated
 * Ui::WalletMain on a bare QMainWindow. It walks the tabs, the History table's columns, the Send
 * page's absolutely placed widgets with their tab order, and the Ledger info grid, checking
 * widgets against the sendPage and ledgerPage tables through expectObject. The second test builds
 * a full WalletMain from a one-key store under the C locale. It checks only what the window adds
 * to the form: validators, changed texts and the table's column setup.
 */
#include "WalletFixture.h"

#include "wallet/TxTable.h"
#include "wallet/Validators.h"
#include "wallet/WalletMain.h"

#include "ui_WalletMain.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QTabWidget>

#include <optional>

using namespace kox::test;

namespace {

// Rich-text wrapper that the form puts around its tool tips; arg puts the plain text in place of
// %1.
QString const html = "<html><head/><body><p>%1</p></body></html>";

// Expected state of one widget, found by name. An unset geometry or minimum is not checked, and an
// unset maximum means no limit in either direction. The text and placeholder are read as
// properties, so a widget without such a property must expect an empty string.
struct FormObject {
    char const* name;
    char const* className;
    std::optional<QRect> geometry;
    std::optional<QSize> minimum;
    std::optional<QSize> maximum;
    QString text;
    QString toolTip;
    QString placeholder;
};

// Qt's default maximum extent. A maximum such as 100 by unlimited bounds only the width.
int const unlimited = QWIDGETSIZE_MAX;

// The Send page in creation order, which is also its focus order.
std::vector<FormObject> const sendPage = {
    {"sendButton", "QPushButton", QRect(330, 230, 80, 25), std::nullopt, QSize(100, unlimited), "Send",
     html.arg("Generate and sign transaction then ask for confirmation before making the broadcast to network."), ""},
    {"receiverLabel", "QLabel", QRect(10, 20, 120, 25), QSize(112, 25), std::nullopt, "Receiver address:", "", ""},
    {"receiverAddressEdit", "QLineEdit", QRect(140, 20, 520, 25), QSize(520, 25), std::nullopt, "", html.arg("Receiver address"), ""},
    {"amountLabel", "QLabel", QRect(9, 180, 113, 25), QSize(112, 25), std::nullopt, "Amount to send:", "", ""},
    {"amountToSend", "QLineEdit", QRect(140, 180, 142, 25), QSize(141, 25), QSize(160, unlimited), "",
     html.arg("Amount of KOXs to send."), "0"},
    {"koxLabel", "QLabel", QRect(290, 180, 32, 25), QSize(0, 25), std::nullopt, "KOX", "", ""},
    {"clearButton", "QPushButton", QRect(110, 230, 80, 25), std::nullopt, QSize(100, unlimited), "Clear",
     html.arg("Reset form fields"), ""},
    {"previewButton", "QPushButton", QRect(220, 230, 80, 25), std::nullopt, QSize(100, unlimited), "Preview",
     html.arg("Generate and sign transaction as usual. After this will be done, JSON representation will be displayed "
              "and you will see a request for confirmation whether this is what you wanted to do."), ""},
    {"destinationTagLabel", "QLabel", QRect(10, 100, 112, 25), QSize(112, 25), std::nullopt, "Destination tag:", "", ""},
    {"destinationTag", "QLineEdit", QRect(140, 100, 141, 25), QSize(141, 25), std::nullopt, "",
     html.arg("Arbitrary 8-byte long integer value to identify this payment. Leave empty if you don't need this."), "0"},
    {"sendTransactionFeeLabel", "QLabel", QRect(9, 140, 112, 25), QSize(112, 25), std::nullopt, "Transaction fee:", "", ""},
    {"sendTransactionFeeValue", "QLineEdit", QRect(140, 140, 142, 25), QSize(141, 25), std::nullopt, "",
     html.arg("Transaction cost, leave empty to use default network settings"), "0,00001"},
    {"koxLabel_2", "QLabel", QRect(290, 140, 32, 25), QSize(0, 25), std::nullopt, "KOX", "", ""},
    {"invoiceIDlabel", "QLabel", QRect(10, 60, 112, 25), QSize(112, 25), std::nullopt, "Invoice ID:", "", ""},
    {"invoiceIdEdit", "QLineEdit", QRect(140, 60, 520, 25), QSize(520, 25), std::nullopt, "",
     html.arg("Arbitrary 32-byte hex value to identify this payment. Leave empty if you don't need this."), ""},
};

// Caption and value labels of the Ledger info page, a row each.
std::vector<std::pair<FormObject, FormObject>> const ledgerPage = {
    {{"lastLedgerLabel", "QLabel", {}, {}, {}, "Latest ledger:", "", ""}, {"latestLedgerNum", "QLabel", {}, {}, {}, "-", "", ""}},
    {{"lastLedgerHashLabel", "QLabel", {}, {}, {}, "Hash:", "", ""}, {"latestLedgerHash", "QLabel", {}, {}, {}, "-", "", ""}},
    {{"closeTimelabel", "QLabel", {}, {}, {}, "Close time:", "", ""}, {"closeTime", "QLabel", {}, {}, {}, "-", "", ""}},
    {{"transactionCountLabel", "QLabel", {}, {}, {}, "Transactions:", "", ""}, {"transactionsCount", "QLabel", {}, {}, {}, "-", "", ""}},
    {{"baseFeeLabel", "QLabel", {}, {}, {}, "Base fee:", "", ""}, {"baseFeeValue", "QLabel", {}, {}, {}, "-", "", ""}},
    {{"feeReflabel", "QLabel", {}, {}, {}, "Current fee:", "", ""}, {"feeRefValue", "QLabel", {}, {}, {}, "-", "", ""}},
    {{"baseReserveLabel", "QLabel", {}, {}, {}, "Base reserve:", "", ""}, {"baseReserveValue", "QLabel", {}, {}, {}, "-", "", ""}},
};

// Finds the widget anywhere under the window by its object name. If none is found, the ASSERT
// returns from this helper only, and the test goes on with the next object.
void expectObject(QWidget const& window, FormObject const& expected)
{
    auto const* widget = window.findChild<QWidget*>(expected.name);
    ASSERT_NE(widget, nullptr) << expected.name;
    EXPECT_STREQ(widget->metaObject()->className(), expected.className) << expected.name;
    if (expected.geometry) {
        EXPECT_EQ(widget->geometry(), *expected.geometry) << expected.name;
    }
    if (expected.minimum) {
        EXPECT_EQ(widget->minimumSize(), *expected.minimum) << expected.name;
    }
    // The maximum is always checked: without an expectation, the widget must keep Qt's default.
    EXPECT_EQ(widget->maximumSize(), expected.maximum.value_or(QSize(unlimited, unlimited))) << expected.name;
    // QLabel, QPushButton and QLineEdit all have a text property, and the Send page's line edits
    // must start empty.
    EXPECT_EQ(widget->property("text").toString(), expected.text) << expected.name;
    EXPECT_EQ(widget->toolTip(), expected.toolTip) << expected.name;
    // Only QLineEdit has placeholderText; for labels and buttons the invalid property reads as an
    // empty string.
    EXPECT_EQ(widget->property("placeholderText").toString(), expected.placeholder) << expected.name;
}

// Every layout checked here must use spacing 6 and margins of 11 on each side. A null layout fails
// and ends only this helper.
void expectMargins(QLayout const* layout)
{
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->spacing(), 6) << layout->objectName().toStdString();
    EXPECT_EQ(layout->contentsMargins(), QMargins(11, 11, 11, 11)) << layout->objectName().toStdString();
}

} // namespace

// Only setupUi runs here, so every value below is what the form itself gives, before any
// WalletMain code runs.
TEST(Form, EveryObjectWithItsClassTextsAndPlace)
{
    QMainWindow window;
    Ui::WalletMain form;
    form.setupUi(&window);

    EXPECT_EQ(window.objectName(), "WalletMain");
    EXPECT_EQ(window.windowTitle(), "ZOR Odoror");
    EXPECT_EQ(window.minimumSize(), QSize(750, 360));
    EXPECT_EQ(window.sizePolicy(), QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred));
    EXPECT_EQ(form.centralWidget->objectName(), "centralWidget");
    expectMargins(form.verticalLayout);
    EXPECT_EQ(form.verticalLayout->itemAt(0)->widget(), form.tabWidget);
    EXPECT_EQ(form.statusBar->objectName(), "statusBar");
    EXPECT_EQ(form.menuBar->objectName(), "menuBar");

    struct Page {
        QWidget* widget;
        char const* name;
        char const* title;
        QString toolTip;
        QString whatsThis;
    };
    Page const pages[] = {
        {form.historyTab, "historyTab", "History", "Transaction history", html.arg("Transaction history tab")},
        {form.sendTab, "sendTab", "Send", html.arg("New transaction form"), ""},
        {form.ledgerInfoTab, "ledgerInfoTab", "Ledger info", "", ""},
    };
    // The count is asserted before pages is indexed, because pages has exactly three entries.
    ASSERT_EQ(form.tabWidget->count(), 3);
    for (int index = 0; index < 3; ++index) {
        Page const& page = pages[index];
        EXPECT_EQ(form.tabWidget->widget(index), page.widget) << page.name;
        EXPECT_EQ(page.widget->objectName(), page.name);
        EXPECT_EQ(form.tabWidget->tabText(index), page.title);
        EXPECT_EQ(page.widget->toolTip(), page.toolTip) << page.name;
        EXPECT_EQ(page.widget->whatsThis(), page.whatsThis) << page.name;
    }
    // The form opens on the Send page; the window's first status update moves to History.
    EXPECT_EQ(form.tabWidget->currentIndex(), 1);

    expectMargins(form.gridLayout);
    EXPECT_EQ(form.gridLayout->itemAtPosition(0, 0)->widget(), form.txView);
    // TxTable declares no meta-object of its own, so Qt reports the base class name. The
    // dynamic_cast below still proves the real type.
    EXPECT_STREQ(form.txView->metaObject()->className(), "QTableWidget") << "TxTable adds no meta-object";
    EXPECT_NE(dynamic_cast<TxTable*>(form.txView), nullptr);
    EXPECT_EQ(form.txView->columnCount(), 5);
    EXPECT_EQ(form.txView->maximumSize(), QSize(1000000, 1000000));
    EXPECT_EQ(form.txView->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_FALSE(form.txView->showGrid());
    struct Column {
        char const* text;
        char const* toolTip;
    };
    Column const columns[] = {{"Date", "Transaction timestamp"}, {"Type", "Transaction type"},
                              {"Transaction ID", "Transaction hash"}, {"Amount", "Amount of KOX transaction"},
                              {"Tx JSON", ""}};
    // Each header's What's This text must equal its tool tip, and the Tx JSON column has neither.
    for (int column = 0; column < 5; ++column) {
        QTableWidgetItem const* header = form.txView->horizontalHeaderItem(column);
        ASSERT_NE(header, nullptr) << column;
        EXPECT_EQ(header->text(), columns[column].text);
        EXPECT_EQ(header->toolTip(), columns[column].toolTip);
        EXPECT_EQ(header->whatsThis(), columns[column].toolTip);
    }

    // With no layout, the Send page's widgets sit at fixed geometries, which is why sendPage pins
    // each rectangle.
    EXPECT_EQ(form.sendTab->layout(), nullptr);
    // Direct children come back in the order they were created. The size is asserted first so that
    // both lists can be indexed in step.
    QList<QWidget*> const created = form.sendTab->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(static_cast<std::size_t>(created.size()), sendPage.size());
    for (std::size_t i = 0; i < sendPage.size(); ++i) {
        EXPECT_EQ(created[static_cast<int>(i)]->objectName(), sendPage[i].name) << "creation order";
        expectObject(window, sendPage[i]);
    }
    // Focus moves through the focusable fields and buttons in creation order.
    QStringList focusOrder;
    // Walks the window's whole focus chain once round from sendButton, keeping only the Send
    // page's direct children that take Tab focus. Labels drop out, which leaves the focusable part
    // of the creation order.
    QWidget* next = form.sendButton;
    do {
        if (next->focusPolicy() & Qt::TabFocus && next->parentWidget() == form.sendTab)
            focusOrder << next->objectName();
        next = next->nextInFocusChain();
    } while (next != form.sendButton);
    EXPECT_EQ(focusOrder, QStringList({"sendButton", "receiverAddressEdit", "amountToSend", "clearButton", "previewButton",
                                       "destinationTag", "sendTransactionFeeValue", "invoiceIdEdit"}));

    expectMargins(form.gridLayout_2);
    // Row i of gridLayout_2 holds the caption of ledgerPage[i] in column 0 and its value label in
    // column 1.
    for (std::size_t row = 0; row < ledgerPage.size(); ++row) {
        expectObject(window, ledgerPage[row].first);
        expectObject(window, ledgerPage[row].second);
        EXPECT_EQ(form.gridLayout_2->itemAtPosition(static_cast<int>(row), 0)->widget()->objectName(), ledgerPage[row].first.name);
        EXPECT_EQ(form.gridLayout_2->itemAtPosition(static_cast<int>(row), 1)->widget()->objectName(), ledgerPage[row].second.name);
    }
}

// Uses the wallet fixture so that a store can be written before WalletMain is built.
class FormView : public WalletTest {};

TEST_F(FormView, WindowSetUpFillsWhatTheFormLeavesOpen)
{
    writeStore(plainStore({testKey(1)}, 0));
    // The locale is fixed to C before the window is built, so any locale-dependent text the window
    // sets is predictable.
    QLocale::setDefault(QLocale::c());
    WalletMain window;

    auto* amount = window.findChild<QLineEdit*>("amountToSend");
    auto* fee = window.findChild<QLineEdit*>("sendTransactionFeeValue");
    auto* tag = window.findChild<QLineEdit*>("destinationTag");
    ASSERT_TRUE(amount && fee && tag);
    EXPECT_EQ(amount->toolTip(), "Use . as decimal point character");
    // The window replaces the form's fee placeholder '0,00001'.
    EXPECT_EQ(fee->placeholderText(), "0.000001");

    // Amount and fee share one validator setup. Because the validators are parented to the window,
    // they are deleted with it.
    for (QLineEdit* field : {amount, fee}) {
        auto const* validator = dynamic_cast<DoubleValidator const*>(field->validator());
        ASSERT_NE(validator, nullptr) << field->objectName().toStdString();
        EXPECT_EQ(validator->bottom(), 0.0);
        EXPECT_EQ(validator->top(), 10757000.0);
        EXPECT_EQ(validator->decimals(), 6);
        EXPECT_EQ(validator->notation(), QDoubleValidator::StandardNotation);
        EXPECT_EQ(validator->parent(), &window);
    }
    // The destination tag accepts values from 0 up to the largest int.
    auto const* tagValidator = dynamic_cast<IntValidator const*>(tag->validator());
    ASSERT_NE(tagValidator, nullptr);
    EXPECT_EQ(tagValidator->bottom(), 0);
    EXPECT_EQ(tagValidator->top(), 2147483647);

    auto* table = window.findChild<TxTable*>("txView");
    ASSERT_NE(table, nullptr);
    // Column 4, Tx JSON, is hidden. Date, Type and Amount get width 150, and Transaction ID
    // stretches to fill the rest.
    EXPECT_TRUE(table->isColumnHidden(4));
    for (int column : {0, 1, 3})
        EXPECT_EQ(table->columnWidth(column), 150) << column;
    // Rows are selected whole and show no row numbers.
    EXPECT_TRUE(table->verticalHeader()->isHidden());
    EXPECT_EQ(table->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(table->horizontalHeader()->sectionResizeMode(2), QHeaderView::Stretch);
}
