// What the popover shows and when, kept apart from its drawing: the values
// the popover derives from the model (its colours come from Theme.h), and the
// opening and closing sequences that reveal and fold away its sections. The QML only
// reads these values and animates the changes of the flags.
#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <array>
#include <vector>

#include "AppState.h"
#include "Theme.h"
#include "Platform/Scheduler.h"

namespace orvane {

class PopoverAnimationState;

// A spring as (response in seconds, damping fraction).
struct SpringSetting {
    double response = 0;
    double dampingFraction = 0;
};

// The opening and closing sequences. Each sequence has a number; a step of a
// sequence that comes due after a newer one began does nothing, so a close
// during the opening stops the opening where it is and folds away what has
// appeared. `animated` says whether the last change of the flags is to be
// animated (false after resetVisibility) and `spring` with which spring.
class PopoverSequence : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the popover view model")
    Q_PROPERTY(bool shellVisible READ shellVisible NOTIFY changed)
    Q_PROPERTY(bool headerVisible READ headerVisible NOTIFY changed)
    Q_PROPERTY(bool heroVisible READ heroVisible NOTIFY changed)
    Q_PROPERTY(bool statsVisible READ statsVisible NOTIFY changed)
    Q_PROPERTY(bool lastVisible READ lastVisible NOTIFY changed)
    Q_PROPERTY(bool footerVisible READ footerVisible NOTIFY changed)
    Q_PROPERTY(bool animated READ animated NOTIFY changed)
    Q_PROPERTY(double springResponse READ springResponse NOTIFY changed)
    Q_PROPERTY(double springDampingFraction READ springDampingFraction NOTIFY changed)
    Q_PROPERTY(int animationGeneration READ animationGeneration NOTIFY changed)

public:
    static constexpr SpringSetting openShellSpring{0.28, 0.84};
    static constexpr SpringSetting stepSpring{0.24, 0.88};
    static constexpr SpringSetting closeShellSpring{0.24, 0.86};
    // Plays the closing sequence on every change of `animation.closeRequest`.
    PopoverSequence(Scheduler& scheduler, PopoverAnimationState& animation, QObject* parent = nullptr);

    bool shellVisible() const { return shellVisible_; }
    bool headerVisible() const { return headerVisible_; }
    bool heroVisible() const { return heroVisible_; }
    bool statsVisible() const { return statsVisible_; }
    bool lastVisible() const { return lastVisible_; }
    bool footerVisible() const { return footerVisible_; }
    bool animated() const { return animated_; }
    double springResponse() const { return spring_.response; }
    double springDampingFraction() const { return spring_.dampingFraction; }
    int animationGeneration() const { return generation_; }

    // The view was shown: the opening sequence.
    Q_INVOKABLE void viewShown();
    // The view went away: every pending step is dropped, all flags false.
    Q_INVOKABLE void viewHidden();

    void playOpeningAnimation();
    void playClosingAnimation();

signals:
    void changed();

private:
    using Flag = bool PopoverSequence::*;
    // Starts a new sequence: older steps become harmless. Returns its number.
    int beginSequence();
    void resetVisibility();
    // After `delay`, if `generation` is still the current one, sets `flag`
    // to `value`, animated with `spring`.
    void animate(Seconds delay, int generation, SpringSetting spring, Flag flag, bool value);
    void setAnimated(SpringSetting spring, Flag flag, bool value);

    Scheduler& scheduler_;
    bool shellVisible_ = false;
    bool headerVisible_ = false;
    bool heroVisible_ = false;
    bool statsVisible_ = false;
    bool lastVisible_ = false;
    bool footerVisible_ = false;
    bool animated_ = false;
    SpringSetting spring_{};
    int generation_ = 0;
    // The pending steps of the current sequence.
    std::vector<TimerHandle> steps_;
};

