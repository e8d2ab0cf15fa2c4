// The tray item over StatusNotifierItem, on a private session bus: a tray host
// that reads the item's menu with GetLayout alone, never announcing it with
// AboutToShow, and Xfce's panel where it is installed. The menu must be
// complete whenever it is read, follow the state, and its entries must act.
#include "Desktop.h"

namespace {

const QString trayHostPath = QStringLiteral(ORVANE_E2E_TRAY_HOST_PATH);

// The desktop with a session bus of its own in the test's folder.
class SessionBusDesktop : public Desktop {
protected:
    void SetUp() override {
        Desktop::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            GTEST_SKIP() << "dbus-daemon is not installed (scripts/setup installs it)";
        Program& bus =
            start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address"),
                   QStringLiteral("--address=unix:path=") + path(QStringLiteral("bus"))},
                  QProcess::SeparateChannels);
        ASSERT_TRUE(bus.waitFor("\n", 10000))
            << "dbus-daemon did not start: " << bus.process->readAllStandardError().toStdString();
        // Everything started from here on, the application too, is on this bus.
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromUtf8(bus.output.trimmed()));
    }

    std::optional<bool> storedBool(const QString& key) const {
        const QJsonValue value = preferences().values.value(key).toObject().value(QStringLiteral("bool"));
        if (!value.isBool()) return std::nullopt;
        return value.toBool();
    }

    // The application ended by its menu's quit entry, as it ends on its own.
    void expectQuitFromTheMenu() {
        ASSERT_TRUE(app->process->waitForFinished(patienceMs)) << "the application did not quit";
        EXPECT_EQ(app->process->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app->process->exitCode(), 0);
        app->collect();
        EXPECT_TRUE(app->output.contains("orvane: quitting")) << app->output.toStdString();
    }
};

class StatusNotifierTray : public SessionBusDesktop {
protected:
    void SetUp() override {
        SessionBusDesktop::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        host = &start(trayHostPath, {});
        ASSERT_TRUE(host->waitFor("ready")) << host->output.toStdString();
    }

    // The item's menu as the host reads it: one line per entry, "-" for a
    // separator, flags other than that in brackets.
    QStringList layout() {
        host->output.clear();
        host->process->write("layout\n");
        if (!host->waitFor("layout end\n") || host->output.contains("error "))
            return {QStringLiteral("no layout: ") + QString::fromUtf8(host->output)};
        QStringList entries;
        for (const QByteArray& line : host->output.split('\n')) {
            if (!line.startsWith("entry ")) continue;
            const QList<QByteArray> fields = line.split('\t');
            const QString label = QString::fromUtf8(fields.value(1));
            const QString flags = QString::fromUtf8(fields.value(2));
            if (flags == QLatin1String("separator"))
                entries << QStringLiteral("-");
            else
                entries << (flags.isEmpty() ? label : label + QStringLiteral(" [") + flags + u']');
        }
        return entries;
    }

    // The entry clicked as the host does it: true once the application took the click.
    bool clickEntry(const QString& label) {
        host->output.clear();
        host->process->write("click " + label.toUtf8() + '\n');
        return host->waitFor("clicked ") && !host->output.contains("error ");
    }

    Program* host = nullptr;
};

TEST_F(StatusNotifierTray, MenuIsCompleteWithoutAboutToShowAndItsEntriesAct) {
    QElapsedTimer clock;
    clock.start();
    startApp();
    ASSERT_TRUE(host->waitFor("registered "))
        << "the item did not register with the watcher: " << host->output.toStdString();

    EXPECT_EQ(layout().join(u'|').toStdString(),
              "Pause Cleaning|Start at Login [checkmark]|-|History|Settings|-|Quit Orvane");

    // Paused through the menu: the host is told that the menu changed, and a
    // fresh read offers to resume.
    ASSERT_TRUE(clickEntry(QStringLiteral("Pause Cleaning"))) << host->output.toStdString();
    EXPECT_TRUE(host->waitFor("menu changed")) << "the menu did not say that it changed";
    EXPECT_TRUE(eventually([&] { return layout().value(0) == QLatin1String("Resume Cleaning"); }))
        << layout().join(u'|').toStdString();
    EXPECT_TRUE(eventually([&] { return storedBool(QStringLiteral("autoCleanEnabled")) == false; }))
        << "cleaning was not paused";

    // The check mark follows Start at Login.
    ASSERT_TRUE(clickEntry(QStringLiteral("Start at Login"))) << host->output.toStdString();
    EXPECT_TRUE(eventually([&] { return layout().value(1) == QLatin1String("Start at Login [checkmark,checked]"); }))
        << layout().join(u'|').toStdString();

    ASSERT_TRUE(clickEntry(QStringLiteral("Quit Orvane"))) << host->output.toStdString();
    expectQuitFromTheMenu();
    EXPECT_TRUE(host->waitFor("unregistered ")) << "the item stayed on the bus";
    std::printf("StatusNotifierItem case: %lld ms from the start of the application to its end\n",
                static_cast<long long>(clock.elapsed()));
}

