/*
 * Drives the popover: one half plays its opening and closing as timed steps, the other turns the
 * app state into the texts, symbols, colours and height the view shows. Each sequence takes a new
 * generation number and queues steps on the scheduler; a step acts only while its number is still
 * current, so a newer sequence overrides an older one at any moment. The view model keeps little
 * state of its own: most getters read the app state when called, and its constructor maps each app
 * state signal to those for the values derived from it. A new getter therefore needs its signal
 * raised there too.
 */
#include "PopoverView.h"

#include "EngineText.h"
#include "PlatformTexts.h"
#include "PopoverAnimationState.h"
#include "SettingsView.h"

#include <QGuiApplication>
#include <QTextLayout>

namespace orvane {

// Sequences

namespace {

// One timed change of a visibility flag, named by member pointer so that a table can list the
// sections and one loop can schedule them.
struct Step {
    double delay;  // seconds
    bool PopoverSequence::*flag;
};

}  // namespace

PopoverSequence::PopoverSequence(Scheduler& scheduler, PopoverAnimationState& animation, QObject* parent)
    : QObject(parent), scheduler_(scheduler) {
    // The counter's value is not read: each change of it starts the closing sequence, also while
    // the opening is still running.
    connect(&animation, &PopoverAnimationState::closeRequestChanged, this, &PopoverSequence::playClosingAnimation);
}

void PopoverSequence::viewShown() { playOpeningAnimation(); }

// Older steps are cancelled before the flags are cleared; in the other order a waiting reveal
// would still belong to the current generation and could show a section again after the reset.
void PopoverSequence::viewHidden() {
    beginSequence();
    resetVisibility();
}

void PopoverSequence::playOpeningAnimation() {
    const int generation = beginSequence();
    resetVisibility();
    // The shell expands on the next turn of the loop, once the reset is drawn;
    // the sections follow counting from then.
    steps_.push_back(scheduler_.scheduleOnce(Seconds(0), [this, generation] {
        // A close or hide that came before this turn has raised the generation, so the opening
        // ends here and none of its reveals is scheduled.
        if (generation_ != generation) return;
        setAnimated(openShellSpring, &PopoverSequence::shellVisible_, true);
        static const Step reveals[] = {
            {0.13, &PopoverSequence::headerVisible_},  {0.19, &PopoverSequence::heroVisible_},
            {0.245, &PopoverSequence::statsVisible_},  {0.3, &PopoverSequence::lastVisible_},
            {0.355, &PopoverSequence::footerVisible_},
        };
        // These delays count from the shell's turn, not from the call that opened the popover: the
        // header follows it after 0.13 s, the footer after 0.355 s.
        for (const Step& step : reveals) animate(Seconds(step.delay), generation, stepSpring, step.flag, true);
    }));
}

// Folds the sections in the reverse of their opening order, with no reset first, so a close during
// the opening starts from whatever is visible. If only the header and hero are shown, the other
// folds set flags that are already false.
void PopoverSequence::playClosingAnimation() {
    const int generation = beginSequence();
    static const Step folds[] = {
        {0.0, &PopoverSequence::footerVisible_},  {0.015, &PopoverSequence::lastVisible_},
        {0.03, &PopoverSequence::statsVisible_},  {0.045, &PopoverSequence::heroVisible_},
        {0.06, &PopoverSequence::headerVisible_},
    };
    for (const Step& step : folds) animate(Seconds(step.delay), generation, stepSpring, step.flag, false);
    // Comes after the header's fold at 0.06 s, so the shell closes last.
    animate(Seconds(0.075), generation, closeShellSpring, &PopoverSequence::shellVisible_, false);
}

// Makes all earlier steps stale and returns the number the new ones must carry. If an opening took
// 1 and a close then takes 2, a step holding 1 finds 2 and does nothing.
int PopoverSequence::beginSequence() {
    ++generation_;
    // Dropping the handles stops the older steps; the generation check in
    // each step stays the rule.
    steps_.clear();
    emit changed();
    return generation_;
}

void PopoverSequence::resetVisibility() {
    shellVisible_ = headerVisible_ = heroVisible_ = statsVisible_ = lastVisible_ = footerVisible_ = false;
    // Cleared along with the flags and before the signal, so whoever reads the state on it finds
    // this change marked as not animated.
    animated_ = false;
    spring_ = {};
    emit changed();
}

// The generation is the caller's, captured now and compared when the step fires; reading it only
// then would make every step look current.
void PopoverSequence::animate(Seconds delay, int generation, SpringSetting spring, Flag flag, bool value) {
    steps_.push_back(scheduler_.scheduleOnce(delay, [this, generation, spring, flag, value] {
        if (generation_ == generation) setAnimated(spring, flag, value);
    }));
}

void PopoverSequence::setAnimated(SpringSetting spring, Flag flag, bool value) {
    // The spring and the animated mark are set before the signal, so a listener finds them
    // together with the flag they belong to.
    animated_ = true;
    spring_ = spring;
    this->*flag = value;
    emit changed();
}

// View model

PopoverViewModel::PopoverViewModel(AppState& appState, PopoverAnimationState& animation, Scheduler& scheduler,
                                   QObject* parent)
    : QObject(parent), appState_(appState), scheduler_(scheduler), sequence_(scheduler, animation, this) {
    connect(&appState, &AppState::appThemeChanged, this, [this] {
        emit paletteChanged();
        emit heroChanged();  // the micro row's tint
    });
    connect(&appState, &AppState::languageChanged, this, [this] {
        emit languageChanged();
        emit heroChanged();
    });
    // The hero's symbols, title, subtitle and tint all test this switch first, so they change with
    // it.
    connect(&appState, &AppState::autoCleanEnabledChanged, this, [this] {
        emit autoCleanEnabledChanged();
        emit heroChanged();
    });
    // The height depends on whether there is a result at all, hence the third signal.
    connect(&appState, &AppState::lastResultChanged, this, [this] {
        emit lastResultChanged();
        emit heroChanged();
        emit viewHeightChanged();
    });
    connect(&appState, &AppState::lastCleanedAtChanged, this, &PopoverViewModel::startGlow);
    connect(&appState, &AppState::totalCleanedChanged, this, &PopoverViewModel::totalCleanedChanged);
    connect(&appState, &AppState::totalTrackersRemovedChanged, this, &PopoverViewModel::totalTrackersRemovedChanged);
    connect(&appState, &AppState::cleanedTodayChanged, this, &PopoverViewModel::cleanedTodayChanged);
    connect(&appState, &AppState::lastErrorChanged, this, [this] {
        emit lastErrorChanged();
        emit viewHeightChanged();
    });
}

// The panel's height plus, when there is an error, the spacing and its wrapped lines: an error of
// two lines adds footerSpacing + 2 * errorLineHeightPoints.
int PopoverViewModel::heightFor(const AppState& appState) {
    const int panel = appState.lastResult() ? viewHeightWithResult : viewHeightCompact;
    const std::optional<QString>& error = appState.lastError();
    if (!error) return panel;
    return panel + footerSpacing + errorLineCount(*error) * errorLineHeightPoints;
}

// The line count is measured with this font, so a change of size or weight here also changes the
// popover's height.
QFont PopoverViewModel::errorFont() {
    QFont font = QGuiApplication::font();
    font.setPixelSize(10);
    font.setWeight(QFont::DemiBold);
    return font;
}

int PopoverViewModel::errorLineCount(const QString& text) {
    // As the view's Text wraps it: at word boundaries, inside a word (a
    // folder's path) where one does not fit.
    QTextLayout layout(text, errorFont());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    // Each line needs its width before the next is created, since the width decides where the text
    // breaks; an invalid line means the text is used up.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(errorLineWidth);
        ++lines;
    }
    layout.endLayout();
    // An error that is set but empty still gets the height of one line.
    return std::max(lines, 1);
}

