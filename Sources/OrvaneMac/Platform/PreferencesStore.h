// The user's preferences store: typed values under string keys. A reader can
// tell a missing value from one of another type. Writes are visible at once to
// every later read of this process and survive a restart.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <variant>

class QObject;

namespace orvane {

using PreferenceValue = std::variant<bool, std::int64_t, double, QString, QByteArray>;

// One piece of a byte value that is stored in pieces: its bytes, given at once
// or made by a function when they are first needed. The function may run on a
// store's writer thread, so it must use only what it holds by value. A piece
// never changes. Once a store has a huge piece in a file of its own, the piece
// lets go of its bytes and reads them back from that file when asked for.
class DataPiece {
public:
    explicit DataPiece(QByteArray bytes);
    // `expectedSize`: about how large the bytes will be, so that a store can
    // tell a huge piece from a small one without making it.
    explicit DataPiece(std::function<QByteArray()> make, qsizetype expectedSize = 0);
    // Bytes made in parts, each handed to a sink in turn (which answers whether
    // to go on; the maker then answers whether it went to the end). A store
    // can write a huge piece of this kind to its file as it is made, without
    // holding its bytes whole. The maker may run more than once, on any thread.
    using PartSink = std::function<bool(const char* data, qsizetype size)>;
    using PartMaker = std::function<bool(const PartSink& sink)>;
    DataPiece(PartMaker makeInParts, qsizetype expectedSize);
    // Bytes read back from a file already checked to hold the content of that name.
    DataPiece(QByteArray bytes, QByteArray contentName);
    // A piece in `file`, `size` bytes long, that should hold the content of
    // that name. Its bytes are read and checked when they are first asked for,
    // on whichever thread asks; if they are not what the name says, the file
    // is removed and the piece is damaged.
    DataPiece(QString file, QByteArray contentName, qsizetype size);
    DataPiece(const DataPiece&) = delete;
    DataPiece& operator=(const DataPiece&) = delete;

    // Safe from any thread; the first call makes the bytes.
    QByteArray bytes() const;
    // The size of the bytes once made, until then the expected size.
    qsizetype size() const;
    // The size of the bytes, made first if need be.
    qsizetype exactSize() const;
    // The BLAKE2b-256 digest of the bytes in lower-case hexadecimal, made once.
    QByteArray contentName() const;
    // The store has written the bytes to `file` (or found them there whole):
    // they are not kept in memory any more.
    void keepOnlyIn(const QString& file) const;
    // The maker of a piece made in parts whose bytes are not made yet, else nothing.
    PartMaker partMaker() const;
    // A store has written the bytes, made in parts, to `file`: their size and
    // name, made on the way; the bytes are not made in memory at all.
    void madeInto(const QString& file, QByteArray contentName, qsizetype size) const;
    // Whether a store has the bytes in a file of their own.
    bool isInFile() const;
    // Whether its file turned out not to hold its content: it has no bytes.
    bool isDamaged() const;

private:
    QByteArray madeBytes(std::unique_lock<std::mutex>& lock) const;

    mutable std::mutex mutex_;
    mutable std::function<QByteArray()> make_;
    mutable PartMaker makeInParts_;
    mutable QByteArray bytes_;
    mutable bool made_ = false;
    mutable qsizetype size_ = 0;
    mutable QByteArray contentName_;
    mutable QString file_;
    mutable bool unchecked_ = false;
    mutable bool damaged_ = false;
};
using DataPieces = QList<std::shared_ptr<const DataPiece>>;
QByteArray joinedBytes(const DataPieces& pieces);

class PreferencesStore {
public:
    virtual ~PreferencesStore() = default;

    // The value with its type, or nothing when the key is absent.
    virtual std::optional<PreferenceValue> object(const QString& key) const = 0;
    virtual void setObject(const QString& key, const PreferenceValue& value) = 0;
    virtual void removeObject(const QString& key) = 0;

    // A byte value given as pieces; readers see them joined. A store that
    // writes to the disk may keep large pieces in files of their own, so that
    // a piece it has written once is not written again.
    virtual void setDataPieces(const QString& key, const DataPieces& pieces);
    // The same with a lighter form of the value (without its huge pieces) that
    // a store writing to the disk may write first, so that the rest of the
    // state does not wait for the huge pieces; the full form follows.
    virtual void setDataPieces(const QString& key, const DataPieces& pieces, const DataPieces& interim);
    // The byte value under `key` in the pieces the store holds it in (those it
    // was stored with, where the store keeps them across restarts), or nothing
    // when it is absent or not bytes.
    virtual std::optional<DataPieces> dataPieces(const QString& key) const;

