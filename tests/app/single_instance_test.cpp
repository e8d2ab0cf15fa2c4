// The single-instance socket: which folder it lives in, and that a launch
// hands "reopen" only to a running instance of the same user.
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Platform/SingleInstance.h"
#include "TestSupport.h"
#include "../ForeignSocketServer.h"

using namespace orvane;

namespace {

constexpr uid_t nobody = ForeignSocketServer::nobody;

mode_t modeOf(const QString& path) {
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// The log lines of this thread while it lives.
class CapturedLog {
public:
    CapturedLog() {
        current = this;
        previous_ = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& text) { current->lines.append(text); });
    }
    ~CapturedLog() {
        qInstallMessageHandler(previous_);
        current = nullptr;
    }
    qsizetype count(const QString& part) const {
        return std::count_if(lines.begin(), lines.end(), [&](const QString& line) { return line.contains(part); });
    }
    QStringList lines;

private:
    static inline CapturedLog* current = nullptr;
    QtMessageHandler previous_ = nullptr;
};

class SocketFolderChoice : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        ASSERT_EQ(::chmod(QFile::encodeName(home.path()).constData(), 0755), 0);
    }
    QString path(const QString& relative) const { return QDir(home.path()).filePath(relative); }
    QString cache() const { return path(QStringLiteral("cache")); }
    QString fallback() const { return QDir(cache()).filePath(SingleInstance::fallbackFolderName); }
    void makeFolder(const QString& relative, mode_t mode) {
        ASSERT_TRUE(QDir().mkpath(path(relative)));
        ASSERT_EQ(::chmod(QFile::encodeName(path(relative)).constData(), mode), 0);
    }
    // Only root can hand a folder to another user.
    bool giveToNobody(const QString& relative) {
        return geteuid() == 0 && ::chown(QFile::encodeName(path(relative)).constData(), nobody, nobody) == 0;
    }

    QTemporaryDir home;
};

}  // namespace

// A usable runtime folder is taken as it is; any other runtime folder gives
// way to a private folder under the cache folder, made with mode 0700, and a
// runtime folder that was set but unusable is named in the problem.
TEST_F(SocketFolderChoice, RuntimeFolderWhenPrivateElseAFolderOfTheUsersOwn) {
    makeFolder(QStringLiteral("private"), 0700);
    makeFolder(QStringLiteral("open"), 0755);
    makeFolder(QStringLiteral("shared"), 01777);
    makeFolder(QStringLiteral("foreign"), 0700);
    const bool foreign = giveToNobody(QStringLiteral("foreign"));
    tests::writeFile(path(QStringLiteral("file")), "x");

    struct Case {
        QString runtime;
        QString problem;  // empty: the runtime folder is used
    };
    const std::vector<Case> cases = {
        {path(QStringLiteral("private")), {}},
        {path(QStringLiteral("private/../private/")), {}},
        {QString(), {}},
        {QStringLiteral("private"), QStringLiteral("is not an absolute path")},
        {QStringLiteral("./run"), QStringLiteral("is not an absolute path")},
        {path(QStringLiteral("missing")), QStringLiteral("cannot be used")},
        {path(QStringLiteral("file")), QStringLiteral("is not a folder")},
        {path(QStringLiteral("open")), QStringLiteral("has mode 0755, not 0700")},
        {path(QStringLiteral("shared")), QStringLiteral("has mode 1777, not 0700")},
        {path(QStringLiteral("foreign")), QStringLiteral("belongs to user 65534")},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.runtime.toStdString());
        if (each.runtime.endsWith(QStringLiteral("foreign")) && !foreign) continue;
        QDir(fallback()).removeRecursively();
        const SocketFolder chosen = SingleInstance::chooseSocketFolder(each.runtime, cache());
        if (each.problem.isEmpty() && !each.runtime.isEmpty()) {
            EXPECT_EQ(chosen.path, path(QStringLiteral("private")));
            EXPECT_EQ(chosen.problem, QString());
            EXPECT_FALSE(QFileInfo::exists(fallback()));
            continue;
        }
        EXPECT_EQ(chosen.path, fallback());
        EXPECT_EQ(modeOf(fallback()), 0700u);
        if (each.problem.isEmpty()) {
            EXPECT_EQ(chosen.problem, QString()) << "an unset runtime folder is the usual case";
        } else {
            EXPECT_TRUE(chosen.problem.startsWith(QStringLiteral("XDG_RUNTIME_DIR '") + each.runtime + "'"))
                << chosen.problem.toStdString();
            EXPECT_TRUE(chosen.problem.contains(each.problem)) << chosen.problem.toStdString();
        }
    }
    if (!foreign) GTEST_SKIP() << "the other cases passed; a folder of another user's needs root to make";
}

