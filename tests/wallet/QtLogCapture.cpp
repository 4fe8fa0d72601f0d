/*
 * Installs a Qt message handler that appends each message's text to one list shared by the whole
 * file, clears that list on construction and puts the previous handler back on destruction.
 */
#include "QtLogCapture.h"

namespace kox::test {

namespace {
QStringList capturedLines;

void keep(QtMsgType, QMessageLogContext const&, QString const& text)
{
    capturedLines << text;
}
} // namespace

QtLogCapture::QtLogCapture() : previous_(qInstallMessageHandler(keep))
{
    capturedLines.clear();
}

QtLogCapture::~QtLogCapture()
{
    qInstallMessageHandler(previous_);
}

QStringList const& QtLogCapture::lines() const
{
    return capturedLines;
}

void QtLogCapture::clear()
{
    capturedLines.clear();
}

} // namespace kox::test
