#include "wallet/TxTable.h"
#include "wallet/Validators.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QValidator::State check(QValidator const& validator, QString text)
{
    int position = text.size();
    return validator.validate(text, position);
}

} // namespace

TEST(Validators, AmountRefusesValuesAboveTheTopWhileTypingAndLeavesTheRestAsTyped)
{
    QLocale::setDefault(QLocale::c());
    DoubleValidator validator(0.0, 10757000.0, 6, nullptr);
    validator.setNotation(QDoubleValidator::StandardNotation);
    struct Case {
        char const* text;
        QValidator::State expected;
    };
    Case const cases[] = {
        {"10757000", QValidator::Acceptable},
        {"10757000.000000", QValidator::Acceptable},
        {"1.5", QValidator::Acceptable},
        {"5.", QValidator::Acceptable},
        {"", QValidator::Intermediate},
        {".", QValidator::Intermediate},
        // The base validator would let these stand as unfinished input.
        {"10757001", QValidator::Invalid},
        {"10757000.000001", QValidator::Invalid},
        {"99999999", QValidator::Invalid},
        {"1.1234567", QValidator::Invalid},
        {"99999999999999999999", QValidator::Invalid},
        // Texts that read as no number stay as typed, for the payment to refuse with a word:
        // dropping the keystroke would change the number ("12,5" would stand as "125").
        {"-1", QValidator::Intermediate},
        {"abc", QValidator::Intermediate},
        {"12,5", QValidator::Intermediate},
        {"1.2.3", QValidator::Intermediate},
        {"1e3", QValidator::Intermediate},
        {" 5", QValidator::Intermediate},
    };
    for (Case const& c : cases)
        EXPECT_EQ(check(validator, c.text), c.expected) << c.text;

    // Nor is anything put right behind the user's back.
    QString text = "1,000";
    validator.fixup(text);
    EXPECT_EQ(text, "1,000");
}

TEST(Validators, DestinationTagTakesNoSignAndNothingAboveInt32)
{
    QLocale::setDefault(QLocale::c());
    IntValidator validator(0, 2147483647, nullptr);
    struct Case {
        char const* text;
        QValidator::State expected;
    };
    Case const cases[] = {
        {"0", QValidator::Acceptable},
        {"2147483647", QValidator::Acceptable},
        // One above the top: the base validator lets it stand as unfinished input.
        {"2147483648", QValidator::Invalid},
        {"4294967296", QValidator::Invalid},
        {"99999999999", QValidator::Invalid},
        {"-", QValidator::Invalid},
        {"-5", QValidator::Invalid},
        {"", QValidator::Intermediate},
    };
    for (Case const& c : cases)
        EXPECT_EQ(check(validator, c.text), c.expected) << c.text;
}

TEST(TxTable, OnlyTheLeftButtonSelects)
{
    TxTable table;
    table.setColumnCount(2);
    table.setRowCount(2);
    table.setSelectionBehavior(QAbstractItemView::SelectRows);
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 2; ++column)
            table.setItem(row, column, new QTableWidgetItem("x"));
    table.show();
    QPoint const secondRow = table.visualItemRect(table.item(1, 0)).center();

    QTest::mouseClick(table.viewport(), Qt::RightButton, Qt::NoModifier, secondRow);
    QTest::mouseClick(table.viewport(), Qt::MiddleButton, Qt::NoModifier, secondRow);
    EXPECT_TRUE(table.selectedItems().isEmpty());

    QTest::mouseClick(table.viewport(), Qt::LeftButton, Qt::NoModifier, secondRow);
    ASSERT_FALSE(table.selectedItems().isEmpty());
    EXPECT_EQ(table.selectedItems().first()->row(), 1);
}

TEST(TxTable, ScrollBarTabKeysAndContextMenu)
{
    TxTable table;
    EXPECT_EQ(table.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_FALSE(table.tabKeyNavigation());
    EXPECT_EQ(table.contextMenuPolicy(), Qt::CustomContextMenu);
}
