#pragma once

#include <QString>

// File names are bytes to the system, and text to Qt, which decodes them with the locale's codec:
// UTF-8 turns each byte that is no UTF-8 into U+FFFD, so that a name made in another encoding (a
// HOME such as "/home/j\xF6rg" from a Latin-1 system) comes back as another name, and the wallet
// would miss the user's files and make new ones beside them. Once this is called, the locale's
// codec, where it is UTF-8, is UTF-8 that keeps each such byte as a code unit of its own (U+DC80
// to U+DCFF, which no decoded text holds) and gives the same byte back, so that every name the
// system gives reaches the same file again. Any other locale's codec is left as it is. Every call
// after the first does nothing.
void keepFileNamesWhole();

// A file name as a message shows it: each byte that is no text, as \xHH.
QString shownFileName(QString const& name);

// A file name as one word of a command the user may paste into a shell: quoted where it holds
// anything but letters, digits and "/._-", with each byte that is no text as $'\xHH'.
QString shellWord(QString const& name);
