#include "wallet/SettingsFile.h"
#include "wallet/WalletMain.h"

#include <QApplication>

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
    // The proxy must be in place before anything can open a connection.
    settingsFile.read(SettingsFile::LoadProxy);
    QApplication application(argc, argv);
    WalletMain window;
    window.show();
    return application.exec();
}
