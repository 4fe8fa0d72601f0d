/*
 * Checks SettingsFile, which keeps a JSON document at KOXSettings.json in the documents folder.
 * settingsPath builds that path, and storedDocument reads the file back as an object.
 */
#include "wallet/SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkProxy>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

QString settingsPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + "/KOXSettings.json";
}

QJsonObject storedDocument()
{
    QFile file(settingsPath());
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QJsonDocument::fromJson(file.readAll()).object();
}

} // namespace

TEST(SettingsFile, FirstStartWritesTheDefaultDocumentAndInstallsNoProxy)
{
    // The program's own object was made before main, in this test's fresh home.
    EXPECT_TRUE(settingsFile.isOpen());
    // A fresh document holds only {"Dummy": 0}. Reading it with LoadProxy leaves the application
    // proxy unchanged.
    EXPECT_EQ(storedDocument(), QJsonObject({{"Dummy", 0}}));
    QNetworkProxy const before = QNetworkProxy::applicationProxy();
    settingsFile.read(SettingsFile::LoadProxy);
    EXPECT_EQ(QNetworkProxy::applicationProxy(), before);
}

TEST(SettingsFile, StoredProxyIsInstalled)
{
    QFile::remove(settingsPath());
    {
        QFile file(settingsPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // proxyType 1 is QNetworkProxy::Socks5Proxy.
        file.write(R"({"Dummy": 0, "Proxy": {"proxyType": 1, "proxyAddress": "127.0.0.1", "proxyPort": 9050}})");
    }
    SettingsFile settings;
    settings.read(SettingsFile::LoadProxy);
    QNetworkProxy const proxy = QNetworkProxy::applicationProxy();
    // The default proxy is restored before the checks, so a failing check does not leave later
    // tests going through the stored proxy.
    QNetworkProxy::setApplicationProxy(QNetworkProxy());
    EXPECT_EQ(proxy.type(), QNetworkProxy::Socks5Proxy);
    EXPECT_EQ(proxy.hostName(), "127.0.0.1");
    EXPECT_EQ(proxy.port(), 9050);
    // An existing document is left as it is.
    EXPECT_EQ(storedDocument().size(), 2);
}
