#pragma once

#include <cstddef>
#include <string_view>

namespace Json {

// The deepest nesting Qt 5.15's reader takes: 1024 arrays and objects open at once, the root
// among them. It fails at the opening bracket past them.
constexpr std::size_t deepestNesting = 1024;

// What a scan of a JSON text found of the member names of its objects.
struct MemberNameScan {
    // The member names read, in every object of the root value, up to where the scan stopped.
    std::size_t names = 0;
    // Whether one object names a member twice.
    bool repeated = false;
    // Whether a member name holds what Qt does not compare and order by its characters (see
    // scanMemberNames); the scan stops at it.
    bool irregularName = false;
    // Whether the text nests deeper than Qt reads; the scan stops at the bracket too many.
    bool tooDeep = false;

    // Whether the text must not reach Qt's reader.
    bool refused() const { return repeated || irregularName || tooDeep; }
};

// What a refused text does, for the messages that say why it is not read: the words after "it".
constexpr char refusalReason[] =
    "names a member twice in one object, holds a member name that is not plain Unicode text or has a character above "
    "U+D7FF, or nests deeper than 1024 levels";

// Reads the member names of the first value of a text, in one pass and without building it, and
// tells whether Qt 5's JSON reader could take two names of one object for one, or lose a member
// to its lookup: Qt never frees a value that a repeated name replaces, and looks a name up in an
// order of its own, so outside text is scanned before Qt reads it.
//
// Qt compares and orders most names by the characters they stand for, and so does the scan, by
// their UTF-8: a name written without escapes as its bytes, one with escapes as the UTF-8 of what
// they stand for. A name that holds what Qt compares or orders otherwise is refused whole rather
// than modelled: a character above U+D7FF (from U+E000 on, astral characters among them, raw or
// escaped as a surrogate pair), a lone surrogate (escaped, or raw as ED A0..BF), a zero
// character, an escape JSON does not define, or bytes that are not well-formed UTF-8. A name may
// hold the characters U+0001 to U+D7FF, raw or escaped; no name the wallet or the ledger server
// reads or writes holds any other.
//
// Any text is scanned, JSON or not, in time linear in its size and in memory linear in it and
// bounded in depth: past deepestNesting open arrays and objects, the text is refused. Where the
// text stops being JSON (an unterminated string, a bad \u escape, a bracket that closes nothing),
// the scan stops too: a reader fails there, and has met no name the scan did not.
MemberNameScan scanMemberNames(std::string_view text);

} // namespace Json
