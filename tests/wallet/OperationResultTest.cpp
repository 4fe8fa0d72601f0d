/*
 * Tests OperationResult. Equality compares text, title and severity together. The four named
 * constants each carry severity nothing and show no box. showResult turns each of the three shown
 * severities into a QMessageBox with the matching icon and plain text. A ModalScript records every
 * modal that opens, so an empty seen() proves nothing was shown, and a scripted press of Ok closes
 * each box.
 */
#include "ModalScript.h"

#include "wallet/MessageBoxes.h"
#include "wallet/core/OperationResult.h"

#include <gtest/gtest.h>

using kox::test::ModalScript;
using Severity = OperationResult::Severity;

TEST(OperationResult, EqualOnlyWhenTextTitleAndSeverityAllAgree)
{
    struct Case {
        OperationResult a, b;
        bool equal;
    };
    // Each row differs from its pair in one field at most, so a failure points at the field
    // equality ignored. The last two rows differ only in severity.
    Case const cases[] = {
        {{"t", "x", Severity::warning}, {"t", "x", Severity::warning}, true},
        {{"t", "x", Severity::warning}, {"t", "x", Severity::critical}, false},
        {{"t", "x", Severity::warning}, {"t", "y", Severity::warning}, false},
        {{"t", "x", Severity::warning}, {"u", "x", Severity::warning}, false},
        {OperationResult::none, {"none", "none", Severity::information}, false},
        {OperationResult::none, {"none", "none", Severity::nothing}, true},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.a.text.toStdString() << " / " << c.b.text.toStdString();
        // != is checked too, so both operators must agree on every row.
        EXPECT_EQ(c.a != c.b, !c.equal);
    }
}

TEST(OperationResult, ConstantsAreDistinctAndShowNothing)
{
    OperationResult const constants[] = {OperationResult::none, OperationResult::callRequestHandlers,
                                         OperationResult::password, OperationResult::wif};
    QString const words[] = {"none", "call request handlers", "password", "wif"};
    // A script with no steps rejects and records any dialog, so a constant that did show a box
    // appears in seen() instead of hanging the test.
    ModalScript script;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(constants[i].text, words[i]);
        EXPECT_EQ(constants[i].title, words[i]);
        EXPECT_EQ(constants[i].severity, Severity::nothing);
        // Only pairs with j below i are compared, so each of the six pairs of the four constants
        // is checked once.
        for (int j = 0; j < i; ++j)
            EXPECT_NE(constants[i], constants[j]);
        showResult(constants[i]);
    }
    EXPECT_TRUE(script.seen().empty());
}

TEST(OperationResult, SeverityChoosesTheBoxAndTextStaysPlain)
{
    struct Case {
        Severity severity;
        QMessageBox::Icon icon;
    };
    Case const cases[] = {
        {Severity::information, QMessageBox::Information},
        {Severity::warning, QMessageBox::Warning},
        {Severity::critical, QMessageBox::Critical},
    };
    // Markup in a text must show as the characters it is made of.
    QString const text = "<b>server</b> said <a href='x'>no</a>";
    for (Case const& c : cases) {
        // A fresh script per case, so seen() holds only the box of this severity.
        ModalScript script({ModalScript::press(QMessageBox::Ok)});
        showResult(OperationResult{text, "Title", c.severity});
        ASSERT_EQ(script.seen().size(), 1u) << static_cast<int>(c.severity);
        EXPECT_EQ(script.seen()[0].className, "QMessageBox");
        EXPECT_EQ(script.seen()[0].title, "Title");
        EXPECT_EQ(script.seen()[0].text, text);
        EXPECT_EQ(script.seen()[0].icon, c.icon);
        EXPECT_EQ(script.seen()[0].textFormat, Qt::PlainText);
    }
}

TEST(OperationResult, MessageBoxOfNoKnownSeverityShowsNothing)
{
    ModalScript script;
    // Each code is cast straight into Severity. For none of them may a box open, not even one the
    // empty script would reject.
    for (int code : {-1, 3, 5, -2})
        showMessageBox("Title", "Text", static_cast<Severity>(code));
    EXPECT_TRUE(script.seen().empty());
}
