#pragma once

#include "wallet/core/AccountRecord.h"
#include "wallet/core/OperationResult.h"

#include <QByteArray>

#include <string>
#include <vector>

class KeyStore;

namespace kox::test {

// What a key store holds in memory, as text: every record whole, the main account and the
// encryption block, so that two stores compare at once and a difference shows where it is.
std::string storeContent(KeyStore const& store);

// A text as the file of a store of its own, in a folder of its own, read by the wallet's own
// load with nothing to answer: the load's answer, and what the store then holds.
struct LoadedCopy {
    OperationResult loaded;
    std::vector<AccountRecord> records;
    std::string content;
};
LoadedCopy loadCopy(QByteArray const& text);

} // namespace kox::test
