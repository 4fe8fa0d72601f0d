#pragma once

#include "EndlessPipe.h"

#include <QString>
#include <QTemporaryDir>

#include <sys/types.h>

#include <functional>
#include <vector>

namespace kox::test {

// What a wallet may find in a file's place that is no regular file: a pipe that nothing writes to,
// made in the place itself, and links to a pipe without end, to a listening socket and to a device.
// Read, the first would hold the wallet for ever and the second feed it without end; a device may
// act when it is opened.
class NoRegularFiles {
public:
    struct Case {
        char const* what;
        QString linkTo;   // empty: a pipe nothing writes to, in the place itself
        QString kind;     // as a message names it
        mode_t mode;
    };

    NoRegularFiles();
    ~NoRegularFiles();
    NoRegularFiles(NoRegularFiles const&) = delete;
    NoRegularFiles& operator=(NoRegularFiles const&) = delete;

    std::vector<Case> const& cases() const { return cases_; }
    // Puts the case in the place of path, whatever was there.
    void place(Case const& c, QString const& path) const;
    // What a message names the place by: the path, or the path as a link to what it leads to.
    static QString linkNamed(Case const& c, QString const& path);
    // Whether the place is as it was put, and nothing was saved beside it.
    void expectLeftAsItWas(Case const& c, QString const& path) const;

private:
    QTemporaryDir folder_;
    EndlessPipe endless_;
    int socket_ = -1;
    std::vector<Case> cases_;
};

// Runs work on a thread of its own and fails the test when it is still running after 30 s, as it
// then waits on the pipe at path: zeros are written into the pipe until the work ends, so that
// the test goes on.
void expectNoWaitOn(QString const& pipe, std::function<void()> const& work);

} // namespace kox::test
