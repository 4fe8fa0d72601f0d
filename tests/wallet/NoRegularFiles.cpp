/*
 * Builds the cases of NoRegularFiles in a temporary folder. The constructor binds a Unix socket
 * there, sets up the endless pipe and lists four cases. place puts a case at a path, and
 * expectLeftAsItWas checks afterwards that the case is untouched and that nothing was saved beside
 * it. expectNoWaitOn runs work on its own thread; if the work blocks on a pipe, zeros are fed into
 * the pipe until the work ends.
 */
#include "NoRegularFiles.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <future>

namespace kox::test {

// endless_ is built from folder_, so folder_ must stay declared before it in the header.
NoRegularFiles::NoRegularFiles() : endless_(folder_.filePath("zeros"))
{
    QString const socketPath = folder_.filePath("socket");
    socket_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
    EXPECT_GE(socket_, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    QByteArray const socketName = QFile::encodeName(socketPath);
    // sun_path needs room for the closing zero, which the zeroed address supplies. A longer name
    // is cut to fit, and the test has already failed.
    EXPECT_LT(static_cast<std::size_t>(socketName.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketName.constData(),
                std::min(static_cast<std::size_t>(socketName.size()), sizeof address.sun_path - 1));
    // Binding creates the socket file at socketPath, the target of the socket link case.
    EXPECT_EQ(::bind(socket_, reinterpret_cast<sockaddr const*>(&address), sizeof address), 0);
    cases_ = {
        {"a pipe in its place that nothing writes to", {}, "a pipe", S_IFIFO},
        {"a link to a pipe without end", endless_.path(), "a pipe", S_IFIFO},
        {"a link to a socket", socketPath, "a socket", S_IFSOCK},
        {"a link to a device", "/dev/zero", "a device", S_IFCHR},
    };
}

NoRegularFiles::~NoRegularFiles()
{
    if (socket_ >= 0)
        ::close(socket_);
}

void NoRegularFiles::place(Case const& c, QString const& path) const
{
    // Whatever was at the path goes first, since mkfifo and link both fail on an existing name.
    QFile::remove(path);
    if (c.linkTo.isEmpty()) {
        ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else {
        ASSERT_TRUE(QFile::link(c.linkTo, path));
    }
}

QString NoRegularFiles::linkNamed(Case const& c, QString const& path)
{
    return c.linkTo.isEmpty() ? path : path + " (the link to " + c.linkTo + ")";
}

void NoRegularFiles::expectLeftAsItWas(Case const& c, QString const& path) const
{
    // For a link, the target is checked, because stat follows links. For a pipe in place, the path
    // itself is checked.
    QString const place = c.linkTo.isEmpty() ? path : c.linkTo;
    struct stat status;
    ASSERT_EQ(::stat(QFile::encodeName(place).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & S_IFMT, c.mode);
    if (!c.linkTo.isEmpty()) {
        EXPECT_EQ(QFileInfo(path).symLinkTarget(), c.linkTo);
    }
    EXPECT_TRUE(endless_.stillAPipe());
    EXPECT_FALSE(QFileInfo::exists(path + ".saving") || QFileInfo::exists(place + ".saving") ||
                 QFileInfo::exists(place + ".lock"));
}

void expectNoWaitOn(QString const& pipe, std::function<void()> const& work)
{
    // std::launch::async gives the work its own thread, so a blocking read cannot hold the test's
    // thread.
    std::future<void> done = std::async(std::launch::async, work);
    EXPECT_NE(done.wait_for(std::chrono::seconds(30)), std::future_status::timeout) << "the work waited on what it found";
    // A reader of the pipe may hold a writer's end of it itself: only bytes end its wait.
    char const zeros[64 * 1024] = {};
    while (done.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
        // With O_NONBLOCK, open fails at once while no reader has the pipe open, and the loop just
        // waits another 100 ms.
        int const writer = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
        if (writer < 0)
            continue;
        // How much was written is not checked, since any bytes let a blocked read return.
        ssize_t const written = ::write(writer, zeros, sizeof zeros);
        static_cast<void>(written);
        ::close(writer);
    }
}

} // namespace kox::test
