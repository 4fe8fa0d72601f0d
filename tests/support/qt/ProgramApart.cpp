#include "support/qt/ProgramApart.h"

#include <QCoreApplication>

#if defined(Q_OS_LINUX)
#include <csignal>

#include <sys/prctl.h>
#include <unistd.h>
#endif

namespace kox::test {

ProgramApart::ProgramApart() : starter_(QCoreApplication::applicationPid()) {}

void ProgramApart::setupChildProcess()
{
#if defined(Q_OS_LINUX)
    // In the new process, before the program runs: the system kills it once its starter is gone.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The starter may have gone already, before the line above.
    if (::getppid() != starter_)
        ::_exit(1);
#endif
}

QUrl startListening(ProgramApart& process, QString const& program, QStringList const& arguments, QString& failure,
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

void stopProgram(ProgramApart& process)
{
    process.disconnect();
    process.kill();
    process.waitForFinished(30000);
}

} // namespace kox::test
