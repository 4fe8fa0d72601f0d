#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace kox::test {

// A program a test runs apart from its own process, a server or a double. It ends with the
// process that started it, however that ends (killed, crashed, timed out), rather than stay
// listening, taking a core and a port from the tests that come after. Started from a thread that
// lasts as long as the process, as the tests' own does.
class ProgramApart : public QProcess {
public:
    ProgramApart();

protected:
    void setupChildProcess() override;

private:
    qint64 starter_;
};

// Starts a program that first says where it listens, "Listening on URL" (or, with another
// opening, where it goes), and waits for that line: the URL, or an empty one when it did not come
// within some seconds, with what the program wrote before in failure.
QUrl startListening(ProgramApart& process, QString const& program, QStringList const& arguments, QString& failure,
                    QString const& opening = QStringLiteral("Listening on "));

// Kills the program and waits for its end.
void stopProgram(ProgramApart& process);

} // namespace kox::test
