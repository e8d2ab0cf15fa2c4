// The Qt clipboard behind the Clipboard interface, on the platform the tests
// run on (offscreen unless a display is given).
#include "Clipboard.h"
#include "MemoryClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <vector>

using namespace orvane;

namespace {

// Puts contents on the system clipboard directly through QGuiApplication, bypassing QtClipboard,
// so the change can't be registered as the application's own write. QClipboard takes ownership of
// the QMimeData, which is why callers allocate it with new and never delete it.
void copyFromOtherProgram(QMimeData* contents) {
    QGuiApplication::clipboard()->setMimeData(contents, QClipboard::Clipboard);
}

TEST(QtClipboard, OwnWriteMovesTheCounterAtOnce) {
    QtClipboard clipboard;
    QSignalSpy changed(&clipboard, &QtClipboard::changed);
    // The system clipboard is shared by the whole process and outlives each test, so the checks
    // compare against a starting count rather than a fixed number.
    const std::int64_t before = clipboard.changeCount();

    clipboard.setPlainText(QStringLiteral("https://example.com/?utm_source=x"));
    EXPECT_GT(clipboard.changeCount(), before);
    // Ties the signal to the counter, one emission per step, without fixing how many steps a
    // single write takes.
    EXPECT_EQ(changed.count(), clipboard.changeCount() - before);
    EXPECT_EQ(clipboard.plainText(), QStringLiteral("https://example.com/?utm_source=x"));

    // Reading changes nothing.
    const std::int64_t afterWrite = clipboard.changeCount();
    (void)clipboard.plainText();
    (void)clipboard.isConcealed();
    EXPECT_EQ(clipboard.changeCount(), afterWrite);

    clipboard.writeOwnText(QStringLiteral("https://example.com/"));
    EXPECT_GT(clipboard.changeCount(), afterWrite);
    // Equal counts are how a caller recognises that the latest change was the application's own
    // write.
    EXPECT_EQ(clipboard.lastOwnChangeCount(), clipboard.changeCount());
    EXPECT_EQ(clipboard.plainText(), QStringLiteral("https://example.com/"));
}

TEST(QtClipboard, CountsChangesByOthersAndClearing) {
    QtClipboard clipboard;
    QSignalSpy changed(&clipboard, &QtClipboard::changed);
    const std::int64_t before = clipboard.changeCount();
    auto* contents = new QMimeData;
    contents->setText(QStringLiteral("copied elsewhere"));
    copyFromOtherProgram(contents);
    // No event loop runs between the copy and this check, so the change has to be counted before
    // setMimeData returns.
    EXPECT_EQ(clipboard.changeCount(), before + 1);
    EXPECT_EQ(clipboard.plainText(), QStringLiteral("copied elsewhere"));

    clipboard.clearContents();
    EXPECT_EQ(clipboard.changeCount(), before + 2);
    EXPECT_EQ(changed.count(), 2);
    // A cleared clipboard yields no value at all, which callers can tell apart from an empty
    // string.
    EXPECT_FALSE(clipboard.plainText().has_value());
}

TEST(QtClipboard, NoTextWhenTheClipboardHoldsNone) {
    QtClipboard clipboard;
    // Setting the image replaces whatever an earlier test left behind, so no old text can be
    // picked up here.
    QGuiApplication::clipboard()->setImage(QImage(4, 4, QImage::Format_RGB32), QClipboard::Clipboard);
    EXPECT_FALSE(clipboard.plainText().has_value());

    auto* html = new QMimeData;
    html->setHtml(QStringLiteral("<b>bold</b>"));
    copyFromOtherProgram(html);
    EXPECT_FALSE(clipboard.plainText().has_value()) << "only plain text counts";
}

TEST(QtClipboard, TextOfferedWithAUtf8CharsetIsPlainText) {
    QtClipboard clipboard;
    // The text is offered only under the charset name, never as bare text/plain, and both
    // spellings of the charset must be accepted. The non-ASCII letters in the sample would come
    // out wrong if the bytes were decoded as anything but UTF-8.
    for (const char* format : {"text/plain;charset=utf-8", "text/plain;charset=UTF-8"}) {
        SCOPED_TRACE(format);
        auto* contents = new QMimeData;
        contents->setData(QString::fromLatin1(format),
                          QStringLiteral("Grüße https://example.com/?utm_source=x").toUtf8());
        copyFromOtherProgram(contents);
        EXPECT_EQ(clipboard.plainText(), QStringLiteral("Grüße https://example.com/?utm_source=x"));
    }
    auto* other = new QMimeData;
    // The literal is split because a hex escape takes in every hex digit that follows, so an "a"
    // directly after \xfe would become part of the escape. The explicit length of 4 keeps the zero
    // byte, at which a length-less construction would stop.
    other->setData(QStringLiteral("text/plain;charset=utf-16"), QByteArray("\xff\xfe"
                                                                           "a\0",
                                                                           4));
    copyFromOtherProgram(other);
    EXPECT_FALSE(clipboard.plainText().has_value()) << "only UTF-8 is read";
}

TEST(QtClipboard, OwnWriteTakesAndReplacesEverything) {
    QtClipboard clipboard;
    auto* rich = new QMimeData;
    rich->setText(QStringLiteral("plain"));
    rich->setHtml(QStringLiteral("<b>rich</b>"));
    copyFromOtherProgram(rich);
    // Taken after the rich copy, so the difference below measures the own write alone.
    const std::int64_t before = clipboard.changeCount();
    EXPECT_TRUE(clipboard.writeOwnText(QStringLiteral("mine")));
    EXPECT_EQ(clipboard.changeCount(), before + 1) << "one change, never an empty clipboard in between";
    // The plain text alone, under its two names.
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard)->formats(),
              (QStringList{QStringLiteral("text/plain"), QStringLiteral("text/plain;charset=utf-8")}));
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard)->text(), QStringLiteral("mine"));
}

