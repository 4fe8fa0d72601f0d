#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kox::test {

// The message of what the action throws, or "no error".
std::string errorOf(std::function<void()> const& action);

// Bytes a reader is given, the message it fails with ("no error" when it reads them) and the
// one line it logs at error level before it throws (empty for none).
struct ReadCase {
    std::string hex;
    std::string error;
    std::string logged;
};

// Reads each case's bytes with read while capturing the diagnostic journal, and checks the
// message and the logged lines.
void expectReadCases(std::vector<ReadCase> const& cases, std::function<void(std::string const& hex)> const& read);

} // namespace kox::test