    // Waits until everything written so far is on the disk, for a store that
    // writes in the background; whether it got there.
    virtual bool flush() { return true; }
    // The same, waiting at most `bound`: a huge piece still being written
    // then is given up, and the disk keeps the newest state written whole.
    // Whether everything got there. Meant for quitting: a store that gave up
    // writes nothing more.
    virtual bool flushWithin(std::chrono::milliseconds bound) {
        (void)bound;
        return flush();
    }
    // Called on the thread that made the store when writing starts failing
    // (true) and when a write succeeds again (false).
    virtual void setWriteFailureHandler(std::function<void(bool failing)>) {}
    // The folder the store writes into, for messages.
    virtual QString folder() const { return {}; }

    // The value when it is there and has type T (bool, std::int64_t, double,
    // QString or QByteArray), else nothing.
    template <typename T>
    std::optional<T> valueOf(const QString& key) const {
        const auto value = object(key);
        if (value && std::holds_alternative<T>(*value)) return std::get<T>(*value);
        return std::nullopt;
    }

    // Typed readers: the value when it has that type, else the default.
    bool boolValue(const QString& key) const;             // false when absent or of another type
    std::int64_t integerValue(const QString& key) const;  // 0 when absent or of another type
    std::optional<double> doubleValue(const QString& key) const;
    std::optional<QString> stringValue(const QString& key) const;
    std::optional<QByteArray> dataValue(const QString& key) const;

    void setBool(const QString& key, bool value) { setObject(key, value); }
    void setInteger(const QString& key, std::int64_t value) { setObject(key, value); }
    void setDouble(const QString& key, double value) { setObject(key, value); }
    void setString(const QString& key, const QString& value) { setObject(key, value); }
    void setData(const QString& key, const QByteArray& value) { setObject(key, value); }

    // Groups the writes of one operation: a store that writes to the disk
    // writes them together, as one state, when the outermost batch ends.
    class Batch {
    public:
        explicit Batch(PreferencesStore& store) : store_(store) { store_.beginBatch(); }
        ~Batch() { store_.endBatch(); }
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        PreferencesStore& store_;
    };

protected:
    virtual void beginBatch() {}
    virtual void endBatch() {}
};

// Linux: one JSON document, mode 0600, beside it a folder of the large pieces
// of byte values. A change lands in memory at once; a writer thread then puts
// the newest state on the disk, skipping states that a newer one replaced:
// the pieces that are not there yet, then the document (temporary file, fsync,
// rename, fsync of the folder), then the removal of pieces nothing refers to
// any more. When a state holds a huge piece that is not on the disk yet, the
// document is first written with the lighter form of that value (or its form
// on the disk), so the rest of the state does not wait for it. The files
// always hold one complete state, even when the program is killed midway.
//
// The document is an object of tagged values, one tag per type:
//   {"launch": {"bool": true}, "count": {"int": "9223372036854775807"},
//    "ratio": {"double": 0.30000000000000004}, "name": {"string": "…"},
//    "blob": {"bytes": "<base64>"},
//    "history": {"bytes": ["<base64>", {"file": "<name>", "size": 1048576}, "<base64>"]}}
// Integers are decimal strings, so every 64-bit value survives; doubles are
// written in their shortest exact form ("nan", "inf", "-inf" and "-0" as
// strings, which JSON numbers cannot hold). A byte value with a piece of
// pieceFileSize or more is a list: small pieces in place, each large one as
// the name of its file, which is the BLAKE2b-256 digest of its content.
//
// Each value is read on its own. A plain JSON value (from a hand edit) is read
// in its natural type: true or false as a Boolean, a string as a string, an
// integral number as an integer, another number as a double. A value that
// cannot be read (an unknown tag, a tag holding the wrong type, a missing or
// damaged piece) is absent to readers and written back as it was, until the
// application stores that key itself; the document as read is then first
// copied aside, its pieces with it. A document that is not a JSON object is
// moved aside with a timestamp and kept; the store then starts empty.
//
// One store per file at a time (the application runs once per user): a store
// opened on the file clears what looks like the leftovers of interrupted
// writes, so another one should be opened only after flush().
class JsonFilePreferencesStore : public PreferencesStore {
public:
    // The default location is QStandardPaths::AppConfigLocation/preferences.json.
    static QString defaultPath();
    explicit JsonFilePreferencesStore(QString path = defaultPath());
    // Writes what is still pending, waiting at most closingBound, then stops the writer.
    ~JsonFilePreferencesStore() override;
    JsonFilePreferencesStore(const JsonFilePreferencesStore&) = delete;
    JsonFilePreferencesStore& operator=(const JsonFilePreferencesStore&) = delete;

