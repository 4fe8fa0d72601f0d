#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kox::test {

// An account made from a small secret scalar, with the texts the wallet shows and stores.
struct TestKey {
    std::string secretHex;
    QString address;
    QString wif;
    std::string publicHex;
};

TestKey testKey(int scalar);

// Paths and content of the files in the test's Documents folder.
QString documentsPath(QString const& fileName);
void writeStore(QByteArray const& text);
QByteArray readStore();
QJsonObject readStoreObject();

// A plain store of these keys in the form the wallet writes.
QByteArray plainStore(std::vector<TestKey> const& keys, int mainAccount);

// Every test starts with no key store, lock or leftover in the Documents folder.
class WalletTest : public ::testing::Test {
protected:
    void SetUp() override;
};

} // namespace kox::test
