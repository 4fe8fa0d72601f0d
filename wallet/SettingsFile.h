#pragma once

#include <QFile>
#include <QJsonObject>

#include <optional>

// KOXSettings.json in the Documents folder, open for reading and writing for the whole run. Every
// write replaces the file whole, so that a crash or a full disk leaves the old settings or the
// new ones, never a truncated file. A file that cannot be opened, or a save that fails, is
// logged; a file that could not be opened is tried again at the next read or write.
class SettingsFile : public QFile {
public:
    enum Mode { Defaults = 1, SaveProxy = 2, LoadProxy = 3 };

    SettingsFile();

    // LoadProxy: installs the stored "Proxy" as the application-wide proxy, when it is one the
    // application can use; anything else is logged and leaves the proxy as it was.
    void read(Mode const& mode);
    // Defaults: sets "Dummy" to 0. SaveProxy: stores the application-wide proxy as "Proxy",
    // without credentials. Every other member the file holds is kept.
    void write(Mode const& mode);

private:
    // Opens the file anew, on whatever now holds its name.
    bool reopen();
    // None when the file's text is refused (JsonText.h).
    std::optional<QJsonObject> readDocument();
    void replace(QByteArray const& text);
};

// Built before main, so the proxy can be installed before the application object exists.
extern SettingsFile settingsFile;