TEST(QtClipboard, PasswordManagerHintMarksTheContentsSecret) {
    struct Case {
        const char* name;
        const char* format;  // nullptr: no hint at all
        QByteArray value;
        bool concealed;
    };
    // The hint's value decides, not its presence: "public" and an empty value leave the contents
    // unconcealed. The value with a line break shows that an exact byte comparison with "secret"
    // would not be enough.
    const Case cases[] = {
        {"no hint", nullptr, {}, false},
        {"hint as written by password managers", "x-kde-passwordManagerHint", "secret", true},
        {"hint with an application/ prefix", "application/x-kde-passwordManagerHint", "secret", true},
        {"hint with a trailing line break", "x-kde-passwordManagerHint", "secret\n", true},
        {"hint that says otherwise", "x-kde-passwordManagerHint", "public", false},
        {"empty hint", "x-kde-passwordManagerHint", "", false},
    };
    QtClipboard clipboard;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* contents = new QMimeData;
        contents->setText(QStringLiteral("hunter2"));
        if (c.format) contents->setData(QString::fromLatin1(c.format), c.value);
        copyFromOtherProgram(contents);
        EXPECT_EQ(clipboard.isConcealed(), c.concealed);
        // Concealment is only reported. The text stays readable, so a caller that must not touch
        // secrets has to ask isConcealed() itself.
        EXPECT_EQ(clipboard.plainText(), QStringLiteral("hunter2"));
    }
    EXPECT_TRUE(clipboard.writeOwnText(QStringLiteral("mine")));
    EXPECT_FALSE(clipboard.isConcealed()) << "the application's own write drops the hint";
}

// What a listener sees when it is told of a change: the counter, and whether
// the change was the application's own write.
struct ChangeLog {
    // Both vectors grow by one entry per announcement, so the same index in each describes the
    // same change.
    std::vector<std::int64_t> counts;
    std::vector<bool> own;
    void listen(Clipboard& clipboard) {
        // The handler holds references to this log and to the clipboard, so it must not run once
        // either is gone. Both values are read inside the callback because the tests need the
        // state at the moment of the announcement, not after the call has returned.
        clipboard.setChangeHandler([this, &clipboard] {
            counts.push_back(clipboard.changeCount());
            own.push_back(clipboard.lastOwnChangeCount() == clipboard.changeCount());
        });
    }
};

