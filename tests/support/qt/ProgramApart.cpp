#include "support/qt/ProgramApart.h"

namespace kox::test {

QUrl startListening(QProcess& process, QString const& program, QStringList const& arguments, QString& failure,
                    QString const& opening)
{
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    QUrl url;
    // A loaded machine may take seconds to start a program.
    while (url.isEmpty() && process.waitForReadyRead(30000)) {
        if (!process.canReadLine())
            continue;
        QString const line = QString::fromUtf8(process.readLine()).trimmed();
        if (line.startsWith(opening))
            url = QUrl(line.mid(opening.size()));
        else
            failure += line + QLatin1Char('\n');
    }
    if (url.isEmpty())
        failure += QStringLiteral("%1 did not start: %2").arg(program, process.errorString());
    return url;
}

void stopProgram(QProcess& process)
{
    process.disconnect();
    process.kill();
    process.waitForFinished(30000);
}

} // namespace kox::test
