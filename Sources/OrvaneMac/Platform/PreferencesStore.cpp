#include "PreferencesStore.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QObject>
#include <QStandardPaths>
#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace orvane {

// ---- pieces ----------------------------------------------------------------

DataPiece::DataPiece(QByteArray bytes) : bytes_(std::move(bytes)), made_(true), size_(bytes_.size()) {}

DataPiece::DataPiece(std::function<QByteArray()> make, qsizetype expectedSize)
    : make_(std::move(make)), size_(expectedSize) {}

DataPiece::DataPiece(PartMaker makeInParts, qsizetype expectedSize)
    : make_([makeInParts] {
          QByteArray bytes;
          makeInParts([&bytes](const char* data, qsizetype size) {
              bytes.append(data, size);
              return true;
          });
          return bytes;
      }),
      makeInParts_(std::move(makeInParts)),
      size_(expectedSize) {}

DataPiece::DataPiece(QByteArray bytes, QByteArray contentName) : DataPiece(std::move(bytes)) {
    contentName_ = std::move(contentName);
}

DataPiece::DataPiece(QString file, QByteArray contentName, qsizetype size)
    : made_(true), size_(size), contentName_(std::move(contentName)), file_(std::move(file)), unchecked_(true) {}

QByteArray DataPiece::madeBytes(std::unique_lock<std::mutex>& lock) const {
    (void)lock;
    if (damaged_) return {};
    if (!made_) {
        bytes_ = make_();
        make_ = nullptr;  // what it held is no longer needed
        makeInParts_ = nullptr;
        made_ = true;
        size_ = bytes_.size();
    }
    if (bytes_.isNull() && !file_.isEmpty()) {
        // Let go once on the disk: read back for this caller only.
        QFile file(file_);
        if (!file.open(QIODevice::ReadOnly)) {
            qWarning("Preferences piece %s cannot be read back", qPrintable(file_));
            return {};
        }
        QByteArray bytes = file.readAll();
        if (unchecked_) {
            if (file.error() != QFile::NoError || bytes.size() != size_ ||
                QCryptographicHash::hash(bytes, QCryptographicHash::Blake2b_256).toHex() != contentName_) {
                // Not what was written under this name; a later write must not take it for that.
                qWarning("Preferences piece %s is damaged and was removed", qPrintable(file_));
                file.close();
                file.remove();
                damaged_ = true;
                return {};
            }
            unchecked_ = false;
        }
        return bytes;
    }
    return bytes_;
}

QByteArray DataPiece::bytes() const {
    std::unique_lock lock(mutex_);
    return madeBytes(lock);
}

qsizetype DataPiece::size() const {
    std::lock_guard lock(mutex_);
    return size_;
}

QByteArray DataPiece::contentName() const {
    std::unique_lock lock(mutex_);
    if (contentName_.isNull())
        contentName_ = QCryptographicHash::hash(madeBytes(lock), QCryptographicHash::Blake2b_256).toHex();
    return contentName_;
}

void DataPiece::keepOnlyIn(const QString& file) const {
    std::lock_guard lock(mutex_);
    if (!made_) return;
    if (contentName_.isNull()) contentName_ = QCryptographicHash::hash(bytes_, QCryptographicHash::Blake2b_256).toHex();
    file_ = file;
    bytes_ = QByteArray();
}

DataPiece::PartMaker DataPiece::partMaker() const {
    std::lock_guard lock(mutex_);
    return made_ ? PartMaker() : makeInParts_;
}

void DataPiece::madeInto(const QString& file, QByteArray contentName, qsizetype size) const {
    std::lock_guard lock(mutex_);
    make_ = nullptr;
    makeInParts_ = nullptr;
    made_ = true;
    bytes_ = QByteArray();
    size_ = size;
    contentName_ = std::move(contentName);
    file_ = file;
}

qsizetype DataPiece::exactSize() const {
    std::unique_lock lock(mutex_);
    if (!made_) madeBytes(lock);
    return size_;
}

bool DataPiece::isInFile() const {
    std::lock_guard lock(mutex_);
    return !file_.isEmpty() && !damaged_;
}

bool DataPiece::isDamaged() const {
    std::lock_guard lock(mutex_);
    return damaged_;
}

namespace {
bool anyDamaged(const DataPieces& pieces) {
    return std::any_of(pieces.begin(), pieces.end(), [](const auto& piece) { return piece->isDamaged(); });
}
bool anyUnchecked(const DataPieces& pieces, const std::set<QByteArray>& uncheckedNames) {
    return std::any_of(pieces.begin(), pieces.end(), [&](const auto& piece) {
        return piece->size() >= JsonFilePreferencesStore::hugePieceSize &&
               uncheckedNames.count(piece->contentName()) > 0;
    });
}
}  // namespace

QByteArray joinedBytes(const DataPieces& pieces) {
    if (pieces.size() == 1) return pieces.first()->bytes();
    qsizetype size = 0;
    for (const auto& piece : pieces) size += piece->size();
    QByteArray bytes;
    bytes.reserve(size);
    for (const auto& piece : pieces) bytes.append(piece->bytes());
    return bytes;
}

// ---- typed readers ---------------------------------------------------------

bool PreferencesStore::boolValue(const QString& key) const { return valueOf<bool>(key).value_or(false); }
std::int64_t PreferencesStore::integerValue(const QString& key) const { return valueOf<std::int64_t>(key).value_or(0); }
std::optional<double> PreferencesStore::doubleValue(const QString& key) const { return valueOf<double>(key); }
std::optional<QString> PreferencesStore::stringValue(const QString& key) const { return valueOf<QString>(key); }
std::optional<QByteArray> PreferencesStore::dataValue(const QString& key) const { return valueOf<QByteArray>(key); }

// The plain form for stores without piece files: the boundaries are lost, and dataPieces() gives
// the value back as one piece. The JSON file store has its own pair that keeps them.
void PreferencesStore::setDataPieces(const QString& key, const DataPieces& pieces) {
    setData(key, joinedBytes(pieces));
}

void PreferencesStore::setDataPieces(const QString& key, const DataPieces& pieces, const DataPieces&) {
    setDataPieces(key, pieces);
}

