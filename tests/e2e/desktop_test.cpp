// The real application on a real X11 desktop: Xvfb (a free display for each
// test), a compositor, trayer as the tray, xclip and a helper as the other
// programs that copy, and the preferences file read back from a temporary
// XDG_CONFIG_HOME. Screenshots go to ORVANE_SCREENSHOT_DIR.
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
        return QByteArray::fromBase64(values.value(key).toObject().value(QStringLiteral("bytes")).toString().toLatin1());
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
        QFile::setPermissions(path("runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

        // Xvfb picks a free display itself and says which.
        Program& xvfb = start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                                       QStringLiteral("0"), QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"),
                                                       QStringLiteral("tcp"), QStringLiteral("-noreset")},
                              QProcess::SeparateChannels);
        ASSERT_TRUE(xvfb.waitFor("\n", 10000)) << "Xvfb did not start: " << xvfb.process->readAllStandardError().toStdString();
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

        // The backdrop first, so everything else is stacked above it.
        Program& backdrop = start(helperPath, {QStringLiteral("wallpaper")});
        ASSERT_TRUE(backdrop.waitFor("ready")) << backdrop.output.toStdString();
        start(QStringLiteral("xcompmgr"), {});
        start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                                         QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("request"),
                                         QStringLiteral("--height"), QStringLiteral("26"), QStringLiteral("--SetDockType"),
                                         QStringLiteral("true"), QStringLiteral("--transparent"), QStringLiteral("true"),
                                         QStringLiteral("--alpha"), QStringLiteral("60"), QStringLiteral("--tint"),
                                         QStringLiteral("0xe8e8ec")});
    }

    void TearDown() override {
        if (app) app->stop();
        // Last started, first stopped; the display goes last.
        for (auto it = programs.rbegin(); it != programs.rend(); ++it) it->stop();
    }

    QString path(const QString& relative) const { return QDir(home.path()).filePath(relative); }
    QString preferencesPath() const { return path(QStringLiteral("config/Orvane/Orvane/preferences.json")); }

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
        return QString::fromUtf8(run(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"),
                                                              QStringLiteral("clipboard")}, {}, timeoutMs));
    }
    QStringList clipboardTargets() {
        return QString::fromUtf8(run(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"),
                                                              QStringLiteral("clipboard"), QStringLiteral("-t"),
                                                              QStringLiteral("TARGETS")}, {}, 2000))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    bool waitForClipboard(const QString& expected, int timeoutMs = patienceMs) {
        return eventually([&] { return clipboardText(2000) == expected; }, timeoutMs);
    }

    // A visible window of the application that fits `wanted`.
    template <typename Predicate>
    std::optional<WindowFrame> visibleWindow(Predicate wanted) {
        const QByteArray ids = run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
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
        const QByteArray shell = run(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"),
                                                                QString::fromLatin1(id)});
        WindowFrame frame;
        frame.id = id.toULongLong();
        int found = 0;
        for (const QByteArray& line : shell.split('\n')) {
            const QList<QByteArray> pair = line.split('=');
            if (pair.size() != 2) continue;
            const int value = pair[1].toInt();
            if (pair[0] == "X") frame.x = value, ++found;
            else if (pair[0] == "Y") frame.y = value, ++found;
            else if (pair[0] == "WIDTH") frame.width = value, ++found;
            else if (pair[0] == "HEIGHT") frame.height = value, ++found;
        }
        return found == 4 ? std::optional(frame) : std::nullopt;
    }
    std::optional<WindowFrame> waitForWindow(int width, int height) {
        std::optional<WindowFrame> frame;
        eventually([&] { return (frame = visibleWindow(width, height)).has_value(); });
        return frame;
    }

    void click(int x, int y, int button = 1) {
        run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(x),
                                        QString::number(y), QStringLiteral("click"), QString::number(button)});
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
        const bool drawn = eventually([&] {
            const double share = changedShare(grab(area), background, area);
            looks.append({clock.elapsed(), share});
            if (share < 0.5) return false;
            qint64 steadySince = clock.elapsed();
            for (auto it = looks.crbegin(); it != looks.crend() && qAbs(it->second - share) < 0.02; ++it)
                steadySince = it->first;
            return clock.elapsed() - steadySince >= steadyMs;
        }, timeoutMs, lookIntervalMs);
        if (!drawn) {
            std::printf("looks at the card (ms: share):");
            for (const auto& [ms, share] : looks) std::printf(" %lld:%.2f", ms, share);
            std::printf("\n");
        }
        return drawn;
    }

    // Waits until the screen shows the button's blue at (x, y).
    bool waitForButtonAt(int x, int y) {
        return eventually([&] {
            const QImage now = grab(QRect(x, y, 1, 1));
            if (now.isNull()) return false;
            const QColor colour = now.pixelColor(0, 0);
            return colour.blue() > 180 && colour.red() < 90;
        }, patienceMs, lookIntervalMs);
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

    QTemporaryDir home;
    QString display;
    QProcessEnvironment environment;
    std::list<Program> programs;
    Program* app = nullptr;
    Program* shooter = nullptr;
};

