#pragma once

#include <boost/filesystem/path.hpp>
#include <boost/system/error_code.hpp>

#include <cstddef>
#include <optional>
#include <string>

namespace ondine {

// The whole file as text. Never throws: any failure (a missing path, a directory, a file
// over the limit, also one that grows past it while read, a read error) sets ec and gives
// the empty string; on success ec is left as it was.
std::string readFileText(boost::system::error_code& ec, boost::filesystem::path const& path,
                         std::optional<std::size_t> maxSize = std::nullopt);

} // namespace ondine