std::optional<DataPieces> PreferencesStore::dataPieces(const QString& key) const {
    const std::optional<QByteArray> bytes = dataValue(key);
    if (!bytes) return std::nullopt;
    return DataPieces{std::make_shared<const DataPiece>(*bytes)};
}

// ---- JSON file: values -----------------------------------------------------

namespace {

const QString kTemporarySuffix = QStringLiteral(".tmp-");
const QString kAsideSuffix = QStringLiteral(".corrupt-");
const QString kPiecesSuffix = QStringLiteral(".data");
// A piece being written as it is made, before its name is known.
const QString kNewPiecePrefix = QStringLiteral("new") + kTemporarySuffix;

QJsonValue encodeDouble(double value) {
    // JSON numbers hold neither NaN, the infinities nor the sign of zero.
    if (std::isnan(value)) return QStringLiteral("nan");
    if (std::isinf(value)) return value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    // Negative zero compares equal to 0, so the sign bit has to be asked for separately.
    if (value == 0 && std::signbit(value)) return QStringLiteral("-0");
    return value;  // Qt writes the shortest text that reads back to the same double
}

// The inverse of encodeDouble. A value that is neither a number nor a string turns into an empty
// text, which matches none of the names and so gives nothing.
std::optional<double> decodeDouble(const QJsonValue& value) {
    if (value.isDouble()) return value.toDouble();
    const QString text = value.toString();
    if (text == QLatin1String("nan")) return std::nan("");
    if (text == QLatin1String("inf")) return HUGE_VAL;
    if (text == QLatin1String("-inf")) return -HUGE_VAL;
    if (text == QLatin1String("-0")) return -0.0;
    return std::nullopt;
}

// A JSON number that Qt read as a 64-bit integer, exactly.
std::optional<std::int64_t> exactInteger(const QJsonValue& value) {
    // toInteger returns its default for a number that is no integer, so two different defaults
    // reveal that case: 2.5 gives 0 and then 1, which differ, while a stored 0 gives 0 both times.
    if (!value.isDouble()) return std::nullopt;
    const qint64 number = value.toInteger(0);
    if (number != value.toInteger(1)) return std::nullopt;  // each default came back: not an integer
    return number;
}

// Integers are written as decimal strings, see encodeScalar. Text that is not wholly a number, or
// one beyond 64 bits, is refused and not cut to fit.
std::optional<std::int64_t> decodeInteger(const QJsonValue& value) {
    if (value.isString()) {
        bool ok = false;
        const qlonglong number = value.toString().toLongLong(&ok, 10);
        if (ok) return number;
        return std::nullopt;
    }
    // A hand-edited file may hold a plain number.
    return exactInteger(value);
}

std::optional<QByteArray> decodeBase64(const QJsonValue& value) {
    if (!value.isString()) return std::nullopt;
    auto decoded = QByteArray::fromBase64Encoding(value.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    return std::move(*decoded);
}

// The object has exactly one member, the type's name, which decodeEntry relies on.
QJsonObject tagged(const char* tag, const QJsonValue& value) { return QJsonObject{{QLatin1String(tag), value}}; }

// Every value but bytes, in its tagged form.
template <typename T>
QJsonObject encodeScalar(const T& v) {
    if constexpr (std::is_same_v<T, bool>)
        return tagged("bool", v);
    else if constexpr (std::is_same_v<T, std::int64_t>)
        return tagged("int", QString::number(v));
    else if constexpr (std::is_same_v<T, double>)
        return tagged("double", encodeDouble(v));
    else
        return tagged("string", v);
}

// A piece file's name: 64 lower-case hexadecimal digits, never a path.
bool isPieceName(QStringView name) {
    // Names come from a document that may have been edited by hand, and they are joined to a
    // folder to read and delete files. Text such as "../x" fails here on its length. Capitals are
    // refused because toHex never writes them.
    if (name.size() != 64) return false;
    for (QChar c : name)
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    return true;
}

// The piece files a stored value refers to, wherever in it they appear, so
// that a value this version cannot read keeps its files as well.
void collectPieceNames(const QJsonValue& value, std::set<QByteArray>& names) {
    // The walk continues into the members even after a "file" name was found, and it ignores the
    // tags around it. Taking one name too many merely keeps a file; missing one would let load()
    // delete it.
    if (value.isArray()) {
        for (const QJsonValue& element : value.toArray()) collectPieceNames(element, names);
    } else if (value.isObject()) {
        const QJsonObject object = value.toObject();
        const QJsonValue file = object.value(QStringLiteral("file"));
        if (file.isString() && isPieceName(file.toString())) names.insert(file.toString().toLatin1());
        for (auto it = object.begin(); it != object.end(); ++it) collectPieceNames(it.value(), names);
    }
}

// Reads the piece files of a document, each once, checking size and content.
class PieceReader {
public:
    explicit PieceReader(QString folder) : folder_(std::move(folder)) {}

    std::shared_ptr<const DataPiece> read(const QJsonValue& reference) {
        const QJsonObject object = reference.toObject();
        const QString name = object.value(QStringLiteral("file")).toString();
        const std::optional<std::int64_t> size = exactInteger(object.value(QStringLiteral("size")));
        if (object.size() != 2 || !isPieceName(name) || !size) return nullptr;
        const QByteArray key = name.toLatin1();
        if (const auto it = read_.find(key); it != read_.end())
            return it->second && it->second->size() == *size ? it->second : nullptr;

        std::shared_ptr<const DataPiece> piece;
        QFile file(folder_ + QLatin1Char('/') + name);
        if (*size >= JsonFilePreferencesStore::hugePieceSize && file.size() == *size) {
            // Reading and checking hundreds of megabytes would hold up the
            // start: whoever needs the bytes reads and checks them then.
            piece = std::make_shared<const DataPiece>(file.fileName(), key, *size);
            unchecked_.insert(key);
            read_[key] = piece;
            return piece;
        }
        if (file.open(QIODevice::ReadOnly)) {
            QByteArray bytes = file.readAll();
            if (file.error() == QFile::NoError) {
                file.close();
                if (QCryptographicHash::hash(bytes, QCryptographicHash::Blake2b_256).toHex() == key) {
                    piece = std::make_shared<const DataPiece>(std::move(bytes), key);
                    // Whole on the disk: whoever needs a huge piece's bytes reads them from there.
                    if (piece->size() >= JsonFilePreferencesStore::hugePieceSize) piece->keepOnlyIn(file.fileName());
                } else {
                    // Not what was written under this name; a later write must not take it for that.
                    qWarning("Preferences piece %s is damaged and was removed", qPrintable(file.fileName()));
                    file.remove();
                }
            }
        }
        read_[key] = piece;
        return piece && piece->size() == *size ? piece : nullptr;
    }

    // The pieces that were read and found whole.
    std::set<QByteArray> names() const {
        std::set<QByteArray> names;
        for (const auto& [name, piece] : read_)
            if (piece) names.insert(name);
        return names;
    }
    // The huge pieces whose content is checked on their first read.
    const std::set<QByteArray>& unchecked() const { return unchecked_; }

private:
    QString folder_;
    std::set<QByteArray> unchecked_;
    std::map<QByteArray, std::shared_ptr<const DataPiece>> read_;
};

// Bytes have two forms: one base64 string, or an array mixing base64 strings with references to
// piece files. A single bad part makes the whole value unreadable, so a caller never receives data
// with a gap in it.
std::optional<DataPieces> decodeBytes(const QJsonValue& value, PieceReader& reader) {
    if (value.isString()) {
        auto bytes = decodeBase64(value);
        if (!bytes) return std::nullopt;
        return DataPieces{std::make_shared<const DataPiece>(std::move(*bytes))};
    }
    if (!value.isArray()) return std::nullopt;
    DataPieces pieces;
    for (const QJsonValue& part : value.toArray()) {
        if (part.isString()) {
            auto bytes = decodeBase64(part);
            if (!bytes) return std::nullopt;
            pieces.append(std::make_shared<const DataPiece>(std::move(*bytes)));
        } else if (auto piece = reader.read(part)) {
            pieces.append(std::move(piece));
        } else {
            return std::nullopt;
        }
    }
    return pieces;
}

// The value of one document entry, or nothing when it cannot be read.
std::optional<std::variant<bool, std::int64_t, double, QString, DataPieces>> decodeEntry(const QJsonValue& entry,
                                                                                         PieceReader& reader) {
    switch (entry.type()) {
        case QJsonValue::Bool:
            return entry.toBool();
        case QJsonValue::String:
            return entry.toString();
        case QJsonValue::Double:
            if (const auto integer = exactInteger(entry)) return *integer;
            return entry.toDouble();
        case QJsonValue::Object:
            break;
        default:
            return std::nullopt;  // null, an array
    }
    const QJsonObject object = entry.toObject();
    if (object.size() != 1) return std::nullopt;
    const QString tag = object.begin().key();
    const QJsonValue value = object.begin().value();
    if (tag == QLatin1String("bool")) {
        if (value.isBool()) return value.toBool();
    } else if (tag == QLatin1String("int")) {
        if (auto number = decodeInteger(value)) return *number;
    } else if (tag == QLatin1String("double")) {
        if (auto number = decodeDouble(value)) return *number;
    } else if (tag == QLatin1String("string")) {
        if (value.isString()) return value.toString();
    } else if (tag == QLatin1String("bytes")) {
        if (auto pieces = decodeBytes(value, reader)) return std::move(*pieces);
    }
    return std::nullopt;
}

}  // namespace

QByteArray JsonFilePreferencesStore::encode(const std::map<QString, PreferenceValue>& values) {
    QJsonObject document;
    for (const auto& [key, value] : values) {
        document.insert(key, std::visit(
                                 [](const auto& v) -> QJsonObject {
                                     using T = std::decay_t<decltype(v)>;
                                     if constexpr (std::is_same_v<T, QByteArray>)
                                         return tagged("bytes", QString::fromLatin1(v.toBase64()));
                                     else
                                         return encodeScalar(v);
                                 },
                                 value));
    }
    return QJsonDocument(document).toJson(QJsonDocument::Indented);
}

// ---- JSON file: disk -------------------------------------------------------

namespace {

// The reason comes from errno, so this belongs directly after the call that failed. The three
// texts are put in by one arg call, so a percent sign followed by a digit in the path is not taken
// for a place marker.
QString errorText(const char* what, const QString& path) {
    return QStringLiteral("%1 %2: %3").arg(QLatin1String(what), path, QString::fromLocal8Bit(std::strerror(errno)));
}

// What lets the writing of a huge piece be given up between two of its parts.
struct Cancel {
    const std::atomic<bool>* abandoned = nullptr;
    const std::function<void()>* beforeEachPart = nullptr;
};
constexpr qsizetype kPartSize = 8 * 1024 * 1024;

bool writeAll(int fd, const QByteArray& bytes, const Cancel& cancel = {}) {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        if (cancel.beforeEachPart && *cancel.beforeEachPart) (*cancel.beforeEachPart)();
        if (cancel.abandoned && cancel.abandoned->load()) {
            errno = ECANCELED;
            return false;
        }
        const qsizetype part = cancel.abandoned ? std::min(left, kPartSize) : left;
        const ssize_t written = ::write(fd, data, static_cast<size_t>(part));
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

// A file's own fsync does not cover its entry in the folder. Syncing the folder is what makes a
// new name or a rename last through a power loss.
bool syncDirectory(const QString& directory) {
    const int fd = ::open(QFile::encodeName(directory).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    // Some file systems cannot sync a directory; the rename itself is done then.
    const bool synced = ::fsync(fd) == 0 || errno == EINVAL;
    ::close(fd);
    return synced;
}

// Creates the missing folders of `directory`, each readable by the user only.
bool makeDirectories(const QString& directory) {
    // Works upwards until a folder exists, then creates downwards: for a/b/c with only a present,
    // the call for c first makes b. Something in the way that is not a folder gives false.
    const QFileInfo info(directory);
    if (info.exists()) return info.isDir();
    const QString parent = info.absolutePath();
    // The root is its own parent; without this test the recursion would not end there.
    if (parent == info.absoluteFilePath() || !makeDirectories(parent)) return false;
    // Another process may create the folder between the look and the call, which is as good as
    // having made it here.
    return ::mkdir(QFile::encodeName(directory).constData(), 0700) == 0 || errno == EEXIST;
}

// Writes `bytes` to a new file named `temporaryPrefix` plus six random
// characters, mode 0600, and syncs it; the file's name, or nothing.
std::optional<QByteArray> writeTemporary(const QString& temporaryPrefix, const QByteArray& bytes, QString& error,
                                         const Cancel& cancel = {}) {
    QByteArray name = QFile::encodeName(temporaryPrefix) + "XXXXXX";
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);  // created with mode 0600
    if (fd < 0) {
        error = errorText("cannot create", temporaryPrefix);
        return std::nullopt;
    }
    bool written = writeAll(fd, bytes, cancel) && ::fsync(fd) == 0;
    if (!written) error = errorText("cannot write", QFile::decodeName(name));
    if (::close(fd) != 0 && written) {
        error = errorText("cannot write", QFile::decodeName(name));
        written = false;
    }
    if (!written) {
        ::unlink(name.constData());
        return std::nullopt;
    }
    return name;
}

// Puts `bytes` in place of `path` at once: either the old file or the new one is there.
bool replaceFile(const QString& path, const QByteArray& bytes, QString& error, const Cancel& cancel = {}) {
    const auto temporary = writeTemporary(path + kTemporarySuffix, bytes, error, cancel);
    if (!temporary) return false;
    if (::rename(temporary->constData(), QFile::encodeName(path).constData()) != 0) {
        error = errorText("cannot replace", path);
        ::unlink(temporary->constData());
        return false;
    }
    return true;
}

// A name beside the document that no file has yet, for a document kept aside.
QString freeAsideName(const QString& path) {
    const QString base = path + kAsideSuffix + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // A second document kept within the same second gets "-2", a third "-3". The pieces folder is
    // checked as well, so one copy's pieces do not mix with another's. The name is free only at
    // this moment; writeKeptAside allows for it being taken later.
    for (int attempt = 1;; ++attempt) {
        const QString candidate = attempt == 1 ? base : base + QLatin1Char('-') + QString::number(attempt);
        if (!QFileInfo::exists(candidate) && !QFileInfo::exists(candidate + kPiecesSuffix)) return candidate;
    }
}

}  // namespace

// ---- JSON file: the writer -------------------------------------------------

struct JsonFilePreferencesStore::Snapshot {
    // The document as read, to be copied aside before a state that drops one
    // of its unreadable values is written.
    struct KeepAside {
        QString path;
        QByteArray document;
        // Pieces it refers to that the writer was not told of at its start.
        std::set<QByteArray> pieces;
    };

