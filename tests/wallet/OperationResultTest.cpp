#include "ModalScript.h"

#include "wallet/OperationResult.h"

#include <gtest/gtest.h>

using kox::test::ModalScript;

TEST(OperationResult, EqualOnlyWhenTextTitleAndCodeAllAgree)
{
    struct Case {
        OperationResult a, b;
        bool equal;
    };
    Case const cases[] = {
        {{"t", "x", 1}, {"t", "x", 1}, true},
        {{"t", "x", 1}, {"t", "x", 2}, false},
        {{"t", "x", 1}, {"t", "y", 1}, false},
        {{"t", "x", 1}, {"u", "x", 1}, false},
        {OperationResult::none, {"none", "none", 0}, false},
        {OperationResult::none, {"none", "none", -1}, true},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.a.text.toStdString() << " / " << c.b.text.toStdString();
        EXPECT_EQ(c.a != c.b, !c.equal);
    }
}

TEST(OperationResult, ConstantsAreDistinctAndShowNothing)
{
    OperationResult const constants[] = {OperationResult::none, OperationResult::callRequestHandlers,
                                         OperationResult::password, OperationResult::wif};
    QString const words[] = {"none", "call request handlers", "password", "wif"};
    ModalScript script;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(constants[i].text, words[i]);
        EXPECT_EQ(constants[i].title, words[i]);
        EXPECT_EQ(constants[i].code, -1);
        for (int j = 0; j < i; ++j)
            EXPECT_NE(constants[i], constants[j]);
        constants[i].show();
    }
    EXPECT_TRUE(script.seen().empty());
}

TEST(OperationResult, CodeChoosesTheBoxAndTextStaysPlain)
{
    struct Case {
        int code;
        QMessageBox::Icon icon;
    };
    Case const cases[] = {
        {0, QMessageBox::Information},
        {1, QMessageBox::Warning},
        {2, QMessageBox::Critical},
    };
    // Markup in a text must show as the characters it is made of.
    QString const text = "<b>server</b> said <a href='x'>no</a>";
    for (Case const& c : cases) {
        ModalScript script({ModalScript::press(QMessageBox::Ok)});
        OperationResult{text, "Title", c.code}.show();
        ASSERT_EQ(script.seen().size(), 1u) << c.code;
        EXPECT_EQ(script.seen()[0].className, "QMessageBox");
        EXPECT_EQ(script.seen()[0].title, "Title");
        EXPECT_EQ(script.seen()[0].text, text);
        EXPECT_EQ(script.seen()[0].icon, c.icon);
        EXPECT_EQ(script.seen()[0].textFormat, Qt::PlainText);
    }
}

TEST(OperationResult, MessageBoxWithUnknownCodeShowsNothing)
{
    ModalScript script;
    for (int code : {-1, 3, 5, -2})
        showMessageBox("Title", "Text", code);
    EXPECT_TRUE(script.seen().empty());
}