TEST(ClipboardChangeHandler, QtClipboardAnnouncesOthersAndItsOwnWriteOnceItIsKnown) {
    QtClipboard clipboard;
    ChangeLog log;
    log.listen(clipboard);

    auto* contents = new QMimeData;
    contents->setText(QStringLiteral("copied elsewhere"));
    copyFromOtherProgram(contents);
    // ASSERT rather than EXPECT, since the lines below index into the log and would read past its
    // end if nothing had been announced.
    ASSERT_EQ(log.counts.size(), 1u);
    EXPECT_EQ(log.counts[0], clipboard.changeCount());
    EXPECT_FALSE(log.own[0]);

    // Clearing and writing move the counter twice, but the listener hears of
    // it once, when the write is already known as the application's own.
    clipboard.writeOwnText(QStringLiteral("mine"));
    ASSERT_EQ(log.counts.size(), 2u);
    EXPECT_EQ(log.counts[1], clipboard.changeCount());
    EXPECT_TRUE(log.own[1]);

    // An empty handler ends the listening, while the clipboard can still be written.
    clipboard.setChangeHandler({});
    clipboard.writeOwnText(QStringLiteral("unheard"));
    EXPECT_EQ(log.counts.size(), 2u);
}

TEST(ClipboardChangeHandler, MemoryClipboardAnnouncesLikeX11OrNotAtAll) {
    MemoryClipboard clipboard;
    ChangeLog log;
    log.listen(clipboard);
    clipboard.copyFromOtherProgram(QStringLiteral("a"));
    clipboard.writeOwnText(QStringLiteral("b"));
    // The copy moves the counter to 1. The own write moves it by two, to 3, and is announced only
    // at the end, so 2 never appears in the log.
    EXPECT_EQ(log.counts, (std::vector<std::int64_t>{1, 3}));
    EXPECT_EQ(log.own, (std::vector<bool>{false, true}));

    clipboard.setAnnouncesChanges(false);
    clipboard.copyFromOtherProgram(std::nullopt);
    clipboard.writeOwnText(QStringLiteral("c"));
    EXPECT_EQ(log.counts.size(), 2u);
    // Counting goes on without announcements: from 3, the copy without text makes 4 and the own
    // write adds two, giving 6.
    EXPECT_EQ(clipboard.changeCount(), 6);
}

// Like X11 between another program's copy and its event: the copy is there,
// the own write loses to it but is reported like any write, and the copy is
// announced afterwards as a change of its own.
TEST(ClipboardChangeHandler, MemoryClipboardLetsALandedCopyWinOverTheOwnWrite) {
    MemoryClipboard clipboard;
    ChangeLog log;
    log.listen(clipboard);
    clipboard.landCopyFromOtherProgram(QStringLiteral("newer"));
    EXPECT_TRUE(log.counts.empty());
    // False tells the caller that its text did not end up on the clipboard, even though the write
    // is still counted and announced.
    EXPECT_FALSE(clipboard.writeOwnText(QStringLiteral("mine")));
    EXPECT_EQ(clipboard.plainText(), QStringLiteral("newer"));
    clipboard.deliverLandedCopy();
    // The losing write is announced at 2 as the application's own, then the delivered copy at 3 as
    // foreign. A listener that skips its own changes therefore still hears of the newer text.
    EXPECT_EQ(log.counts, (std::vector<std::int64_t>{2, 3}));
    EXPECT_EQ(log.own, (std::vector<bool>{true, false}));
    // With the landed copy delivered, nothing is pending any more and an own write succeeds again.
    EXPECT_TRUE(clipboard.writeOwnText(QStringLiteral("mine")));
    EXPECT_EQ(clipboard.plainText(), QStringLiteral("mine"));
}

}  // namespace
