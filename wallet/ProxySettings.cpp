/*
 * Loads the application-wide proxy into the form when the dialog is built, and installs the form's
 * values back through apply. Both work on the global proxySetting, which the constructor refreshes
 * from the application proxy each time.
 */
#include "wallet/ProxySettings.h"

#include "ui_ProxySettings.h"

QNetworkProxy proxySetting;

namespace {

// The entries of the type list, in their order.
constexpr int noProxyEntry = 0;
constexpr int socks5Entry = 1;
constexpr int httpEntry = 2;

} // namespace

ProxySettings::ProxySettings(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::ProxySettings>())
{
    ui->setupUi(this);
    // With no proxy installed, the fields stay as setupUi left them.
    proxySetting = QNetworkProxy::applicationProxy();
    if (proxySetting.type() == QNetworkProxy::NoProxy)
        return;
    ui->lineProxyAddress->setText(proxySetting.hostName());
    ui->lineProxyPort->setText(QString::number(proxySetting.port()));
    if (proxySetting.type() == QNetworkProxy::Socks5Proxy)
        ui->comboProxyType->setCurrentIndex(socks5Entry);
    else if (proxySetting.type() == QNetworkProxy::HttpProxy)
        ui->comboProxyType->setCurrentIndex(httpEntry);
}

ProxySettings::~ProxySettings() = default;

void ProxySettings::apply()
{
    // The entry's position decides, not its text, which a translation may change.
    int const entry = ui->comboProxyType->currentIndex();
    QString const address = ui->lineProxyAddress->text();
    // An index below zero means the list has no current entry; switching off leaves proxySetting
    // untouched.
    if (address == QLatin1String("0.0.0.0") || entry == noProxyEntry || entry < 0) {
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        return;
    }
    // Every entry past the first other than the SOCKS5 one gives an HTTP proxy.
    proxySetting.setType(entry == socks5Entry ? QNetworkProxy::Socks5Proxy : QNetworkProxy::HttpProxy);
    proxySetting.setHostName(address);
    bool isNumber = false;
    quint16 const port = ui->lineProxyPort->text().toUShort(&isNumber, 10);
    // Text such as "abc" or "70000" fails toUShort and gives port 0.
    proxySetting.setPort(isNumber ? port : 0);
    QNetworkProxy::setApplicationProxy(proxySetting);
}
