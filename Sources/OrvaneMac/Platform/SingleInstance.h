// At most one running instance per user: the first launch listens on a local
// socket in a folder of the user's alone; a later launch hands it "reopen"
// and ends.
#pragma once

#include <QByteArray>
#include <QLocalServer>
#include <QObject>
#include <QString>

namespace orvane {

// Where the socket and its lock file live.
struct SocketFolder {
    // Empty when no private folder could be found or made.
    QString path;
    // Why a folder was passed over or refused, for the log; empty when none was.
    QString problem;
};

class SingleInstance : public QObject {
    Q_OBJECT
public:
    static inline const QByteArray reopenMessage = QByteArrayLiteral("reopen");
    static inline const QString socketName = QStringLiteral("orvane.socket");
    // The folder made under the cache folder when there is no usable runtime folder.
    static inline const QString fallbackFolderName = QStringLiteral("orvane-runtime");

    // `socketPath` defaults to "orvane.socket" in the folder chosen by
    // chooseSocketFolder(); empty: no socket at all (every launch runs).
    explicit SingleInstance(QString socketPath = defaultSocketPath(), QObject* parent = nullptr);
    ~SingleInstance() override;

    // The runtime folder (XDG_RUNTIME_DIR) when it is an absolute path to a
    // folder of this user's with mode 0700; otherwise `fallbackFolderName`
    // under `cacheFolder`, made with mode 0700 if missing and held to the same
    // test. Nothing in a shared or relative place is ever chosen.
    static SocketFolder chooseSocketFolder(const QString& runtimeFolder, const QString& cacheFolder);
    // Why `folder` is not private to this user (absent, not a folder, another
    // owner, a mode other than 0700); empty when it is.
    static QString privateFolderProblem(const QString& folder);

    // From XDG_RUNTIME_DIR and the user's cache folder; logs a passed-over folder.
    static QString defaultSocketPath();

    // True when this process is the running instance from now on; false when
    // another instance of this user answered and has been told to reopen. A
    // socket answered by another user is reported and never told anything.
    bool claimOrHandOver();

    QString socketPath() const { return socketPath_; }
    bool isListening() const { return server_.isListening(); }

signals:
    void reopenRequested();

private:
    enum class Answer { nobody, sameUser, otherUser };
    Answer tellRunningInstance();
    void listen();
    void accept();

    QString socketPath_;
    QLocalServer server_;
};

}  // namespace orvane
