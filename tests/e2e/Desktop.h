// The fixture of the desktop tests: the real application on a real X11
// desktop (Xvfb, a free display for each test), a compositor, trayer as the
// tray, xclip and a helper as the other programs that copy, and the
// preferences file read back from a temporary XDG_CONFIG_HOME. Screenshots go
// to ORVANE_SCREENSHOT_DIR. Each *_test.cpp of this folder includes it and is
// its own program.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <csignal>
#include <sys/stat.h>
#include <list>
#include <memory>
#include <optional>

#include "ImageDifference.h"

namespace {

const QString appPath = QStringLiteral(ORVANE_APP_PATH);
const QString helperPath = QStringLiteral(ORVANE_E2E_HELPER_PATH);
const QString cleanToolPath = QStringLiteral(ORVANE_CLEAN_PATH);
const QString screenshotDir = QStringLiteral(ORVANE_SCREENSHOT_DIR);

const QString trackedLink = QStringLiteral("https://shop.example.org/item?id=5&utm_source=news&fbclid=IwAR0x");
const QString cleanedLink = QStringLiteral("https://shop.example.org/item?id=5");
constexpr int patienceMs = 8000;
// A person's next copy of the same link: longer than the application's 0.5 s
// in which the same link put back is taken for a program fighting over the
// clipboard.
constexpr int momentLaterMs = 600;

// A started program and everything it has printed so far.
struct Program {
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
    QByteArray output;

    void collect() { output += process->readAll(); }
    // Waits until the output holds `text`.
    bool waitFor(const QByteArray& text, int timeoutMs = patienceMs) {
        const QDeadlineTimer deadline(timeoutMs);
        collect();
        while (!output.contains(text)) {
            if (deadline.hasExpired() || process->state() == QProcess::NotRunning) return false;
            process->waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
            collect();
        }
        return true;
    }
    void stop(int signal = SIGTERM) {
        if (process->state() == QProcess::NotRunning) return;
        ::kill(pid_t(process->processId()), signal);
        if (!process->waitForFinished(3000)) {
            process->kill();
            process->waitForFinished(1000);
        }
        collect();
    }
};

// Whether a process of that id is alive (a zombie counts as ended).
bool running(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return false;
    const QByteArray fields = stat.readAll();
    const qsizetype nameEnd = fields.lastIndexOf(')');
    return nameEnd > 0 && fields.mid(nameEnd + 2, 1) != "Z";
}

// The process the application left to keep the clipboard, from its last words.
std::optional<qint64> keeperOf(const Program& program) {
    const QByteArray marker = "the clipboard stays with process ";
    const qsizetype at = program.output.indexOf(marker);
    if (at < 0) return std::nullopt;
    return program.output.mid(at + marker.size()).split(' ').first().toLongLong();
}

// Polls `condition` every `intervalMs` until it holds or the time is up.
template <typename Condition>
bool eventually(Condition condition, int timeoutMs = patienceMs, int intervalMs = 20) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QThread::msleep(intervalMs);
    }
    return true;
}

// Polls `condition` every `intervalMs` for `durationMs`: whether it held at
// every look. For what must not happen within a known time.
template <typename Condition>
bool holdsFor(int durationMs, Condition condition, int intervalMs = 20) {
    const QDeadlineTimer deadline(durationMs);
    while (!deadline.hasExpired()) {
        if (!condition()) return false;
        QThread::msleep(intervalMs);
    }
    return condition();
}

// Reading the screen back slows the compositor down: looks at it are spaced.
constexpr int lookIntervalMs = 120;

struct WindowFrame {
    qulonglong id = 0;
    int x = 0, y = 0, width = 0, height = 0;
};

// The stored value of a tagged preferences document: {"key": {"int": "3"}}.
struct Preferences {
    QJsonObject values;

