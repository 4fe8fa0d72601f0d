#pragma once

#include <QFile>
#include <QJsonObject>

// KOXSettings.json in the Documents folder, open for reading and writing for the whole run.
class SettingsFile : public QFile {
public:
    enum Mode { Defaults = 1, SaveProxy = 2, LoadProxy = 3 };

    SettingsFile();

    // LoadProxy: installs the stored "Proxy" as the application-wide proxy.
    void read(Mode const& mode);
    // Defaults: writes the default document {"Dummy": 0}.
    void write(Mode const& mode);

private:
    QJsonObject readDocument();
};

// Built before main, so the proxy can be installed before the application object exists.
extern SettingsFile settingsFile;
