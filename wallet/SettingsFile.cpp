/*
 * Keeps the wallet's JSON settings file open for the whole run: an empty file is seeded with
 * defaults, read(LoadProxy) installs the stored "Proxy" as the application proxy, and
 * write(Defaults) stores "Dummy" as 0. Each re-reads the whole text from its start before acting.
 */
#include "wallet/SettingsFile.h"

#include "wallet/Documents.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkProxy>

SettingsFile settingsFile;

SettingsFile::SettingsFile() : QFile(documentsFilePath(QStringLiteral("KOXSettings.json")))
{
    // ReadWrite creates a missing file, which then has size 0 and gets the defaults.
    open(QIODevice::ReadWrite | QIODevice::Text);
    if (size() == 0)
        write(Defaults);
}

QJsonObject SettingsFile::readDocument()
{
    seek(0);
    return QJsonDocument::fromJson(readAll()).object();
}

void SettingsFile::read(Mode const& mode)
{
    QJsonObject const document = readDocument();
    if (mode != LoadProxy || !document.value(QStringLiteral("Proxy")).isObject())
        return;
    QJsonObject const stored = document.value(QStringLiteral("Proxy")).toObject();
    QNetworkProxy proxy = QNetworkProxy::applicationProxy();
    // A missing member reads as 0, and a port of 70000 wraps to 4464 in the quint16 cast.
    proxy.setType(static_cast<QNetworkProxy::ProxyType>(stored.value(QStringLiteral("proxyType")).toInt()));
    proxy.setHostName(stored.value(QStringLiteral("proxyAddress")).toString());
    proxy.setPort(static_cast<quint16>(stored.value(QStringLiteral("proxyPort")).toInt()));
    QNetworkProxy::setApplicationProxy(proxy);
}

void SettingsFile::write(Mode const& mode)
{
    QJsonObject document = readDocument();
    if (mode != Defaults)
        return;
    document.insert(QStringLiteral("Dummy"), 0);
    QFile::write(QJsonDocument(document).toJson(QJsonDocument::Indented));
    seek(0);
}