    std::optional<PreferenceValue> object(const QString& key) const override;
    void setObject(const QString& key, const PreferenceValue& value) override;
    void removeObject(const QString& key) override;
    void setDataPieces(const QString& key, const DataPieces& pieces) override;
    void setDataPieces(const QString& key, const DataPieces& pieces, const DataPieces& interim) override;
    std::optional<DataPieces> dataPieces(const QString& key) const override;

    // Waits until the newest state has been written or its write has failed;
    // whether it is on the disk.
    bool flush() override;
    bool flushWithin(std::chrono::milliseconds bound) override;
    void setWriteFailureHandler(std::function<void(bool failing)> handler) override;
    QString folder() const override;

    QString path() const { return path_; }
    // The folder of the files of large pieces.
    QString piecesFolder() const { return path_ + QStringLiteral(".data"); }
    // Whether a state is still on its way to the disk.
    bool hasPendingWrites() const;
    // Whether the newest finished write reached the disk (after flush(), the
    // newest state). A failed write leaves the files as they were and the
    // values in memory; the next change tries again.
    bool lastWriteSucceeded() const;
    // Where an unreadable document was moved at load, if one was.
    QString quarantinedPath() const { return quarantinedPath_; }
    // Where the document as read was copied before a value in it that could
    // not be read was replaced, once that copy is written.
    QString keptAsidePath() const;

    // What the writer has put on the disk so far, for tests and benchmarks.
    struct WriteCounts {
        std::uint64_t documents = 0;
        std::uint64_t pieceFiles = 0;
        std::uint64_t bytes = 0;
    };
    WriteCounts writeCounts() const;
    // For tests: the writer starts no further write until resumeWriting() or flush().
    void pauseWriting();
    void resumeWriting();
    // For tests: called on the writer thread before each part of a huge
    // piece's file is written.
    void setHugePieceWriteHook(std::function<void()> hook);

    // Pieces of byte values from this size on are kept in files of their own.
    static constexpr qsizetype pieceFileSize = 16 * 1024;
    // Pieces from this size on take long enough to write that the rest of a
    // state goes to the disk before them, and that quitting may give them up.
    static constexpr qsizetype hugePieceSize = 4 * 1024 * 1024;
    // How long the store waits for its writes when it is destroyed.
    static constexpr std::chrono::milliseconds closingBound{900};

    // A document holding the given values, every one of them in place.
    static QByteArray encode(const std::map<QString, PreferenceValue>& values);

protected:
    void beginBatch() override { ++batchDepth_; }
    void endBatch() override;

private:
    using StoredValue = std::variant<bool, std::int64_t, double, QString, DataPieces>;
    struct Snapshot;
    class Writer;

    void load();
    void moveAside();
    // Forgets a value that could not be read before `key` is stored again.
    void replacingKey(const QString& key);
    void changed();
    void post();
    // Values one of whose pieces was found damaged on its first read become
    // unreadable, as if that had been found at load.
    void takeDamagedValues();

    QString path_;
    int batchDepth_ = 0;
    bool unsaved_ = false;
    std::map<QString, StoredValue> values_;
    // The lighter forms of byte values, written ahead of their huge pieces.
    std::map<QString, DataPieces> interims_;
    // Values that could not be read, as they were in the document.
    std::map<QString, QJsonValue> unreadable_;
    // The document as read, while it holds values that could not be read.
    QByteArray documentAsRead_;
    // Values whose huge pieces were not checked at load, as they were in the
    // document, and that document, until a damaged piece is found or the
    // values are replaced.
    std::map<QString, QJsonValue> uncheckedAsRead_;
    QByteArray documentWithUnchecked_;
    // The pieces of the document as read, when it became one to keep aside after the start.
    std::set<QByteArray> piecesAsRead_;
    bool keepAsideRequested_ = false;
    QString quarantinedPath_;
    // Set when a file exists that could be neither read nor moved aside:
    // writing would destroy it, so nothing is written.
    bool fileIsProtected_ = false;
    std::unique_ptr<QObject> mainThreadContext_;
    std::unique_ptr<Writer> writer_;
};

}  // namespace orvane
