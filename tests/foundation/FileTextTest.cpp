/*
 * Checks readFileText, which reports failure through an error code and otherwise returns the
 * file's bytes unchanged. Every failing case must also return an empty string. A small helper
 * returns the text and the error together. The cases cover limits at and above the file size,
 * missing paths, directories, a file that grows past the limit while being read, a failing read,
 * and a relative path.
 */
#include "foundation/FileText.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <boost/system/error_code.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

using kox::test::TemporaryFolder;

namespace {

struct Read {
    std::string text;
    boost::system::error_code error;
};

// Runs readFileText once and returns both the text and the error it set; by default no size limit
// is given.
Read readFile(std::string const& path, std::optional<std::size_t> maxSize = std::nullopt)
{
    boost::system::error_code ec;
    std::string text = ondine::readFileText(ec, path, maxSize);
    return {text, ec};
}

} // namespace

TEST(ReadFileText, readsTheWholeFileWithinTheLimit)
{
    TemporaryFolder folder;
    // The explicit length keeps the embedded NUL, where the C-string constructor would stop; the
    // 40000 'z' bytes follow it.
    std::string const content = std::string("line one\nline two\r\n\0binary\xff", 26) + std::string(40000, 'z');
    std::string const path = folder.write("data.txt", content).string();
    // No limit, a limit equal to the size and the largest size_t must all read everything, so a
    // limit equal to the file's size is allowed.
    for (std::optional<std::size_t> const limit : {std::optional<std::size_t>(), std::optional(content.size()),
                                                   std::optional<std::size_t>(SIZE_MAX)}) {
        Read const read = readFile(path, limit);
        EXPECT_FALSE(read.error) << read.error.message();
        EXPECT_EQ(read.text, content);
    }
    // An empty file passes even a limit of 0.
    EXPECT_EQ(readFile(folder.write("empty", "").string(), 0).text, "");
}

TEST(ReadFileText, everyFailureGivesItsErrorAndNoText)
{
    TemporaryFolder folder;
    std::string const file = folder.write("ten", "0123456789").string();
    struct Case {
        std::string what;
        std::string path;
        std::optional<std::size_t> maxSize;
        boost::system::errc::errc_t error;
    };
    // A ten-byte file against a limit of 9 fails, so one byte over is enough.
    std::vector<Case> const cases = {
        {"missing", (folder.path() / "missing").string(), std::nullopt, boost::system::errc::no_such_file_or_directory},
        {"missing folder", (folder.path() / "no" / "file").string(), 100, boost::system::errc::no_such_file_or_directory},
        {"larger than the limit", file, 9, boost::system::errc::file_too_large},
        {"a directory", folder.path().string(), std::nullopt, boost::system::errc::is_a_directory},
        {"a directory with a limit", folder.path().string(), 100, boost::system::errc::is_a_directory},
        // Files under /proc report no size but have content: they grow past the limit while read.
        {"grows while read", "/proc/self/status", 10, boost::system::errc::file_too_large},
        // Reading a process's memory from address 0 fails in the read itself.
        {"read error", "/proc/self/mem", std::nullopt, boost::system::errc::io_error},
    };
    for (auto const& c : cases) {
        boost::system::error_code ec;
        std::string const text = ondine::readFileText(ec, c.path, c.maxSize);
        // Comparing an error_code with an errc value matches by generic condition, so any platform
        // code for the same condition counts.
        EXPECT_TRUE(ec == c.error) << c.what << ": " << ec.message();
        EXPECT_EQ(text, "") << c.what;
    }
}

TEST(ReadFileText, aRelativePathIsReadFromTheCurrentDirectory)
{
    TemporaryFolder folder;
    folder.write("here.txt", "relative");
    // The current directory is process-wide, so it is restored right after the read and before the
    // checks.
    std::filesystem::path const previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    Read const read = readFile("./here.txt");
    std::filesystem::current_path(previous);
    EXPECT_FALSE(read.error);
    EXPECT_EQ(read.text, "relative");
}
