#include "Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <algorithm>
#include <utility>

#include "X11ClipboardReader.h"

namespace orvane {

namespace {

QClipboard* systemClipboard() { return QGuiApplication::clipboard(); }

const QMimeData* clipboardContents() {
    QClipboard* clipboard = systemClipboard();
    return clipboard ? clipboard->mimeData(QClipboard::Clipboard) : nullptr;
}

}  // namespace

std::chrono::milliseconds clipboardReadAllowance(std::int64_t bytesReceived) {
    const std::int64_t mebibytes = std::max<std::int64_t>(bytesReceived, 0) >> 20;
    return std::chrono::milliseconds(std::min<std::int64_t>(2000 + 1000 * mebibytes, 60'000));
}

ClipboardRead ClipboardRead::ofLatin1(const QByteArray& bytes) {
    const QByteArray utf8 = QString::fromLatin1(bytes).toUtf8();
    return of(std::string(utf8.constData(), std::size_t(utf8.size())), false);
}

SharedText sharedText(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return std::make_shared<const std::string>(utf8.constData(), std::size_t(utf8.size()));
}

bool Clipboard::writeOwnText(SharedText text) {
    // Platforms announce the write from inside it, before its counter could be
    // remembered; a listener then would take the write for another program's copy.
    writingOwnText_ = true;
    replaceContents(text);
    lastOwnChangeCount_ = changeCount();
    const bool took = holdsOwnText(text);
    writingOwnText_ = false;
    if (std::exchange(changedDuringOwnWrite_, false)) announceChange();
    return took;
}

void Clipboard::replaceContents(const SharedText& text) {
    clearContents();
    setPlainText(QString::fromUtf8(text->data(), qsizetype(text->size())));
}

void Clipboard::announceChange() {
    if (writingOwnText_) {
        changedDuringOwnWrite_ = true;
        return;
    }
    // A copy, so a handler may replace itself while it runs.
    if (const std::function<void()> handler = changeHandler_) handler();
}

QtClipboard::QtClipboard() {
    // dataChanged is the clipboard mode only; the X11 selection has its own signal.
    QObject::connect(systemClipboard(), &QClipboard::dataChanged, this, [this] {
        ++changeCount_;
        emit changed();
        announceChange();
    });
#if QT_CONFIG(xcb)
    if (QGuiApplication::platformName() == QLatin1String("xcb")) reader_ = X11ClipboardReader::connect();
#endif
}

QtClipboard::~QtClipboard() = default;

void QtClipboard::readText(std::function<void(ClipboardRead)> done) {
#if QT_CONFIG(xcb)
    if (reader_) return reader_->read(std::move(done));
#endif
    // Qt's own contents, or offscreen: nothing to wait for.
    if (isConcealed()) return done(ClipboardRead::of(std::nullopt, true));
    done(ClipboardRead::of(plainText(), false));
}

std::optional<QString> QtClipboard::plainText() const {
    // The list of formats comes with the change; asking for data makes the
    // owner answer, so only plain text is ever fetched.
    const QMimeData* contents = clipboardContents();
    if (!contents) return std::nullopt;
    const QStringList formats = contents->formats();
    // Qt names the X11 text targets (UTF8_STRING, STRING, TEXT) "text/plain".
    if (formats.contains(QLatin1String("text/plain"))) return contents->text();
    // Offered only with a charset: fetched under the exact name offered,
    // since Qt asks for the lower-case spelling alone.
    for (const QString& format : formats) {
        if (format.compare(QLatin1String("text/plain;charset=utf-8"), Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(contents->data(format));
    }
    return std::nullopt;
}

bool QtClipboard::isConcealed() const {
    const QMimeData* contents = clipboardContents();
    if (!contents) return false;
    const QStringList formats = contents->formats();
    for (const QString& hint :
         {QStringLiteral("x-kde-passwordManagerHint"), QStringLiteral("application/x-kde-passwordManagerHint")}) {
        if (formats.contains(hint) && contents->data(hint).trimmed() == "secret") return true;
    }
    return false;
}

void QtClipboard::clearContents() { systemClipboard()->clear(QClipboard::Clipboard); }

void QtClipboard::setPlainText(const QString& text) { replaceContents(sharedText(text)); }

namespace {

// Plain text served from a shared UTF-8 text. Qt's own QMimeData::setText
// would keep a UTF-16 copy of it for as long as the application owns the
// clipboard; this keeps none, and each request gets its bytes fresh. (A
// view into the shared text could outlive it: Qt keeps what it hands out
// for a transfer in pieces after the contents are replaced.)
class SharedTextMimeData : public QMimeData {
public:
    explicit SharedTextMimeData(SharedText text) : text_(std::move(text)) {}
    const SharedText& sharedText() const { return text_; }

    // Qt's X11 clipboard offers "text/plain" as UTF8_STRING, STRING (in
    // Latin-1) and TEXT; programs that ask by MIME type get the UTF-8 too.
    QStringList formats() const override {
        return {QStringLiteral("text/plain"), QStringLiteral("text/plain;charset=utf-8")};
    }
    bool hasFormat(const QString& format) const override { return formats().contains(format); }

protected:
    QVariant retrieveData(const QString& format, QMetaType) const override {
        if (!hasFormat(format)) return {};
        return QByteArray(text_->data(), qsizetype(text_->size()));
    }

private:
    SharedText text_;
};

}  // namespace

void QtClipboard::replaceContents(const SharedText& text) {
    auto* contents = new SharedTextMimeData(text);
    written_ = contents;
    systemClipboard()->setMimeData(contents, QClipboard::Clipboard);
}

SharedText QtClipboard::ownText() const {
    const QMimeData* contents = systemClipboard()->mimeData(QClipboard::Clipboard);
    if (!contents) return {};
    if (contents == written_) return static_cast<const SharedTextMimeData*>(contents)->sharedText();
    if (!contents->hasText()) return {};
    const QByteArray text = contents->text().toUtf8();
    return std::make_shared<const std::string>(text.constData(), std::size_t(text.size()));
}

bool QtClipboard::holdsOwnText(const SharedText& text) const {
    // On X11 this asks the server who owns the clipboard: after a refused
    // write Qt still keeps the contents, but hands out the other owner's.
    const QMimeData* contents = clipboardContents();
    return contents && contents == written_ && static_cast<const SharedTextMimeData*>(contents)->sharedText() == text;
}

}  // namespace orvane
