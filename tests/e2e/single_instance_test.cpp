// The single-instance socket on a machine shared with another user: without a
// runtime folder, the other user gets there first in the shared temporary
// folder, and the application still starts and keeps its socket private.
#include "Desktop.h"
#include "../ForeignSocketServer.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

namespace {

constexpr uid_t nobody = ForeignSocketServer::nobody;

struct stat statusOf(const QString& path) {
    struct stat status {};
    ::stat(QFile::encodeName(path).constData(), &status);
    return status;
}

TEST_F(Desktop, AnotherUsersSocketInTheSharedTemporaryFolderIsNeverHandedOver) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can run a program as another user";
    QTemporaryDir shared;
    ASSERT_TRUE(shared.isValid());
    ASSERT_EQ(::chmod(QFile::encodeName(shared.path()).constData(), 01777), 0);
    // Another user gets there first: it takes the name Qt would give this
    // user's runtime folder and listens on "orvane.socket" beside it.
    const passwd* user = ::getpwuid(::geteuid());
    const QByteArray runtime = QFile::encodeName(
        QDir(shared.path()).filePath(QStringLiteral("runtime-") + QString::fromLocal8Bit(user->pw_name)));
    ForeignSocketServer other;
    ASSERT_TRUE(
        other.start(QFile::encodeName(QDir(shared.path()).filePath(QStringLiteral("orvane.socket"))), true, runtime));

    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    environment.insert(QStringLiteral("TMPDIR"), shared.path());
    startApp();
    EXPECT_EQ(other.sent(), QByteArray()) << "the other user's socket was told something";

    // The socket is in a folder of this user's alone.
    const QString folder = path(QStringLiteral("cache/orvane-runtime"));
    EXPECT_EQ(statusOf(folder).st_mode & 07777, 0700u);
    EXPECT_EQ(statusOf(folder).st_uid, ::geteuid());
    EXPECT_EQ(statusOf(folder + "/orvane.socket").st_mode & 0777, 0600u);
    // Nothing of the application's in the shared folder.
    for (const QFileInfo& entry :
         QDir(shared.path()).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        EXPECT_EQ(statusOf(entry.filePath()).st_uid, nobody) << entry.fileName().toStdString();

    // A second launch still finds this instance.
    Program& second = start(appPath, {});
    ASSERT_TRUE(second.process->waitForFinished(patienceMs)) << second.output.toStdString();
    EXPECT_EQ(second.process->exitCode(), 0);
    EXPECT_TRUE(app->waitFor("orvane: reopen requested"));
    EXPECT_EQ(other.sent(), QByteArray());
}

}  // namespace
