// The general clipboard: a change counter that moves on every change of the
// contents (by any program, this one included), plain text, clear and write.
#pragma once

#include <QMimeData>
#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Scheduler.h"

namespace orvane {

// What one read of the clipboard found.
struct ClipboardRead {
    enum class Outcome {
        text,       // `text` holds the plain text, as the copying program's UTF-8 bytes
        noText,     // an image, files, nothing
        concealed,  // marked secret by the copying program: the text was not fetched
        failed,     // the copying program did not hand its text over in time, or refused
    };
    Outcome outcome = Outcome::noText;
    // Handed to the engine as it is: a huge copy is not converted to UTF-16
    // and back. Not checked here: bytes that are not UTF-8 come as they were.
    std::string text;

    static ClipboardRead of(std::optional<std::string> text, bool concealed) {
        if (concealed) return {Outcome::concealed, {}};
        if (!text) return {Outcome::noText, {}};
        return {Outcome::text, std::move(*text)};
    }
    static ClipboardRead of(const std::optional<QString>& text, bool concealed) {
        if (!text) return of(std::optional<std::string>(), concealed);
        const QByteArray utf8 = text->toUtf8();
        return of(std::optional<std::string>(std::in_place, utf8.constData(), std::size_t(utf8.size())), concealed);
    }
    static ClipboardRead of(std::nullopt_t, bool concealed) { return of(std::optional<std::string>(), concealed); }
    // Bytes under a Latin-1 target (STRING), in UTF-8.
    static ClipboardRead ofLatin1(const QByteArray& bytes);
    bool operator==(const ClipboardRead&) const = default;
};

// A text in UTF-8 shared with whoever else holds it (a cleaning's result):
// a clipboard that serves it from there keeps no copy of its own.
using SharedText = std::shared_ptr<const std::string>;
SharedText sharedText(const QString& text);

// How long a read of another program's copy may take in all: 2 s, and 1 s
// more for every MiB that has arrived, at most a minute. A large copy from a
// program that keeps handing it over arrives; one that stalls, dies halfway
// or drips is given up on after about 2 s.
std::chrono::milliseconds clipboardReadAllowance(std::int64_t bytesReceived);

class Clipboard {
public:
    virtual ~Clipboard() = default;

    virtual std::int64_t changeCount() const = 0;
    // Reads the current contents' plain text, unless the copying program
    // marked them secret, and hands the outcome to `done` on the main thread,
    // at once or on a later turn of the event loop; the event loop never
    // waits for the copying program. A read asked for while another is under
    // way replaces it: the earlier `done` is never called.
    virtual void readText(std::function<void(ClipboardRead)> done) = 0;
    virtual void clearContents() = 0;
    virtual void setPlainText(const QString& text) = 0;
    // Whether every change of the contents comes to the change handler below,
    // so that nobody needs to poll the counter.
    virtual bool announcesChanges() const = 0;

    // The application's own write: replace the contents, and remember the
    // counter that the write produced, so it is not taken for somebody else's
    // copy. The changes it makes are announced once, after that counter is
    // known. True when the write took: the clipboard holds the text now. (An
    // X server refuses a write stamped before another program's newer copy.)
    bool writeOwnText(const QString& text) { return writeOwnText(sharedText(text)); }
    bool writeOwnText(SharedText text);
    std::optional<std::int64_t> lastOwnChangeCount() const { return lastOwnChangeCount_; }

    // Called after a change of the contents where the platform announces one
    // (X11 does, for every program; the macOS pasteboard does not and is
    // polled). One handler at a time; an empty one removes it.
    void setChangeHandler(std::function<void()> handler) { changeHandler_ = std::move(handler); }

protected:
    // For implementations: the contents have changed and the counter has moved.
    void announceChange();
    // Puts `text` in place of everything on the clipboard: clear, then set.
    virtual void replaceContents(const SharedText& text);
    // Whether the clipboard holds the application's own write of `text`.
    virtual bool holdsOwnText(const SharedText& text) const = 0;

private:
    std::optional<std::int64_t> lastOwnChangeCount_;
    std::function<void()> changeHandler_;
    bool writingOwnText_ = false;
    bool changedDuringOwnWrite_ = false;
};

class X11ClipboardReader;

// The Qt clipboard's clipboard mode; the counter rises on every dataChanged.
// On X11 another program's copy is read on a connection of its own, off the
// event loop (X11ClipboardReader); Qt would wait for the copying program
// inside the event loop. Elsewhere (offscreen) Qt's contents are local and
// read at once.
class QtClipboard : public QObject, public Clipboard {
    Q_OBJECT
public:
    QtClipboard();
    ~QtClipboard() override;
    std::int64_t changeCount() const override { return changeCount_; }
    // Through Qt, at once: only where Qt holds the contents itself.
    std::optional<QString> plainText() const;
    bool isConcealed() const;
    // The text Qt serves for this application, as UTF-8 (the shared text of
    // the last own write, without a copy); null when another program owns
    // the clipboard or it holds no text.
    SharedText ownText() const;
    void readText(std::function<void(ClipboardRead)> done) override;
    void clearContents() override;
    void setPlainText(const QString& text) override;
    // dataChanged is what moves the counter: nothing would be found by polling.
    bool announcesChanges() const override { return true; }

signals:
    // Emitted after the counter has moved (the change handler runs after it).
    void changed();

protected:
    // One change instead of two: an empty clipboard in between would make a
    // program pasting at that moment get nothing.
    void replaceContents(const SharedText& text) override;
    bool holdsOwnText(const SharedText& text) const override;

private:
    std::int64_t changeCount_ = 0;
    // The contents of the last own write; Qt deletes them once replaced.
    QPointer<QMimeData> written_;
    std::unique_ptr<X11ClipboardReader> reader_;
};

}  // namespace orvane
