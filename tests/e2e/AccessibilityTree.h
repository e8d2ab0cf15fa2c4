// What a screen reader finds: the desktop of Desktop.h with a private session
// bus and the accessibility bus of at-spi2-core on it (at-spi-bus-launcher,
// which brings up the registry), the application started with its bridge to
// that bus switched on, and a reader that walks the application's tree over
// the org.a11y.atspi interfaces, as Orca does: role, name, states, actions.
#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QSet>
#include <functional>
#include <vector>

#include "Desktop.h"

namespace {

const QString atspiAccessible = QStringLiteral("org.a11y.atspi.Accessible");
const QString registryService = QStringLiteral("org.a11y.atspi.Registry");
const QString atspiRootPath = QStringLiteral("/org/a11y/atspi/accessible/root");

// The AT-SPI states a test looks at, by their numbers in AtspiStateType.
const std::pair<int, const char*> atspiStateNames[] = {
    {1, "active"},   {4, "checked"},      {7, "editable"}, {8, "enabled"},     {11, "focusable"}, {12, "focused"},
    {16, "modal"},   {17, "multi-line"},  {20, "pressed"}, {22, "selectable"}, {23, "selected"},  {24, "sensitive"},
    {25, "showing"}, {26, "single-line"}, {30, "visible"}, {41, "checkable"},  {43, "read-only"},
};

// One object of the tree as the reader saw it.
struct AccessibleNode {
    QString service;
    QString path;
    QString role;  // AT-SPI's role name: "check box", "push button", "label", ...
    QString name;
    QString description;
    QSet<QString> states;
    QStringList actions;
    std::vector<AccessibleNode> children;

    bool has(const QString& state) const { return states.contains(state); }

    // Every node below and including this one, depth first, that fits.
    void collect(const std::function<bool(const AccessibleNode&)>& wanted, QList<const AccessibleNode*>& found) const {
        if (wanted(*this)) found << this;
        for (const AccessibleNode& child : children) child.collect(wanted, found);
    }
    QList<const AccessibleNode*> all(const std::function<bool(const AccessibleNode&)>& wanted) const {
        QList<const AccessibleNode*> found;
        collect(wanted, found);
        return found;
    }
    QList<const AccessibleNode*> withRole(const QString& wantedRole) const {
        return all([&](const AccessibleNode& node) { return node.role == wantedRole; });
    }
    const AccessibleNode* find(const QString& wantedRole, const QString& wantedName) const {
        const QList<const AccessibleNode*> found =
            all([&](const AccessibleNode& node) { return node.role == wantedRole && node.name == wantedName; });
        return found.isEmpty() ? nullptr : found.first();
    }
    const AccessibleNode* focused() const {
        const QList<const AccessibleNode*> found =
            all([](const AccessibleNode& node) { return node.has(QStringLiteral("focused")); });
        return found.isEmpty() ? nullptr : found.last();
    }

    // One line per node, indented by depth: role "name" [states] (actions).
    QString dump(int depth = 0) const {
        QStringList shown;
        for (const auto& [bit, state] : atspiStateNames) {
            const QString text = QString::fromLatin1(state);
            // Nearly everything is enabled, sensitive, visible and showing: only their absence is news.
            const bool usual = text == QLatin1String("enabled") || text == QLatin1String("sensitive") ||
                               text == QLatin1String("visible") || text == QLatin1String("showing");
            if (usual != has(text)) shown << (usual ? u'!' + text : text);
        }
        QString line = QString(depth * 2, u' ') + role + QStringLiteral(" \"") + name + u'"';
        if (!description.isEmpty()) line += QStringLiteral(" (") + description + u')';
        if (!shown.isEmpty()) line += QStringLiteral(" [") + shown.join(u' ') + u']';
        if (!actions.isEmpty()) line += QStringLiteral(" {") + actions.join(u' ') + u'}';
        line += u'\n';
        for (const AccessibleNode& child : children) line += child.dump(depth + 1);
        return line;
    }
};

// Reads trees over a connection to the accessibility bus.
class AccessibilityReader {
public:
    explicit AccessibilityReader(QDBusConnection bus) : bus_(std::move(bus)) {}

    bool connected() const { return bus_.isConnected(); }

    // The applications the registry knows, as (service, path).
    QList<std::pair<QString, QString>> applications() { return children(registryService, atspiRootPath); }

    // The tree of the application named `name` (the name of its root object),
    // if the registry knows one.
    std::optional<AccessibleNode> application(const QString& name) {
        for (const auto& [service, path] : applications()) {
            if (property(service, path, QStringLiteral("Name")).toString() == name) return read(service, path, 0);
        }
        return std::nullopt;
    }

    // Runs the object's action of that name (as the reader calls it: "Toggle", "Press", ...).
    bool doAction(const AccessibleNode& node, const QString& action) {
        const int index = int(node.actions.indexOf(action));
        if (index < 0) return false;
        const QDBusMessage reply =
            call(node.service, node.path, QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("DoAction"), {index});
        return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool();
    }

private:
    QDBusMessage call(const QString& service, const QString& path, const QString& interface, const QString& method,
                      const QVariantList& arguments = {}) {
        QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
        message.setArguments(arguments);
        return bus_.call(message, QDBus::Block, 3000);
    }
    QVariant property(const QString& service, const QString& path, const QString& name) {
        const QDBusMessage reply = call(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                        QStringLiteral("Get"), {atspiAccessible, name});
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
        return reply.arguments().first().value<QDBusVariant>().variant();
    }
    QList<std::pair<QString, QString>> children(const QString& service, const QString& path) {
        QList<std::pair<QString, QString>> found;
        const QDBusMessage reply = call(service, path, atspiAccessible, QStringLiteral("GetChildren"));
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return found;
        const QDBusArgument list = reply.arguments().first().value<QDBusArgument>();
        list.beginArray();
        while (!list.atEnd()) {
            QString childService;
            QDBusObjectPath childPath;
            list.beginStructure();
            list >> childService >> childPath;
            list.endStructure();
            found.append({childService, childPath.path()});
        }
        list.endArray();
        return found;
    }

