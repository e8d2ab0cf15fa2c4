// "Start at Login" of the installed application (the tree that install.tree
// put into ORVANE_INSTALLED_PREFIX), on the desktop of the end-to-end tests:
// the tray menu writes an autostart entry, the next login starts the
// application from it, and the menu removes it again.
#include "Desktop.h"

namespace {

const QString installedPrefix = QStringLiteral(ORVANE_INSTALLED_PREFIX);

class InstalledApplication : public Desktop {
protected:
    void SetUp() override {
        Desktop::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate")).isEmpty())
            GTEST_SKIP() << "desktop-file-validate is not installed (scripts/setup installs it)";
        ASSERT_TRUE(QFileInfo(appPath).isExecutable()) << "not installed: " << appPath.toStdString();
        // The desktop finds the installed entry where the prefix keeps its data.
        environment.insert(QStringLiteral("XDG_DATA_DIRS"), installedPrefix + QStringLiteral("/share"));
    }

    QString autostartEntry() const { return path(QStringLiteral("config/autostart/orvane.desktop")); }

    std::optional<bool> storedStartAtLogin() const {
        const QJsonValue value =
            preferences().values.value(QStringLiteral("launchAtLoginEnabled")).toObject().value(QStringLiteral("bool"));
        return value.isBool() ? std::optional(value.toBool()) : std::nullopt;
    }

    // "Start at Login", the menu's second entry, chosen with the keyboard.
    void chooseStartAtLogin() {
        const std::optional<WindowFrame> icon = waitForTrayIcon();
        ASSERT_TRUE(icon) << "no tray icon";
        // From elsewhere: a pointer already on the icon (the last session's) would not move.
        run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("640"), QStringLiteral("400")});
        click(icon->x + icon->width / 2, icon->y + icon->height / 2, 3);
        std::optional<WindowFrame> menu;
        bool found = eventually([&] {
            menu = visibleWindow([](const WindowFrame& frame) {
                return frame.width >= 180 && frame.width < 400 && frame.height > 100 && frame.height < 300;
            });
            return menu.has_value();
        });
        if (!found) screenshot(QStringLiteral("start-at-login-no-menu"));
        ASSERT_TRUE(found) << "no menu";
        run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60"),
                                        QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")});
        EXPECT_TRUE(eventually([&] { return !visibleWindow(menu->width, menu->height); })) << "the menu stayed open";
    }

    // The value of `key` in the [Desktop Entry] group of a desktop entry.
    static QString entryValue(const QByteArray& entry, const QByteArray& key) {
        bool inMainGroup = false;
        for (const QByteArray& rawLine : entry.split('\n')) {
            const QByteArray line = rawLine.trimmed();
            if (line.startsWith('['))
                inMainGroup = line == "[Desktop Entry]";
            else if (inMainGroup && line.startsWith(key + '='))
                return QString::fromUtf8(line.mid(key.size() + 1));
        }
        return {};
    }
};

TEST_F(InstalledApplication, StartAtLoginWritesAnEntryTheNextLoginStartsFromAndRemovesIt) {
    startApp();
    chooseStartAtLogin();
    ASSERT_TRUE(eventually([&] { return QFileInfo::exists(autostartEntry()); })) << app->output.toStdString();
    EXPECT_TRUE(eventually([&] { return storedStartAtLogin() == true; }));

    // The entry starts the installed program, and the desktop accepts it.
    QFile file(autostartEntry());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray entry = file.readAll();
    const QStringList command = QProcess::splitCommand(entryValue(entry, "Exec"));
    ASSERT_EQ(command.size(), 1) << entry.toStdString();
    EXPECT_EQ(command.first(), installedPrefix + QStringLiteral("/bin/orvane"));
    EXPECT_TRUE(QFileInfo(command.first()).isExecutable());
    EXPECT_EQ(entryValue(entry, "TryExec"), command.first()) << "a session skips the entry once the program is gone";
    EXPECT_EQ(entryValue(entry, "Type"), QStringLiteral("Application"));
    QProcess validate;
    validate.setProcessChannelMode(QProcess::MergedChannels);
    validate.start(QStringLiteral("desktop-file-validate"), {autostartEntry()});
    ASSERT_TRUE(validate.waitForFinished(patienceMs));
    EXPECT_EQ(validate.exitCode(), 0) << validate.readAll().toStdString();

    // The session ends; at the next login the session starts what the entry says.
    app->stop();
    startApp(command.first());
    EXPECT_EQ(storedStartAtLogin(), true);

    // Chosen again, the entry goes and nothing else is left in its folder.
    chooseStartAtLogin();
    EXPECT_TRUE(eventually([&] { return !QFileInfo::exists(autostartEntry()); })) << app->output.toStdString();
    EXPECT_TRUE(eventually([&] { return storedStartAtLogin() == false; }));
    EXPECT_TRUE(
        QDir(path(QStringLiteral("config/autostart"))).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

}  // namespace
