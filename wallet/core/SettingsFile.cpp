#include "wallet/core/SettingsFile.h"

#include "wallet/core/Documents.h"
#include "wallet/core/FileLock.h"
#include "wallet/core/JsonText.h"
#include "wallet/core/SafeFile.h"

#include "json/MemberNames.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkProxy>

#include <sys/stat.h>

#include <cmath>
#include <optional>

SettingsFile settingsFile;

namespace {

QString const proxyKey = QStringLiteral("Proxy");
QString const settingsTitle = QStringLiteral("Settings");
QString const typeKey = QStringLiteral("proxyType");
QString const addressKey = QStringLiteral("proxyAddress");
QString const portKey = QStringLiteral("proxyPort");

// A whole JSON number within the bounds, or none.
std::optional<int> wholeNumber(QJsonValue const& value, int low, int high)
{
    if (!value.isDouble())
        return std::nullopt;
    double const number = value.toDouble();
    if (!(number >= low && number <= high) || std::floor(number) != number)
        return std::nullopt;
    return static_cast<int>(number);
}

// The stored proxy, when every member is one the application can use: the type SOCKS5 (1), no
// proxy (2) or HTTP (3); a host text; a port of 0 to 65535. A missing host or port reads as
// empty and 0, as the file has always been read.
std::optional<QNetworkProxy> storedProxy(QJsonObject const& stored)
{
    std::optional<int> const type = wholeNumber(stored.value(typeKey), QNetworkProxy::Socks5Proxy, QNetworkProxy::HttpProxy);
    QJsonValue const address = stored.value(addressKey);
    QJsonValue const portValue = stored.value(portKey);
    std::optional<int> const port = portValue.isUndefined() ? 0 : wholeNumber(portValue, 0, 65535);
    if (!type || !port || !(address.isUndefined() || address.isString()))
        return std::nullopt;
    QNetworkProxy proxy = QNetworkProxy::applicationProxy();
    proxy.setType(static_cast<QNetworkProxy::ProxyType>(*type));
    proxy.setHostName(address.toString());
    proxy.setPort(static_cast<quint16>(*port));
    return proxy;
}

} // namespace

SettingsFile::SettingsFile() : QFile(documentsFilePath(QStringLiteral("KOXSettings.json")))
{
    Opened const opened = reopen();
    if (opened == Opened::failed)
        qWarning().noquote() << "Unable to open the settings file" << fileName();
    // Before main: the outcome is logged, and no result can be made yet.
    if (opened == Opened::file && size() == 0)
        save(Defaults);
}

SettingsFile::Opened SettingsFile::reopen()
{
    close();
    // A pipe would hold the start for ever on its first read, and a device may act when it is
    // opened: what the name leads to is looked at before the open, and again on what was opened,
    // as the name may have changed in between (a pipe opened to read and write does not wait,
    // and a socket does not open).
    QByteArray const name = QFile::encodeName(fileName());
    struct stat status;
    mode_t kind = 0;
    if (::stat(name.constData(), &status) == 0 && !S_ISREG(status.st_mode)) {
        kind = status.st_mode;
    } else {
        // Read as bytes: the bound counts the file's bytes, and JSON takes the carriage return of
        // a line end as a blank.
        if (!open(QIODevice::ReadWrite))
            return Opened::failed;
        if (::fstat(handle(), &status) == 0 && !S_ISREG(status.st_mode))
            kind = status.st_mode;
    }
    if (kind == 0)
        return Opened::file;
    close();
    qWarning().noquote() << "The settings file" << fileName()
                         << QStringLiteral("is %1, not a file, so it is neither read nor saved over").arg(kindOfFileText(kind));
    return Opened::notAFile;
}

std::optional<QJsonObject> SettingsFile::readDocument()
{
    // A file that could not be opened before, or again after a save, is tried once more: the
    // fault may have passed, and a save must not be dropped without a word.
    if (!isOpen() && reopen() != Opened::file)
        return QJsonObject();
    seek(0);
    QByteArray const text = readWithin(*this, largestSettingsFile);
    if (text.size() > largestSettingsFile) {
        qWarning().noquote() << "The settings file" << fileName()
                             << QStringLiteral("is larger than a settings file can be (%1 MiB), so it is not read")
                                    .arg(largestSettingsFile / (1024 * 1024));
        return std::nullopt;
    }
    std::optional<QJsonObject> document = readJsonObject(text);
    if (!document)
        qWarning().noquote() << "The settings file" << fileName() << QLatin1String(Json::refusalReason) + QLatin1String(", so it is not read");
    return document;
}

