// The general clipboard: a change counter that moves on every change of the
// contents (by any program, this one included), plain text, clear and write.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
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
    // the write produced, so it is not taken for somebody else's copy.
    void writeOwnText(const QString& text) {
        clearContents();
        setPlainText(text);
        lastOwnChangeCount_ = changeCount();
    }
    std::optional<std::int64_t> lastOwnChangeCount() const { return lastOwnChangeCount_; }

private:
    std::optional<std::int64_t> lastOwnChangeCount_;
};

// In memory, for tests; `copyFromOtherProgram` plays the other program.
class MemoryClipboard : public Clipboard {
public:
    std::int64_t changeCount() const override { return changeCount_; }
    std::optional<QString> plainText() const override { return text_; }
    bool isConcealed() const override { return concealed_; }
    void clearContents() override { text_.reset(); concealed_ = false; ++changeCount_; }
    void setPlainText(const QString& text) override { text_ = text; ++changeCount_; }

    void copyFromOtherProgram(std::optional<QString> text, bool concealed = false) {
        text_ = std::move(text);
        concealed_ = concealed;
        ++changeCount_;
    }

private:
    std::int64_t changeCount_ = 0;
    std::optional<QString> text_;
    bool concealed_ = false;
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
    // Emitted after the counter has moved.
    void changed();

private:
    std::int64_t changeCount_ = 0;
};

}  // namespace orvane
