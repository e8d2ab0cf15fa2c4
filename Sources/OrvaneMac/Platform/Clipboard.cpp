#include "Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <utility>

namespace orvane {

namespace {

QClipboard* systemClipboard() { return QGuiApplication::clipboard(); }

const QMimeData* clipboardContents() {
    QClipboard* clipboard = systemClipboard();
    return clipboard ? clipboard->mimeData(QClipboard::Clipboard) : nullptr;
}

}  // namespace

void Clipboard::writeOwnText(const QString& text) {
    // Platforms announce the write from inside it, before its counter could be
    // remembered; a listener then would take the write for another program's copy.
    writingOwnText_ = true;
    clearContents();
    setPlainText(text);
    lastOwnChangeCount_ = changeCount();
    writingOwnText_ = false;
    if (std::exchange(changedDuringOwnWrite_, false)) announceChange();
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
}

std::optional<QString> QtClipboard::plainText() const {
    // The list of formats comes with the change; asking for data makes the
    // owner answer, so only plain text is ever fetched.
    const QMimeData* contents = clipboardContents();
    if (!contents || !contents->formats().contains(QLatin1String("text/plain"))) return std::nullopt;
    return contents->text();
}

bool QtClipboard::isConcealed() const {
    const QMimeData* contents = clipboardContents();
    if (!contents) return false;
    const QStringList formats = contents->formats();
    for (const QString& hint : {QStringLiteral("x-kde-passwordManagerHint"),
                               QStringLiteral("application/x-kde-passwordManagerHint")}) {
        if (formats.contains(hint) && contents->data(hint).trimmed() == "secret") return true;
    }
    return false;
}

void QtClipboard::clearContents() { systemClipboard()->clear(QClipboard::Clipboard); }

void QtClipboard::setPlainText(const QString& text) { systemClipboard()->setText(text, QClipboard::Clipboard); }

}  // namespace orvane
