/*
 * Makes a named pipe and forks a feeder process. The feeder opens the pipe for writing, which
 * blocks until a reader comes, then writes 64 KiB blocks of zeros until that reader leaves, and
 * then waits for the next one. The destructor kills and reaps the feeder, and stillAPipe tells
 * whether the path still holds the pipe.
 */
#include "EndlessPipe.h"

#include <QByteArray>
#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

namespace kox::test {

EndlessPipe::EndlessPipe(QString const& path) : path_(path)
{
    QByteArray const name = QFile::encodeName(path);
    if (mkfifo(name.constData(), 0600) != 0) {
        ADD_FAILURE() << "no pipe at " << path.toStdString();
        return;
    }
    feeder_ = fork();
    if (feeder_ != 0)
        return;
    // The feeder is killed along with its parent. When a reader leaves, the write fails instead of
    // raising SIGPIPE.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    signal(SIGPIPE, SIG_IGN);
    char const zeros[64 * 1024] = {};
    // Once the name is no pipe (a save put a file in its place), it is not written to.
    for (;;) {
        int const pipe = open(name.constData(), O_WRONLY);
        struct stat status;
        if (pipe < 0 || fstat(pipe, &status) != 0 || !S_ISFIFO(status.st_mode))
            _exit(0);
        while (write(pipe, zeros, sizeof zeros) > 0) {
        }
        close(pipe);
    }
}

EndlessPipe::~EndlessPipe()
{
    if (feeder_ <= 0)
        return;
    kill(feeder_, SIGKILL);
    waitpid(feeder_, nullptr, 0);
}

bool EndlessPipe::stillAPipe() const
{
    struct stat status;
    return lstat(QFile::encodeName(path_).constData(), &status) == 0 && S_ISFIFO(status.st_mode);
}

} // namespace kox::test