// The popover's values derived from the model. The header switch is its one
// write to the model. Every text follows the model's language.
class PopoverViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the popover's panel factory")
    Q_PROPERTY(orvane::OrvaneThemePalette palette READ palette NOTIFY paletteChanged)
    Q_PROPERTY(orvane::NamedColors namedColors READ namedColors CONSTANT)
    Q_PROPERTY(orvane::PopoverSequence* sequence READ sequence CONSTANT)
    Q_PROPERTY(bool autoCleanEnabled READ autoCleanEnabled WRITE setAutoCleanEnabled NOTIFY autoCleanEnabledChanged)
    // The size the view fills: taller once there is a last result to show,
    // and by the room of the error line while there is one.
    Q_PROPERTY(int viewWidth READ viewWidth CONSTANT)
    Q_PROPERTY(int viewHeight READ viewHeight NOTIFY viewHeightChanged)

    // Header.
    Q_PROPERTY(QString statusText READ statusText NOTIFY heroChanged)
    // What a screen reader calls the header switch, which shows no label.
    Q_PROPERTY(QString switchName READ switchName NOTIFY languageChanged)
    // Hero card.
    Q_PROPERTY(bool compact READ compact NOTIFY lastResultChanged)
    Q_PROPERTY(bool changed READ changed NOTIFY lastResultChanged)
    Q_PROPERTY(int heroHeight READ heroHeight NOTIFY lastResultChanged)
    Q_PROPERTY(QString heroSymbolName READ heroSymbolName NOTIFY heroChanged)
    Q_PROPERTY(QString heroMicroSymbolName READ heroMicroSymbolName NOTIFY heroChanged)
    Q_PROPERTY(QString heroTitle READ heroTitle NOTIFY heroChanged)
    Q_PROPERTY(QString heroSubtitle READ heroSubtitle NOTIFY heroChanged)
    Q_PROPERTY(QColor heroMicroTint READ heroMicroTint NOTIFY heroChanged)
    Q_PROPERTY(bool glow READ glow NOTIFY glowChanged)
    Q_PROPERTY(QPointF heroPointer READ heroPointer NOTIFY heroPointerChanged)
    // Counters.
    Q_PROPERTY(qint64 totalCleaned READ totalCleaned NOTIFY totalCleanedChanged)
    Q_PROPERTY(qint64 totalTrackersRemoved READ totalTrackersRemoved NOTIFY totalTrackersRemovedChanged)
    Q_PROPERTY(qint64 cleanedToday READ cleanedToday NOTIFY cleanedTodayChanged)
    Q_PROPERTY(QString linksLabel READ linksLabel NOTIFY languageChanged)
    Q_PROPERTY(QString removedLabel READ removedLabel NOTIFY languageChanged)
    Q_PROPERTY(QString todayLabel READ todayLabel NOTIFY languageChanged)
    // Last-link card.
    Q_PROPERTY(QString lastLabel READ lastLabel NOTIFY languageChanged)
    Q_PROPERTY(QString historyButtonTitle READ historyButtonTitle NOTIFY languageChanged)
    Q_PROPERTY(QString waitingText READ waitingText NOTIFY languageChanged)
    Q_PROPERTY(QString removedBadgeText READ removedBadgeText NOTIFY heroChanged)
    Q_PROPERTY(QString lastOriginalText READ lastOriginalText NOTIFY lastResultChanged)
    Q_PROPERTY(QString lastCleanedText READ lastCleanedText NOTIFY lastResultChanged)
    Q_PROPERTY(QFont linkFont READ linkFont CONSTANT)
    Q_PROPERTY(QString beforeTitle READ beforeTitle NOTIFY languageChanged)
    Q_PROPERTY(QString afterTitle READ afterTitle NOTIFY languageChanged)
    // Footer.
    Q_PROPERTY(bool hasError READ hasError NOTIFY lastErrorChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY lastErrorChanged)
    Q_PROPERTY(QFont errorFont READ errorFont CONSTANT)
    Q_PROPERTY(int errorLineHeight READ errorLineHeight CONSTANT)

