/*
 * Records and fails file system calls for tests by defining the C library's open, write, sync,
 * chmod, link, rename, unlink, flock and close functions. Each one looks up the real function with
 * dlsym(RTLD_NEXT) and first consults the thread's active FileFaults. Plans stack per thread: each
 * constructor makes itself active and its destructor restores the plan it replaced. faultFor
 * switches the plan off while decide runs, so file calls made by the bookkeeping are neither
 * recorded nor failed. decide filters by folder, records the call, then applies in turn the
 * indexed failure, the per-step failures and the space limit.
 */
#include "FileFaults.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace kox::test {

namespace {

// One per thread, so calls made on other threads never see a test's plan.
thread_local FileFaults* active = nullptr;

} // namespace

FileFaults::FileFaults(std::string folder) : folder_(std::move(folder)), previous_(active)
{
    // The trailing slash makes the prefix test match only paths inside the folder, not siblings
    // that share its name as a prefix.
    if (!folder_.empty() && folder_.back() != '/')
        folder_ += '/';
    // Plans must be destroyed in reverse order of construction, since each destructor restores the
    // plan its constructor found.
    active = this;
}

FileFaults::~FileFaults()
{
    active = previous_;
}

void FileFaults::failCall(std::size_t index, int error)
{
    // Only one indexed failure is kept; a second call replaces the first.
    failing_ = index;
    error_ = error;
}

void FileFaults::failEvery(Step step, int error)
{
    // Steps accumulate; when a step is added twice, the first entry decides the error.
    failingSteps_.emplace_back(step, error);
}

void FileFaults::limitSpace(std::size_t bytes)
{
    space_ = bytes;
}

bool FileFaults::armed() noexcept
{
    return active != nullptr;
}

int FileFaults::faultFor(Step step, std::string const& path, std::size_t* bytes)
{
    FileFaults* const plan = active;
    if (plan == nullptr)
        return 0;
    // The plan's own bookkeeping must not meet it.
    active = nullptr;
    int const error = plan->decide(step, path, bytes);
    active = plan;
    return error;
}

int FileFaults::decide(Step step, std::string const& path, std::size_t* bytes)
{
    // Accepts paths under the folder and the folder itself written without its trailing slash; an
    // empty folder lets every path through.
    if (path.compare(0, folder_.size(), folder_) != 0 && path + '/' != folder_)
        return 0;
    // Recorded before its fate is decided, so refused calls appear in calls() and count toward the
    // failCall index.
    calls_.push_back({step, path, bytes != nullptr ? *bytes : 0});
    // The default failing_ is the largest size_t, which the call count never reaches in practice.
    if (calls_.size() - 1 == failing_) {
        struck_ = true;
        return error_;
    }
    // Checked after the indexed failure, so failCall's error wins when both match the same call.
    for (auto const& [failingStep, error] : failingSteps_) {
        if (failingStep == step) {
            struck_ = true;
            return error;
        }
    }
    if (step == Step::Write && bytes != nullptr) {
        // With no space left, any non-empty write fails with ENOSPC, while an empty write still
        // passes.
        if (space_ == 0 && *bytes > 0) {
            struck_ = true;
            return ENOSPC;
        }
        // A write larger than what is left is cut to the remainder and goes through as a short
        // write. Example: with a limit of 10, writes of 6, 6 and 6 get 6, then 4, then ENOSPC.
        if (*bytes > space_) {
            struck_ = true;
            *bytes = space_;
        }
        // The largest size_t means unlimited and is never reduced.
        if (space_ != static_cast<std::size_t>(-1))
            space_ -= *bytes;
    }
    return 0;
}

char const* stepName(FileFaults::Step step)
{
    switch (step) {
    case FileFaults::Step::Open:
        return "open";
    case FileFaults::Step::Write:
        return "write";
    case FileFaults::Step::Sync:
        return "sync";
    case FileFaults::Step::Chmod:
        return "chmod";
    case FileFaults::Step::Link:
        return "link";
    case FileFaults::Step::Rename:
        return "rename";
    case FileFaults::Step::Unlink:
        return "unlink";
    case FileFaults::Step::Close:
        return "close";
    case FileFaults::Step::Lock:
        return "lock";
    }
    // Reached only for a value outside the enum.
    return "?";
}