    std::map<QString, StoredValue> values;
    std::map<QString, DataPieces> interims;
    // Entries that could not be decoded, written back exactly as they were read.
    std::map<QString, QJsonValue> unreadable;
    std::optional<KeepAside> keepAside;
    // Given by Writer::post; flush() uses it to know which states are done.
    std::uint64_t generation = 0;
};

class JsonFilePreferencesStore::Writer {
public:
    // `verified`: piece files known to hold their content; `referenced`: those
    // the document on the disk refers to; `pinned`: those the document as read
    // refers to, kept until that document is copied aside.
    Writer(QString path, bool fileIsProtected, std::set<QByteArray> verified, std::set<QByteArray> referenced,
           std::set<QByteArray> pinned, const QJsonObject& onDisk, QObject* mainThread)
        : path_(std::move(path)),
          folder_(QFileInfo(path_).absolutePath()),
          pieces_(path_ + kPiecesSuffix),
          fileIsProtected_(fileIsProtected),
          verified_(std::move(verified)),
          referencedOnDisk_(std::move(referenced)),
          pinned_(std::move(pinned)),
          mainThread_(mainThread) {
        for (auto it = onDisk.begin(); it != onDisk.end(); ++it) onDisk_.emplace(it.key(), it.value());
    }

    // A state still waiting is written before the thread ends, even while paused: stop_ wakes the
    // loop, and run() returns only once the slot is empty.
    ~Writer() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_one();
        if (thread_.joinable()) thread_.join();
    }

