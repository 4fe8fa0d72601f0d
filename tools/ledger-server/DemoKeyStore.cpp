// kox-demo-key-store: gives a demo HOME a wallet key store of new random accounts, once, and
// prints the addresses of the store's accounts, one a line, the main account first, so a local
// ledger server can fund them. A store that is already there is left as it is.
#include "json/MemberNames.h"
#include "protocol/PublicKey.h"
#include "protocol/SecretKey.h"
#include "protocol/Tokens.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QStringList>
#include <QTextStream>

#include <openssl/crypto.h>

namespace {

int refuse(QString const& reason)
{
    QTextStream(stderr) << "kox-demo-key-store: " << reason << '\n';
    return 2;
}

// A plain store in the wallet's own layout, readable by its owner alone.
bool writeNewStore(QString const& path, int count, QString& failure)
{
    QJsonArray records;
    for (int i = 0; i < count; ++i) {
        ondine::KeyPair const pair = ondine::makeRandomKeyPair();
        std::string hex = ondine::secretKeyToHex(pair.second);
        records.append(QJsonObject{{QStringLiteral("account_id"), QString::fromStdString(ondine::accountToText(ondine::accountIdOf(pair.first)))},
                                   {QStringLiteral("private_key"), QString::fromStdString(hex)}});
        OPENSSL_cleanse(hex.data(), hex.size());
    }
    QByteArray text = QJsonDocument(QJsonObject{{QStringLiteral("accounts"), records}, {QStringLiteral("main_account"), 0}}).toJson();
    QFile file(path);
    bool const written = file.open(QIODevice::WriteOnly | QIODevice::NewOnly)
                         && file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
                         && file.write(text) == text.size() && file.flush();
    OPENSSL_cleanse(text.data(), static_cast<std::size_t>(text.size()));
    if (!written)
        failure = file.errorString();
    return written;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Makes Documents/keyStore.json of this HOME, with new random accounts, when there is none, and prints the "
        "addresses of its accounts, the main account first. For demo HOMEs only: the keys are stored plain."));
    parser.addHelpOption();
    QCommandLineOption const countOption(QStringLiteral("accounts"), QStringLiteral("Accounts of a new store (default 2)."),
                                         QStringLiteral("count"), QStringLiteral("2"));
    parser.addOption(countOption);
    parser.process(application);
    bool countOk = false;
    int const count = parser.value(countOption).toInt(&countOk);
    if (!countOk || count < 1 || count > 100)
        return refuse(QStringLiteral("--accounts must be from 1 to 100"));

    QString const folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QString const path = folder + QStringLiteral("/keyStore.json");
    QString failure;
    if (!QFile::exists(path) && !(QDir().mkpath(folder) && writeNewStore(path, count, failure)))
        return refuse(QStringLiteral("cannot write %1: %2").arg(path, failure));

    QFile store(path);
    if (!store.open(QIODevice::ReadOnly))
        return refuse(QStringLiteral("cannot read %1: %2").arg(path, store.errorString()));
    QByteArray const text = store.readAll();
    // Qt's reader never frees a value that a repeated member name replaces.
    if (Json::scanMemberNames({text.constData(), static_cast<std::size_t>(text.size())}).refused())
        return refuse(QStringLiteral("cannot read %1: it %2").arg(path, QLatin1String(Json::refusalReason)));
    QJsonObject const document = QJsonDocument::fromJson(text).object();
    QStringList addresses;
    for (QJsonValue const record : document.value(QStringLiteral("accounts")).toArray())
        addresses << record.toObject().value(QStringLiteral("account_id")).toString();
    // The main account first, whatever its place in the store: the wallet shows it and pays
    // from it, so it is the one funded as the main one, and the one after it is the one to pay.
    double const mainIndex = document.value(QStringLiteral("main_account")).toDouble(-1);
    if (mainIndex >= 1 && mainIndex < addresses.size() && mainIndex == static_cast<int>(mainIndex))
        addresses.move(static_cast<int>(mainIndex), 0);
    QTextStream out(stdout);
    for (QString const& address : addresses)
        out << address << '\n';
    return 0;
}
