// The fixture of the Wayland tests: a headless compositor with XWayland (sway
// or KWin) for one test, the real application inside its session, wl-copy and
// wl-paste as the Wayland programs that copy and paste, xclip and the helper's
// window as the X11 programs. The programs of the session run as an ordinary
// user: sway refuses root, and kwin_wayland carries file capabilities that
// nobody here may execute (a copy without them runs). Run as root, the suite
// makes that user once ("orvane-test") and gives each session a mount and
// network namespace of its own with a private /tmp/.X11-unix, so the X
// servers of sessions side by side never meet (each picks a display number
// whose lock file in /tmp is free), and runs copies of the build's programs
// from the test's folder, which that user may enter wherever the build is;
// run as another user, the session runs as that user, without namespaces.
#pragma once

#include "Desktop.h"

#include <grp.h>
#include <pwd.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

enum class Compositor { sway, kwin };

std::string compositorName(Compositor compositor) { return compositor == Compositor::sway ? "Sway" : "KWin"; }
void PrintTo(Compositor compositor, std::ostream* out) { *out << compositorName(compositor); }

// The user the session runs as.
struct SessionUser {
    uid_t uid = 0;
    gid_t gid = 0;
};

constexpr char sessionUserName[] = "orvane-test";

// Made once on this machine and reused; several tests may ask at once.
std::optional<SessionUser> sessionUser(QString* why) {
    if (::geteuid() != 0) return SessionUser{::geteuid(), ::getegid()};
    auto lookUp = []() -> std::optional<SessionUser> {
        const passwd* entry = ::getpwnam(sessionUserName);
        if (!entry) return std::nullopt;
        return SessionUser{entry->pw_uid, entry->pw_gid};
    };
    if (std::optional<SessionUser> user = lookUp()) return user;
    QProcess useradd;
    useradd.setProcessChannelMode(QProcess::MergedChannels);
    useradd.start(QStringLiteral("useradd"),
                  {QStringLiteral("--system"), QStringLiteral("--no-create-home"), QStringLiteral("--home-dir"),
                   QStringLiteral("/nonexistent"), QStringLiteral("--shell"), QStringLiteral("/usr/sbin/nologin"),
                   QString::fromLatin1(sessionUserName)});
    useradd.waitForFinished(30000);
    // Another test may have made it meanwhile: what counts is that it exists now.
    if (std::optional<SessionUser> user = lookUp()) return user;
    *why = QStringLiteral("cannot make the user %1: %2")
               .arg(QString::fromLatin1(sessionUserName), QString::fromLocal8Bit(useradd.readAll()).trimmed());
    return std::nullopt;
}

// Run as root inside the new namespaces: a private /tmp (with the test's
// folder, $1, bound back to its place) and a private /tmp/.X11-unix, then the
// compositor ($3...) as the session's user ($2 "UID:GID").
constexpr char namespaceScript[] = R"(set -e
mkdir -p /tmp/.X11-unix
mount -t tmpfs -o mode=1777 tmpfs /tmp/.X11-unix
ids="$2"
shift 2
exec setpriv --reuid="${ids%:*}" --regid="${ids#*:}" --init-groups "$@"
)";

// Started by the compositor inside its session: writes down how to reach it.
constexpr char sessionScript[] = R"(#!/bin/sh
printf 'WAYLAND_DISPLAY=%s\nDISPLAY=%s\nXAUTHORITY=%s\n' "$WAYLAND_DISPLAY" "$DISPLAY" "$XAUTHORITY" > "$0.tmp"
mv "$0.tmp" "$0.env"
)";

class WaylandDesktop : public ::testing::TestWithParam<Compositor> {
protected:
    void SetUp() override {
        for (const char* tool : {"wl-copy", "wl-paste", "xclip", "Xwayland"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                GTEST_SKIP() << tool << " is not installed (scripts/setup installs it)";
        }
        const QString compositorBinary = QStandardPaths::findExecutable(
            GetParam() == Compositor::sway ? QStringLiteral("sway") : QStringLiteral("kwin_wayland"));
        if (compositorBinary.isEmpty())
            GTEST_SKIP() << compositorName(GetParam()) << " is not installed (scripts/setup installs it)";
        namespaced = ::geteuid() == 0;
        if (namespaced) {
            for (const char* tool : {"unshare", "nsenter", "setpriv", "useradd"}) {
                if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                    GTEST_SKIP() << tool << " is not installed: the session cannot run as another user";
            }
        }
        QString why;
        const std::optional<SessionUser> found = sessionUser(&why);
        if (!found) GTEST_SKIP() << why.toStdString();
        user = *found;

        ASSERT_TRUE(home.isValid());
        for (const char* folder : {"config", "data", "cache", "runtime", "compositor"})
            ASSERT_TRUE(QDir(home.path()).mkpath(folder));
        writeFile(QStringLiteral("session"), sessionScript);
        QFile::setPermissions(path("session"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

        environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DISPLAY",
                                 "XAUTHORITY", "SWAYSOCK", "I3SOCK", "XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP"})
            environment.remove(QString::fromLatin1(name));
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), path("config"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), path("data"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), path("cache"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), path("runtime"));
        environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
        if (namespaced) {
            environment.insert(QStringLiteral("USER"), QString::fromLatin1(sessionUserName));
            environment.insert(QStringLiteral("LOGNAME"), QString::fromLatin1(sessionUserName));
        }

