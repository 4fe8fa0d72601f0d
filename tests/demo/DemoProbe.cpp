// demo-probe: drives and reads a running wallet through the desktop's accessibility bus, as a
// user would, and takes a screenshot of the display, for the test of the demo run command.
//   demo-probe [--step STEP]... [--expect REGEX]... --timeout SECONDS [--screenshot FILE]
// Steps run in order, each waiting up to the timeout for what it needs:
//   expect|REGEX        some widget's accessible name matches
//   type|NAME|TEXT      sets the text of the shown, enabled text field of that name (its label's)
//   press|ROLE|NAME     presses the shown, enabled widget of that role and name ("push button")
// Then every --expect must match within the timeout, and the screenshot, when one is asked for,
// must show a drawn window (a step may have closed the last one). Exits 0 when all that held;
// prints the names it saw otherwise.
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

#include <algorithm>
#include <vector>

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

// States of the accessibility protocol, by bit.
constexpr int enabledState = 8;
constexpr int showingState = 25;

// One accessible object as the probe last saw it.
struct Node {
    Reference reference;
    QString name;
    QString role;
    bool usable = false;   // enabled and shown
};

QVariant property(QDBusConnection& bus, Reference const& object, char const* name)
{
    QDBusInterface properties(object.service, object.path.path(), "org.freedesktop.DBus.Properties", bus);
    QDBusReply<QDBusVariant> const reply = properties.call("Get", accessible, name);
    return reply.isValid() ? reply.value().variant() : QVariant();
}

// The objects below this one, depth first, within bounds.
void collect(QDBusConnection& bus, Reference const& object, int depth, std::vector<Node>& nodes)
{
    if (depth > 40 || nodes.size() > 5000)
        return;
    QDBusInterface node(object.service, object.path.path(), accessible, bus);
    Node seen{object, property(bus, object, "Name").toString(), QString(), false};
    QDBusReply<QString> const role = node.call("GetRoleName");
    seen.role = role.isValid() ? role.value() : QString();
    QDBusMessage const state = node.call("GetState");
    if (state.type() == QDBusMessage::ReplyMessage && !state.arguments().isEmpty()) {
        QList<uint> words;
        state.arguments().at(0).value<QDBusArgument>() >> words;
        quint64 const bits = words.size() == 2 ? (quint64(words[1]) << 32 | words[0]) : 0;
        seen.usable = (bits >> enabledState & 1) && (bits >> showingState & 1);
    }
    nodes.push_back(seen);
    QDBusReply<QList<Reference>> const children = node.call("GetChildren");
    if (!children.isValid())
        return;
    for (Reference const& child : children.value())
        collect(bus, child, depth + 1, nodes);
}

// Every application on the bus, afresh.
std::vector<Node> snapshot(QDBusConnection& bus)
{
    std::vector<Node> nodes;
    collect(bus, {"org.a11y.atspi.Registry", QDBusObjectPath("/org/a11y/atspi/accessible/root")}, 0, nodes);
    return nodes;
}

bool nameMatches(std::vector<Node> const& nodes, QString const& expression)
{
    QRegularExpression const whole("^(?:" + expression + ")$");
    return std::any_of(nodes.begin(), nodes.end(), [&](Node const& node) { return whole.match(node.name).hasMatch(); });
}

// Runs one step once: false when what it needs is not there yet.
bool attempt(QDBusConnection& bus, std::vector<Node> const& nodes, QStringList const& step)
{
    if (step.value(0) == "expect")
        return nameMatches(nodes, step.value(1));
    for (Node const& node : nodes) {
        if (!node.usable)
            continue;
        if (step.value(0) == "type" && node.role == QLatin1String("text") && node.name == step.value(1)) {
            QDBusInterface field(node.reference.service, node.reference.path.path(), "org.a11y.atspi.EditableText", bus);
            QDBusReply<bool> const set = field.call("SetTextContents", step.value(2));
            return set.isValid() && set.value();
        }
        if (step.value(0) == "press" && node.role == step.value(1) && node.name == step.value(2)) {
            QDBusInterface action(node.reference.service, node.reference.path.path(), "org.a11y.atspi.Action", bus);
            QDBusReply<bool> const done = action.call("DoAction", 0);
            return done.isValid() && done.value();
        }
    }
    return false;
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
    QCommandLineOption const stepOption("step", "A step to take, in order (expect|REGEX, type|NAME|TEXT, press|ROLE|NAME).", "step");
    QCommandLineOption const expectOption("expect", "A name to see at the end (regular expression).", "regex");
    QCommandLineOption const timeoutOption("timeout", "Seconds to wait.", "seconds", "30");
    QCommandLineOption const screenshotOption("screenshot", "Where to save the screenshot.", "file");
    parser.addOptions({stepOption, expectOption, timeoutOption, screenshotOption});
    parser.process(application);
    QTextStream out(stdout);

    QDBusInterface launcher("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", QDBusConnection::sessionBus());
    QDBusReply<QString> const address = launcher.call("GetAddress");
    if (!address.isValid()) {
        out << "no accessibility bus: " << address.error().message() << Qt::endl;
        return 1;
    }
    QDBusConnection bus = QDBusConnection::connectToBus(address.value(), "a11y");

    QStringList steps = parser.values(stepOption);
    for (QString const& expected : parser.values(expectOption))
        steps << "expect|" + expected;
    int const timeoutMs = parser.value(timeoutOption).toInt() * 1000;
    std::vector<Node> nodes;
    for (QString const& text : steps) {
        QStringList const step = text.split('|');
        bool done = false;
        QElapsedTimer clock;
        clock.start();
        while (!done && !clock.hasExpired(timeoutMs)) {
            QThread::msleep(250);
            nodes = snapshot(bus);
            done = attempt(bus, nodes, step);
        }
        if (!done) {
            out << "names seen:\n";
            for (Node const& node : nodes)
                out << "  " << node.name << " (" << node.role << (node.usable ? "" : ", unusable") << ")\n";
            out << "this step did not succeed: " << text << Qt::endl;
            return 1;
        }
        out << "done: " << text << Qt::endl;
    }

    if (!parser.isSet(screenshotOption))
        return 0;
    QImage const shot = application.primaryScreen()->grabWindow(0).toImage();
    shot.save(parser.value(screenshotOption), "PNG");
    // Text, frames and the table give many colours; an empty display has one.
    int const colours = colourCount(shot);
    out << "screenshot " << shot.width() << "x" << shot.height() << ", " << colours << " colours" << Qt::endl;
    return colours > 8 ? 0 : 1;
}
