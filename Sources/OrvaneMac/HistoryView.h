// What the History tab shows of the cleaning history, kept apart from its
// drawing: one card per entry (the count, how long ago, the two texts cut to
// two lines, the removed names) and the detail sheet of one entry with both
// texts whole. The QML binds these values and calls the actions; it derives
// nothing itself.
#pragma once

#include <QAbstractListModel>
#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QList>
#include <QObject>
#include <QPalette>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>
#include <vector>

#include "AppState.h"
#include "SettingsLook.h"
#include "Platform/Scheduler.h"

namespace orvane {

// How long ago `then` was, as the card's header says it: "just now", "5
// minutes ago", "vor 3 Stunden", ... A time after `now` (the clock was set
// back) counts as just now.
QString relativeTimeText(const QDateTime& then, const QDateTime& now, const LocalizedStrings& strings);
// How long from `now` until relativeTimeText of `then` reads differently.
Seconds untilRelativeTimeChanges(const QDateTime& then, const QDateTime& now);

// The names under a card: the first four at most, in stored order, joined
// with ", ". Empty without names.
QString removedNamesText(const QStringList& names);

// `text` as the card shows it in at most `maxLines` lines of `width` in
// `font`, wrapped as the view wraps it: whole when it fits, else its start
// and end around "…", as much of both as fits. Line breaks show as spaces.
// Only the two ends of a long text are looked at (previewText).
QString twoEndedPreview(const QString& text, const QFont& font, qreal width, int maxLines = 2);

// The colours of the history views, from the settings window's look in the
// appearance in force (SettingsLook): the card is a group of that look, the
// text blocks are set into it, mint and pink are the appearance's own.
class HistoryColors {
    Q_GADGET
    QML_VALUE_TYPE(historyColors)
    Q_PROPERTY(QColor primary MEMBER primary CONSTANT)
    Q_PROPERTY(QColor secondary MEMBER secondary CONSTANT)
    Q_PROPERTY(QColor mint MEMBER mint CONSTANT)
    Q_PROPERTY(QColor pink MEMBER pink CONSTANT)
    Q_PROPERTY(QColor windowBackground MEMBER windowBackground CONSTANT)
    Q_PROPERTY(QColor cardFill MEMBER cardFill CONSTANT)
    Q_PROPERTY(QColor cardStroke MEMBER cardStroke CONSTANT)
    Q_PROPERTY(QColor lineFill MEMBER lineFill CONSTANT)
    Q_PROPERTY(QColor detailBlockFill MEMBER detailBlockFill CONSTANT)
    Q_PROPERTY(QColor detailTextFill MEMBER detailTextFill CONSTANT)

public:
    HistoryColors() : HistoryColors(SettingsLook()) {}
    explicit HistoryColors(const SettingsLook& look);
    // Dark when the application's palette is dark.
    static HistoryColors current();

    QColor primary;    // the label colour
    QColor secondary;  // the secondary hierarchical style
    QColor mint;
    QColor pink;
    QColor windowBackground;
    QColor cardFill;  // a card: a group of the settings look
    QColor cardStroke;
    QColor lineFill;  // a text block set into the card
    QColor detailBlockFill;
    QColor detailTextFill;

    friend bool operator==(const HistoryColors&, const HistoryColors&) = default;
};

// One text of the detail sheet in blocks, for a list view that lays out
// only the blocks in sight. A text up to blockSize characters is one block;
// a longer one is cut after a line break, else after a blank, else anywhere
// (never inside a surrogate pair), each block at most blockSize long. The
// line break at a cut is the boundary itself and is not part of either block.
class HistoryTextBlocks : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the detail sheet's model")
    Q_PROPERTY(int count READ count CONSTANT)

public:
    static constexpr qsizetype blockSize = 4096;
    enum Role { TextRole = Qt::UserRole + 1 };

    explicit HistoryTextBlocks(QString text, QObject* parent = nullptr);

    int count() const { return int(starts_.size()); }
    // The block's text (without the line break that ends it).
    QString block(int index) const;
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : count(); }
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QString text_;
    std::vector<qsizetype> starts_;
    std::vector<qsizetype> ends_;
};

