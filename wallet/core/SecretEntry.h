#pragma once

#include "wallet/core/SecureContainers.h"

#include <QString>

#include <string_view>

// Secrets as a person gives them: typed, or pasted with whatever the copy took along.

// Why a new pass phrase is refused, or an empty text when it is taken. A pass phrase must be one
// its owner can type again: a line break, a tab or another control character cannot be typed
// into the field that asks for it (Return and Tab act on the dialog instead), so a store
// encrypted under such a phrase would open only to the same paste. A phrase that opens a store
// is never looked at: every store opens with the phrase it was encrypted under.
QString newPassPhraseRefusal(SecureString const& passPhrase);

// The text without the blanks and line breaks around it (every Unicode white space character,
// in UTF-8): a key text copied from a page or a file often carries them. A view into the same
// bytes, so that no copy of the secret is made.
std::string_view withoutSurroundingBlanks(std::string_view text);
