// A StatusNotifierItem tray host on the session bus of $DBUS_SESSION_BUS_ADDRESS,
// of the kind that reads an item's menu with GetLayout alone and never calls
// AboutToShow or AboutToShowGroup. It owns org.kde.StatusNotifierWatcher, so
// a Qt program started after it puts its item there instead of an XEmbed tray.
//
//   orvane-e2e-tray-host    prints "ready" once it owns the watcher's name,
//                           "registered SERVICE" when an item registers,
//                           "menu changed" when the item's menu says that it
//                           changed, "unregistered SERVICE" when the item
//                           leaves the bus; reads commands, one per line:
//     layout                the item's menu, one "entry ID<TAB>LABEL<TAB>FLAGS"
//                           line per top-level entry (a separator's label is
//                           empty; FLAGS: "separator", "checkmark", "checked",
//                           "disabled", "hidden", separated by ","), then
//                           "layout end"; "error WHAT" when it cannot be read
//     click LABEL           the entry of that label clicked, as a host does on
//                           a click: "clicked ID", or "error WHAT"
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QSocketNotifier>
#include <QStringList>
#include <QTimer>
#include <cstdio>
#include <optional>
#include <unistd.h>

namespace {

const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString itemPath = QStringLiteral("/StatusNotifierItem");
const QString itemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString menuInterface = QStringLiteral("com.canonical.dbusmenu");

void say(const QString& line) {
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

struct MenuEntry {
    int id = 0;
    QVariantMap properties;
};

// One (ia{sv}av) node of a dbusmenu layout; its children as they are listed.
MenuEntry readNode(const QDBusArgument& node, QList<MenuEntry>* children) {
    MenuEntry entry;
    node.beginStructure();
    node >> entry.id >> entry.properties;
    node.beginArray();
    while (!node.atEnd()) {
        QDBusVariant child;
        node >> child;
        const MenuEntry read = readNode(child.variant().value<QDBusArgument>(), nullptr);
        if (children) children->append(read);
    }
    node.endArray();
    node.endStructure();
    return entry;
}

QString flagsOf(const QVariantMap& properties) {
    QStringList flags;
    if (properties.value(QStringLiteral("type")).toString() == QLatin1String("separator"))
        flags << QStringLiteral("separator");
    if (properties.value(QStringLiteral("toggle-type")).toString() == QLatin1String("checkmark"))
        flags << QStringLiteral("checkmark");
    if (properties.value(QStringLiteral("toggle-state")).toInt() == 1) flags << QStringLiteral("checked");
    if (!properties.value(QStringLiteral("enabled"), true).toBool()) flags << QStringLiteral("disabled");
    if (!properties.value(QStringLiteral("visible"), true).toBool()) flags << QStringLiteral("hidden");
    return flags.join(QLatin1Char(','));
}

class Watcher : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredItems)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)

public:
    explicit Watcher(QDBusConnection bus) : bus_(std::move(bus)), items_(QString(), bus_) {
        items_.setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
        connect(&items_, &QDBusServiceWatcher::serviceUnregistered, this, [this](const QString& service) {
            items_.removeWatchedService(service);
            registered_.removeAll(service);
            say(QStringLiteral("unregistered ") + service);
            emit StatusNotifierItemUnregistered(service);
        });
    }

    QStringList registeredItems() const { return registered_; }
    bool isHostRegistered() const { return true; }
    int protocolVersion() const { return 0; }

    // The layout of the newest item's menu, or why there is none.
    std::optional<QList<MenuEntry>> layout(QString* error) {
        const std::optional<std::pair<QString, QString>> menu = menuOfItem(error);
        if (!menu) return std::nullopt;
        QDBusMessage call =
            QDBusMessage::createMethodCall(menu->first, menu->second, menuInterface, QStringLiteral("GetLayout"));
        call << 0 << -1 << QStringList();
        const QDBusMessage reply = bus_.call(call);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2) {
            *error = QStringLiteral("GetLayout: ") + reply.errorMessage();
            return std::nullopt;
        }
        QList<MenuEntry> entries;
        readNode(reply.arguments().at(1).value<QDBusArgument>(), &entries);
        return entries;
    }

    bool click(const QString& label, QString* error) {
        const std::optional<QList<MenuEntry>> entries = layout(error);
        if (!entries) return false;
        for (const MenuEntry& entry : *entries) {
            if (entry.properties.value(QStringLiteral("label")).toString() != label) continue;
            QDBusMessage call =
                QDBusMessage::createMethodCall(menu_->first, menu_->second, menuInterface, QStringLiteral("Event"));
            call << entry.id << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(0)) << 0u;
            const QDBusMessage reply = bus_.call(call);
            if (reply.type() == QDBusMessage::ErrorMessage) {
                *error = QStringLiteral("Event: ") + reply.errorMessage();
                return false;
            }
            say(QStringLiteral("clicked ") + QString::number(entry.id));
            return true;
        }
        *error = QStringLiteral("no entry ") + label;
        return false;
    }