    void post(Snapshot snapshot) {
        {
            std::lock_guard lock(mutex_);
            if (abandoned_) return;  // quitting: the disk keeps what it has
            // A copy still to be kept aside goes with the state that replaces this one.
            if (next_ && next_->keepAside && !snapshot.keepAside) snapshot.keepAside = std::move(next_->keepAside);
            snapshot.generation = ++posted_;
            next_ = std::move(snapshot);
            if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
        }
        wake_.notify_one();
    }

    bool flush() {
        std::unique_lock lock(mutex_);
        paused_ = false;
        wake_.notify_one();
        done_.wait(lock, [this] { return finished_ >= posted_ || abandoned_; });
        return lastSucceeded_;
    }

    // Waits at most `bound`; then gives up what is being written and stops.
    bool flushWithin(std::chrono::milliseconds bound) {
        std::unique_lock lock(mutex_);
        paused_ = false;
        wake_.notify_one();
        if (abandoned_) return false;
        if (done_.wait_for(lock, bound, [this] { return finished_ >= posted_; })) return lastSucceeded_;
        qWarning("Preferences: a write of %s is given up at quitting; the files keep the state written before",
                 qPrintable(path_));
        abandoned_ = true;
        stop_ = true;
        next_.reset();
        wake_.notify_one();
        return false;
    }

    // Also true while a state is being written, not just while it waits in the slot.
    bool pending() const {
        std::lock_guard lock(mutex_);
        return finished_ < posted_;
    }

    bool lastSucceeded() const {
        std::lock_guard lock(mutex_);
        return lastSucceeded_;
    }

    QString keptAsidePath() const {
        std::lock_guard lock(mutex_);
        return keptAsidePath_;
    }

    WriteCounts counts() const {
        std::lock_guard lock(mutex_);
        return counts_;
    }

    // Holds back the next write but does not interrupt one under way. Changes posted meanwhile
    // collect in the slot as the newest state.
    void setPaused(bool paused) {
        {
            std::lock_guard lock(mutex_);
            paused_ = paused;
        }
        wake_.notify_one();
    }