        QElapsedTimer clock;
        clock.start();
        startCompositor(compositorBinary);
        if (IsSkipped() || HasFatalFailure()) return;
        std::printf("%s session up in %lld ms: WAYLAND_DISPLAY=%s DISPLAY=%s\n", compositorName(GetParam()).c_str(),
                    static_cast<long long>(clock.elapsed()), qPrintable(environment.value("WAYLAND_DISPLAY")),
                    qPrintable(environment.value("DISPLAY")));
    }

    void TearDown() override {
        if (app) app->stop();
        // A keeper the application left behind ends with the test.
        for (const qint64 keeper : keepers) {
            if (keeper > 0 && running(keeper)) ::kill(pid_t(keeper), SIGTERM);
        }
        for (auto it = programs.rbegin(); it != programs.rend(); ++it) it->stop();
        if (compositor) {
            ::kill(pid_t(compositor->processId()), SIGTERM);
            if (!compositor->waitForFinished(5000)) compositor->kill();
            compositor->waitForFinished(1000);
        }
    }

    QString path(const QString& relative) const { return QDir(home.path()).filePath(relative); }
    QString preferencesPath() const { return path(QStringLiteral("config/Orvane/Orvane/preferences.json")); }

    // A file of the test's folder, owned by the session's user.
    void writeFile(const QString& relative, const QByteArray& contents) {
        QFile file(path(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << qPrintable(file.fileName());
        file.write(contents);
        file.close();
        ::chown(QFile::encodeName(file.fileName()).constData(), user.uid, user.gid);
    }

    // The folder and all in it become the user's; only the user may enter.
    void handOverHome() {
        QProcess chown;
        chown.start(QStringLiteral("chown"),
                    {QStringLiteral("-R"), QStringLiteral("%1:%2").arg(user.uid).arg(user.gid), home.path()});
        chown.waitForFinished(10000);
        for (const QString& folder : {home.path(), path(QStringLiteral("runtime"))})
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    void startCompositor(const QString& binary) {
        QStringList command;
        QProcessEnvironment compositorEnvironment = environment;
        if (GetParam() == Compositor::sway) {
            writeFile(QStringLiteral("compositor/sway.conf"),
                      "xwayland enable\nexec " + QFile::encodeName(path(QStringLiteral("session"))) + "\n");
            compositorEnvironment.insert(QStringLiteral("WLR_BACKENDS"), QStringLiteral("headless"));
            compositorEnvironment.insert(QStringLiteral("WLR_LIBINPUT_NO_DEVICES"), QStringLiteral("1"));
            command = {binary, QStringLiteral("--config"), path(QStringLiteral("compositor/sway.conf"))};
        } else {
            // The same file name in a folder of its own, without the capabilities.
            const QString copy = path(QStringLiteral("compositor/kwin_wayland"));
            ASSERT_TRUE(QFile::copy(binary, copy));
            command = {copy,
                       QStringLiteral("--virtual"),
                       QStringLiteral("--xwayland"),
                       QStringLiteral("--socket"),
                       QStringLiteral("orvane-kwin"),
                       path(QStringLiteral("session"))};
        }
        handOverHome();

        compositor = std::make_unique<QProcess>();
        // To a file: a pipe nobody reads would stall a talkative compositor.
        compositor->setProcessChannelMode(QProcess::MergedChannels);
        compositor->setStandardOutputFile(compositorLogPath());
        compositor->setProcessEnvironment(compositorEnvironment);
        compositor->setWorkingDirectory(home.path());
        if (namespaced) {
            compositor->start(
                QStringLiteral("unshare"),
                QStringList{QStringLiteral("--mount"), QStringLiteral("--net"), QStringLiteral("sh"),
                            QStringLiteral("-c"), QString::fromLatin1(namespaceScript), QStringLiteral("sh"),
                            home.path(), QStringLiteral("%1:%2").arg(user.uid).arg(user.gid)} +
                    command);
        } else {
            compositor->start(command.first(), command.mid(1));
        }
        if (!compositor->waitForStarted(5000))
            GTEST_SKIP() << compositorName(GetParam())
                         << " cannot be started: " << compositor->errorString().toStdString();

        // The session script writes down the session's displays once they are up.
        const QString sessionFile = path(QStringLiteral("session.env"));
        const QDeadlineTimer deadline(30000);
        bool ended = false;
        while (!QFileInfo::exists(sessionFile) && !ended && !deadline.hasExpired())
            ended = compositor->waitForFinished(50);
        if (!QFileInfo::exists(sessionFile)) {
            compositor->kill();
            compositor->waitForFinished(1000);
            GTEST_SKIP() << compositorName(GetParam())
                         << (ended ? " ended before its session was up" : " did not bring its session up")
                         << " (exit code " << compositor->exitCode() << "):\n"
                         << compositorLog().toStdString();
        }
        QFile file(sessionFile);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        for (const QByteArray& line : file.readAll().split('\n')) {
            const qsizetype equals = line.indexOf('=');
            if (equals <= 0 || equals == line.size() - 1) continue;
            environment.insert(QString::fromUtf8(line.left(equals)), QString::fromUtf8(line.mid(equals + 1)));
        }
        if (!environment.contains(QStringLiteral("DISPLAY")))
            GTEST_SKIP() << compositorName(GetParam()) << " started without XWayland:\n"
                         << compositorLog().toStdString();
        ASSERT_TRUE(environment.contains(QStringLiteral("WAYLAND_DISPLAY"))) << compositorLog().toStdString();
    }

    QString compositorLogPath() const { return path(QStringLiteral("compositor/log")); }
    // The end of what the compositor has said.
    QByteArray compositorLog() const {
        QFile file(compositorLogPath());
        if (!file.open(QIODevice::ReadOnly)) return {};
        return file.readAll().right(3000);
    }

    // The process that runs `program` inside the session as its user.
    void prepare(QProcess& process, const QString& program, const QStringList& arguments,
                 const QProcessEnvironment& extra = {}) {
        QProcessEnvironment variables = environment;
        for (const QString& key : extra.keys()) variables.insert(key, extra.value(key));
        process.setProcessEnvironment(variables);
        process.setWorkingDirectory(home.path());
        if (!namespaced) {
            process.setProgram(program);
            process.setArguments(arguments);
            return;
        }
        // nsenter and setpriv hand over to the program itself: its id is the program's.
        process.setProgram(QStringLiteral("nsenter"));
        process.setArguments(QStringList{QStringLiteral("--target"), QString::number(compositor->processId()),
                                         QStringLiteral("--mount"), QStringLiteral("--net"), QStringLiteral("setpriv"),
                                         QStringLiteral("--reuid=%1").arg(user.uid),
                                         QStringLiteral("--regid=%1").arg(user.gid), QStringLiteral("--init-groups"),
                                         reachable(program)} +
                             arguments);
    }

    // A program of the build as the session's user can run it: a copy in the
    // test's folder (the build may lie where only root may look, such as /root).
    QString reachable(const QString& program) {
        if (!program.startsWith(QStringLiteral(ORVANE_BUILD_DIR))) return program;
        const QString copy = path(QStringLiteral("bin/") + QFileInfo(program).fileName());
        if (!QFileInfo::exists(copy)) {
            QDir().mkpath(path(QStringLiteral("bin")));
            EXPECT_TRUE(QFile::copy(program, copy)) << qPrintable(copy);
            for (const QString& made : {path(QStringLiteral("bin")), copy})
                ::chown(QFile::encodeName(made).constData(), user.uid, user.gid);
        }
        return copy;
    }

    Program& start(const QString& program, const QStringList& arguments, const QProcessEnvironment& extra = {}) {
        Program& started = programs.emplace_back();
        started.process->setProcessChannelMode(QProcess::MergedChannels);
        prepare(*started.process, program, arguments, extra);
        started.process->start();
        started.process->waitForStarted(5000);
        return started;
    }

    struct Ran {
        int exitCode = -1;
        QByteArray output;
    };
    // Runs a short command in the session; its exit code (-1 when it had to
    // be ended) and standard output.
    Ran run(const QString& program, const QStringList& arguments, const QByteArray& input = {},
            int timeoutMs = patienceMs) {
        QProcess process;
        prepare(process, program, arguments);
        // wl-copy and xclip -i stay behind to serve what they copied; they
        // must not hold the pipes open.
        if (input.isNull()) process.setStandardInputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start();
        if (!input.isNull()) {
            process.write(input);
            process.closeWriteChannel();
        }
        if (!process.waitForFinished(timeoutMs)) {
            process.kill();
            process.waitForFinished(1000);
            return {};
        }
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                process.readAllStandardOutput()};
    }

    // Copies as a Wayland program: wl-copy serves the text in the background
    // until another program copies.
    void waylandCopy(const QString& text) { copyWith(QStringLiteral("wl-copy"), {}, text); }
    // `program` takes `text` from its standard input and keeps serving it in
    // the background; it must not hold the pipes open meanwhile.
    void copyWith(const QString& program, const QStringList& arguments, const QString& text) {
        QProcess copier;
        prepare(copier, program, arguments);
        copier.setStandardOutputFile(QProcess::nullDevice());
        copier.setStandardErrorFile(QProcess::nullDevice());
        copier.start();
        copier.write(text.toUtf8());
        copier.closeWriteChannel();
        ASSERT_TRUE(copier.waitForFinished(patienceMs));
        ASSERT_EQ(copier.exitCode(), 0) << qPrintable(program) << " failed";
    }
    // What a Wayland program pastes; empty when nothing is on the clipboard.
    QString waylandPaste(int timeoutMs = 2000) {
        const Ran pasted = run(QStringLiteral("wl-paste"), {QStringLiteral("--no-newline")}, {}, timeoutMs);
        return pasted.exitCode == 0 ? QString::fromUtf8(pasted.output) : QString();
    }
    bool waitForWaylandClipboard(const QString& expected, int timeoutMs = patienceMs) {
        return eventually([&] { return waylandPaste() == expected; }, timeoutMs);
    }

    // Copies as an X11 program; XWayland hands it on only while one of its
    // windows has the focus.
    void x11Copy(const QString& text) {
        copyWith(QStringLiteral("xclip"),
                 {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-i")}, text);
    }
    QString x11Paste(int timeoutMs = 2000) {
        const Ran pasted =
            run(QStringLiteral("xclip"),
                {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")}, {}, timeoutMs);
        return pasted.exitCode == 0 ? QString::fromUtf8(pasted.output) : QString();
    }

    // An X11 window of another program, once it has the focus. Both
    // compositors pass the clipboard between Wayland and X11 only while an
    // X11 window has it; sway gives XWayland the seat on the first such focus.
    Program& focusedX11Window() {
        QProcessEnvironment x11;
        x11.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        Program& window = start(helperPath, {QStringLiteral("fullscreen")}, x11);
        EXPECT_TRUE(window.waitFor("active", 15000)) << window.output.toStdString();
        // The window hears of its focus before the compositor has made it its
        // active window, and KWin hands on an X11 copy only after that; it
        // says so in _NET_ACTIVE_WINDOW.
        const QRegularExpressionMatch id =
            QRegularExpression(QStringLiteral("window (\\d+)")).match(QString::fromUtf8(window.output));
        const QString hex = QStringLiteral("0x%1").arg(id.captured(1).toULongLong(), 0, 16);
        EXPECT_TRUE(eventually([&] {
            const Ran active =
                run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_ACTIVE_WINDOW")});
            return id.hasMatch() && QString::fromUtf8(active.output).trimmed().endsWith(hex);
        })) << "the compositor never made the window active: "
            << window.output.toStdString();
        return window;
    }

    // Starts the application inside the session and waits until it watches the clipboard.
    void startApp() {
        app = &start(appPath, {});
        ASSERT_TRUE(app->waitFor("orvane: running", 15000)) << app->output.toStdString();
    }
    // Quits the application as a session's end would, and remembers the
    // keeper it names so that the test ends it.
    void quitApp() {
        app->stop(SIGTERM);
        if (const std::optional<qint64> keeper = keeperOf(*app)) keepers.push_back(*keeper);
    }

    Preferences preferences() const {
        QFile file(preferencesPath());
        if (!file.open(QIODevice::ReadOnly)) return {};
        return Preferences{QJsonDocument::fromJson(file.readAll()).object()};
    }
    // The stored preferences once `cleanings` cleanings have reached the file;
    // as they are when the time is up.
    Preferences preferencesAfter(qint64 cleanings) {
        Preferences stored;
        eventually([&] { return (stored = preferences()).integer(QStringLiteral("totalCleaned")) == cleanings; });
        return stored;
    }
    static QStringList originals(const Preferences& stored) {
        QStringList texts;
        for (const QJsonValue entry : stored.history())
            texts << entry.toObject().value(QStringLiteral("originalText")).toString();
        return texts;
    }

    QTemporaryDir home;
    bool namespaced = false;
    SessionUser user;
    QProcessEnvironment environment;
    std::unique_ptr<QProcess> compositor;
    std::list<Program> programs;
    Program* app = nullptr;
    std::vector<qint64> keepers;
};

}  // namespace
