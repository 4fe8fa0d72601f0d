#include "WalletFixture.h"

#include "protocol/PublicKey.h"
#include "protocol/SecretKey.h"
#include "protocol/Tokens.h"

#include "foundation/Hex.h"
#include "tests/support/CryptoReference.h"
#include "wallet/core/KeyStoreCrypto.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

namespace kox::test {

TestKey testKey(int scalar)
{
    char hex[65];
    std::snprintf(hex, sizeof hex, "%064X", scalar);
    auto const secret = ondine::secretKeyFromHex(hex);
    EXPECT_TRUE(secret) << scalar;
    if (!secret)
        return {hex, {}, {}, {}};
    ondine::PublicKey const publicKey = ondine::derivePublicKey(*secret);
    ondine::Blob payload(secret->data(), secret->data() + secret->size());
    payload.push_back(0x01);
    return {hex, QString::fromStdString(ondine::accountToText(ondine::accountIdOf(publicKey))),
            QString::fromStdString(ondine::tokenToText(ondine::TokenTag::Wif, payload.data(), payload.size())),
            ondine::toHex(publicKey.slice())};
}

QByteArray fileContent(QString const& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void writeFile(QString const& path, QByteArray const& content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

void addHardLink(QString const& existing, QString const& link)
{
    std::error_code error;
    std::filesystem::remove(link.toStdString(), error);
    std::filesystem::create_hard_link(existing.toStdString(), link.toStdString(), error);
    ASSERT_FALSE(error) << error.message();
}

BytesWatch::BytesWatch(QString const& path) : descriptor_(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC))
{
    EXPECT_GE(descriptor_, 0) << path.toStdString();
}

BytesWatch::~BytesWatch()
{
    if (descriptor_ >= 0)
        ::close(descriptor_);
}

BytesWatch::BytesWatch(BytesWatch&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}

BytesWatch& BytesWatch::operator=(BytesWatch&& other) noexcept
{
    std::swap(descriptor_, other.descriptor_);
    return *this;
}

QByteArray BytesWatch::content() const
{
    struct stat status;
    if (descriptor_ < 0 || ::fstat(descriptor_, &status) != 0)
        return "<unreadable>";
    QByteArray bytes(static_cast<int>(status.st_size), '\0');
    ssize_t const read = ::pread(descriptor_, bytes.data(), static_cast<std::size_t>(bytes.size()), 0);
    return read == bytes.size() ? bytes : QByteArray("<unreadable>");
}

bool lockHeldOn(QString const& path)
{
    int const handle = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(handle, 0) << path.toStdString();
    bool const held = handle >= 0 && ::flock(handle, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    if (handle >= 0)
        ::close(handle);
    return held;
}

QString heldText(QString const& named)
{
    return "Another KOX Wallet is already using your wallet file " + named + ": it holds the file's lock. Close that "
           "wallet, then start this one again. A lock ends with the program that holds it, so if no KOX Wallet runs on "
           "this computer, one runs for another user, in a container or on another computer that reaches the file: close "
           "that one.";
}

QString documentsPath(QString const& fileName)
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + "/" + fileName;
}

void writeStore(QByteArray const& text)
{
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    QFile file(documentsPath("keyStore.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

QByteArray readStore()
{
    QFile file(documentsPath("keyStore.json"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QJsonObject readStoreObject()
{
    return QJsonDocument::fromJson(readStore()).object();
}

QByteArray plainStore(std::vector<TestKey> const& keys, int mainAccount)
{
    QJsonArray records;
    for (TestKey const& key : keys)
        records.append(QJsonObject{{"account_id", key.address}, {"private_key", QString::fromStdString(key.secretHex)}});
    return QJsonDocument(QJsonObject{{"accounts", records}, {"main_account", mainAccount}}).toJson();
}

QJsonObject encryptedStoreObject(std::vector<TestKey> const& keys, int mainAccount, std::string const& passPhrase,
                                 int iterations)
{
    ReferenceKeyPair const& pair = referenceMasterKeyPair();
    ondine::Blob const salt = ondine::fromHex("5A17C0FFEE5A17C0").first;
    ondine::Blob masterText(pair.privatePem.begin(), pair.privatePem.end());
    masterText.push_back(0);
    ondine::Blob const encryptedMaster = referenceAesEncrypt(referenceStretch(passPhrase, salt, iterations), masterText);
    QJsonArray records;
    for (TestKey const& key : keys) {
        ondine::Blob const wrapped = referenceRsaEncrypt(pair.publicPem, ondine::fromHex(key.secretHex).first);
        records.append(QJsonObject{{"account_id", key.address},
                                   {"encrypted_private_key", QString::fromStdString(ondine::toHex(wrapped))},
                                   {"public_key", QString::fromStdString(key.publicHex)}});
    }
    QJsonObject const encryption{{"encrypted_master_private_key", QString::fromStdString(ondine::toHex(encryptedMaster))},
                                 {"iterations", iterations},
                                 {"master_public_key", QString::fromStdString(pair.publicPem)},
                                 {"salt", QString::fromStdString(ondine::toHex(salt))}};
    return {{"accounts", records}, {"encryption", encryption}, {"main_account", mainAccount}};
}

QByteArray encryptedStore(std::vector<TestKey> const& keys, int mainAccount, std::string const& passPhrase, int iterations)
{
    return QJsonDocument(encryptedStoreObject(keys, mainAccount, passPhrase, iterations)).toJson();
}

QByteArray withMasterPublicKey(QJsonObject store, std::string const& publicPem)
{
    QJsonObject encryption = store.value("encryption").toObject();
    encryption["master_public_key"] = QString::fromStdString(publicPem);
    store["encryption"] = encryption;
    return QJsonDocument(store).toJson();
}

QByteArray legacyEncryptedStore(TestKey const& key, std::string const& passPhrase, int iterations)
{
    ondine::Blob const salt = ondine::fromHex("0011223344556677").first;
    ondine::Blob const ciphertext =
        referenceAesEncrypt(referenceStretch(passPhrase, salt, iterations), ondine::fromHex(key.secretHex).first);
    return QJsonDocument(QJsonObject{{"account_id", key.address},
                                     {"encrypted_private_key", QString::fromStdString(ondine::toHex(ciphertext))},
                                     {"iterations", iterations},
                                     {"salt", QString::fromStdString(ondine::toHex(salt))}})
        .toJson();
}

std::string unwrappedHex(QString const& wrappedHex)
{
    ondine::Blob const key = referenceRsaDecrypt(referenceMasterKeyPair().privatePem, ondine::fromHex(wrappedHex.toStdString()).first);
    return ondine::toHex(key);
}

void WalletTest::SetUp()
{
    QDir documents(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    for (QString const& name : documents.entryList({"keyStore.json*"}, QDir::AllEntries | QDir::Hidden | QDir::System)) {
        QFileInfo const entry(documents.filePath(name));
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.filePath()).removeRecursively();
        else
            documents.remove(name);
    }
}

void EncryptingWalletTest::SetUp()
{
    WalletTest::SetUp();
    crypto_seam::setNewIterationRange({4, 12});
}

void EncryptingWalletTest::TearDown()
{
    crypto_seam::reset();
}

} // namespace kox::test
