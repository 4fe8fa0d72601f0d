#pragma once

#include <QString>

// A server's text as the log shows it. A short text is shown whole; a longer one by its first
// characters and its length, so that no server can copy a message of megabytes into the log.
// Control characters are escaped, so that the text cannot start lines of its own there.
QString logExcerpt(QString const& text);

// Characters of a server's text the log shows before it is cut.
constexpr int logExcerptLength = 120;

// Where a text cut to at most length characters ends: never between the halves of a surrogate
// pair, which are no character on their own.
int excerptEnd(QString const& text, int length);

// A server's text within length characters: whole when it fits, else cut there with "..." after
// it, so that the cut shows.
QString shortenedText(QString const& text, int length);