public:
    static constexpr Seconds glowDuration{1.15};
    static constexpr int heroHeightWithResult = 196;
    static constexpr int heroHeightCompact = 130;
    // The popover's sizes, for the view and for the window that holds it
    // (StatusBarController::popoverContentSize): its width, and its height
    // with a last result and without one, before the room of an error line.
    static constexpr int viewWidthPoints = 306;
    static constexpr int viewHeightWithResult = 536;
    static constexpr int viewHeightCompact = 386;
    // The error line: wrapped to the stack's width (the view less 12 each
    // side), 12 a line, 10 below the last card.
    static constexpr int errorLineWidth = viewWidthPoints - 2 * 12;
    static constexpr int errorLineHeightPoints = 12;
    static constexpr int footerSpacing = 10;

    PopoverViewModel(AppState& appState, PopoverAnimationState& animation, Scheduler& scheduler,
                     QObject* parent = nullptr);

    OrvaneThemePalette palette() const { return OrvaneThemePalette(appState_.appTheme()); }
    NamedColors namedColors() const { return NamedColors::standard(); }
    PopoverSequence* sequence() { return &sequence_; }
    bool autoCleanEnabled() const { return appState_.autoCleanEnabled(); }
    void setAutoCleanEnabled(bool enabled) { appState_.setAutoCleanEnabled(enabled); }

    int viewWidth() const { return viewWidthPoints; }
    int viewHeight() const { return heightFor(appState_); }
    // The height the popover needs for `appState`: the panel's fixed height,
    // and below it the room of the error line, so that the line sits inside
    // the rounded panel and is read whole.
    static int heightFor(const AppState& appState);
    // How many lines `text` takes in the error line.
    static int errorLineCount(const QString& text);

    QString statusText() const;
    QString switchName() const;
    bool compact() const { return !appState_.lastResult(); }
    bool changed() const;
    int heroHeight() const { return compact() ? heroHeightCompact : heroHeightWithResult; }
    QString heroSymbolName() const;
    QString heroMicroSymbolName() const;
    QString heroTitle() const;
    QString heroSubtitle() const;
    QColor heroMicroTint() const;
    bool glow() const { return glow_; }
    QPointF heroPointer() const { return heroPointer_; }

    qint64 totalCleaned() const { return appState_.totalCleaned(); }
    qint64 totalTrackersRemoved() const { return appState_.totalTrackersRemoved(); }
    qint64 cleanedToday() const { return appState_.cleanedToday(); }
    QString linksLabel() const { return text().choose(QStringLiteral("Links"), QStringLiteral("Links")); }
    QString removedLabel() const { return text().choose(QStringLiteral("Removed"), QStringLiteral("Entfernt")); }
    QString todayLabel() const { return text().choose(QStringLiteral("Today"), QStringLiteral("Heute")); }

    QString lastLabel() const { return text().choose(QStringLiteral("Last"), QStringLiteral("Zuletzt")); }
    QString historyButtonTitle() const { return text().choose(QStringLiteral("History"), QStringLiteral("Verlauf")); }
    QString waitingText() const {
        return text().choose(QStringLiteral("Waiting for link"), QStringLiteral("Warte auf Link"));
    }
    QString beforeTitle() const { return text().choose(QStringLiteral("Before"), QStringLiteral("Vorher")); }
    QString afterTitle() const { return text().choose(QStringLiteral("After"), QStringLiteral("Nachher")); }
    // The removed count of the last result; empty without one.
    QString removedBadgeText() const;
    QString lastOriginalText() const;
    QString lastCleanedText() const;
    // The monospaced face of the link rows (9, semibold).
    QFont linkFont() const;

    bool hasError() const { return appState_.lastError().has_value(); }
    QString errorText() const { return appState_.lastError().value_or(QString()); }
    // The error line's face (10, semibold): the same for the view and for errorLineCount.
    static QFont errorFont();
    int errorLineHeight() const { return errorLineHeightPoints; }

    // The pointer at (x, y) over the hero card of the given size, each axis
    // mapped to -0.5 ... +0.5 around the centre.
    Q_INVOKABLE void trackHeroPointer(double x, double y, double width, double height);
    Q_INVOKABLE void resetHeroPointer();
    // The History button: the host closes the popover and opens the history.
    Q_INVOKABLE void openHistory() { emit historyRequested(); }
    // The Escape key: the host closes the popover.
    Q_INVOKABLE void close() { emit closeRequested(); }

signals:
    void paletteChanged();
    void autoCleanEnabledChanged();
    void heroChanged();
    void lastResultChanged();
    void glowChanged();
    void heroPointerChanged();
    void totalCleanedChanged();
    void totalTrackersRemovedChanged();
    void cleanedTodayChanged();
    void languageChanged();
    void lastErrorChanged();
    void viewHeightChanged();
    void historyRequested();
    void closeRequested();

private:
    LocalizedStrings text() const { return appState_.strings(); }
    qint64 lastRemovedCount() const;
    bool lastWasUnwrapped() const;
    void startGlow();

    AppState& appState_;
    Scheduler& scheduler_;
    PopoverSequence sequence_;
    bool glow_ = false;
    TimerHandle glowTimer_;
    QPointF heroPointer_;
};

}  // namespace orvane