std::vector<int> const& errorsOf(FileFaults::Step step)
{
    static std::vector<int> const open{EACCES, EDQUOT, EEXIST, EINTR, EIO, EISDIR, ELOOP, EMFILE, ENOENT, ENOSPC, ENXIO, EPERM, EROFS};
    static std::vector<int> const write{EAGAIN, EDQUOT, EFBIG, EINTR, EIO, ENOSPC};
    static std::vector<int> const sync{EDQUOT, EINTR, EINVAL, EIO, ENOSPC, EROFS};
    static std::vector<int> const chmod{EACCES, EIO, EPERM, EROFS};
    static std::vector<int> const link{EDQUOT, EEXIST, EIO, EMLINK, ENOENT, ENOSPC, EPERM, EROFS, EXDEV};
    static std::vector<int> const rename{EACCES, EBUSY, EDQUOT, EIO, EMLINK, ENOSPC, EPERM, EROFS, EXDEV};
    static std::vector<int> const unlink{EACCES, EBUSY, EIO, ENOENT, EPERM, EROFS};
    static std::vector<int> const close{EDQUOT, EINTR, EIO, ENOSPC};
    static std::vector<int> const lock{ENOLCK};
    switch (step) {
    case FileFaults::Step::Open:
        return open;
    case FileFaults::Step::Write:
        return write;
    case FileFaults::Step::Sync:
        return sync;
    case FileFaults::Step::Chmod:
        return chmod;
    case FileFaults::Step::Link:
        return link;
    case FileFaults::Step::Rename:
        return rename;
    case FileFaults::Step::Unlink:
        return unlink;
    case FileFaults::Step::Lock:
        return lock;
    case FileFaults::Step::Close:
        // Close shares the return below, which also serves values outside the enum.
        break;
    }
    return close;
}

std::string errorName(int error)
{
    // strerrorname_np is a GNU extension; it gives null for an unknown error, and the number is
    // printed instead.
    char const* const name = strerrorname_np(error);
    return name != nullptr ? name : std::to_string(error);
}

} // namespace kox::test

// The interposed C library calls: those through which Qt, the C++ library and the project write
// files. A program that links this file defines them itself, so its own calls and those of every
// library it loads come here first and go on to the next definition (the sanitizer's or the C
// library's) unless the plan says otherwise.

using kox::test::FileFaults;
using Step = FileFaults::Step;

