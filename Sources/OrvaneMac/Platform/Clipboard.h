// The general clipboard: a change counter that moves on every change of the
// contents (by any program, this one included), plain text, clear and write.
#pragma once

#include <QObject>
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

    // The application's own write: clear, set, and remember the counter that
    // the write produced, so it is not taken for somebody else's copy. The
    // changes it makes are announced once, after that counter is known.
    void writeOwnText(const QString& text);
    std::optional<std::int64_t> lastOwnChangeCount() const { return lastOwnChangeCount_; }

    // Called after a change of the contents where the platform announces one
    // (X11 does, for every program; the macOS pasteboard does not and is
    // polled). One handler at a time; an empty one removes it.
    void setChangeHandler(std::function<void()> handler) { changeHandler_ = std::move(handler); }

protected:
    // For implementations: the contents have changed and the counter has moved.
    void announceChange();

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
    void clearContents() override { text_.reset(); concealed_ = false; changed(); }
    void setPlainText(const QString& text) override { text_ = text; changed(); }

    // No text stands for an image, a file or an empty clipboard.
    void copyFromOtherProgram(std::optional<QString> text, bool concealed = false) {
        text_ = std::move(text);
        concealed_ = concealed;
        changed();
    }
    void setAnnouncesChanges(bool announces) { announcesChanges_ = announces; }

private:
    void changed() {
        ++changeCount_;
        if (announcesChanges_) announceChange();
    }

    std::int64_t changeCount_ = 0;
    std::optional<QString> text_;
    bool concealed_ = false;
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

signals:
    // Emitted after the counter has moved (the change handler runs after it).
    void changed();

private:
    std::int64_t changeCount_ = 0;
};

}  // namespace orvane
