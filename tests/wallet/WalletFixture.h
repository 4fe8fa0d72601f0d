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

// Whole files by path; a file that cannot be read reads as "<unreadable>".
QByteArray fileContent(QString const& path);
void writeFile(QString const& path, QByteArray const& content);
// A second name for a file's bytes, as a backup made with ln is; a leftover of that name, from an
// earlier test of the same process, goes first.
void addHardLink(QString const& existing, QString const& link);

// What becomes of a file's bytes once a save replaced it, seen through a descriptor opened on
// them now: unlike a second name, it leaves the file's own names its only ones, so that a save
// still wipes them.
class BytesWatch {
public:
    explicit BytesWatch(QString const& path);
    ~BytesWatch();
    BytesWatch(BytesWatch&& other) noexcept;
    BytesWatch& operator=(BytesWatch&& other) noexcept;
    BytesWatch(BytesWatch const&) = delete;
    BytesWatch& operator=(BytesWatch const&) = delete;

    // The bytes as they are now; "<unreadable>" when the file could not be opened.
    QByteArray content() const;
    // Whether they are all '0' characters, as many as size.
    bool wiped(int size) const { return content() == QByteArray(size, '0'); }

private:
    int descriptor_ = -1;
};

// Whether the file's lock is held, as a second wallet starting on it would find.
bool lockHeldOn(QString const& path);
// What a second wallet on the file, reached by this name, is told.
QString heldText(QString const& named);

// Paths and content of the files in the test's Documents folder.
QString documentsPath(QString const& fileName);
void writeStore(QByteArray const& text);
QByteArray readStore();
QJsonObject readStoreObject();

// A plain store of these keys in the form the wallet writes.
QByteArray plainStore(std::vector<TestKey> const& keys, int mainAccount);

// An encrypted store of these keys under the pass phrase, made with the reference cryptography
// and the reference master key pair, at a small iteration count.
QJsonObject encryptedStoreObject(std::vector<TestKey> const& keys, int mainAccount, std::string const& passPhrase,
                                 int iterations = 16);
QByteArray encryptedStore(std::vector<TestKey> const& keys, int mainAccount, std::string const& passPhrase,
                          int iterations = 16);

// The text of an encrypted store whose encryption block names this master public key instead.
QByteArray withMasterPublicKey(QJsonObject store, std::string const& publicPem);

// The older single-account form encrypted under the pass phrase: AES-256-CBC of the 32 key bytes
// under the reference stretching of the pass phrase with this salt and count.
QByteArray legacyEncryptedStore(TestKey const& key, std::string const& passPhrase, int iterations);

// The secret key a stored wrapped key opens to under the reference master key; empty when it
// does not open.
std::string unwrappedHex(QString const& wrappedHex);

// Every test starts with no key store, lock or leftover in the Documents folder.
class WalletTest : public ::testing::Test {
protected:
    void SetUp() override;
};

// The same, with new encryptions stretching a few rounds only, so that encrypting stays quick.
class EncryptingWalletTest : public WalletTest {
protected:
    void SetUp() override;
    void TearDown() override;
};

} // namespace kox::test
