#pragma once

#include <filesystem>
#include <string>

namespace kox::test {

// A new, empty folder under the temporary directory, removed with everything in it when
// the object ends.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(TemporaryFolder const&) = delete;
    TemporaryFolder& operator=(TemporaryFolder const&) = delete;

    std::filesystem::path const& path() const { return path_; }

    // Writes the bytes to a file of that name in the folder and returns its path.
    std::filesystem::path write(std::string const& name, std::string const& content) const;

private:
    std::filesystem::path path_;
};

// The whole content of a file, or the empty string when it cannot be read.
std::string fileContent(std::filesystem::path const& path);

} // namespace kox::test