std::optional<QJsonObject> SettingsFile::readStored()
{
    std::optional<QJsonObject> document = readDocument();
    // A text that is refused holds nothing a start would install.
    if (isOpen())
        stored_ = document.value_or(QJsonObject());
    return document;
}

void SettingsFile::read(Mode const& mode)
{
    if (mode != LoadProxy)
        return;
    QJsonValue const stored = readStored().value_or(QJsonObject()).value(proxyKey);
    if (!stored.isObject())
        return;
    std::optional<QNetworkProxy> const proxy = storedProxy(stored.toObject());
    if (!proxy) {
        qWarning().noquote() << "The proxy stored in" << fileName() << "is not one the wallet can use, so none is set:"
                             << QJsonDocument(stored.toObject()).toJson(QJsonDocument::Compact);
        return;
    }
    QNetworkProxy::setApplicationProxy(*proxy);
}

OperationResult SettingsFile::write(Mode const& mode)
{
    switch (save(mode)) {
    case Saved::whole:
        return OperationResult::none;
    case Saved::unconfirmed:
        return {QStringLiteral("Your settings file %1 was changed, but the disk did not confirm that it was written: "
                               "the change may not survive a power cut.")
                    .arg(fileName()),
                settingsTitle, OperationResult::Severity::warning};
    case Saved::refused:
        break;
    }
    if (mode != SaveProxy)
        return {QStringLiteral("Unable to save your settings file %1.").arg(fileName()), settingsTitle,
                OperationResult::Severity::warning};
    // A person who chose a proxy to hide where the wallet connects from must not be left
    // believing the wallet uses it.
    return {QStringLiteral("Unable to save the proxy in your settings file %1, so the wallet goes on with the proxy "
                           "the file holds.")
                .arg(fileName()),
            settingsTitle, OperationResult::Severity::warning};
}

SettingsFile::Saved SettingsFile::save(Mode const& mode)
{
    // Another wallet may reach this file through a link of its own: saves take turns, and each
    // reads the file anew once it has its turn, so that none writes back an older file over what
    // another saved.
    SaveLock const turn(fileName());
    if (!turn.turnTaken()) {
        qWarning().noquote() << "Unable to save the settings file" << fileName() << "while another program saves it";
        return notSaved(mode);
    }
    // What is not a file was logged as such, and is tried no further.
    bool const opened = reopen() != Opened::notAFile;
    std::optional<QJsonObject> read = opened ? readStored() : std::nullopt;
    if (!isOpen()) {
        qWarning().noquote() << "Unable to save the settings file" << fileName();
        return notSaved(mode);
    }
    // What the file holds could not be read, and saving would lose it.
    if (!read) {
        qWarning().noquote() << "Unable to save the settings file" << fileName() << "without losing what it holds";
        return notSaved(mode);
    }
    QJsonObject& document = *read;
    if (mode == Defaults) {
        document.insert(QStringLiteral("Dummy"), 0);
    } else if (mode == SaveProxy) {
        QNetworkProxy const proxy = QNetworkProxy::applicationProxy();
        document.insert(proxyKey, QJsonObject{{typeKey, static_cast<int>(proxy.type())},
                                              {addressKey, proxy.hostName()},
                                              {portKey, static_cast<int>(proxy.port())}});
    } else {
        return Saved::whole;
    }
    FileReplacement const replaced = replaceFileContent(fileName(), QJsonDocument(document).toJson(QJsonDocument::Indented), false);
    // The handle may still read a file that was replaced: it follows whichever one holds the name.
    reopen();
    if (!replaced.replaced) {
        qWarning().noquote() << "Unable to save the settings file" << fileName();
        return notSaved(mode);
    }
    stored_ = document;
    if (!replaced.saved) {
        qWarning().noquote() << "The settings file" << fileName()
                             << "was changed, but the disk did not confirm that it was written: the change may not "
                                "survive a power cut";
        return Saved::unconfirmed;
    }
    return Saved::whole;
}

SettingsFile::Saved SettingsFile::notSaved(Mode const& mode)
{
    if (mode == SaveProxy)
        useStoredProxy();
    return Saved::refused;
}

void SettingsFile::useStoredProxy()
{
    // What a start would install from the file: the stored proxy, or none when the file holds
    // none the wallet can use.
    QJsonValue const stored = stored_.value(proxyKey);
    std::optional<QNetworkProxy> const proxy = stored.isObject() ? storedProxy(stored.toObject()) : std::nullopt;
    QNetworkProxy::setApplicationProxy(proxy ? *proxy : QNetworkProxy(QNetworkProxy::NoProxy));
}