public slots:
    void RegisterStatusNotifierItem(const QString& serviceOrPath) {
        // Some items name their object path only: the sender is the service then.
        const QString service = serviceOrPath.startsWith(QLatin1Char('/')) ? message().service() : serviceOrPath;
        if (registered_.contains(service)) return;
        registered_.append(service);
        items_.addWatchedService(service);
        menu_.reset();
        say(QStringLiteral("registered ") + service);
        emit StatusNotifierItemRegistered(service);
    }
    void RegisterStatusNotifierHost(const QString&) {}

signals:
    void StatusNotifierItemRegistered(const QString& service);
    void StatusNotifierItemUnregistered(const QString& service);
    void StatusNotifierHostRegistered();

private slots:
    void menuChanged(const QDBusMessage&) { say(QStringLiteral("menu changed")); }

private:
    // Where the newest item exports its menu: its bus name and the object
    // path its "Menu" property names. Read once per item, as hosts do.
    std::optional<std::pair<QString, QString>> menuOfItem(QString* error) {
        if (menu_) return menu_;
        if (registered_.isEmpty()) {
            *error = QStringLiteral("no item");
            return std::nullopt;
        }
        const QString service = registered_.last();
        QDBusMessage get = QDBusMessage::createMethodCall(
            service, itemPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << itemInterface << QStringLiteral("Menu");
        const QDBusMessage reply = bus_.call(get);
        const QDBusObjectPath path =
            reply.arguments().value(0).value<QDBusVariant>().variant().value<QDBusObjectPath>();
        if (reply.type() != QDBusMessage::ReplyMessage || path.path().isEmpty()) {
            *error = QStringLiteral("no Menu property: ") + reply.errorMessage();
            return std::nullopt;
        }
        menu_ = std::pair(service, path.path());
        for (const char* signal : {"LayoutUpdated", "ItemsPropertiesUpdated"})
            bus_.connect(service, path.path(), menuInterface, QString::fromLatin1(signal), this,
                         SLOT(menuChanged(QDBusMessage)));
        return menu_;
    }

    QDBusConnection bus_;
    QDBusServiceWatcher items_;
    QStringList registered_;
    std::optional<std::pair<QString, QString>> menu_;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "no session bus: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    Watcher watcher(bus);
    if (!bus.registerObject(watcherPath, &watcher,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                                QDBusConnection::ExportAllProperties) ||
        !bus.registerService(watcherService)) {
        std::fprintf(stderr, "cannot own %s: %s\n", qPrintable(watcherService), qPrintable(bus.lastError().message()));
        return 1;
    }

    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &watcher, [&] {
        char buffer[4096];
        const ssize_t read = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (read <= 0) {
            QCoreApplication::quit();  // the test has gone
            return;
        }
        pending.append(buffer, read);
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending.left(end)).trimmed();
            pending.remove(0, end + 1);
            QString error;
            if (line == QLatin1String("layout")) {
                const std::optional<QList<MenuEntry>> entries = watcher.layout(&error);
                if (!entries) {
                    say(QStringLiteral("error ") + error);
                    continue;
                }
                for (const MenuEntry& entry : *entries)
                    say(QStringLiteral("entry %1\t%2\t%3")
                            .arg(entry.id)
                            .arg(entry.properties.value(QStringLiteral("label")).toString(),
                                 flagsOf(entry.properties)));
                say(QStringLiteral("layout end"));
            } else if (line.startsWith(QLatin1String("click "))) {
                if (!watcher.click(line.mid(6), &error)) say(QStringLiteral("error ") + error);
            } else if (!line.isEmpty()) {
                say(QStringLiteral("error unknown command ") + line);
            }
        }
    });
    say(QStringLiteral("ready"));
    // Never outlives a test run.
    QTimer::singleShot(120'000, &QCoreApplication::quit);
    return QCoreApplication::exec();
}

#include "tray_host.moc"
