#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace kox::test {

// Starts a program that says "Listening on URL" first and waits for that line: the URL, or an
// empty one when it did not come within some seconds, with what the program wrote before in
// failure.
QUrl startListening(QProcess& process, QString const& program, QStringList const& arguments, QString& failure);

// Kills the program and waits for its end.
void stopProgram(QProcess& process);

} // namespace kox::test
