// The desktop's light or dark preference over a real session bus: a
// dbus-daemon of the test's own, with a stand-in portal on a second
// connection serving org.freedesktop.portal.Settings as a current portal
// (ReadOne) or an older one (Read only, a variant in a variant), and its
// SettingChanged signal. Without a portal the palette decides.
#include "Platform/ColorScheme.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QPalette>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>

using namespace orvane;

namespace {

// org.freedesktop.portal.Settings as the portal serves it, answering from
// `scheme`; without `readOne` the newer method is unknown, as in portals
// before 1.15.
class PortalSettings : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    uint scheme = 0;
    bool readOne = true;
    int reads = 0;

public slots:
    QDBusVariant ReadOne(const QString& nameSpace, const QString& key) {
        ++reads;
        if (!readOne) {
            sendErrorReply(QDBusError::UnknownMethod, QStringLiteral("No such method"));
            return {};
        }
        if (!known(nameSpace, key)) return notFound();
        return QDBusVariant(scheme);
    }
    QDBusVariant Read(const QString& nameSpace, const QString& key) {
        ++reads;
        if (!known(nameSpace, key)) return notFound();
        return QDBusVariant(QVariant::fromValue(QDBusVariant(scheme)));
    }

private:
    static bool known(const QString& nameSpace, const QString& key) {
        return nameSpace == QStringLiteral("org.freedesktop.appearance") && key == QStringLiteral("color-scheme");
    }
    QDBusVariant notFound() {
        sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                       QStringLiteral("Requested setting not found"));
        return {};
    }
};

QDBusMessage settingChanged(const QString& nameSpace, const QString& key, uint value) {
    QDBusMessage signal = QDBusMessage::createSignal(ColorScheme::portalPath, ColorScheme::settingsInterface,
                                                     QStringLiteral("SettingChanged"));
    signal << nameSpace << key << QVariant::fromValue(QDBusVariant(value));
    return signal;
}

// A session bus of the test's own, and connections to it by name.
class ColorSchemeBus : public ::testing::Test {
protected:
    void SetUp() override {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty()) GTEST_SKIP() << "dbus-daemon is not installed (Debian package dbus)";
        // No service folders: a call to a name nobody owns must fail, not
        // start the machine's real portal, which would then own its name.
        ASSERT_TRUE(folder.isValid());
        QFile config(folder.filePath(QStringLiteral("bus.conf")));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write(
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
            " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig><type>session</type><listen>unix:dir=" +
            folder.path().toUtf8() +
            "</listen>"
            "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
            "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
        config.close();
        bus.setProgram(daemon);
        bus.setArguments({QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                          QStringLiteral("--print-address")});
        bus.start();
        ASSERT_TRUE(bus.waitForStarted(5000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return bus.canReadLine(); }, 10000)) << "dbus-daemon gave no address";
        address = QString::fromUtf8(bus.readLine().trimmed());
        ASSERT_FALSE(address.isEmpty());
    }
    void TearDown() override {
        for (const QString& name : names) QDBusConnection::disconnectFromBus(name);
        if (bus.state() != QProcess::NotRunning) {
            bus.terminate();
            bus.waitForFinished(5000);
        }
    }

    QDBusConnection connect(const QString& name) {
        names << name;
        return QDBusConnection::connectToBus(address, name);
    }

    // The portal stand-in on a connection of its own, owning the portal's name.
    QDBusConnection startPortal() {
        QDBusConnection portalBus = connect(QStringLiteral("portal"));
        EXPECT_TRUE(portalBus.isConnected());
        EXPECT_TRUE(portalBus.registerObject(ColorScheme::portalPath, &portal, QDBusConnection::ExportAllSlots));
        EXPECT_TRUE(portalBus.registerService(ColorScheme::portalService));
        return portalBus;
    }

    QTemporaryDir folder;
    QProcess bus;
    QString address;
    QStringList names;
    PortalSettings portal;
};

