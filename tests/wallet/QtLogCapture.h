#pragma once

#include <QStringList>
#include <QtGlobal>

namespace kox::test {

// Keeps every line written to Qt's debug log while it lives, instead of printing it.
class QtLogCapture {
public:
    QtLogCapture();
    ~QtLogCapture();
    QtLogCapture(QtLogCapture const&) = delete;
    QtLogCapture& operator=(QtLogCapture const&) = delete;

    QStringList const& lines() const;
    void clear();

private:
    QtMessageHandler previous_;
};

} // namespace kox::test