// Xfce's panel (4.18), whose tray reads the menu from the bus: one panel at
// the top with the tray alone in it, set up before the panel starts so it
// asks nothing. Skipped where the panel is not installed or does not come up.
class XfcePanelTray : public SessionBusDesktop {
protected:
    void SetUp() override {
        if (QStandardPaths::findExecutable(QStringLiteral("xfce4-panel")).isEmpty())
            GTEST_SKIP() << "xfce4-panel is not installed (scripts/setup installs it)";
        SessionBusDesktop::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const QString folder = path(QStringLiteral("config/xfce4/xfconf/xfce-perchannel-xml"));
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile channel(QDir(folder).filePath(QStringLiteral("xfce4-panel.xml")));
        ASSERT_TRUE(channel.open(QIODevice::WriteOnly));
        channel.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="icon-size" type="uint" value="16"/>
      <property name="size" type="uint" value="26"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
)");
        channel.close();
        // The settings daemon is started here rather than by the bus, so that
        // it is this test's child and ends with it.
        const QString daemon = xfconfDaemon();
        if (daemon.isEmpty()) GTEST_SKIP() << "no xfconfd (the package xfconf comes with xfce4-panel)";
        start(daemon, {});
        if (!eventually([&] { return busHasName(QStringLiteral("org.xfce.Xfconf")); }))
            GTEST_SKIP() << "xfconfd did not come up";
        start(QStringLiteral("xfce4-panel"), {});
        if (!eventually([&] { return busHasName(QStringLiteral("org.kde.StatusNotifierWatcher")); }))
            GTEST_SKIP() << "xfce4-panel did not come up with its tray";
        tray = waitForTray([](const WindowFrame&) { return true; });
        if (!tray) GTEST_SKIP() << "xfce4-panel shows no tray";
    }

    // The program the bus would start for Xfce's settings.
    static QString xfconfDaemon() {
        QFile service(QStringLiteral("/usr/share/dbus-1/services/org.xfce.Xfconf.service"));
        if (!service.open(QIODevice::ReadOnly)) return {};
        for (const QByteArray& line : service.readAll().split('\n')) {
            if (line.startsWith("Exec=")) return QString::fromLocal8Bit(line.mid(5).trimmed());
        }
        return {};
    }
    bool busHasName(const QString& name) {
        return run(QStringLiteral("dbus-send"),
                   {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                    QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/"),
                    QStringLiteral("org.freedesktop.DBus.NameHasOwner"), QStringLiteral("string:") + name})
            .contains("boolean true");
    }

    // The tray's window in the panel (the panel runs it as a program of its own).
    template <typename Wanted>
    std::optional<WindowFrame> waitForTray(Wanted wanted) {
        std::optional<WindowFrame> found;
        eventually([&] {
            return (found = panelWindow([&](const WindowFrame& f) { return f.height == 26 && wanted(f); })).has_value();
        });
        return found;
    }
    // A visible window of the panel's tray program that fits `wanted`.
    template <typename Wanted>
    std::optional<WindowFrame> panelWindow(Wanted wanted) {
        const QByteArray ids =
            run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                            QStringLiteral("--class"), QStringLiteral("Wrapper-2.0")});
        for (const QByteArray& id : ids.split('\n')) {
            if (id.trimmed().isEmpty()) continue;
            const std::optional<WindowFrame> frame = geometry(id.trimmed());
            if (frame && wanted(*frame)) return frame;
        }
        return std::nullopt;
    }
    // The panel's menu of the item, opened with a right click: entries
    // enough for Orvane's, under the panel.
    std::optional<WindowFrame> openMenu(const WindowFrame& item) {
        click(item.x + item.width / 2, item.y + item.height / 2, 3);
        std::optional<WindowFrame> menu;
        eventually([&] {
            return (menu =
                        panelWindow([](const WindowFrame& f) { return f.y >= 26 && f.width >= 100 && f.height > 100; }))
                .has_value();
        });
        return menu;
    }
    bool menuGone() {
        return eventually(
            [&] { return !panelWindow([](const WindowFrame& f) { return f.y >= 26 && f.height > 100; }); });
    }

    std::optional<WindowFrame> tray;
};

TEST_F(XfcePanelTray, MenuHasOrvanesEntriesAndTheyAct) {
    QElapsedTimer clock;
    clock.start();
    const int emptyWidth = tray->width;
    startApp();
    const std::optional<WindowFrame> item = waitForTray([&](const WindowFrame& f) { return f.width > emptyWidth; });
    ASSERT_TRUE(item) << "the item did not show in the panel";

    std::optional<WindowFrame> menu = openMenu(*item);
    ASSERT_TRUE(menu) << "the panel showed no menu for the item (or one too short for its entries)";
    screenshot(QStringLiteral("xfce-panel-menu"));
    // The first entry, by the keyboard as the menu takes it.
    pressKeys(QStringLiteral("Down Return"));
    EXPECT_TRUE(eventually([&] { return storedBool(QStringLiteral("autoCleanEnabled")) == false; }))
        << "the menu's first entry did not pause cleaning";
    EXPECT_TRUE(menuGone());

    // A right click while the popover is open: the popover goes, the menu opens.
    click(item->x + item->width / 2, item->y + item->height / 2);
    ASSERT_TRUE(waitForWindow(306, 386)) << "a left click in the panel opened no popover";
    menu = openMenu(*item);
    ASSERT_TRUE(menu) << "no menu after the popover";
    EXPECT_TRUE(eventually([&] { return !visibleWindow(306, 386).has_value(); })) << "the popover stays under the menu";

    // The last entry quits.
    pressKeys(QStringLiteral("Up Return"));
    expectQuitFromTheMenu();
    std::printf("Xfce panel case: %lld ms from the start of the application to its end\n",
                static_cast<long long>(clock.elapsed()));
}

}  // namespace
