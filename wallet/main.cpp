#include "wallet/WalletMain.h"
#include "wallet/core/CoreDumps.h"
#include "wallet/core/SettingsFile.h"

#include <QApplication>

#include <cstdio>

#ifdef KOX_STATIC_WINDOWS
// A static Windows build carries its platform, style, image-format and bearer plugins inside
// the program; elsewhere Qt loads them at run time.
#include <QtPlugin>
Q_IMPORT_PLUGIN(QWindowsIntegrationPlugin)
Q_IMPORT_PLUGIN(QWindowsVistaStylePlugin)
Q_IMPORT_PLUGIN(QGifPlugin)
Q_IMPORT_PLUGIN(QICOPlugin)
Q_IMPORT_PLUGIN(QJpegPlugin)
Q_IMPORT_PLUGIN(QGenericEnginePlugin)
#endif

int main(int argc, char** argv)
{
    // Before any key or pass phrase is in memory.
    if (!disableCoreDumps())
        std::fputs("KOX Wallet: core dumps could not be turned off.\n", stderr);
    // The proxy must be in place before anything can open a connection.
    settingsFile.read(SettingsFile::LoadProxy);
    QApplication application(argc, argv);
    WalletMain window;
    window.show();
    return application.exec();
}