// The fallback folder is held to the same test as a runtime folder: one that
// is there already but open to others or owned by somebody else is refused,
// never loosened or used, and then there is no socket folder at all.
TEST_F(SocketFolderChoice, AFallbackFolderThatIsNotPrivateIsRefused) {
    makeFolder(QStringLiteral("cache/") + SingleInstance::fallbackFolderName, 0700);
    EXPECT_EQ(SingleInstance::chooseSocketFolder({}, cache()).path, fallback()) << "an existing private one is used";

    ASSERT_EQ(::chmod(QFile::encodeName(fallback()).constData(), 0755), 0);
    SocketFolder chosen = SingleInstance::chooseSocketFolder(path(QStringLiteral("missing")), cache());
    EXPECT_EQ(chosen.path, QString());
    EXPECT_TRUE(chosen.problem.contains(QStringLiteral("'%1' has mode 0755, not 0700").arg(fallback())))
        << chosen.problem.toStdString();
    EXPECT_TRUE(chosen.problem.startsWith(QStringLiteral("XDG_RUNTIME_DIR '"))) << "both reasons are given";
    EXPECT_EQ(modeOf(fallback()), 0755u) << "left as it was";

    chosen = SingleInstance::chooseSocketFolder({}, QStringLiteral("relative/cache"));
    EXPECT_EQ(chosen.path, QString());
    EXPECT_TRUE(chosen.problem.contains(QStringLiteral("is not an absolute path"))) << chosen.problem.toStdString();
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("relative"))) << "nothing is made in the current folder";

    ASSERT_EQ(::chmod(QFile::encodeName(fallback()).constData(), 0700), 0);
    if (!giveToNobody(QStringLiteral("cache/") + SingleInstance::fallbackFolderName))
        GTEST_SKIP() << "only root can give a folder to another user";
    chosen = SingleInstance::chooseSocketFolder({}, cache());
    EXPECT_EQ(chosen.path, QString());
    EXPECT_TRUE(chosen.problem.contains(QStringLiteral("belongs to user 65534"))) << chosen.problem.toStdString();
}

// Without a runtime folder the default socket is in the private folder under
// the cache folder, never in the shared temporary folder or the current one.
TEST_F(SocketFolderChoice, DefaultSocketWithoutARuntimeFolder) {
    tests::SavedEnvironment saved({"XDG_RUNTIME_DIR", "XDG_CACHE_HOME"});
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache()));
    EXPECT_EQ(SingleInstance::defaultSocketPath(), QDir(fallback()).filePath(SingleInstance::socketName));

    makeFolder(QStringLiteral("open"), 0755);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(path(QStringLiteral("open"))));
    CapturedLog log;
    EXPECT_EQ(SingleInstance::defaultSocketPath(), QDir(fallback()).filePath(SingleInstance::socketName));
    EXPECT_EQ(log.count(QStringLiteral("has mode 0755")), 1) << log.lines.join('\n').toStdString();
}

namespace {}  // namespace

// A launch finds another user's server at its socket: it tells it nothing,
// says so once (naming the socket), and becomes the running instance there,
// so the next launch of this user hands over to it.
TEST(SingleInstanceTest, AServerOfAnotherUserIsNotHandedAnything) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can run a server as another user";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString socketPath = QDir(folder.path()).filePath(SingleInstance::socketName);
    // Bound as this user (it may enter this user's folder), listening as nobody.
    ForeignSocketServer foreign;
    ASSERT_TRUE(foreign.start(QFile::encodeName(socketPath), false));

    SingleInstance first(socketPath);
    {
        CapturedLog log;
        EXPECT_TRUE(first.claimOrHandOver()) << "it must start, not hand over";
        EXPECT_EQ(log.count(socketPath), 1) << log.lines.join('\n').toStdString();
        EXPECT_EQ(log.count(QStringLiteral("another user")), 1) << log.lines.join('\n').toStdString();
    }
    EXPECT_TRUE(first.isListening());
    EXPECT_EQ(modeOf(socketPath), 0600u);

    SingleInstance second(socketPath);
    QSignalSpy reopened(&first, &SingleInstance::reopenRequested);
    EXPECT_FALSE(second.claimOrHandOver()) << "a second launch of this user hands over";
    EXPECT_TRUE(reopened.count() == 1 || reopened.wait(5000));
    EXPECT_EQ(foreign.sent(), QByteArray()) << "the other user's server was told something";
}
