#pragma once

#include <QLabel>
#include <QStatusBar>
#include <QStringList>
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

// The texts of the status bar's fields, in order.
inline QStringList statusTexts(QWidget const& window)
{
    QStringList texts;
    for (QLabel const* label : child<QStatusBar>(window, "statusBar")->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
        texts << label->text();
    return texts;
}

} // namespace kox::test
