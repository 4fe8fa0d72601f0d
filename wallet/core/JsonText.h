#pragma once

#include <QByteArray>
#include <QJsonObject>

#include <optional>

// JSON text from outside the wallet (a server's message, a history's kept text, the key store
// and settings files) read into its object as Qt reads it. Qt 5.15's reader never frees a value
// that a repeated member name replaces, and a server could send such names without end: a text
// the member-name scan refuses (an object names a member twice, a name holds what Qt compares
// or orders in ways of its own, or the text nests deeper than Qt reads) answers none, and Qt never
// sees it. Any other text answers what Qt reads: an empty object when it does not parse or is no
// object.
std::optional<QJsonObject> readJsonObject(QByteArray const& text);
