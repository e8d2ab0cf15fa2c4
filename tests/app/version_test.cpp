// One version everywhere: what `orvane --version` and `orvane-clean --version`
// print, the settings' App Info row, the usage events, the AppStream release
// and the Debian package all say the project's version, as built.
#include "SettingsViewFixture.h"

#include "Platform/BundleInfo.h"
#include "TelemetryService.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::tests;

namespace {

// The first line a program prints for --version, without the display.
QString versionLine(const QString& program) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    process.setProcessEnvironment(environment);
    process.start(program, {QStringLiteral("--version")});
    if (!process.waitForFinished(30000) || process.exitCode() != 0) return QStringLiteral("(failed)");
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// The versions of the <release> entries of an AppStream metainfo file.
QStringList releaseVersions(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QStringList versions;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"release")
            versions << xml.attributes().value(QStringLiteral("version")).toString();
    }
    return xml.hasError() ? QStringList{} : versions;
}

// A `set(NAME "value")` line of the package settings CPack reads.
QString cpackSetting(const QString& name) {
    QFile file(QStringLiteral(ORVANE_CPACK_CONFIG));
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QRegularExpression line(QStringLiteral("^set\\(%1 \"([^\"]*)\"\\)$").arg(name),
                                  QRegularExpression::MultilineOption);
    return line.match(QString::fromUtf8(file.readAll())).captured(1);
}

}  // namespace

TEST(Version, EveryPlaceSaysTheSameVersion) {
    SettingsViewFixture f;
    SettingsViewModel settings(f.appState, f.updateController);
    const QString version = settings.versionText();
    EXPECT_EQ(version, "0.1.9");

    EXPECT_EQ(versionLine(QStringLiteral(ORVANE_APP_PATH)), "orvane " + version);
    EXPECT_EQ(versionLine(QStringLiteral(ORVANE_CLEAN_PATH)), "orvane-clean " + version);
    EXPECT_EQ(releaseVersions(QStringLiteral(ORVANE_METAINFO_PATH)), QStringList{version});
    EXPECT_EQ(cpackSetting(QStringLiteral("CPACK_PACKAGE_VERSION")), version);

    // A usage event of the program as built (its information dictionary
    // without a file of overrides but the one naming an endpoint).
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile info(folder.filePath(QStringLiteral("Info.json")));
    ASSERT_TRUE(info.open(QIODevice::WriteOnly));
    info.write(R"({"OrvaneTelemetryEndpoint": "https://telemetry.example.test/t"})");
    info.close();
    TelemetryService telemetry(f.store, f.scheduler, f.scheduler, BundleInfo::withOverrides(info.fileName()));
    telemetry.track(TelemetryEventName::settingsOpened, f.appState.telemetryContext(), {});
    ASSERT_EQ(telemetry.queuedEvents().size(), 1);
    EXPECT_EQ(telemetry.queuedEvents().value(0).properties.value(QStringLiteral("app_version")), version);
}
