// demo-probe: reads what a running wallet shows through the desktop's accessibility bus and
// takes a screenshot of the display, for the test of the demo run command.
//   demo-probe --expect REGEX... --timeout SECONDS --screenshot FILE
// Exits 0 when every expression matched the accessible name of some widget within the time and
// the screenshot shows a drawn window; prints the names it saw otherwise.
#include <QCommandLineParser>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QTextStream>
#include <QThread>

namespace {

struct Reference {
    QString service;
    QDBusObjectPath path;
};

QDBusArgument& operator<<(QDBusArgument& argument, Reference const& reference)
{
    argument.beginStructure();
    argument << reference.service << reference.path;
    argument.endStructure();
    return argument;
}

QDBusArgument const& operator>>(QDBusArgument const& argument, Reference& reference)
{
    argument.beginStructure();
    argument >> reference.service >> reference.path;
    argument.endStructure();
    return argument;
}

} // namespace

Q_DECLARE_METATYPE(Reference)
Q_DECLARE_METATYPE(QList<Reference>)

namespace {

char const* const accessible = "org.a11y.atspi.Accessible";

// The accessible names below the object, depth first, within bounds.
void collectNames(QDBusConnection& bus, Reference const& object, int depth, QStringList& names)
{
    if (depth > 40 || names.size() > 5000)
        return;
    QDBusInterface properties(object.service, object.path.path(), "org.freedesktop.DBus.Properties", bus);
    QDBusReply<QDBusVariant> const name = properties.call("Get", accessible, "Name");
    if (name.isValid() && !name.value().variant().toString().isEmpty())
        names << name.value().variant().toString();
    QDBusInterface node(object.service, object.path.path(), accessible, bus);
    QDBusReply<QList<Reference>> const children = node.call("GetChildren");
    if (!children.isValid())
        return;
    for (Reference const& child : children.value())
        collectNames(bus, child, depth + 1, names);
}

int colourCount(QImage const& image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            colours.insert(image.pixel(x, y));
    return colours.size();
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    qDBusRegisterMetaType<Reference>();
    qDBusRegisterMetaType<QList<Reference>>();

    QCommandLineParser parser;
    QCommandLineOption const expectOption("expect", "A name to see (regular expression).", "regex");
    QCommandLineOption const timeoutOption("timeout", "Seconds to wait.", "seconds", "30");
    QCommandLineOption const screenshotOption("screenshot", "Where to save the screenshot.", "file");
    parser.addOptions({expectOption, timeoutOption, screenshotOption});
    parser.process(application);
    QTextStream out(stdout);

    QDBusInterface launcher("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", QDBusConnection::sessionBus());
    QDBusReply<QString> const address = launcher.call("GetAddress");
    if (!address.isValid()) {
        out << "no accessibility bus: " << address.error().message() << Qt::endl;
        return 1;
    }
    QDBusConnection bus = QDBusConnection::connectToBus(address.value(), "a11y");

    QStringList names;
    bool matched = false;
    QElapsedTimer clock;
    clock.start();
    while (!matched && !clock.hasExpired(parser.value(timeoutOption).toInt() * 1000)) {
        QThread::msleep(250);
        names.clear();
        collectNames(bus, {"org.a11y.atspi.Registry", QDBusObjectPath("/org/a11y/atspi/accessible/root")}, 0, names);
        matched = true;
        for (QString const& expected : parser.values(expectOption))
            if (names.filter(QRegularExpression("^" + expected + "$")).isEmpty())
                matched = false;
    }
    out << "names seen:\n  " << names.join("\n  ") << Qt::endl;
    if (!matched) {
        out << "an expected name did not show" << Qt::endl;
        return 1;
    }

    QImage const shot = application.primaryScreen()->grabWindow(0).toImage();
    if (parser.isSet(screenshotOption))
        shot.save(parser.value(screenshotOption), "PNG");
    // Text, frames and the table give many colours; an empty display has one.
    int const colours = colourCount(shot);
    out << "screenshot " << shot.width() << "x" << shot.height() << ", " << colours << " colours" << Qt::endl;
    return colours > 8 ? 0 : 1;
}
