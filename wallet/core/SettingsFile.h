#pragma once

#include "wallet/core/OperationResult.h"

#include <QFile>
#include <QJsonObject>

#include <optional>

// The largest settings file the wallet reads. It keeps a proxy and whatever other members the
// file holds, a few hundred bytes; a larger file is neither read nor saved over, however large it
// is or whatever it links to.
constexpr qint64 largestSettingsFile = 1024 * 1024;

// KOXSettings.json in the Documents folder, open for reading and writing for the whole run. Every
// write replaces the file whole, so that a crash or a full disk leaves the old settings or the
// new ones, never a truncated file; it waits its turn with the saves of any other wallet that
// reaches the same file (SaveLock), and reads the file anew before it changes it. A file that
// cannot be opened, a save that fails, or one that the disk did not confirm, is logged; a file
// that could not be opened is tried again at the next read or write. What is not a regular file
// in its place (a pipe, a socket, a device, a folder) is logged and never opened, waited on, read
// or saved over.
class SettingsFile : public QFile {
public:
    enum Mode { Defaults = 1, SaveProxy = 2, LoadProxy = 3 };

    SettingsFile();

    // LoadProxy: installs the stored "Proxy" as the application-wide proxy, when it is one the
    // application can use; anything else is logged and leaves the proxy as it was.
    void read(Mode const& mode);
    // Defaults: sets "Dummy" to 0. SaveProxy: stores the application-wide proxy as "Proxy",
    // without credentials. Every other member the file holds is kept. The proxy in use is the
    // one the file holds: a proxy the file did not take is replaced by the stored one again.
    // Answers OperationResult::none, or the warning for the user that the file did not take the
    // change or that the disk did not confirm it.
    OperationResult write(Mode const& mode);

private:
    // Opens the file anew, on whatever now holds its name, when that is a regular file; what is
    // not is logged as it is found, and left as it is.
    enum class Opened { file, notAFile, failed };
    Opened reopen();
    // None when the file's text is refused (JsonText.h), or the file is larger than
    // largestSettingsFile.
    std::optional<QJsonObject> readDocument();
    // The document, kept as what the file holds when it could be read.
    std::optional<QJsonObject> readStored();
    // How far a write got: the file took the change and the disk confirmed it, the disk did not
    // confirm it, or the file did not take it (each is logged).
    enum class Saved { whole, unconfirmed, refused };
    Saved save(Mode const& mode);
    // A change the file did not take: the proxy in use goes back to the stored one.
    Saved notSaved(Mode const& mode);
    // Installs the proxy of what the file holds, as a start would.
    void useStoredProxy();

    // What the file held when it was last read or written whole.
    QJsonObject stored_;
};

// Built before main, so the proxy can be installed before the application object exists.
extern SettingsFile settingsFile;
