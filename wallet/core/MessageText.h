#pragma once

#include <QByteArray>

#include <optional>
#include <vector>

// The text of the transactions in a server message, cut from the message as it came: a history
// row keeps it instead of the parsed object, which takes three times the memory, or a text Qt
// writes anew, which takes longer to make than the whole message took to parse. The message
// must be one QJsonDocument parsed without error; members are taken as Qt takes them, the last
// of one name. A text that cannot be followed that way (a member name written with escapes)
// answers nothing, and the caller writes the parsed object instead.

// Of an account_tx reply: for each element of "result" → "transactions", in order, the text of
// its "tx" object, or an empty text where it has none.
std::optional<std::vector<QByteArray>> accountTxTransactionTexts(QByteArray const& reply);

// Of a transaction stream message: the text of its "transaction" object, or an empty text.
QByteArray streamTransactionText(QByteArray const& message);
