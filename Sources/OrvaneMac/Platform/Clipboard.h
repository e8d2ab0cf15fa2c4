// The general clipboard: a change counter that moves on every change of the
// contents (by any program, this one included), plain text, clear and write.
#pragma once

#include <QMimeData>
#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

namespace orvane {

class Clipboard {
public:
    virtual ~Clipboard() = default;

    virtual std::int64_t changeCount() const = 0;
    // The plain text, or nothing when the clipboard holds no text.
    virtual std::optional<QString> plainText() const = 0;
    // Whether the copying program marked the contents as secret (password managers).
    virtual bool isConcealed() const = 0;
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
    bool writeOwnText(const QString& text);
    std::optional<std::int64_t> lastOwnChangeCount() const { return lastOwnChangeCount_; }

    // Called after a change of the contents where the platform announces one
    // (X11 does, for every program; the macOS pasteboard does not and is
    // polled). One handler at a time; an empty one removes it.
    void setChangeHandler(std::function<void()> handler) { changeHandler_ = std::move(handler); }

protected:
    // For implementations: the contents have changed and the counter has moved.
    void announceChange();
    // Puts `text` in place of everything on the clipboard: clear, then set.
    virtual void replaceContents(const QString& text) {
        clearContents();
        setPlainText(text);
    }
    // Whether the clipboard holds the application's own write of `text`.
    virtual bool holdsOwnText(const QString& text) const { return plainText() == text; }

private:
    std::optional<std::int64_t> lastOwnChangeCount_;
    std::function<void()> changeHandler_;
    bool writingOwnText_ = false;
    bool changedDuringOwnWrite_ = false;
};

// In memory, for tests; `copyFromOtherProgram` plays the other program. Like
// the X11 clipboard it announces every change, its own writes included, at
// once; switched off it behaves like the macOS pasteboard and is only polled.
class MemoryClipboard : public Clipboard {
public:
    std::int64_t changeCount() const override { return changeCount_; }
    std::optional<QString> plainText() const override { return text_; }
    bool isConcealed() const override { return concealed_; }
    // A write that loses to a landed copy still moves the counter, as Qt
    // reports a refused X11 write like any other.
    void clearContents() override {
        if (!landed_) {
            text_.reset();
            concealed_ = false;
        }
        changed();
    }
    void setPlainText(const QString& text) override {
        if (!landed_) text_ = text;
        changed();
    }

    // No text stands for an image, a file or an empty clipboard.
    void copyFromOtherProgram(std::optional<QString> text, bool concealed = false) {
        landed_ = false;
        text_ = std::move(text);
        concealed_ = concealed;
        changed();
    }
    // Another program's copy that is on the clipboard already while the news
    // of it is still on the way, as on X11 between a copy and its event:
    // reads see it, the counter has not moved, and the application's own
    // writes lose to it until `deliverLandedCopy()` tells of it.
    void landCopyFromOtherProgram(const QString& text) {
        landed_ = true;
        text_ = text;
        concealed_ = false;
    }
    void deliverLandedCopy() {
        landed_ = false;
        changed();
    }
    bool announcesChanges() const override { return announcesChanges_; }
    void setAnnouncesChanges(bool announces) { announcesChanges_ = announces; }

protected:
    // Compared without a read, so tests that count reads see only the monitor's.
    bool holdsOwnText(const QString& text) const override { return text_ == text; }

private:
    void changed() {
        ++changeCount_;
        if (announcesChanges_) announceChange();
    }

    std::int64_t changeCount_ = 0;
    std::optional<QString> text_;
    bool concealed_ = false;
    bool landed_ = false;
    bool announcesChanges_ = true;
};

// The Qt clipboard's clipboard mode; the counter rises on every dataChanged.
class QtClipboard : public QObject, public Clipboard {
    Q_OBJECT
public:
    QtClipboard();
    std::int64_t changeCount() const override { return changeCount_; }
    std::optional<QString> plainText() const override;
    bool isConcealed() const override;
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
    void replaceContents(const QString& text) override;
    bool holdsOwnText(const QString& text) const override;

private:
    std::int64_t changeCount_ = 0;
    // The contents of the last own write; Qt deletes them once replaced.
    QPointer<QMimeData> written_;
};

}  // namespace orvane
