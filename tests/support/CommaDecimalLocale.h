#pragma once

#include <locale>
#include <optional>
#include <string>

namespace kox::test {

// Switches the C library and the C++ global locale to one that writes 1.5 as "1,5" for its
// lifetime, then restores both. When the machine has no such locale, one is generated into
// a temporary folder with localedef; when that fails too, active() is false and the test
// should skip.
class ScopedCommaDecimalLocale {
public:
    ScopedCommaDecimalLocale();
    ~ScopedCommaDecimalLocale();
    ScopedCommaDecimalLocale(ScopedCommaDecimalLocale const&) = delete;
    ScopedCommaDecimalLocale& operator=(ScopedCommaDecimalLocale const&) = delete;

    bool active() const { return locale_.has_value(); }
    // The comma-decimal locale itself, for imbuing streams; only when active().
    std::locale const& locale() const { return *locale_; }

private:
    bool tryInstall(char const* name);

    std::string previousCLocale_;
    std::locale previousGlobal_;
    std::optional<std::string> previousLocPath_;
    std::optional<std::locale> locale_;
    std::string generatedFolder_;
};

} // namespace kox::test