    // Touched on the main thread only.
    std::function<void(bool)> failureHandler;
    // Set before the first write.
    std::function<void()> hugePieceWriteHook;

private:
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stop_ || (next_ && !paused_); });
            if (!next_) return;  // stopped with nothing left to write
            Snapshot snapshot = std::move(*next_);
            next_.reset();
            lock.unlock();

            if (snapshot.keepAside) {
                pinned_.insert(snapshot.keepAside->pieces.begin(), snapshot.keepAside->pieces.end());
                keepAside_ = std::move(snapshot.keepAside);
            }
            WriteCounts written;
            QString error;
            const bool succeeded = write(snapshot, written, error);
            const std::uint64_t generation = snapshot.generation;
            snapshot = {};           // let go of the values outside the lock
            if (abandoned_) return;  // given up at quitting: nobody waits for a report

            if (succeeded == failing_) {
                failing_ = !succeeded;
                // Once per spell of failures, and once when it ends.
                if (failing_)
                    qWarning(
                        "Preferences cannot be written to %s (%s); the values stay in memory and are "
                        "written with the next change",
                        qPrintable(folder_), qPrintable(error));
                else
                    qInfo("Preferences are written to %s again", qPrintable(folder_));
                const bool failing = failing_;
                QMetaObject::invokeMethod(
                    mainThread_,
                    [this, failing] {
                        if (failureHandler) failureHandler(failing);
                    },
                    Qt::QueuedConnection);
            }

            lock.lock();
            finished_ = generation;
            lastSucceeded_ = succeeded;
            counts_.documents += written.documents;
            counts_.pieceFiles += written.pieceFiles;
            counts_.bytes += written.bytes;
            done_.notify_all();
        }
    }

    bool write(const Snapshot& snapshot, WriteCounts& written, QString& error) {
        if (fileIsProtected_) {
            error = QStringLiteral("%1 is in the way and cannot be read").arg(path_);
            return false;
        }
        if (!makeDirectories(folder_)) {
            error = errorText("cannot create the folder", folder_);
            return false;
        }
        if (keepAside_ && !writeKeptAside(error)) return false;

        // While a huge piece is not on the disk, the value holding it is first
        // written in its lighter form, or as it is on the disk, so that the
        // rest of the state is there at once.
        // A value whose piece was found damaged since it was posted goes as it is on the disk.
        std::map<QString, StoredValue> values;
        std::map<QString, QJsonValue> unreadable = snapshot.unreadable;
        for (const auto& [key, value] : snapshot.values) {
            const auto* pieces = std::get_if<DataPieces>(&value);
            if (!pieces || !anyDamaged(*pieces))
                values.emplace(key, value);
            else if (const auto onDisk = onDisk_.find(key); onDisk != onDisk_.end())
                unreadable.emplace(key, onDisk->second);
        }

        std::map<QString, StoredValue> light;
        std::map<QString, QJsonValue> raw = unreadable;
        bool deferred = false;
        for (const auto& [key, value] : values) {
            const auto* pieces = std::get_if<DataPieces>(&value);
            if (!pieces || !holdsUnwrittenHugePiece(*pieces)) {
                light.emplace(key, value);
                continue;
            }
            deferred = true;
            const auto interim = snapshot.interims.find(key);
            if (interim != snapshot.interims.end() && !holdsUnwrittenHugePiece(interim->second))
                light.emplace(key, interim->second);
            else if (const auto onDisk = onDisk_.find(key); onDisk != onDisk_.end())
                raw.emplace(key, onDisk->second);
        }
        if (deferred && !writeState(light, raw, written, error)) return false;
        if (abandoned_) return false;
        return writeState(values, unreadable, written, error);
    }

    static bool holdsUnwrittenHugePiece(const DataPieces& pieces) {
        return std::any_of(pieces.begin(), pieces.end(),
                           [](const auto& piece) { return piece->size() >= hugePieceSize && !piece->isInFile(); });
    }

    // One document with the pieces it needs; `raw` values go in as they are.
    bool writeState(const std::map<QString, StoredValue>& values, const std::map<QString, QJsonValue>& raw,
                    WriteCounts& written, QString& error) {
        // Huge pieces made in parts go to their files first, as they are made:
        // their names are known only once they are whole.
        for (const auto& [key, value] : values) {
            if (const auto* pieces = std::get_if<DataPieces>(&value))
                for (const auto& piece : *pieces)
                    if (piece->size() >= hugePieceSize && !writeMadeInParts(*piece, written, error)) {
                        removeUnreferencedPieces();
                        return false;
                    }
        }
        std::map<QByteArray, std::shared_ptr<const DataPiece>> files;
        QJsonObject document;
        for (const auto& [key, value] : values) {
            document.insert(key, std::visit(
                                     [&files](const auto& v) -> QJsonObject {
                                         using T = std::decay_t<decltype(v)>;
                                         if constexpr (std::is_same_v<T, DataPieces>)
                                             return encodePieces(v, files);
                                         else
                                             return encodeScalar(v);
                                     },
                                     value));
        }
        std::set<QByteArray> referenced;
        for (const auto& [key, value] : raw) {
            document.insert(key, value);
            collectPieceNames(value, referenced);
        }
        const QByteArray bytes = QJsonDocument(document).toJson(QJsonDocument::Indented);

        // The pieces first, so that the document never refers to a file that is not complete.
        bool succeeded = writePieces(files, written, error);
        if (succeeded) succeeded = replaceFile(path_, bytes, error);
        if (succeeded) {
            ++written.documents;
            written.bytes += quint64(bytes.size());
            for (const auto& [name, piece] : files) referenced.insert(name);
            referencedOnDisk_ = std::move(referenced);
            onDisk_.clear();
            for (auto it = document.begin(); it != document.end(); ++it) onDisk_.emplace(it.key(), it.value());
            // The rename is done either way; only its durability is in question.
            if (!syncDirectory(folder_)) qWarning("Preferences folder %s cannot be synced", qPrintable(folder_));
        }
        removeUnreferencedPieces();
        return succeeded;
    }

    static QJsonObject encodePieces(const DataPieces& pieces,
                                    std::map<QByteArray, std::shared_ptr<const DataPiece>>& files) {
        const auto inPlace = [](const QByteArray& bytes) { return QJsonValue(QString::fromLatin1(bytes.toBase64())); };
        // Without a large piece the value is one string, as a value set whole is.
        const bool anyLarge = std::any_of(pieces.begin(), pieces.end(),
                                          [](const auto& piece) { return piece->exactSize() >= pieceFileSize; });
        if (!anyLarge) return tagged("bytes", inPlace(joinedBytes(pieces)));
        QJsonArray parts;
        for (const auto& piece : pieces) {
            if (piece->exactSize() < pieceFileSize) {
                parts.append(inPlace(piece->bytes()));
                continue;
            }
            const QByteArray name = piece->contentName();
            files.emplace(name, piece);
            parts.append(QJsonObject{{QStringLiteral("file"), QString::fromLatin1(name)},
                                     {QStringLiteral("size"), piece->exactSize()}});
        }
        return tagged("bytes", parts);
    }

    // Writes a piece made in parts to a temporary file as it is made, its
    // digest made on the way, then renames it to that digest. Nothing to do
    // for a piece already made.
    bool writeMadeInParts(const DataPiece& piece, WriteCounts& written, QString& error) {
        const DataPiece::PartMaker make = piece.partMaker();
        if (!make) return true;
        if (!makeDirectories(pieces_)) {
            error = errorText("cannot create the folder", pieces_);
            return false;
        }
        QByteArray temporary = QFile::encodeName(pieces_ + QLatin1Char('/') + kNewPiecePrefix) + "XXXXXX";
        const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);  // created with mode 0600
        if (fd < 0) {
            error = errorText("cannot create", QFile::decodeName(temporary));
            return false;
        }
        QCryptographicHash digest(QCryptographicHash::Blake2b_256);
        const Cancel cancel{&abandoned_, &hugePieceWriteHook};
        QByteArray part;
        part.reserve(kPartSize + 2 * 1024 * 1024);
        qsizetype size = 0;
        bool failed = false;
        const bool made = make([&](const char* data, qsizetype length) {
            digest.addData(QByteArrayView(data, length));
            part.append(data, length);
            size += length;
            if (part.size() < kPartSize) return true;
            failed = !writeAll(fd, part, cancel);
            part.resize(0);
            return !failed;
        });
        bool succeeded = made && !failed && writeAll(fd, part, cancel) && ::fsync(fd) == 0;
        if (::close(fd) != 0) succeeded = false;
        if (!succeeded) {
            error = errorText("cannot write", QFile::decodeName(temporary));
            ::unlink(temporary.constData());
            return false;
        }
        const QByteArray name = digest.result().toHex();
        const QString file = pieces_ + QLatin1Char('/') + QString::fromLatin1(name);
        if (verified_.count(name) && QFileInfo(file).size() == size) {
            // The same content is there whole already: it stays as it is.
            ::unlink(temporary.constData());
        } else {
            verified_.erase(name);
            if (::rename(temporary.constData(), QFile::encodeName(file).constData()) != 0) {
                error = errorText("cannot replace", file);
                ::unlink(temporary.constData());
                return false;
            }
            if (!syncDirectory(pieces_)) {
                error = errorText("cannot sync the folder", pieces_);
                ::unlink(QFile::encodeName(file).constData());
                return false;
            }
            ++written.pieceFiles;
            written.bytes += quint64(size);
        }
        verified_.insert(name);
        piece.madeInto(file, name, size);
        return true;
    }

    // Writes the pieces that are not on the disk yet. A file known to hold its
    // content is trusted while it is there with its size, so an unchanged
    // piece costs one look at the folder.
    bool writePieces(const std::map<QByteArray, std::shared_ptr<const DataPiece>>& files, WriteCounts& written,
                     QString& error) {
        bool wroteAny = false;
        for (const auto& [name, piece] : files) {
            const QString file = pieces_ + QLatin1Char('/') + QString::fromLatin1(name);
            const bool huge = piece->exactSize() >= hugePieceSize;
            if (verified_.count(name) && QFileInfo(file).size() == piece->exactSize()) {
                if (huge) piece->keepOnlyIn(file);
                continue;
            }
            if (!makeDirectories(pieces_)) {
                error = errorText("cannot create the folder", pieces_);
                return false;
            }
            verified_.erase(name);
            const Cancel cancel{huge ? &abandoned_ : nullptr, huge ? &hugePieceWriteHook : nullptr};
            const QByteArray bytes = piece->bytes();
            if (bytes.size() != piece->exactSize()) {
                error = QStringLiteral("the piece %1 is no longer there to be written again").arg(file);
                return false;
            }
            if (!replaceFile(file, bytes, error, cancel)) return false;
            verified_.insert(name);
            // On the disk now: the memory of a huge piece's bytes goes. (Small
            // ones stay, so that a folder removed meanwhile is written again whole.)
            if (huge) piece->keepOnlyIn(file);
            wroteAny = true;
            ++written.pieceFiles;
            written.bytes += quint64(piece->exactSize());
        }
        if (wroteAny && !syncDirectory(pieces_)) {
            error = errorText("cannot sync the folder", pieces_);
            return false;
        }
        return true;
    }

    // Pieces this store wrote or read that no document on the disk needs; after
    // a failed write, that includes those it had just written.
    void removeUnreferencedPieces() {
        // Goes through verified_ and not the folder, so it does not delete files unknown to this
        // writer. A file that cannot be deleted is simply forgotten here; load() looks for
        // unreferenced pieces at the next start.
        for (auto it = verified_.begin(); it != verified_.end();) {
            if (referencedOnDisk_.count(*it) || pinned_.count(*it)) {
                ++it;
                continue;
            }
            ::unlink(QFile::encodeName(pieces_ + QLatin1Char('/') + QString::fromLatin1(*it)).constData());
            it = verified_.erase(it);
        }
    }

    // The document as read, under a name no file has, with links to its pieces.
    bool writeKeptAside(QString& error) {
        // The copy is completed under a temporary name, then linked to its final one and the
        // temporary name dropped, so a half-written copy never appears under the final name.
        const auto temporary = writeTemporary(path_ + kTemporarySuffix, keepAside_->document, error);
        if (!temporary) return false;
        // A hard link never replaces a file that appeared under that name meanwhile.
        QString target = keepAside_->path;
        // If the name was taken since it was chosen, "-2", "-3" and so on are tried. Any other
        // error ends the attempt, as a different name would not help.
        for (int attempt = 2; ::link(temporary->constData(), QFile::encodeName(target).constData()) != 0; ++attempt) {
            if (errno != EEXIST) {
                error = errorText("cannot keep a copy as", target);
                ::unlink(temporary->constData());
                return false;
            }
            target = keepAside_->path + QLatin1Char('-') + QString::number(attempt);
        }
        ::unlink(temporary->constData());
        if (!pinned_.empty()) {
            const QString folder = target + kPiecesSuffix;
            if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST) {
                error = errorText("cannot create the folder", folder);
                return false;
            }
            // A hard link shares the file's data, so the copy costs no space and keeps its content
            // when the store later deletes its own name for the piece.
            for (const QByteArray& name : pinned_) {
                const QString from = pieces_ + QLatin1Char('/') + QString::fromLatin1(name);
                const QString to = folder + QLatin1Char('/') + QString::fromLatin1(name);
                // A piece that is already linked is fine, and so is one that does not exist: an
                // unreadable value may be unreadable precisely because its file is missing.
                if (::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0 &&
                    errno != EEXIST && errno != ENOENT) {
                    error = errorText("cannot keep a copy as", to);
                    return false;
                }
            }
            syncDirectory(folder);
        }
        syncDirectory(folder_);
        qWarning("Preferences file %s as it was read is kept as %s", qPrintable(path_), qPrintable(target));
        // From here on the copy holds its own links, so the original pieces are no longer pinned
        // and can go when the new document does not use them.
        keepAside_.reset();
        pinned_.clear();
        // Only the path is read by the main thread; the fields cleared above belong to this one.
        std::lock_guard lock(mutex_);
        keptAsidePath_ = target;
        return true;
    }

    const QString path_;
    const QString folder_;
    const QString pieces_;
    const bool fileIsProtected_;

    // The writer thread's own.
    std::set<QByteArray> verified_;
    std::set<QByteArray> referencedOnDisk_;
    std::set<QByteArray> pinned_;
    std::optional<Snapshot::KeepAside> keepAside_;
    bool failing_ = false;
    // The values as the document on the disk holds them.
    std::map<QString, QJsonValue> onDisk_;
    // Set when quitting gave up the writes.
    std::atomic<bool> abandoned_ = false;

    QObject* const mainThread_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::optional<Snapshot> next_;
    // finished_ never passes posted_, and the two are equal exactly when no write is outstanding.
    std::uint64_t posted_ = 0;
    std::uint64_t finished_ = 0;
    // Starts true, so a store that has not written anything reports no failure.
    bool lastSucceeded_ = true;
    bool paused_ = false;
    bool stop_ = false;
    QString keptAsidePath_;
    WriteCounts counts_;
    std::thread thread_;
};