    AccessibleNode read(const QString& service, const QString& path, int depth) {
        AccessibleNode node;
        node.service = service;
        node.path = path;
        const QDBusMessage role = call(service, path, atspiAccessible, QStringLiteral("GetRoleName"));
        node.role = role.arguments().value(0).toString();
        node.name = property(service, path, QStringLiteral("Name")).toString();
        node.description = property(service, path, QStringLiteral("Description")).toString();
        const QDBusMessage state = call(service, path, atspiAccessible, QStringLiteral("GetState"));
        if (state.type() == QDBusMessage::ReplyMessage && !state.arguments().isEmpty()) {
            QList<uint> words;
            state.arguments().first().value<QDBusArgument>() >> words;
            for (const auto& [bit, stateName] : atspiStateNames) {
                if (bit / 32 < words.size() && (words[bit / 32] >> (bit % 32)) & 1u)
                    node.states << QString::fromLatin1(stateName);
            }
        }
        const QDBusMessage interfaces = call(service, path, atspiAccessible, QStringLiteral("GetInterfaces"));
        if (interfaces.arguments().value(0).toStringList().contains(QStringLiteral("org.a11y.atspi.Action"))) {
            const QDBusMessage actions =
                call(service, path, QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("GetActions"));
            if (actions.type() == QDBusMessage::ReplyMessage && !actions.arguments().isEmpty()) {
                const QDBusArgument list = actions.arguments().first().value<QDBusArgument>();
                list.beginArray();
                while (!list.atEnd()) {
                    QString name, description, keys;
                    list.beginStructure();
                    list >> name >> description >> keys;
                    list.endStructure();
                    node.actions << name;
                }
                list.endArray();
            }
        }
        // A cycle or a runaway tree is not followed for ever.
        if (depth < 40) {
            for (const auto& [childService, childPath] : children(service, path))
                node.children.push_back(read(childService, childPath, depth + 1));
        }
        return node;
    }

    QDBusConnection bus_;
};

// The desktop with a session bus and an accessibility bus of its own; the
// application started on it exposes its tree there.
class AccessibleDesktop : public Desktop {
protected:
    void SetUp() override {
        Desktop::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const QString launcher = QStringLiteral("/usr/libexec/at-spi-bus-launcher");
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            GTEST_SKIP() << "dbus-daemon is not installed (scripts/setup installs it)";
        if (!QFileInfo(launcher).isExecutable())
            GTEST_SKIP() << launcher.toStdString() << " is missing (at-spi2-core; scripts/setup installs it)";

        Program& session =
            start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address"),
                   QStringLiteral("--address=unix:path=") + path(QStringLiteral("bus"))},
                  QProcess::SeparateChannels);
        if (!session.waitFor("\n", 10000))
            GTEST_SKIP() << "no session bus: dbus-daemon did not start: "
                         << session.process->readAllStandardError().toStdString();
        const QString sessionAddress = QString::fromUtf8(session.output.trimmed());
        // Everything started from here on, the application too, is on this bus;
        // the accessibility bus's socket goes to the test's XDG_RUNTIME_DIR.
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), sessionAddress);
        environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        start(launcher, {QStringLiteral("--launch-immediately"), QStringLiteral("--a11y=1")});

        QDBusConnection sessionBus =
            QDBusConnection::connectToBus(sessionAddress, connectionName(QStringLiteral("session")));
        if (!sessionBus.isConnected())
            GTEST_SKIP() << "cannot reach the session bus at " << sessionAddress.toStdString();
        QString a11yAddress;
        eventually([&] {
            const QDBusMessage reply = sessionBus.call(
                QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                               QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")),
                QDBus::Block, 2000);
            a11yAddress = reply.arguments().value(0).toString();
            return !a11yAddress.isEmpty();
        });
        if (a11yAddress.isEmpty()) GTEST_SKIP() << "the accessibility bus did not start (at-spi-bus-launcher)";
        reader.emplace(QDBusConnection::connectToBus(a11yAddress, connectionName(QStringLiteral("a11y"))));
        if (!reader->connected()) GTEST_SKIP() << "cannot reach the accessibility bus at " << a11yAddress.toStdString();
    }

    void TearDown() override {
        reader.reset();
        for (const QString& name : {QStringLiteral("session"), QStringLiteral("a11y")})
            QDBusConnection::disconnectFromBus(connectionName(name));
        Desktop::TearDown();
    }

    QString connectionName(const QString& which) const { return QStringLiteral("orvane-test-") + which; }

    // The application's tree once it holds a node that fits `ready` (the
    // registry learns of the application, and its windows fill in, a
    // moment after they appear); the last tree read when the time is up.
    AccessibleNode treeWhen(const std::function<bool(const AccessibleNode&)>& ready, int timeoutMs = patienceMs) {
        AccessibleNode tree;
        eventually(
            [&] {
                std::optional<AccessibleNode> read = reader->application(QStringLiteral("Orvane"));
                if (!read) return false;
                tree = std::move(*read);
                return !tree.all(ready).isEmpty();
            },
            timeoutMs, 100);
        return tree;
    }
    AccessibleNode treeWith(const QString& role, const QString& name, int timeoutMs = patienceMs) {
        return treeWhen([&](const AccessibleNode& node) { return node.role == role && node.name == name; }, timeoutMs);
    }

    std::optional<AccessibilityReader> reader;
};

}  // namespace