// A tracked link copied by another program comes back cleaned, once, and is counted and kept in
// the history; what was on the clipboard at launch stays as it was.
class CleanedNotice : public Desktop, public ::testing::WithParamInterface<const char*> {};

TEST_P(CleanedNotice, TrackedLinkComesBackCleanedAndIsRecorded) {
    const QString language = QString::fromLatin1(GetParam());
    writePreferences({{"language", tagged("string", language)}});
    const QString atLaunch = QStringLiteral("https://news.example.com/a?utm_medium=email");
    copy(atLaunch);
    startApp();
    const QImage background = grab();

    copy(QStringLiteral("Look: ") + trackedLink);
    ASSERT_TRUE(waitForClipboard(QStringLiteral("Look: ") + cleanedLink)) << clipboardText().toStdString();
    // The first card of a run can take a while to be drawn (the views load
    // then); the second one below is the one that must show.
    std::optional<WindowFrame> notice = waitForWindow(342, 86);
    ASSERT_TRUE(notice) << "no notice on screen";

    const Preferences stored = preferences();
    EXPECT_EQ(stored.integer("totalCleaned"), 1);
    EXPECT_EQ(stored.integer("totalTrackersRemoved"), 2);
    EXPECT_EQ(stored.integer("cleanedToday"), 1);
    const QJsonArray history = stored.history();
    ASSERT_EQ(history.size(), 1) << "the text present at launch must not be cleaned";
    const QJsonObject entry = history.first().toObject();
    EXPECT_EQ(entry.value("originalText").toString(), QStringLiteral("Look: ") + trackedLink);
    EXPECT_EQ(entry.value("cleanedText").toString(), QStringLiteral("Look: ") + cleanedLink);
    EXPECT_EQ(entry.value("removedParameterNames").toArray(), (QJsonArray{"utm_source", "fbclid"}));

    // The same link copied again is a new copy, and cleaned again.
    copy(QStringLiteral("Look: ") + trackedLink);
    ASSERT_TRUE(waitForClipboard(QStringLiteral("Look: ") + cleanedLink));
    EXPECT_TRUE(eventually([&] { return preferences().integer("totalCleaned") == 2; }));

    // A notice is up for only 2.25 s, and the compositor may show it late:
    // a few more copies until one is caught on screen.
    bool caught = false;
    for (int attempt = 0; attempt < 4 && !caught; ++attempt) {
        copy(QStringLiteral("Look: ") + trackedLink);
        ASSERT_TRUE(waitForClipboard(QStringLiteral("Look: ") + cleanedLink));
        notice = waitForWindow(342, 86);
        if (!notice || !waitUntilDrawn(*notice, background, 0, 2250)) continue;
        QThread::msleep(250);  // the rest of the entrance
        const QImage shot = QImage(screenshot(QStringLiteral("notice-") + language));
        const QRect area(notice->x, notice->y, notice->width, notice->height);
        caught = changedShare(shot.copy(area), background, area) > 0.5;
    }
    EXPECT_TRUE(caught) << "no notice was ever caught on screen";
}

INSTANTIATE_TEST_SUITE_P(Languages, CleanedNotice, ::testing::Values("english", "german"));

// Copies that must change nothing, each followed by a tracked link: once that
// one is cleaned, the earlier ones have been looked at, and none was recorded.
TEST_F(Desktop, CleanTextImageAndSecretChangeNothing) {
    startApp();

    // Offered by the helper, so the test knows when the text has been read.
    Program& plain = offer({QStringLiteral("text/plain=Nothing to see at https://example.org/page?id=3&lang=de")});
    ASSERT_TRUE(plain.waitFor("served text/plain"));

    QImage picture(4, 4, QImage::Format_ARGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(path("picture.png"), "PNG"));
    copyFile(path("picture.png"), QStringLiteral("image/png"));
    ASSERT_TRUE(clipboardTargets().contains("image/png"));

    Program& secret = offer({QStringLiteral("text/plain=") + trackedLink, QStringLiteral("x-kde-passwordManagerHint=secret")});
    // The hint is all the application may look at.
    ASSERT_TRUE(secret.waitFor("served x-kde-passwordManagerHint")) << secret.output.toStdString();

    copy(QStringLiteral("sentinel ") + trackedLink);
    ASSERT_TRUE(waitForClipboard(QStringLiteral("sentinel ") + cleanedLink));

    const Preferences stored = preferences();
    EXPECT_EQ(stored.integer("totalCleaned"), 1);
    ASSERT_EQ(stored.history().size(), 1);
    EXPECT_EQ(stored.history().first().toObject().value("originalText").toString(), QStringLiteral("sentinel ") + trackedLink);
    secret.collect();
    EXPECT_FALSE(secret.output.contains("served text/plain")) << "the secret's text was read: " << secret.output.toStdString();
}

