#pragma once

#include <cstddef>
#include <string_view>

namespace Json {

// What a scan of a JSON text found of the member names of its objects.
struct MemberNameScan {
    // The member names read, in every object of the root value.
    std::size_t names = 0;
    // Whether one object names a member twice.
    bool repeated = false;
};

// Reads the member names of the first value of a text, in one pass and without building it, and
// tells whether an object names a member twice. Names are compared the way Qt 5's JSON reader
// takes them: by the UTF-16 text they stand for (raw UTF-8, \u escapes, surrogate pairs or not,
// and the escapes JSON does not define, which Qt reads as the escaped character), and two names
// written without escapes that hold a zero byte also by their bytes up to it and their lengths,
// as Qt compares those. Qt's reader never frees a value that a repeated name replaces, so
// outside text is scanned before Qt reads it.
//
// Any text is scanned, JSON or not, in time and memory linear in its size. Where the text stops
// being JSON (an unterminated string, a bad \u escape, a bracket that closes nothing), the scan
// stops too: a reader fails there, and has met no name the scan did not.
MemberNameScan scanMemberNames(std::string_view text);

} // namespace Json