// The detail sheet of one entry: a copy of the entry, both texts in blocks,
// its texts in the language in force and the two clipboard actions, which do
// not close the sheet.
class HistoryEntryDetail : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the history list model")
    Q_PROPERTY(QString entryId READ entryId CONSTANT)
    Q_PROPERTY(int sheetWidth READ sheetWidth CONSTANT)
    Q_PROPERTY(int sheetHeight READ sheetHeight CONSTANT)
    Q_PROPERTY(int textBoxMaxHeight READ textBoxMaxHeight CONSTANT)
    // A sheet on macOS, a dialog elsewhere; modal to the window under it either way.
    Q_PROPERTY(int sheetFlags READ sheetFlags CONSTANT)
    Q_PROPERTY(QFont textFont READ textFont CONSTANT)
    Q_PROPERTY(orvane::HistoryColors colors READ colors NOTIFY colorsChanged)
    Q_PROPERTY(QString title READ title NOTIFY languageChanged)
    Q_PROPERTY(QString removedCountText READ removedCountText NOTIFY languageChanged)
    Q_PROPERTY(QString closeTitle READ closeTitle NOTIFY languageChanged)
    Q_PROPERTY(QString beforeTitle READ beforeTitle NOTIFY languageChanged)
    Q_PROPERTY(QString afterTitle READ afterTitle NOTIFY languageChanged)
    Q_PROPERTY(QString restoreOriginalTitle READ restoreOriginalTitle NOTIFY languageChanged)
    Q_PROPERTY(QString copyCleanLinkTitle READ copyCleanLinkTitle NOTIFY languageChanged)
    Q_PROPERTY(orvane::HistoryTextBlocks* originalBlocks READ originalBlocks CONSTANT)
    Q_PROPERTY(orvane::HistoryTextBlocks* cleanedBlocks READ cleanedBlocks CONSTANT)

public:
    static constexpr int sheetWidthPoints = 720;
    static constexpr int sheetHeightPoints = 560;
    static constexpr int textBoxMaxHeightPoints = 190;

    HistoryEntryDetail(AppState& appState, CleanHistoryEntry entry, QObject* parent = nullptr);

    const CleanHistoryEntry& entry() const { return entry_; }
    QString entryId() const;
    int sheetWidth() const { return sheetWidthPoints; }
    int sheetHeight() const { return sheetHeightPoints; }
    int textBoxMaxHeight() const { return textBoxMaxHeightPoints; }
    int sheetFlags() const;
    // Monospaced, 12, semibold.
    QFont textFont() const;
    HistoryColors colors() const { return colors_; }
    void setColors(const HistoryColors& colors);
    QString title() const;
    QString removedCountText() const;
    QString closeTitle() const;
    QString beforeTitle() const;
    QString afterTitle() const;
    QString restoreOriginalTitle() const;
    QString copyCleanLinkTitle() const;
    HistoryTextBlocks* originalBlocks() { return &originalBlocks_; }
    HistoryTextBlocks* cleanedBlocks() { return &cleanedBlocks_; }

    Q_INVOKABLE void restoreOriginal();
    Q_INVOKABLE void copyCleanLink();

signals:
    void languageChanged();
    void colorsChanged();

private:
    AppState& appState_;
    CleanHistoryEntry entry_;
    HistoryTextBlocks originalBlocks_;
    HistoryTextBlocks cleanedBlocks_;
    HistoryColors colors_ = HistoryColors::current();
};

// The history as a list of cards, newest first, following the model: a new
// cleaning inserts a row at the top (and removes the one that fell off the
// end), a history read in later appends its rows, clearing removes them all.
// The relative times are kept current on the scheduler; a change of language
// changes every text at once. The views set rowWidth; the previews are cut
// for the width that leaves.
class HistoryListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the settings window")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(qreal rowWidth READ rowWidth WRITE setRowWidth NOTIFY rowWidthChanged)
    Q_PROPERTY(qreal previewWidth READ previewWidth NOTIFY rowWidthChanged)
    Q_PROPERTY(int cardPadding READ cardPadding CONSTANT)
    Q_PROPERTY(int linePadding READ linePadding CONSTANT)
    Q_PROPERTY(int namesMaxWidth READ namesMaxWidth CONSTANT)
    Q_PROPERTY(QFont linkFont READ linkFont CONSTANT)
    Q_PROPERTY(orvane::HistoryColors colors READ colors NOTIFY colorsChanged)
    Q_PROPERTY(QString beforeTitle READ beforeTitle NOTIFY languageChanged)
    Q_PROPERTY(QString afterTitle READ afterTitle NOTIFY languageChanged)
    Q_PROPERTY(QString restoreOriginalTitle READ restoreOriginalTitle NOTIFY languageChanged)
    Q_PROPERTY(QString copyCleanLinkTitle READ copyCleanLinkTitle NOTIFY languageChanged)
    Q_PROPERTY(QString detailsTitle READ detailsTitle NOTIFY languageChanged)
    // The sheet shown, or null.
    Q_PROPERTY(orvane::HistoryEntryDetail* detail READ detail NOTIFY detailChanged)

