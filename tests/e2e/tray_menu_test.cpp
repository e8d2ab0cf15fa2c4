// The tray item over StatusNotifierItem: a private session bus and a tray host
// on it that reads the item's menu with GetLayout alone, never announcing it
// with AboutToShow, as some panels do. The menu must be complete then, follow
// the state, and its entries must act.
#include "Desktop.h"

namespace {

const QString trayHostPath = QStringLiteral(ORVANE_E2E_TRAY_HOST_PATH);

class StatusNotifierTray : public Desktop {
protected:
    void SetUp() override {
        Desktop::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            GTEST_SKIP() << "dbus-daemon is not installed (scripts/setup installs it)";
        Program& bus = start(QStringLiteral("dbus-daemon"),
                             {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address"),
                              QStringLiteral("--address=unix:path=") + path(QStringLiteral("bus"))},
                             QProcess::SeparateChannels);
        ASSERT_TRUE(bus.waitFor("\n", 10000))
            << "dbus-daemon did not start: " << bus.process->readAllStandardError().toStdString();
        // Everything started from here on, the application too, is on this bus.
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromUtf8(bus.output.trimmed()));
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
            if (flags == QLatin1String("separator")) entries << QStringLiteral("-");
            else entries << (flags.isEmpty() ? label : label + QStringLiteral(" [") + flags + u']');
        }
        return entries;
    }

    // The entry clicked as the host does it: true once the application took the click.
    bool clickEntry(const QString& label) {
        host->output.clear();
        host->process->write("click " + label.toUtf8() + '\n');
        return host->waitFor("clicked ") && !host->output.contains("error ");
    }

    std::optional<bool> storedBool(const QString& key) const {
        const QJsonValue value = preferences().values.value(key).toObject().value(QStringLiteral("bool"));
        if (!value.isBool()) return std::nullopt;
        return value.toBool();
    }

    Program* host = nullptr;
};

TEST_F(StatusNotifierTray, MenuIsCompleteWithoutAboutToShowAndItsEntriesAct) {
    QElapsedTimer clock;
    clock.start();
    startApp();
    ASSERT_TRUE(host->waitFor("registered ")) << "the item did not register with the watcher: " << host->output.toStdString();

    EXPECT_EQ(layout().join(u'|').toStdString(), "Pause Cleaning|Start at Login [checkmark]|-|History|Settings|-|Quit Orvane");

    // Paused through the menu: the host is told that the menu changed, and a
    // fresh read offers to resume.
    ASSERT_TRUE(clickEntry(QStringLiteral("Pause Cleaning"))) << host->output.toStdString();
    EXPECT_TRUE(host->waitFor("menu changed")) << "the menu did not say that it changed";
    EXPECT_TRUE(eventually([&] { return layout().value(0) == QLatin1String("Resume Cleaning"); })) << layout().join(u'|').toStdString();
    EXPECT_TRUE(eventually([&] { return storedBool(QStringLiteral("autoCleanEnabled")) == false; }))
        << "cleaning was not paused";

    // The check mark follows Start at Login.
    ASSERT_TRUE(clickEntry(QStringLiteral("Start at Login"))) << host->output.toStdString();
    EXPECT_TRUE(eventually([&] { return layout().value(1) == QLatin1String("Start at Login [checkmark,checked]"); }))
        << layout().join(u'|').toStdString();

    ASSERT_TRUE(clickEntry(QStringLiteral("Quit Orvane"))) << host->output.toStdString();
    ASSERT_TRUE(app->process->waitForFinished(patienceMs)) << "the application did not quit";
    EXPECT_EQ(app->process->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app->process->exitCode(), 0);
    app->collect();
    EXPECT_TRUE(app->output.contains("orvane: quitting")) << app->output.toStdString();
    EXPECT_TRUE(host->waitFor("unregistered ")) << "the item stayed on the bus";
    std::printf("StatusNotifierItem case: %lld ms from the start of the application to its end\n",
                static_cast<long long>(clock.elapsed()));
}

}  // namespace
