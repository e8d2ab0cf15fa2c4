/*
 * Keeps to one running instance per user by way of a local socket. A launch settles on a socket
 * path, takes the lock file beside it and tries to connect. If a process of this user answers, it
 * is sent the reopen message and the launch is told to end; otherwise the launch starts listening
 * on that path itself. From then on the event loop delivers later launches to accept(), which
 * turns their message into reopenRequested(). An empty path switches all of this off.
 */
#include "SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {

namespace {

constexpr int connectTimeoutMs = 1000;
constexpr int lockTimeoutMs = 3000;
constexpr qint64 longestMessage = 64;

// Whether the process at the other end of a local socket runs as this user.
// Both ends ask: the server of its clients, a client of the server it reached.
bool peerIsSameUser(qintptr descriptor) {
#if defined(Q_OS_LINUX)
    // The kernel supplies these credentials, not the peer. A failed query counts as another user,
    // so the connection is dropped.
    struct ucred credentials {};
    socklen_t length = sizeof credentials;
    if (getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return false;
    return credentials.uid == geteuid();
#elif defined(Q_OS_MACOS) || defined(Q_OS_FREEBSD)
    uid_t uid = 0;
    gid_t gid = 0;
    if (getpeereid(int(descriptor), &uid, &gid) != 0) return false;
    return uid == geteuid();
#else
    Q_UNUSED(descriptor);
    return true;
#endif
}

// Four octal digits, with the set-id and sticky bits kept and the file type cut off: a shared
// folder of mode 01777 reads "1777", an ordinary one "0755".
QString modeText(mode_t mode) { return QStringLiteral("%1").arg(uint(mode & 07777), 4, 8, QLatin1Char('0')); }

}  // namespace

SingleInstance::SingleInstance(QString socketPath, QObject* parent)
    : QObject(parent), socketPath_(std::move(socketPath)) {
    connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::accept);
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::privateFolderProblem(const QString& folder) {
    struct stat status {};
    if (::stat(QFile::encodeName(folder).constData(), &status) != 0)
        return QStringLiteral("'%1' cannot be used (%2)").arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
    if (!S_ISDIR(status.st_mode)) return QStringLiteral("'%1' is not a folder").arg(folder);
    if (status.st_uid != geteuid())
        return QStringLiteral("'%1' belongs to user %2, not to this user (%3)")
            .arg(folder)
            .arg(status.st_uid)
            .arg(geteuid());
    // An exact match: 0750 is too open, but 0500 and 01700 are refused as well.
    if ((status.st_mode & 07777) != 0700)
        return QStringLiteral("'%1' has mode %2, not 0700").arg(folder, modeText(status.st_mode));
    return {};
}

SocketFolder SingleInstance::chooseSocketFolder(const QString& runtimeFolder, const QString& cacheFolder) {
    QString passedOver;
    if (runtimeFolder.isEmpty()) {
        // The usual case outside a login session; nothing to report.
    } else if (!QDir::isAbsolutePath(runtimeFolder)) {
        passedOver = QStringLiteral("XDG_RUNTIME_DIR '%1' is not an absolute path").arg(runtimeFolder);
    } else if (const QString problem = privateFolderProblem(runtimeFolder); !problem.isEmpty()) {
        passedOver = QStringLiteral("XDG_RUNTIME_DIR ") + problem;
    } else {
        return {QDir::cleanPath(runtimeFolder), {}};
    }

    // Keeps both reasons, the runtime folder's first, so the log tells why neither place would do.
    const auto refused = [&](const QString& why) {
        return SocketFolder{{}, passedOver.isEmpty() ? why : passedOver + QStringLiteral("; ") + why};
    };
    if (cacheFolder.isEmpty() || !QDir::isAbsolutePath(cacheFolder))
        return refused(QStringLiteral("the cache folder '%1' is not an absolute path").arg(cacheFolder));
    const QString folder = QDir(QDir::cleanPath(cacheFolder)).filePath(fallbackFolderName);
    // Made private from the start: there is no moment in which it is open.
    QDir().mkpath(QDir::cleanPath(cacheFolder));
    ::mkdir(QFile::encodeName(folder).constData(), 0700);
    // The result of mkdir is not needed: a folder that was there already, one just made and one
    // that could not be made are all judged by this test.
    if (const QString problem = privateFolderProblem(folder); !problem.isEmpty())
        return refused(QStringLiteral("the folder ") + problem);
    // A path together with a problem means success by the second choice; only an empty path means
    // failure.
    return {folder, passedOver};
}

QString SingleInstance::defaultSocketPath() {
    const SocketFolder folder =
        chooseSocketFolder(qEnvironmentVariable("XDG_RUNTIME_DIR"),
                           QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation));
    if (folder.path.isEmpty()) {
        qWarning(
            "orvane: no private folder for the single-instance socket (%s); a second launch will start "
            "another instance",
            qPrintable(folder.problem));
        return {};
    }
    if (!folder.problem.isEmpty())
        qWarning("orvane: %s; the single-instance socket is in %s", qPrintable(folder.problem),
                 qPrintable(folder.path));
    return QDir(folder.path).filePath(socketName);
}