QString PopoverViewModel::statusText() const {
    return autoCleanEnabled() ? text().choose(QStringLiteral("Active"), QStringLiteral("Aktiv"))
                              : text().choose(QStringLiteral("Paused"), QStringLiteral("Pausiert"));
}

// The setting's own name, as the settings window shows it by its switch.
QString PopoverViewModel::switchName() const { return SettingsTexts(text()).autoClean; }

// False both without a result and when the last one left the text as it was; the hero then shows
// its protected look.
bool PopoverViewModel::changed() const {
    const auto& result = appState_.lastResult();
    return result && result->didChange();
}

QString PopoverViewModel::heroSymbolName() const {
    if (!autoCleanEnabled()) return QStringLiteral("pause.circle.fill");
    return changed() ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("checkmark.shield.fill");
}

QString PopoverViewModel::heroMicroSymbolName() const {
    if (!autoCleanEnabled()) return QStringLiteral("pause.fill");
    return changed() ? QStringLiteral("sparkles") : QStringLiteral("lock.fill");
}

QString PopoverViewModel::heroTitle() const {
    const LocalizedStrings strings = text();
    if (!autoCleanEnabled()) return strings.choose(QStringLiteral("Paused"), QStringLiteral("Pausiert"));
    return changed() ? strings.choose(QStringLiteral("Cleaned"), QStringLiteral("Bereinigt"))
                     : strings.choose(QStringLiteral("Protected"), QStringLiteral("Geschützt"));
}