TEST_F(ColorSchemeBus, ReadsThePreferenceWithReadOneAndFollowsItsChanges) {
    portal.scheme = 1;
    QDBusConnection portalBus = startPortal();
    ColorScheme scheme(connect(QStringLiteral("app")));
    QSignalSpy changed(&scheme, &ColorScheme::darkChanged);
    ASSERT_TRUE(QTest::qWaitFor([&] { return scheme.preference() == ColorScheme::Preference::dark; }, 5000));
    EXPECT_TRUE(scheme.dark());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(portal.reads, 1);

    // Another setting of the same namespace, or another namespace, changes nothing.
    portalBus.send(settingChanged(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("accent-color"), 2));
    portalBus.send(settingChanged(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("color-scheme"), 2));
    portalBus.send(settingChanged(ColorScheme::appearanceNamespace, ColorScheme::colorSchemeKey, 2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return scheme.preference() == ColorScheme::Preference::light; }, 5000));
    EXPECT_FALSE(scheme.dark());
    EXPECT_EQ(changed.count(), 2);
    portalBus.send(settingChanged(ColorScheme::appearanceNamespace, ColorScheme::colorSchemeKey, 1));
    EXPECT_TRUE(QTest::qWaitFor([&] { return scheme.dark(); }, 5000));
}

TEST_F(ColorSchemeBus, AnOlderPortalIsReadWithReadAndItsNestedVariant) {
    portal.scheme = 1;
    portal.readOne = false;
    startPortal();
    ColorScheme scheme(connect(QStringLiteral("app")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return scheme.dark(); }, 5000));
    EXPECT_EQ(portal.reads, 2);  // ReadOne refused, then Read
}

// Only the owner of the portal's name is heard: another program on the bus
// sending the same signal changes nothing.
TEST_F(ColorSchemeBus, ASignalFromAnotherProgramIsNotHeard) {
    portal.scheme = 2;
    QDBusConnection portalBus = startPortal();
    ColorScheme scheme(connect(QStringLiteral("app")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return scheme.preference() == ColorScheme::Preference::light; }, 5000));
    QSignalSpy changed(&scheme, &ColorScheme::darkChanged);
    QDBusConnection stranger = connect(QStringLiteral("stranger"));
    stranger.send(settingChanged(ColorScheme::appearanceNamespace, ColorScheme::colorSchemeKey, 1));
    // The portal's own signal, sent after it, arrives: the stranger's had its turn.
    portalBus.send(settingChanged(ColorScheme::appearanceNamespace, ColorScheme::colorSchemeKey, 0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return scheme.preference() == ColorScheme::Preference::none; }, 5000));
    EXPECT_FALSE(scheme.dark());
    EXPECT_EQ(changed.count(), 0);  // never dark in between
}

// No portal on the bus, or one without a preference: the palette's lightness
// decides, and a change of palette is followed.
TEST_F(ColorSchemeBus, WithoutAPreferenceThePaletteDecides) {
    for (const bool withPortal : {false, true}) {
        SCOPED_TRACE(withPortal);
        if (withPortal) startPortal();
        ColorScheme scheme(connect(withPortal ? QStringLiteral("app2") : QStringLiteral("app1")));
        QTest::qWait(200);
        EXPECT_EQ(scheme.preference(), ColorScheme::Preference::none);
        EXPECT_FALSE(scheme.dark());  // the offscreen palette is light
        const QPalette saved = QGuiApplication::palette();
        QPalette dark = saved;
        dark.setColor(QPalette::Window, QColor(36, 36, 36));
        QSignalSpy changed(&scheme, &ColorScheme::darkChanged);
        QGuiApplication::setPalette(dark);
        EXPECT_TRUE(scheme.dark());
        EXPECT_EQ(changed.count(), 1);
        // A preference of the desktop outweighs the palette.
        scheme.setPreference(ColorScheme::Preference::light);
        EXPECT_FALSE(scheme.dark());
        QGuiApplication::setPalette(saved);
    }
}

}  // namespace

#include "color_scheme_test.moc"