bool SingleInstance::claimOrHandOver() {
    if (socketPath_.isEmpty()) return true;
    // Two launches at the same moment take turns: the later one then finds
    // the earlier one listening.
    QLockFile lock(socketPath_ + QStringLiteral(".lock"));
    const bool locked = lock.tryLock(lockTimeoutMs);
    // Asked while the lock is held, since two launches that both found nobody would each remove
    // the other's socket file in listen(). A lock not gained in time does not stop the launch: it
    // still asks.
    const Answer answer = tellRunningInstance();
    // The lock is released by its destructor here.
    if (answer == Answer::sameUser) return false;
    if (answer == Answer::otherUser)
        qWarning(
            "orvane: the single-instance socket %s is answered by another user; nothing was handed over, "
            "this instance runs and listens there itself",
            qPrintable(socketPath_));
    // Has to come before the unlock, so that the next launch in line finds a listener. If
    // listening fails, this instance runs all the same.
    listen();
    if (locked) lock.unlock();
    return true;
}

SingleInstance::Answer SingleInstance::tellRunningInstance() {
    QLocalSocket socket;
    socket.connectToServer(socketPath_);
    // A socket file whose process has died refuses the connection and ends up here too.
    if (!socket.waitForConnected(connectTimeoutMs)) return Answer::nobody;
    // Only a server of this user hears anything.
    if (!peerIsSameUser(socket.socketDescriptor())) {
        socket.abort();
        return Answer::otherUser;
    }
    // The newline ends the message: accept() acts on whole lines.
    socket.write(reopenMessage + '\n');
    socket.waitForBytesWritten(connectTimeoutMs);
    socket.disconnectFromServer();
    // Disconnecting may be complete already, and Qt warns when asked to wait on an unconnected
    // socket.
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(connectTimeoutMs);
    return Answer::sameUser;
}

void SingleInstance::listen() {
    // Nobody of this user answered: a socket file left behind by a crash is
    // stale, and one of another user's has no business in this folder.
    QLocalServer::removeServer(socketPath_);
    // Takes effect only if set before listen().
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    if (server_.listen(socketPath_)) {
        QFile::setPermissions(socketPath_, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    } else {
        qWarning("orvane: cannot listen on %s (%s); a second launch will start another instance",
                 qPrintable(socketPath_), qPrintable(server_.errorString()));
    }
}

void SingleInstance::accept() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        // Connected ahead of the user check, so that a socket aborted there is deleted as well.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsSameUser(socket->socketDescriptor())) {
            socket->abort();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // A message may come in pieces: "reo" stays buffered until "pen" and the newline have
            // arrived.
            while (socket->canReadLine()) {
                if (socket->readLine(longestMessage + 1).trimmed() == reopenMessage) emit reopenRequested();
            }
            // Anything longer than a message is not from this program.
            if (socket->bytesAvailable() > longestMessage) socket->abort();
        });
    }
}

}  // namespace orvane
