// The single-instance socket on a machine shared with another user: without a
// runtime folder, the other user gets there first in the shared temporary
// folder, and the application still starts and keeps its socket private.
#include "Desktop.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

namespace {

constexpr uid_t nobody = 65534;

// Another user (nobody) in the shared temporary folder: it takes the name
// Qt would give this user's runtime folder and listens on "orvane.socket"
// beside it. What any client sends it comes back through a pipe.
class OtherUser {
public:
    bool start(const QString& sharedFolder) {
        int ready[2], data[2];
        if (::pipe(ready) != 0 || ::pipe(data) != 0) return false;
        const passwd* user = ::getpwuid(::geteuid());
        const QByteArray runtime =
            QFile::encodeName(QDir(sharedFolder).filePath(QStringLiteral("runtime-") + QString::fromLocal8Bit(user->pw_name)));
        const QByteArray socketPath = QFile::encodeName(QDir(sharedFolder).filePath(QStringLiteral("orvane.socket")));
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(data[0]);
            if (::setgid(nobody) != 0 || ::setuid(nobody) != 0 || ::mkdir(runtime.constData(), 0700) != 0) _exit(1);
            sockaddr_un address {};
            address.sun_family = AF_UNIX;
            std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
            const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (server < 0 || ::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
                ::chmod(socketPath.constData(), 0777) != 0 || ::listen(server, 4) != 0)
                _exit(1);
            [[maybe_unused]] ssize_t written = ::write(ready[1], "l", 1);
            for (;;) {
                const int client = ::accept(server, nullptr, nullptr);
                if (client < 0) _exit(1);
                char buffer[256];
                for (ssize_t got; (got = ::read(client, buffer, sizeof buffer)) > 0;)
                    written = ::write(data[1], buffer, size_t(got));
                ::close(client);
            }
        }
        ::close(ready[1]);
        ::close(data[1]);
        received_ = data[0];
        ::fcntl(received_, F_SETFL, O_NONBLOCK);
        char byte = 0;
        const bool listening = ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
        return listening;
    }
    QByteArray received() const {
        QByteArray all;
        char buffer[256];
        for (ssize_t got; (got = ::read(received_, buffer, sizeof buffer)) > 0;) all.append(buffer, got);
        return all;
    }
    ~OtherUser() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (received_ >= 0) ::close(received_);
    }

private:
    pid_t pid_ = -1;
    int received_ = -1;
};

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
    OtherUser other;
    ASSERT_TRUE(other.start(shared.path()));

    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    environment.insert(QStringLiteral("TMPDIR"), shared.path());
    startApp();
    EXPECT_EQ(other.received(), QByteArray()) << "the other user's socket was told something";

    // The socket is in a folder of this user's alone.
    const QString folder = path(QStringLiteral("cache/orvane-runtime"));
    EXPECT_EQ(statusOf(folder).st_mode & 07777, 0700u);
    EXPECT_EQ(statusOf(folder).st_uid, ::geteuid());
    EXPECT_EQ(statusOf(folder + "/orvane.socket").st_mode & 0777, 0600u);
    // Nothing of the application's in the shared folder.
    for (const QFileInfo& entry : QDir(shared.path()).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        EXPECT_EQ(statusOf(entry.filePath()).st_uid, nobody) << entry.fileName().toStdString();

    // A second launch still finds this instance.
    Program& second = start(appPath, {});
    ASSERT_TRUE(second.process->waitForFinished(patienceMs)) << second.output.toStdString();
    EXPECT_EQ(second.process->exitCode(), 0);
    EXPECT_TRUE(app->waitFor("orvane: reopen requested"));
    EXPECT_EQ(other.received(), QByteArray());
}

}  // namespace