// ---- JSON file: the store --------------------------------------------------

QString JsonFilePreferencesStore::defaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/preferences.json");
}

// The context has to exist before load(), which hands it to the writer. It belongs to the thread
// that constructs the store, so failure reports arrive there.
JsonFilePreferencesStore::JsonFilePreferencesStore(QString path)
    : path_(std::move(path)), mainThreadContext_(std::make_unique<QObject>()) {
    load();
}

JsonFilePreferencesStore::~JsonFilePreferencesStore() {
    writer_->flushWithin(closingBound);
    writer_.reset();  // before the context its reports go to
}

QString JsonFilePreferencesStore::folder() const { return QFileInfo(path_).absolutePath(); }

void JsonFilePreferencesStore::load() {
    const QFileInfo info(path_);
    const QDir directory = info.absoluteDir();
    const QString piecesFolder = this->piecesFolder();
    std::set<QByteArray> verified, referenced, pinned;
    QJsonObject onDisk;
    const auto startWriter = [&] {
        writer_ = std::make_unique<Writer>(path_, fileIsProtected_, verified, referenced, pinned, onDisk,
                                           mainThreadContext_.get());
    };

    // Temporary files of writes that never finished (the program was killed).
    const QStringList leftovers = directory.entryList({info.fileName() + kTemporarySuffix + QStringLiteral("??????")},
                                                      QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : leftovers) QFile::remove(directory.filePath(name));

    QByteArray document;
    if (info.exists()) {
        QFile file(path_);
        if (file.open(QIODevice::ReadOnly)) document = file.readAll();
        if (!file.isOpen() || file.error() != QFile::NoError) {
            // Present but unreadable (permissions, I/O error, a folder): leave it be.
            qWarning("Preferences file %s cannot be read: %s", qPrintable(path_), qPrintable(file.errorString()));
            fileIsProtected_ = true;
            startWriter();
            return;
        }
    }

    if (info.exists()) {
        QJsonParseError error;
        const QJsonDocument parsed = QJsonDocument::fromJson(document, &error);
        if (error.error != QJsonParseError::NoError || !parsed.isObject()) {
            moveAside();
            startWriter();
            return;
        }
        PieceReader reader(piecesFolder);
        const QJsonObject object = parsed.object();
        onDisk = object;
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (auto value = decodeEntry(it.value(), reader)) {
                if (const auto* pieces = std::get_if<DataPieces>(&*value);
                    pieces && anyUnchecked(*pieces, reader.unchecked()))
                    uncheckedAsRead_.emplace(it.key(), it.value());
                values_.emplace(it.key(), std::move(*value));
            } else {
                unreadable_.emplace(it.key(), it.value());
                collectPieceNames(it.value(), referenced);
            }
        }
        if (!uncheckedAsRead_.empty()) documentWithUnchecked_ = document;
        verified = reader.names();
        referenced.insert(verified.begin(), verified.end());
        if (!unreadable_.empty()) {
            QStringList keys;
            for (const auto& [key, value] : unreadable_) keys << key;
            qWarning("Preferences file %s: %s cannot be read and stay%s as they are", qPrintable(path_),
                     qPrintable(keys.join(QStringLiteral(", "))), keys.size() == 1 ? "s" : "");
            documentAsRead_ = document;
            pinned = referenced;
        }
    }

    // Pieces nothing refers to: left by a write that was cut short, or by a
    // document that has been replaced since.
    const QDir pieces(piecesFolder);
    for (const QString& name : pieces.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const bool leftover = name.contains(kTemporarySuffix) &&
                              (isPieceName(QStringView(name).left(64)) || name.startsWith(kNewPiecePrefix));
        if (leftover || (isPieceName(name) && !referenced.count(name.toLatin1()))) QFile::remove(pieces.filePath(name));
    }
    startWriter();
}

