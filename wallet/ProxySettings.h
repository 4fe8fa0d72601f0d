#pragma once

#include <QDialog>
#include <QNetworkProxy>

#include <memory>

namespace Ui {
class ProxySettings;
}

// Edits the application-wide proxy.
class ProxySettings : public QDialog {
    Q_OBJECT

public:
    explicit ProxySettings(QWidget* parent = nullptr);
    ~ProxySettings() override;

    // Installs what the form shows as the application-wide proxy. The address "0.0.0.0" or the
    // first entry of the type list switch the proxy off; a port that is no number is 0.
    void apply();

private:
    std::unique_ptr<Ui::ProxySettings> ui;
};

// The proxy the dialog works on, one for the whole run.
extern QNetworkProxy proxySetting;