// Rich text (HTML with a plain alternative) leaves only the cleaned plain text.
TEST_F(Desktop, RichTextLeavesOnlyPlainText) {
    startApp();
    const QString html = QStringLiteral("<p>Read <a href=\"%1\">this</a></p>").arg(trackedLink.toHtmlEscaped());
    offer({QStringLiteral("text/html=") + html, QStringLiteral("text/plain=Read this: ") + trackedLink});

    ASSERT_TRUE(waitForClipboard(QStringLiteral("Read this: ") + cleanedLink)) << clipboardText().toStdString();
    const QStringList targets = clipboardTargets();
    EXPECT_FALSE(targets.contains("text/html")) << targets.join(' ').toStdString();
    EXPECT_TRUE(targets.contains("UTF8_STRING"));
    EXPECT_EQ(preferences().history().first().toObject().value("originalText").toString(),
              QStringLiteral("Read this: ") + trackedLink);
}

// Paused: a tracked link stays as copied, and its text is not even read.
TEST_F(Desktop, PausedChangesNothing) {
    writePreferences({{"autoCleanEnabled", tagged("bool", false)}});
    startApp();
    Program& copier = offer({QStringLiteral("text/plain=") + trackedLink});

    // Nothing to wait for: give the monitor a few of its 0.22 s ticks.
    QThread::msleep(1200);
    EXPECT_FALSE(copier.waitFor("lost", 0));
    EXPECT_FALSE(copier.output.contains("served text/plain")) << copier.output.toStdString();
    EXPECT_EQ(clipboardText(), trackedLink);
    EXPECT_FALSE(preferences().integer("totalCleaned").has_value());
}

// Ask first: the warning comes up, the clipboard keeps the tracked link until
// its button is clicked, then holds the cleaned link.
class TrackerWarning : public Desktop, public ::testing::WithParamInterface<const char*> {};

TEST_P(TrackerWarning, ButtonCleans) {
    const QString language = QString::fromLatin1(GetParam());
    writePreferences({{"askBeforeCleaningEnabled", tagged("bool", true)}, {"language", tagged("string", language)}});
    startApp();
    const QImage background = grab();

    copy(trackedLink);
    const std::optional<WindowFrame> warning = waitForWindow(342, 118);
    ASSERT_TRUE(warning) << "no warning on screen";
    ASSERT_TRUE(waitUntilDrawn(*warning, background)) << "the warning stays blank";
    screenshot(QStringLiteral("warning-") + language);
    EXPECT_EQ(clipboardText(), trackedLink);
    EXPECT_FALSE(preferences().integer("totalCleaned").has_value());

    // The button sits under the link, at the left of the text column: past
    // the padding (15), the icon (52) and the gap (13).
    const int x = warning->x + 15 + 52 + 13 + 40, y = warning->y + 84;
    ASSERT_TRUE(waitForButtonAt(x, y)) << "no button at " << x << "," << y;
    click(x, y);
    ASSERT_TRUE(waitForClipboard(cleanedLink)) << clipboardText().toStdString();
    EXPECT_TRUE(eventually([&] { return preferences().integer("totalCleaned") == 1; }));
    EXPECT_TRUE(eventually([&] { return !visibleWindow(342, 118); })) << "the warning stays after the click";
}

INSTANTIATE_TEST_SUITE_P(Languages, TrackerWarning, ::testing::Values("english", "german"));