public:
    static constexpr int cardPaddingPoints = 14;
    static constexpr int linePaddingPoints = 10;
    static constexpr int namesMaxWidthPoints = 300;
    static constexpr int previewLines = 2;

    enum Role {
        EntryIdRole = Qt::UserRole + 1,
        RemovedCountRole,
        RemovedCountTextRole,
        RelativeTimeRole,
        OriginalPreviewRole,
        CleanedPreviewRole,
        RemovedNamesRole,
        HasRemovedNamesRole,
        ShowingDetailsRole,
    };

    // The clock tells the relative times; the scheduler wakes the model when
    // one of them next changes.
    HistoryListModel(AppState& appState, Scheduler& scheduler, Clock& clock, QObject* parent = nullptr);
    ~HistoryListModel() override;

    int count() const { return int(entries_.size()); }
    qreal rowWidth() const { return rowWidth_; }
    void setRowWidth(qreal width);
    // The width the previews are cut for: the row less the card's and the block's padding.
    qreal previewWidth() const;
    int cardPadding() const { return cardPaddingPoints; }
    int linePadding() const { return linePaddingPoints; }
    int namesMaxWidth() const { return namesMaxWidthPoints; }
    // Monospaced, 11, semibold.
    QFont linkFont() const;
    HistoryColors colors() const;
    // The appearance the colours are for; until it is set, the palette's lightness decides.
    void setDark(bool dark);
    QString beforeTitle() const;
    QString afterTitle() const;
    QString restoreOriginalTitle() const;
    QString copyCleanLinkTitle() const;
    QString detailsTitle() const;
    HistoryEntryDetail* detail() const { return detail_; }

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : count(); }
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The card's actions; a row out of range does nothing.
    Q_INVOKABLE void restoreOriginal(int row);
    Q_INVOKABLE void copyCleanLink(int row);
    // "Details": the sheet of this row (in place of any other).
    Q_INVOKABLE void showDetails(int row);
    // The sheet went away (its "Close", Escape, or the window closed).
    Q_INVOKABLE void closeDetails();

    // Whether the list is on screen. The relative times are kept current
    // only then (a hidden window has no reason to wake up for them), and are
    // brought up to date at once when it is shown again. Shown at first.
    void setShown(bool shown);

signals:
    void countChanged();
    void rowWidthChanged();
    void colorsChanged();
    void languageChanged();
    void detailChanged();

protected:
    // Hears the application's palette change.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Previews {
        QString original;
        QString cleaned;
    };
    // Brings the rows in line with the model's history with the fewest row
    // signals: rows cut at the end, new rows at the front, rows read in later
    // at the end; anything else resets.
    void followHistory();
    const Previews& previews(int row) const;
    void emitForAllRows(const QList<int>& roles);
    // Arms the wake-up for the next change of a relative time.
    void scheduleRelativeTimeRefresh();
    void setDetail(HistoryEntryDetail* detail);

    AppState& appState_;
    Scheduler& scheduler_;
    Clock& clock_;
    QList<CleanHistoryEntry> entries_;
    // Computed when first asked for, per row, for the current width.
    mutable std::vector<std::optional<Previews>> previews_;
    qreal rowWidth_ = 0;
    std::optional<bool> dark_;
    TimerHandle refresh_;
    bool shown_ = true;
    HistoryEntryDetail* detail_ = nullptr;
};

}  // namespace orvane
