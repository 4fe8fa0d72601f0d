#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace kox::test {

// Starts a program that first says where it listens, "Listening on URL" (or, with another
// opening, where it goes), and waits for that line: the URL, or an empty one when it did not come
// within some seconds, with what the program wrote before in failure.
QUrl startListening(QProcess& process, QString const& program, QStringList const& arguments, QString& failure,
                    QString const& opening = QStringLiteral("Listening on "));

// Kills the program and waits for its end.
void stopProgram(QProcess& process);

} // namespace kox::test