namespace {

template <typename Function>
Function next(char const* name)
{
    // RTLD_NEXT skips this definition and finds the next one in load order, so the real call is
    // reached without recursing into the wrapper.
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

std::string pathOf(char const* path)
{
    return path == nullptr ? std::string() : std::string(path);
}

std::string pathOf(int fd)
{
    char link[64];
    char target[PATH_MAX];
    // The descriptor's path is read from its /proc symlink, which is Linux-specific; readlink adds
    // no terminator, so the returned length bounds the copy.
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t const length = readlink(link, target, sizeof target - 1);
    // When readlink fails, the path is empty, which matches no folder except an empty one, so the
    // call goes ahead unplanned.
    return length > 0 ? std::string(target, static_cast<std::size_t>(length)) : std::string();
}

// The error the plan has for the call, 0 for none; paths are looked up only while a plan is
// active.
template <typename Place>
int planned(Step step, Place place, std::size_t* bytes = nullptr)
{
    // Armed is checked first, so calls made with no active plan do no readlink and build no
    // strings.
    return FileFaults::armed() ? FileFaults::faultFor(step, pathOf(place), bytes) : 0;
}

int refused(int error)
{
    // Follows the C library's convention of returning -1 with errno set.
    errno = error;
    return -1;
}

using Open = int (*)(char const*, int, ...);

int plannedOpen(Open real, char const* path, int flags, va_list arguments)
{
    // The mode argument is present only with O_CREAT or O_TMPFILE. O_TMPFILE includes the
    // O_DIRECTORY bit, so all of its bits are compared rather than testing for any of them.
    bool const takesMode = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
    mode_t const mode = takesMode ? va_arg(arguments, mode_t) : 0;
    if (int const error = planned(Step::Open, path))
        return refused(error);
    // The mode is passed even when the flags take none; it is 0 then and open ignores it.
    return real(path, flags, mode);
}

// A call on one file, a descriptor or a path, that the plan may refuse.
template <typename Real, typename Place, typename... Rest>
int plannedCall(Real real, Step step, Place place, Rest... rest)
{
    if (int const error = planned(step, place))
        return refused(error);
    return real(place, rest...);
}

} // namespace

extern "C" {

int open(char const* path, int flags, ...)
{
    // Resolved once, on the first call; the static's initialisation is thread-safe.
    static auto const real = next<Open>("open");
    va_list arguments;
    va_start(arguments, flags);
    int const result = plannedOpen(real, path, flags, arguments);
    va_end(arguments);
    return result;
}

int open64(char const* path, int flags, ...)
{
    static auto const real = next<Open>("open64");
    va_list arguments;
    va_start(arguments, flags);
    int const result = plannedOpen(real, path, flags, arguments);
    va_end(arguments);
    return result;
}

ssize_t write(int fd, void const* data, size_t size)
{
    static auto const real = next<ssize_t (*)(int, void const*, size_t)>("write");
    // decide may lower allowed to the remaining space, so the real write can return a short count.
    std::size_t allowed = size;
    if (int const error = planned(Step::Write, fd, &allowed))
        return refused(error);
    return real(fd, data, allowed);
}

int fsync(int fd)
{
    static auto const real = next<int (*)(int)>("fsync");
    return plannedCall(real, Step::Sync, fd);
}

int fdatasync(int fd)
{
    static auto const real = next<int (*)(int)>("fdatasync");
    return plannedCall(real, Step::Sync, fd);
}

int fchmod(int fd, mode_t mode)
{
    static auto const real = next<int (*)(int, mode_t)>("fchmod");
    return plannedCall(real, Step::Chmod, fd, mode);
}

int chmod(char const* path, mode_t mode)
{
    static auto const real = next<int (*)(char const*, mode_t)>("chmod");
    return plannedCall(real, Step::Chmod, path, mode);
}

// Links and renames are known by the name they make.
int link(char const* from, char const* to)
{
    static auto const real = next<int (*)(char const*, char const*)>("link");
    if (int const error = planned(Step::Link, to))
        return refused(error);
    return real(from, to);
}

int linkat(int fromFolder, char const* from, int toFolder, char const* to, int flags)
{
    // to is compared as written, without resolving it against toFolder.
    static auto const real = next<int (*)(int, char const*, int, char const*, int)>("linkat");
    if (int const error = planned(Step::Link, to))
        return refused(error);
    return real(fromFolder, from, toFolder, to, flags);
}

int rename(char const* from, char const* to)
{
    static auto const real = next<int (*)(char const*, char const*)>("rename");
    if (int const error = planned(Step::Rename, to))
        return refused(error);
    return real(from, to);
}

int renameat2(int fromFolder, char const* from, int toFolder, char const* to, unsigned flags)
{
    static auto const real = next<int (*)(int, char const*, int, char const*, unsigned)>("renameat2");
    if (int const error = planned(Step::Rename, to))
        return refused(error);
    return real(fromFolder, from, toFolder, to, flags);
}

int unlink(char const* path)
{
    static auto const real = next<int (*)(char const*)>("unlink");
    return plannedCall(real, Step::Unlink, path);
}

int flock(int fd, int operation)
{
    static auto const real = next<int (*)(int, int)>("flock");
    return plannedCall(real, Step::Lock, fd, operation);
}

int close(int fd)
{
    // A failed close still frees the descriptor, as the kernel's does.
    static auto const real = next<int (*)(int)>("close");
    // Asked before the real close, since afterwards the descriptor no longer leads to the file in
    // /proc.
    int const error = planned(Step::Close, fd);
    int const result = real(fd);
    // The real close always runs; only the returned result is replaced by the planned error.
    return error != 0 ? refused(error) : result;
}

} // extern "C"