void JsonFilePreferencesStore::moveAside() {
    // Kept under a name that no earlier one has, its pieces beside it.
    const QString candidate = freeAsideName(path_);
    // QFile::rename does not overwrite an existing file. Once moved, the path is free and the
    // store starts empty but can write; if moving fails, the document is protected instead.
    if (QFile::rename(path_, candidate)) {
        quarantinedPath_ = candidate;
        QFile::rename(piecesFolder(), candidate + kPiecesSuffix);
        qWarning("Preferences file %s was unreadable; kept as %s", qPrintable(path_), qPrintable(quarantinedPath_));
    } else {
        qWarning("Preferences file %s is unreadable and could not be moved aside", qPrintable(path_));
        fileIsProtected_ = true;
    }
}

std::optional<PreferenceValue> JsonFilePreferencesStore::object(const QString& key) const {
    const auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    if (const auto* pieces = std::get_if<DataPieces>(&it->second); pieces && anyDamaged(*pieces)) return std::nullopt;
    return std::visit(
        [](const auto& v) -> PreferenceValue {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, DataPieces>)
                return joinedBytes(v);
            else
                return v;
        },
        it->second);
}

std::optional<DataPieces> JsonFilePreferencesStore::dataPieces(const QString& key) const {
    const auto it = values_.find(key);
    if (it == values_.end() || !std::holds_alternative<DataPieces>(it->second)) return std::nullopt;
    if (anyDamaged(std::get<DataPieces>(it->second))) return std::nullopt;
    return std::get<DataPieces>(it->second);
}