// 20 MB of text with tracked links: cleaned as a whole, and a small copy right
// after is still cleaned at once.
TEST_F(Desktop, LargeTextIsCleanedAndTheApplicationStaysResponsive) {
    QByteArray text;
    text.reserve(21 << 20);
    for (int line = 0; text.size() < (20 << 20); ++line) {
        if (line % 64 == 0)
            text += "item " + QByteArray::number(line) + ": https://shop.example.org/p/" + QByteArray::number(line) +
                    "?color=blue&utm_source=feed&utm_campaign=spring&gclid=Cj0K" + QByteArray::number(line) + "\n";
        else
            text += "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor incididunt " +
                    QByteArray::number(line) + "\n";
    }
    const QString input = path("large.txt");
    {
        QFile file(input);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    QProcess clean;
    clean.start(cleanToolPath, {input});
    ASSERT_TRUE(clean.waitForFinished(60000));
    const QByteArray expected = clean.readAllStandardOutput();
    ASSERT_NE(expected, text);

    startApp();
    copyFile(input);
    // Cheap to ask: the application owns the clipboard once it has written.
    ASSERT_TRUE(eventually([&] { return clipboardTargets().contains("text/plain"); }, 60000));
    const QByteArray back = clipboardText(60000).toUtf8();
    EXPECT_TRUE(back == expected) << "the large text did not come back cleaned: " << back.size() << " bytes, "
                                  << expected.size() << " expected; starts " << back.left(80).toStdString();

    copy(trackedLink);
    EXPECT_TRUE(waitForClipboard(cleanedLink));
    EXPECT_TRUE(eventually([&] { return preferences().integer("totalCleaned") == 2; }, 30000));
}

// A second launch hands "reopen" to the running instance and ends at once.
TEST_F(Desktop, SecondLaunchHandsOverToTheRunningInstance) {
    startApp();
    const QString socket = path("runtime/orvane.socket");
    ASSERT_TRUE(QFileInfo::exists(socket));
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(socket).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    Program& second = start(appPath, {});
    ASSERT_TRUE(second.process->waitForFinished(patienceMs)) << second.output.toStdString();
    EXPECT_EQ(second.process->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.process->exitCode(), 0);
    EXPECT_TRUE(app->waitFor("orvane: reopen requested"));

    // Still the one that cleans.
    copy(trackedLink);
    EXPECT_TRUE(waitForClipboard(cleanedLink));
}

// Quitting records "app_quit" in the stored event queue and ends the process.
// A copy of the program gets an endpoint that refuses connections, so events
// are recorded and stay queued.
class Quit : public Desktop {
protected:
    QString programWithEndpoint() {
        const QString folder = path("app");
        QDir().mkpath(folder);
        const QString program = QDir(folder).filePath("orvane");
        EXPECT_TRUE(QFile::copy(appPath, program));
        QFile info(QDir(folder).filePath("Info.json"));
        EXPECT_TRUE(info.open(QIODevice::WriteOnly));
        info.write(R"({"OrvaneTelemetryEndpoint": "http://127.0.0.1:9/functions/v1/telemetry-events"})");
        return program;
    }

    void expectQuitRecorded() {
        ASSERT_TRUE(app->process->waitForFinished(patienceMs)) << app->output.toStdString();
        app->collect();
        EXPECT_EQ(app->process->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app->process->exitCode(), 0);
        const QStringList events = preferences().eventNames();
        EXPECT_TRUE(events.contains("app_opened")) << events.join(' ').toStdString();
        ASSERT_FALSE(events.isEmpty());
        EXPECT_EQ(events.last(), "app_quit") << events.join(' ').toStdString();
    }
};

TEST_F(Quit, FromTheTrayMenu) {
    startApp(programWithEndpoint());
    // The icon, once trayer has embedded it.
    std::optional<WindowFrame> icon;
    ASSERT_TRUE(eventually([&] {
        icon = visibleWindow([](const WindowFrame& frame) { return frame.width <= 32 && frame.height <= 32; });
        return icon.has_value();
    })) << "no tray icon";
    const QImage background = grab();
    click(icon->x + icon->width / 2, icon->y + icon->height / 2, 3);

    // The menu: one entry, "Quit Orvane".
    std::optional<WindowFrame> menu;
    ASSERT_TRUE(eventually([&] {
        menu = visibleWindow([](const WindowFrame& frame) { return frame.width > 60 && frame.height < 80; });
        return menu.has_value();
    })) << "no menu";
    waitUntilDrawn(*menu, background);
    screenshot("tray-menu-english");
    click(menu->x + menu->width / 2, menu->y + menu->height / 2);
    expectQuitRecorded();
}

TEST_F(Quit, OnTerminateSignal) {
    startApp(programWithEndpoint());
    ::kill(pid_t(app->process->processId()), SIGTERM);
    expectQuitRecorded();
    EXPECT_TRUE(app->output.contains("orvane: quitting"));
}

// In a Wayland session that also offers X11, the application runs through
// XWayland, whatever platform was asked for, and so sees the clipboard.
TEST_F(Desktop, WaylandSessionRunsThroughX11) {
    QProcessEnvironment wayland;
    wayland.insert("XDG_SESSION_TYPE", "wayland");
    wayland.insert("WAYLAND_DISPLAY", "orvane-test-no-such-compositor");
    wayland.insert("QT_QPA_PLATFORM", "wayland");
    startApp(appPath, wayland);
    EXPECT_TRUE(app->output.contains("running on xcb")) << app->output.toStdString();
    copy(trackedLink);
    EXPECT_TRUE(waitForClipboard(cleanedLink));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
