/*
 * Reads a whole file into a string and reports every failure as a boost error code, never as an
 * exception. readFileText resolves the path and rejects directories. Given a limit, it also
 * rejects files whose size is already over it. It then has readAtMost pull the bytes in chunks up
 * to one byte past the limit, and checks the size again. Exceptions raised on the way, allocation
 * failure included, are caught and mapped to error codes.
 */
#include "foundation/FileText.h"

#include <boost/filesystem/operations.hpp>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <limits>
#include <new>

namespace ondine {

namespace {

namespace errc = boost::system::errc;

boost::system::error_code errorOf(errc::errc_t condition)
{
    return errc::make_error_code(condition);
}

// A failure that left errno at 0 still is a failure.
boost::system::error_code lastSystemError()
{
    int const code = errno;
    return code != 0 ? boost::system::error_code(code, boost::system::generic_category()) : errorOf(errc::io_error);
}

// Stops at limit bytes or at end of file. errno is cleared before each step so that a failure
// reports that step's error and not a stale one.
std::string readAtMost(boost::system::error_code& ec, boost::filesystem::path const& path, std::size_t limit)
{
    errno = 0;
    std::ifstream in(path.native(), std::ios::in);
    if (!in) {
        ec = lastSystemError();
        return {};
    }
    std::string text;
    char chunk[16384];
    while (text.size() < limit && !in.eof()) {
        errno = 0;
        // Asks for no more than what is left to the limit: with a limit of 16385 the first read
        // asks for 16384 bytes and the second for at most 1.
        in.read(chunk, static_cast<std::streamsize>(std::min(sizeof chunk, limit - text.size())));
        // Only bad() counts as a failure. A short last read sets eof and fail, and gcount still
        // gives the bytes it got.
        if (in.bad()) {
            ec = lastSystemError();
            return {};
        }
        text.append(chunk, static_cast<std::size_t>(in.gcount()));
    }
    return text;
}

} // namespace

std::string readFileText(boost::system::error_code& ec, boost::filesystem::path const& path,
                         std::optional<std::size_t> maxSize)
{
    namespace fs = boost::filesystem;
    try {
        boost::system::error_code failure;
        fs::path const canonical = fs::canonical(path, failure);
        if (failure) {
            ec = failure;
            return {};
        }
        // is_directory answers false when it fails, so failure is tested on its own and wins over
        // the directory code.
        if (fs::is_directory(canonical, failure) || failure) {
            ec = failure ? failure : errorOf(errc::is_a_directory);
            return {};
        }
        if (maxSize) {
            auto const size = fs::file_size(canonical, failure);
            if (failure) {
                ec = failure;
                return {};
            }
            if (size > *maxSize) {
                ec = errorOf(errc::file_too_large);
                return {};
            }
        }
        // One byte past the limit tells a file that grew while it was read.
        std::size_t const limit = maxSize && *maxSize < std::numeric_limits<std::size_t>::max()
                                      ? *maxSize + 1
                                      : std::numeric_limits<std::size_t>::max();
        std::string text = readAtMost(failure, canonical, limit);
        if (failure) {
            ec = failure;
            return {};
        }
        if (maxSize && text.size() > *maxSize) {
            ec = errorOf(errc::file_too_large);
            return {};
        }
        return text;
    } catch (std::bad_alloc const&) {
        ec = errorOf(errc::not_enough_memory);
    } catch (std::exception const&) {
        ec = errorOf(errc::io_error);
    }
    return {};
}

} // namespace ondine