void JsonFilePreferencesStore::setObject(const QString& key, const PreferenceValue& value) {
    replacingKey(key);
    interims_.erase(key);
    values_[key] = std::visit(
        [](const auto& v) -> StoredValue {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, QByteArray>)
                return DataPieces{std::make_shared<const DataPiece>(v)};
            else
                return v;
        },
        value);
    changed();
}

void JsonFilePreferencesStore::setDataPieces(const QString& key, const DataPieces& pieces) {
    replacingKey(key);
    values_[key] = pieces;
    interims_.erase(key);
    changed();
}

void JsonFilePreferencesStore::setDataPieces(const QString& key, const DataPieces& pieces, const DataPieces& interim) {
    replacingKey(key);
    values_[key] = pieces;
    interims_[key] = interim;
    changed();
}

void JsonFilePreferencesStore::removeObject(const QString& key) {
    const bool wasUnreadable = unreadable_.count(key) > 0;
    replacingKey(key);
    interims_.erase(key);
    if (values_.erase(key) == 0 && !wasUnreadable) return;
    changed();
}

void JsonFilePreferencesStore::replacingKey(const QString& key) {
    takeDamagedValues();
    uncheckedAsRead_.erase(key);
    if (unreadable_.erase(key) == 0 || keepAsideRequested_) return;
    // What the user had there is about to go: the document as read is kept first.
    keepAsideRequested_ = true;
}

void JsonFilePreferencesStore::changed() {
    // Inside a batch a change is only noted, so several setters lead to one write of the final
    // state.
    if (batchDepth_ > 0) {
        unsaved_ = true;
        return;
    }
    post();
}

void JsonFilePreferencesStore::endBatch() {
    // Only the outermost end posts: with two nested batches the depth goes from 2 to 1 and
    // returns, then to 0 and posts. A batch without changes posts nothing.
    if (--batchDepth_ > 0 || !unsaved_) return;
    unsaved_ = false;
    post();
}

void JsonFilePreferencesStore::takeDamagedValues() {
    for (auto it = uncheckedAsRead_.begin(); it != uncheckedAsRead_.end();) {
        const auto value = values_.find(it->first);
        const auto* pieces = value != values_.end() ? std::get_if<DataPieces>(&value->second) : nullptr;
        if (pieces && !anyDamaged(*pieces)) {
            ++it;
            continue;
        }
        if (pieces) {
            qWarning("Preferences file %s: %s cannot be read and stays as it is", qPrintable(path_),
                     qPrintable(it->first));
            unreadable_.emplace(it->first, it->second);
            values_.erase(value);
            interims_.erase(it->first);
            if (documentAsRead_.isNull()) {
                documentAsRead_ = documentWithUnchecked_;
                collectPieceNames(QJsonDocument::fromJson(documentAsRead_).object(), piecesAsRead_);
            }
        }
        it = uncheckedAsRead_.erase(it);
    }
    if (uncheckedAsRead_.empty()) documentWithUnchecked_ = QByteArray();
}

void JsonFilePreferencesStore::post() {
    takeDamagedValues();
    Snapshot snapshot{values_, interims_, unreadable_, std::nullopt, 0};
    if (keepAsideRequested_ && !documentAsRead_.isNull()) {
        snapshot.keepAside =
            Snapshot::KeepAside{freeAsideName(path_), std::move(documentAsRead_), std::move(piecesAsRead_)};
        documentAsRead_ = QByteArray();
        piecesAsRead_.clear();
    }
    writer_->post(std::move(snapshot));
}

bool JsonFilePreferencesStore::flush() { return writer_->flush(); }
bool JsonFilePreferencesStore::flushWithin(std::chrono::milliseconds bound) { return writer_->flushWithin(bound); }
void JsonFilePreferencesStore::setHugePieceWriteHook(std::function<void()> hook) {
    writer_->hugePieceWriteHook = std::move(hook);
}
bool JsonFilePreferencesStore::hasPendingWrites() const { return writer_->pending(); }
bool JsonFilePreferencesStore::lastWriteSucceeded() const { return writer_->lastSucceeded(); }
QString JsonFilePreferencesStore::keptAsidePath() const { return writer_->keptAsidePath(); }
JsonFilePreferencesStore::WriteCounts JsonFilePreferencesStore::writeCounts() const { return writer_->counts(); }
void JsonFilePreferencesStore::pauseWriting() { writer_->setPaused(true); }
void JsonFilePreferencesStore::resumeWriting() { writer_->setPaused(false); }

void JsonFilePreferencesStore::setWriteFailureHandler(std::function<void(bool failing)> handler) {
    // Called with true when writes begin to fail and with false when they work again; a store that
    // never failed makes no call. Set it on the main thread, where it is also read.
    writer_->failureHandler = std::move(handler);
}

}  // namespace orvane
