/*
 * Switches the process to a locale whose decimal point is a comma: first it tries known installed
 * names, then it compiles de_DE with localedef into a fresh temporary folder and points LOCPATH at
 * it. The constructor records the C locale name, the C++ global locale and LOCPATH before changing
 * anything. The destructor restores all three and deletes the generated folder. tryInstall is the
 * one step that sets both the C and the C++ locale, and it puts the C locale back when a candidate
 * fails.
 */
#include "tests/support/CommaDecimalLocale.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace kox::test {

namespace {

// Tried in order; the first one the system has whose decimal point is a comma wins.
char const* const candidates[] = {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8"};

std::string makeTemporaryFolder()
{
    char const* base = std::getenv("TMPDIR");
    // Uses TMPDIR when it is set and non-empty, else /tmp; mkdtemp replaces the XXXXXX in place,
    // hence the writable copy.
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/kox-locale.XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr)
        return {};
    return buffer.data();
}

} // namespace

ScopedCommaDecimalLocale::ScopedCommaDecimalLocale()
    : previousCLocale_(std::setlocale(LC_ALL, nullptr)), previousGlobal_(std::locale())
{
    if (char const* locPath = std::getenv("LOCPATH"))
        previousLocPath_ = locPath;
    for (char const* name : candidates)
        if (tryInstall(name))
            return;

    generatedFolder_ = makeTemporaryFolder();
    if (generatedFolder_.empty())
        return;
    std::string const command =
        "localedef -i de_DE -f UTF-8 '" + generatedFolder_ + "/de_DE.UTF-8' >/dev/null 2>&1";
    // When localedef fails, the folder stays behind and the destructor removes it.
    if (std::system(command.c_str()) != 0)
        return;
    ::setenv("LOCPATH", generatedFolder_.c_str(), 1);
#if defined(__SANITIZE_ADDRESS__)
    // glibc never frees the search path it builds from LOCPATH.
    __lsan::ScopedDisabler glibcKeepsLocalePath;
#endif
    // Its result is not checked: on failure locale_ stays empty and active() reports it.
    tryInstall("de_DE.UTF-8");
}

ScopedCommaDecimalLocale::~ScopedCommaDecimalLocale()
{
    if (previousLocPath_)
        ::setenv("LOCPATH", previousLocPath_->c_str(), 1);
    else
        ::unsetenv("LOCPATH");
    std::locale::global(previousGlobal_);
    std::setlocale(LC_ALL, previousCLocale_.c_str());
    if (!generatedFolder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(generatedFolder_, ignored);
    }
}

bool ScopedCommaDecimalLocale::tryInstall(char const* name)
{
    if (std::setlocale(LC_ALL, name) == nullptr)
        return false;
    // Needed because a locale with a listed name can exist and still use a point.
    if (std::strcmp(std::localeconv()->decimal_point, ",") != 0) {
        std::setlocale(LC_ALL, previousCLocale_.c_str());
        return false;
    }
    // std::locale throws runtime_error for a name the C++ library cannot build, even when
    // setlocale accepted it.
    try {
        locale_.emplace(name);
    } catch (std::runtime_error const&) {
        std::setlocale(LC_ALL, previousCLocale_.c_str());
        return false;
    }
    std::locale::global(*locale_);
    return true;
}

} // namespace kox::test