QString PopoverViewModel::heroSubtitle() const {
    const LocalizedStrings strings = text();
    if (!autoCleanEnabled())
        return strings.choose(QStringLiteral("Cleaning is paused"), QStringLiteral("Bereinigung pausiert"));
    // An unwrapped link counts even when nothing was removed, so the summary may be asked for with
    // a count of 0.
    if (lastRemovedCount() > 0 || lastWasUnwrapped())
        return strings.cleaningSummary(lastRemovedCount(), lastWasUnwrapped());
    return PlatformTexts(strings).localOnThisComputer();
}

QColor PopoverViewModel::heroMicroTint() const {
    const OrvaneThemePalette colors = palette();
    if (!autoCleanEnabled()) return colors.mutedText;
    return changed() ? colors.successAccent : colors.infoAccent;
}

// Unlike the hero's subtitle, this gives the summary for any result, even one with nothing
// removed, and whether or not cleaning is paused.
QString PopoverViewModel::removedBadgeText() const {
    return appState_.lastResult() ? text().cleaningSummary(lastRemovedCount(), lastWasUnwrapped()) : QString();
}

QString PopoverViewModel::lastOriginalText() const {
    const auto& result = appState_.lastResult();
    return result ? previewText(result->originalText) : QString();
}

QString PopoverViewModel::lastCleanedText() const {
    const auto& result = appState_.lastResult();
    return result ? previewText(result->cleanedText) : QString();
}

QFont PopoverViewModel::linkFont() const { return monospacedLinkFont(9); }

qint64 PopoverViewModel::lastRemovedCount() const {
    const auto& result = appState_.lastResult();
    return result ? qint64(result->removedItems.size()) : 0;
}

bool PopoverViewModel::lastWasUnwrapped() const {
    const auto& result = appState_.lastResult();
    return result && !result->unwrappedLinks.empty();
}

// Turns a position in the card into an offset from its centre, -0.5 to 0.5 on each axis while the
// pointer is inside: x = 150 in a width of 200 gives 0.25.
void PopoverViewModel::trackHeroPointer(double x, double y, double width, double height) {
    // A card not laid out yet counts as 1 wide and high.
    const double w = width <= 1 ? 1 : width;
    const double h = height <= 1 ? 1 : height;
    const QPointF pointer(x / w - 0.5, y / h - 0.5);
    if (pointer == heroPointer_) return;
    heroPointer_ = pointer;
    emit heroPointerChanged();
}

// The middle of a card of size 1 gives the offset (0, 0), and the signal is raised only if the
// pointer was elsewhere.
void PopoverViewModel::resetHeroPointer() { trackHeroPointer(0.5, 0.5, 1, 1); }

void PopoverViewModel::startGlow() {
    // Each cleaning gets its full pulse, also one that comes during the last.
    glowTimer_ = scheduler_.scheduleOnce(glowDuration, [this] {
        glow_ = false;
        emit glowChanged();
    });
    // A glow already on has only had its timer replaced above; nothing visible changed, so no
    // signal is sent.
    if (glow_) return;
    glow_ = true;
    emit glowChanged();
}

}  // namespace orvane