    std::optional<qint64> integer(const QString& key) const {
        const QJsonValue value = values.value(key).toObject().value(QStringLiteral("int"));
        if (!value.isString()) return std::nullopt;
        return value.toString().toLongLong();
    }
    QByteArray bytes(const QString& key) const {
        return QByteArray::fromBase64(
            values.value(key).toObject().value(QStringLiteral("bytes")).toString().toLatin1());
    }
    QJsonArray history() const { return QJsonDocument::fromJson(bytes(QStringLiteral("historyEntries"))).array(); }
    QStringList eventNames() const {
        QStringList names;
        for (const QJsonValue event : QJsonDocument::fromJson(bytes(QStringLiteral("telemetryEventQueue"))).array())
            names << event.toObject().value(QStringLiteral("name")).toString();
        return names;
    }
};

class Desktop : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"Xvfb", "xclip", "xdotool", "trayer", "xcompmgr"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                GTEST_SKIP() << tool << " is not installed (scripts/setup installs it)";
        }
        ASSERT_TRUE(home.isValid());
        for (const char* folder : {"config", "data", "cache", "runtime"}) ASSERT_TRUE(QDir(home.path()).mkpath(folder));
        QFile::setPermissions(path("runtime"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

        // Xvfb picks a free display itself and says which.
        Program& xvfb =
            start(QStringLiteral("Xvfb"),
                  {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                   QStringLiteral("%1x%2x24").arg(screenSize.width()).arg(screenSize.height()),
                   QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-noreset")},
                  QProcess::SeparateChannels);
        ASSERT_TRUE(xvfb.waitFor("\n", 10000))
            << "Xvfb did not start: " << xvfb.process->readAllStandardError().toStdString();
        display = QStringLiteral(":") + QString::fromLatin1(xvfb.output.trimmed());

        environment = QProcessEnvironment::systemEnvironment();
        // The XEmbed tray host only gets the icon when no D-Bus tray is reachable.
        for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE"})
            environment.remove(QString::fromLatin1(name));
        environment.insert(QStringLiteral("DISPLAY"), display);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), path("config"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), path("data"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), path("cache"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), path("runtime"));

        // Monitors before any program asks how many there are.
        for (const QStringList& monitor : monitors)
            run(QStringLiteral("xrandr"), QStringList{QStringLiteral("--setmonitor")} + monitor);

        // The backdrop first, so everything else is stacked above it.
        Program& backdrop = start(helperPath, {QStringLiteral("wallpaper")});
        ASSERT_TRUE(backdrop.waitFor("ready")) << backdrop.output.toStdString();
        if (withCompositor) startCompositor();
        start(
            QStringLiteral("trayer"),
            {QStringLiteral("--edge"), trayEdge, QStringLiteral("--align"), QStringLiteral("right"),
             QStringLiteral("--widthtype"), QStringLiteral("request"), QStringLiteral("--height"), QStringLiteral("26"),
             QStringLiteral("--SetDockType"), QStringLiteral("true"), QStringLiteral("--SetPartialStrut"),
             trayReservesStrut ? QStringLiteral("true") : QStringLiteral("false"), QStringLiteral("--transparent"),
             QStringLiteral("true"), QStringLiteral("--alpha"), QStringLiteral("60"), QStringLiteral("--tint"),
             QStringLiteral("0xe8e8ec")});
    }

    // The compositing manager (xcompmgr); started with the desktop unless
    // `withCompositor` was cleared before SetUp.
    Program& startCompositor() {
        compositor = &start(QStringLiteral("xcompmgr"), {});
        return *compositor;
    }

    void TearDown() override {
        if (app) app->stop();
        // Last started, first stopped; the display goes last.
        for (auto it = programs.rbegin(); it != programs.rend(); ++it) it->stop();
    }

    QString path(const QString& relative) const { return QDir(home.path()).filePath(relative); }
    QString preferencesPath() const { return path(QStringLiteral("config/Orvane/Orvane/preferences.json")); }

    // A copy of the application whose Info.json names an endpoint that
    // refuses connections: its usage events are recorded and stay queued.
    QString programWithEndpoint() {
        const QString folder = path(QStringLiteral("app"));
        QDir().mkpath(folder);
        const QString program = QDir(folder).filePath(QStringLiteral("orvane"));
        EXPECT_TRUE(QFile::copy(appPath, program));
        QFile info(QDir(folder).filePath(QStringLiteral("Info.json")));
        EXPECT_TRUE(info.open(QIODevice::WriteOnly));
        info.write(R"({"OrvaneTelemetryEndpoint": "http://127.0.0.1:9/functions/v1/telemetry-events"})");
        return program;
    }

    Program& start(const QString& program, const QStringList& arguments,
                   QProcess::ProcessChannelMode mode = QProcess::MergedChannels) {
        Program& started = programs.emplace_back();
        started.process->setProcessChannelMode(mode);
        if (!environment.isEmpty()) started.process->setProcessEnvironment(environment);
        started.process->start(program, arguments);
        started.process->waitForStarted(5000);
        return started;
    }

    // Writes stored settings before the application starts, e.g.
    // {"autoCleanEnabled": {"bool": false}}.
    void writePreferences(const QJsonObject& values) {
        QDir().mkpath(QFileInfo(preferencesPath()).absolutePath());
        QFile file(preferencesPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(values).toJson());
    }
    static QJsonObject tagged(const QString& type, const QJsonValue& value) { return QJsonObject{{type, value}}; }

    Preferences preferences() const {
        QFile file(preferencesPath());
        if (!file.open(QIODevice::ReadOnly)) return {};
        return Preferences{QJsonDocument::fromJson(file.readAll()).object()};
    }
    // The stored preferences once `cleanings` cleanings have reached the file
    // (the application writes from a thread of its own, a moment after the
    // clipboard shows the cleaned text); as they are when the time is up.
    Preferences preferencesAfter(qint64 cleanings) {
        Preferences stored;
        eventually([&] { return (stored = preferences()).integer(QStringLiteral("totalCleaned")) == cleanings; });
        return stored;
    }

    // Starts the application and waits until it watches the clipboard.
    void startApp(const QString& program = appPath, const QProcessEnvironment& extra = {}) {
        QProcessEnvironment saved = environment;
        for (const QString& key : extra.keys()) environment.insert(key, extra.value(key));
        app = &start(program, {});
        environment = saved;
        ASSERT_TRUE(app->waitFor("orvane: running")) << app->output.toStdString();
    }

    // Runs a short command on the display; its standard output.
    QByteArray run(const QString& program, const QStringList& arguments, const QByteArray& input = {},
                   int timeoutMs = patienceMs) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(program, arguments);
        if (!input.isNull()) {
            process.write(input);
            process.closeWriteChannel();
        }
        if (!process.waitForFinished(timeoutMs)) {
            // xclip waits for ever when the owner it asked goes away meanwhile.
            process.kill();
            process.waitForFinished(1000);
            return {};
        }
        return process.readAllStandardOutput();
    }

    // Copies as another program: xclip keeps serving the selection in the
    // background until someone else takes it.
    void copy(const QByteArray& data, const QString& target = QStringLiteral("UTF8_STRING")) {
        runXclip(target, {}, &data);
    }
    void copy(const QString& text) { copy(text.toUtf8()); }
    void copyFile(const QString& file, const QString& target = QStringLiteral("UTF8_STRING")) {
        runXclip(target, {file}, nullptr);
    }
    // xclip taking the clipboard for `target`, from the file named in `extra` or from `data`.
    void runXclip(const QString& target, const QStringList& extra, const QByteArray* data) {
        QProcess xclip;
        xclip.setProcessEnvironment(environment);
        xclip.setStandardOutputFile(QProcess::nullDevice());
        xclip.setStandardErrorFile(QProcess::nullDevice());
        xclip.start(QStringLiteral("xclip"), QStringList{QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                                         QStringLiteral("-t"), target, QStringLiteral("-i")} +
                                                 extra);
        if (data) xclip.write(*data);
        xclip.closeWriteChannel();
        ASSERT_TRUE(xclip.waitForFinished(patienceMs));
    }

    // Several formats at once, from the helper, which reports what was fetched.
    Program& offer(const QStringList& formats) {
        Program& helper = start(helperPath, QStringList{QStringLiteral("offer")} + formats);
        EXPECT_TRUE(helper.waitFor("ready")) << helper.output.toStdString();
        return helper;
    }

    QString clipboardText(int timeoutMs = patienceMs) {
        return QString::fromUtf8(run(QStringLiteral("xclip"),
                                     {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")},
                                     {}, timeoutMs));
    }
    QStringList clipboardTargets() {
        return QString::fromUtf8(run(QStringLiteral("xclip"),
                                     {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                      QStringLiteral("-t"), QStringLiteral("TARGETS")},
                                     {}, 2000))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    bool waitForClipboard(const QString& expected, int timeoutMs = patienceMs) {
        return eventually([&] { return clipboardText(2000) == expected; }, timeoutMs);
    }

    // A visible window of the application that fits `wanted`.
    template <typename Predicate>
    std::optional<WindowFrame> visibleWindow(Predicate wanted) {
        const QByteArray ids =
            run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                            QStringLiteral("--class"), QStringLiteral("orvane")});
        for (const QByteArray& id : ids.split('\n')) {
            if (id.trimmed().isEmpty()) continue;
            const std::optional<WindowFrame> frame = geometry(id.trimmed());
            if (frame && wanted(*frame)) return frame;
        }
        return std::nullopt;
    }
    // The toast of that size.
    std::optional<WindowFrame> visibleWindow(int width, int height) {
        return visibleWindow([&](const WindowFrame& frame) { return frame.width == width && frame.height == height; });
    }
    std::optional<WindowFrame> geometry(const QByteArray& id) {
        const QByteArray shell = run(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"),
                                                                 QStringLiteral("--shell"), QString::fromLatin1(id)});
        WindowFrame frame;
        frame.id = id.toULongLong();
        int found = 0;
        for (const QByteArray& line : shell.split('\n')) {
            const QList<QByteArray> pair = line.split('=');
            if (pair.size() != 2) continue;
            const int value = pair[1].toInt();
            if (pair[0] == "X")
                frame.x = value, ++found;
            else if (pair[0] == "Y")
                frame.y = value, ++found;
            else if (pair[0] == "WIDTH")
                frame.width = value, ++found;
            else if (pair[0] == "HEIGHT")
                frame.height = value, ++found;
        }
        return found == 4 ? std::optional(frame) : std::nullopt;
    }
    // The application's tray icon, once the tray host has embedded it.
    std::optional<WindowFrame> waitForTrayIcon() {
        std::optional<WindowFrame> icon;
        eventually([&] {
            icon = visibleWindow([](const WindowFrame& frame) { return frame.width <= 32 && frame.height <= 32; });
            return icon.has_value();
        });
        return icon;
    }
    std::optional<WindowFrame> waitForWindow(int width, int height) {
        std::optional<WindowFrame> frame;
        eventually([&] { return (frame = visibleWindow(width, height)).has_value(); });
        return frame;
    }

    void click(int x, int y, int button = 1) {
        // "mousemove --sync" waits for a motion, and there is none when the
        // pointer is at that spot already (a second click on the tray icon):
        // it would wait until run() gives up, and the click would never come.
        if (pointerPosition() == QPoint(x, y)) {
            run(QStringLiteral("xdotool"), {QStringLiteral("click"), QString::number(button)});
            return;
        }
        run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(x),
                                        QString::number(y), QStringLiteral("click"), QString::number(button)});
    }
    std::optional<QPoint> pointerPosition() {
        std::optional<int> x, y;
        for (const QByteArray& line :
             run(QStringLiteral("xdotool"), {QStringLiteral("getmouselocation"), QStringLiteral("--shell")})
                 .split('\n')) {
            if (line.startsWith("X=")) x = line.mid(2).toInt();
            if (line.startsWith("Y=")) y = line.mid(2).toInt();
        }
        if (!x || !y) return std::nullopt;
        return QPoint(*x, *y);
    }

    // The screen, or a part of it, through one helper kept running for it.
    QImage grab(const QRect& area = {}) {
        if (!shooter) shooter = &start(helperPath, {QStringLiteral("shooter")});
        const QString file = path(QStringLiteral("grab.bmp"));
        QFile::remove(file);
        QByteArray request = file.toUtf8();
        if (!area.isEmpty())
            request += ' ' + QByteArray::number(area.x()) + ' ' + QByteArray::number(area.y()) + ' ' +
                       QByteArray::number(area.width()) + ' ' + QByteArray::number(area.height());
        shooter->output.clear();
        shooter->process->write(request + '\n');
        if (!shooter->waitFor("ok")) return {};
        return QImage(file);
    }

    // Waits until a card has been drawn into `frame` and, with `steadyMs`, its
    // entrance has come to rest: for that long every look sees about as much
    // of it. (Under Xvfb the compositor shows a new window late, by up to
    // two seconds; by then the entrance is mostly over.)
    bool waitUntilDrawn(const WindowFrame& frame, const QImage& background, int steadyMs = 330,
                        int timeoutMs = patienceMs) {
        const QRect area = QRect(frame.x, frame.y, frame.width, frame.height).intersected(background.rect());
        QElapsedTimer clock;
        clock.start();
        QList<std::pair<qint64, double>> looks;
        const bool drawn = eventually(
            [&] {
                const double share = changedShare(grab(area), background, area);
                looks.append({clock.elapsed(), share});
                if (share < 0.5) return false;
                qint64 steadySince = clock.elapsed();
                for (auto it = looks.crbegin(); it != looks.crend() && qAbs(it->second - share) < 0.02; ++it)
                    steadySince = it->first;
                return clock.elapsed() - steadySince >= steadyMs;
            },
            timeoutMs, lookIntervalMs);
        if (!drawn) {
            std::printf("looks at the card (ms: share):");
            for (const auto& [ms, share] : looks) std::printf(" %lld:%.2f", ms, share);
            std::printf("\n");
        }
        return drawn;
    }

    // Waits until `area` of the screen holds a region of at least `minimumPixels`
    // pixels that `matches`, and that region has stayed in place for two looks
    // in a row (an entrance may still move it); the centre of its bounding box.
    // With `minimumPerRow`, only rows with at least that many such pixels
    // count: a wide band of a colour, not the text of that colour above it.
    template <typename Matches>
    std::optional<QPoint> waitForColourRegion(const QRect& area, Matches matches, int minimumPixels,
                                              int minimumPerRow = 1) {
        std::optional<QRect> previous, found;
        eventually(
            [&] {
                const QImage now = grab(area);
                if (now.isNull()) return false;
                QRect box;
                int count = 0;
                for (int y = 0; y < now.height(); ++y) {
                    QRect row;
                    int inRow = 0;
                    for (int x = 0; x < now.width(); ++x) {
                        if (!matches(now.pixelColor(x, y))) continue;
                        ++inRow;
                        row |= QRect(x, y, 1, 1);
                    }
                    if (inRow < minimumPerRow) continue;
                    count += inRow;
                    box |= row;
                }
                const std::optional<QRect> current = count >= minimumPixels ? std::optional(box) : std::nullopt;
                const bool steady = current && previous == current;
                previous = current;
                if (steady) found = current;
                return steady;
            },
            patienceMs, lookIntervalMs);
        if (!found) return std::nullopt;
        return area.topLeft() + found->center();
    }

    // The first of the tools startOpenbox() and its callers need that is not installed.
    static QString missingWindowManagerTool() {
        for (const char* tool : {"openbox", "wmctrl", "xprop", "xwininfo"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) return QString::fromLatin1(tool);
        }
        return {};
    }

    // Openbox takes over the display, or the test is skipped when a tool it
    // needs is not installed (callers return on IsSkipped() or a fatal
    // failure). The screen-sized backdrop would stack above the tray under
    // it: it becomes an ordinary window below the tray, still another
    // program's window to press on; its id goes to `backdropId`.
    void startOpenbox(qulonglong* backdropId = nullptr) {
        const QString missing = missingWindowManagerTool();
        if (!missing.isEmpty())
            GTEST_SKIP() << missing.toStdString() << " is not installed (scripts/setup installs it)";
        start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        ASSERT_TRUE(eventually([&] {
            return run(QStringLiteral("wmctrl"), {QStringLiteral("-m")}).contains("Openbox");
        })) << "openbox did not take over the display";
        const std::optional<WindowFrame> backdrop = waitForWindow(screenSize.width(), screenSize.height());
        ASSERT_TRUE(backdrop) << "no backdrop";
        const QString id = QString::number(backdrop->id);
        const int height = screenSize.height() - backdropTop - 40;
        run(QStringLiteral("xdotool"),
            {QStringLiteral("windowsize"), id, QString::number(screenSize.width()), QString::number(height),
             QStringLiteral("windowmove"), id, QStringLiteral("0"), QString::number(backdropTop)});
        ASSERT_TRUE(eventually([&] {
            const std::optional<WindowFrame> moved = geometry(id.toLatin1());
            return moved && moved->y == backdropTop && moved->height == height;
        })) << "the backdrop did not move";
        if (backdropId) *backdropId = backdrop->id;
    }

    // Keys as xdotool names them ("Tab", "shift+Tab", "Escape"), to the focused window.
    void pressKeys(const QString& keys) {
        run(QStringLiteral("xdotool"),
            QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("40")} + keys.split(u' '));
    }

    bool isActiveWindow(qulonglong id) {
        const QByteArray active =
            run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_ACTIVE_WINDOW")});
        return active.contains("0x" + QByteArray::number(id, 16));
    }

    // Under a window manager `frame` with the corner of its content on the
    // screen (xwininfo's absolute corner: xdotool counts the frame in).
    void placeContent(WindowFrame& frame) {
        const QByteArray info = run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(frame.id)});
        for (const QByteArray& line : info.split('\n')) {
            const QByteArray text = line.trimmed();
            if (text.startsWith("Absolute upper-left X:")) frame.x = text.mid(22).trimmed().toInt();
            if (text.startsWith("Absolute upper-left Y:")) frame.y = text.mid(22).trimmed().toInt();
        }
    }

    // The tray menu, opened with a right click on `icon` and drawn.
    std::optional<WindowFrame> openTrayMenu(const WindowFrame& icon) {
        const QImage background = grab();
        click(icon.x + icon.width / 2, icon.y + icon.height / 2, 3);
        std::optional<WindowFrame> menu;
        eventually([&] {
            menu = visibleWindow([](const WindowFrame& frame) {
                return frame.width >= 180 && frame.width < 400 && frame.height > 100 && frame.height < 300;
            });
            return menu.has_value();
        });
        if (menu) waitUntilDrawn(*menu, background);
        return menu;
    }

    // `area` of the screen once two looks in a row see the same picture.
    QImage steadyPictureOf(const QRect& area) {
        QImage previous, now;
        eventually(
            [&] {
                now = grab(area);
                const bool steady = !previous.isNull() && !now.isNull() && now == previous;
                previous = now;
                return steady;
            },
            patienceMs, lookIntervalMs);
        return now;
    }

    // The whole screen into ORVANE_SCREENSHOT_DIR/NAME.png; the file's path.
    QString screenshot(const QString& name) {
        QDir().mkpath(screenshotDir);
        const QString file = QDir(screenshotDir).filePath(name + QStringLiteral(".png"));
        QFile::remove(file);
        run(helperPath, {QStringLiteral("screenshot"), file});
        EXPECT_TRUE(QFileInfo::exists(file)) << "no screenshot";
        std::printf("screenshot: %s\n", qPrintable(file));
        return file;
    }

    // What the desktop is made of; a fixture may change these before SetUp.
    QSize screenSize{1280, 800};
    // Arguments of `xrandr --setmonitor` for each monitor, e.g. {"left", "1280/338x800/211+0+0", "none"}.
    QList<QStringList> monitors;
    bool withCompositor = true;
    QString trayEdge = QStringLiteral("top");
    bool trayReservesStrut = false;
    // Where startOpenbox() moves the backdrop's top edge (it ends 40 above the screen's bottom).
    int backdropTop = 60;

    QTemporaryDir home;
    QString display;
    QProcessEnvironment environment;
    std::list<Program> programs;
    Program* app = nullptr;
    Program* shooter = nullptr;
    Program* compositor = nullptr;
};

}  // namespace
