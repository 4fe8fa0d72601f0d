#pragma once

#include <QLabel>
#include <QList>
#include <QStatusBar>
#include <QStringList>
#include <QTextDocument>
#include <QWidget>

#include <gtest/gtest.h>

namespace kox::test {

// The window's widget of that object name; a missing one fails the test.
template <typename T>
T* child(QWidget const& window, char const* name)
{
    T* found = window.findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// The status bar's fields, in order.
inline QList<QLabel*> statusLabels(QWidget const& window)
{
    return child<QStatusBar>(window, "statusBar")->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
}

// The texts of the status bar's fields, in order.
inline QStringList statusTexts(QWidget const& window)
{
    QStringList texts;
    for (QLabel const* label : statusLabels(window))
        texts << label->text();
    return texts;
}

// The characters a user sees of a text that Qt shows as markup.
inline QString renderedMarkup(QString const& markup)
{
    QTextDocument document;
    document.setHtml(markup);
    return document.toPlainText();
}

// The characters a label shows: its text, or what the text renders when the label takes it for
// markup, as it does by default with a text that looks like markup.
inline QString shownText(QLabel const& label)
{
    bool const markup = label.textFormat() == Qt::RichText
                        || (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(label.text()));
    return markup ? renderedMarkup(label.text()) : label.text();
}

// The characters a widget's tool tip shows: Qt takes a tool tip that looks like markup for it.
inline QString shownToolTip(QWidget const& widget)
{
    return Qt::mightBeRichText(widget.toolTip()) ? renderedMarkup(widget.toolTip()) : widget.toolTip();
}

} // namespace kox::test
