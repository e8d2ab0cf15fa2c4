#include "PopoverView.h"

#include "EngineText.h"
#include "PlatformTexts.h"
#include "PopoverAnimationState.h"
#include "SettingsView.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QTextLayout>

namespace orvane {

namespace {

QColor rgb(double red, double green, double blue, double opacity = 1.0) {
    return QColor::fromRgbF(float(red), float(green), float(blue), float(opacity));
}

QColor withOpacity(QColor color, double opacity) {
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

const QColor white = rgb(1, 1, 1);
const QColor black = rgb(0, 0, 0);

QVariantList variantList(const auto& colors) {
    QVariantList list;
    for (const QColor& color : colors) list.append(color);
    return list;
}

}  // namespace

const NamedColors& NamedColors::standard() {
    static const NamedColors colors;
    return colors;
}

OrvaneThemePalette::OrvaneThemePalette(OrvaneTheme theme) {
    const NamedColors& named = NamedColors::standard();
    switch (theme) {
    case OrvaneTheme::aurora:
        backgroundColors = {rgb(0.05, 0.02, 0.18), rgb(0.2, 0.04, 0.42), rgb(0.5, 0.08, 0.68)};
        glowPrimary = withOpacity(named.pink, 0.34);
        glowSecondary = withOpacity(named.blue, 0.24);
        primaryText = white;
        secondaryText = withOpacity(white, 0.72);
        mutedText = withOpacity(white, 0.52);
        cardFill = withOpacity(white, 0.1);
        cardStroke = withOpacity(white, 0.14);
        linkRowFill = withOpacity(black, 0.16);
        successAccent = named.mint;
        dangerAccent = named.pink;
        infoAccent = named.cyan;
        warningText = withOpacity(named.yellow, 0.92);
        badgeText = withOpacity(black, 0.72);
        switchColors = {rgb(0.98, 0.34, 0.84), rgb(0.16, 0.9, 0.92)};
        break;
    case OrvaneTheme::ocean:
        backgroundColors = {rgb(0.02, 0.12, 0.2), rgb(0.02, 0.34, 0.48), rgb(0.05, 0.76, 0.82)};
        glowPrimary = withOpacity(named.cyan, 0.32);
        glowSecondary = withOpacity(named.blue, 0.26);
        primaryText = white;
        secondaryText = withOpacity(white, 0.74);
        mutedText = withOpacity(white, 0.54);
        cardFill = withOpacity(white, 0.11);
        cardStroke = withOpacity(white, 0.15);
        linkRowFill = withOpacity(black, 0.15);
        successAccent = rgb(0.42, 1.0, 0.82);
        dangerAccent = rgb(1.0, 0.48, 0.64);
        infoAccent = rgb(0.42, 0.92, 1.0);
        warningText = rgb(1.0, 0.86, 0.34);
        badgeText = withOpacity(black, 0.76);
        switchColors = {rgb(0.14, 0.78, 0.96), rgb(0.46, 1.0, 0.74)};
        break;
    case OrvaneTheme::light:
        // The one theme with dark text on a light ground, and dark card borders.
        backgroundColors = {rgb(0.98, 0.99, 1.0), rgb(0.9, 0.97, 1.0), rgb(0.82, 0.94, 0.98)};
        glowPrimary = rgb(0.16, 0.78, 0.92, 0.2);
        glowSecondary = rgb(0.82, 0.32, 1.0, 0.16);
        primaryText = rgb(0.06, 0.07, 0.09);
        secondaryText = rgb(0.18, 0.2, 0.24, 0.76);
        mutedText = rgb(0.2, 0.22, 0.27, 0.55);
        cardFill = withOpacity(white, 0.58);
        cardStroke = withOpacity(black, 0.08);
        linkRowFill = withOpacity(black, 0.055);
        successAccent = rgb(0.04, 0.78, 0.66);
        dangerAccent = rgb(0.92, 0.24, 0.5);
        infoAccent = rgb(0.04, 0.64, 0.9);
        warningText = rgb(0.88, 0.56, 0.0);
        badgeText = withOpacity(black, 0.78);
        switchColors = {rgb(0.02, 0.66, 0.92), rgb(0.1, 0.86, 0.72)};
        switchOffOutline = withOpacity(black, 0.5);
        break;
    case OrvaneTheme::graphite:
        backgroundColors = {rgb(0.06, 0.06, 0.06), rgb(0.12, 0.12, 0.12), rgb(0.18, 0.16, 0.14)};
        glowPrimary = rgb(0.9, 0.58, 0.38, 0.18);
        glowSecondary = rgb(0.56, 0.56, 0.62, 0.15);
        primaryText = white;
        secondaryText = withOpacity(white, 0.72);
        mutedText = withOpacity(white, 0.5);
        cardFill = withOpacity(black, 0.24);
        cardStroke = withOpacity(white, 0.11);
        linkRowFill = withOpacity(black, 0.24);
        successAccent = rgb(0.42, 0.94, 0.74);
        dangerAccent = rgb(1.0, 0.42, 0.54);
        infoAccent = rgb(0.54, 0.82, 1.0);
        warningText = rgb(1.0, 0.84, 0.28);
        badgeText = withOpacity(black, 0.76);
        switchColors = {rgb(0.34, 0.34, 0.36), rgb(0.78, 0.68, 0.58)};
        break;
    }
}

QVariantList OrvaneThemePalette::backgroundColorList() const { return variantList(backgroundColors); }
QVariantList OrvaneThemePalette::switchColorList() const { return variantList(switchColors); }

// MARK: - Sequences

namespace {

struct Step {
    double delay;  // seconds
    bool PopoverSequence::*flag;
};

}  // namespace

PopoverSequence::PopoverSequence(Scheduler& scheduler, PopoverAnimationState& animation, QObject* parent)
    : QObject(parent), scheduler_(scheduler) {
    connect(&animation, &PopoverAnimationState::closeRequestChanged, this, &PopoverSequence::playClosingAnimation);
}

void PopoverSequence::viewShown() { playOpeningAnimation(); }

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
        if (generation_ != generation) return;
        setAnimated(openShellSpring, &PopoverSequence::shellVisible_, true);
        static const Step reveals[] = {
            {0.13, &PopoverSequence::headerVisible_}, {0.19, &PopoverSequence::heroVisible_},
            {0.245, &PopoverSequence::statsVisible_}, {0.3, &PopoverSequence::lastVisible_},
            {0.355, &PopoverSequence::footerVisible_},
        };
        for (const Step& step : reveals) animate(Seconds(step.delay), generation, stepSpring, step.flag, true);
    }));
}

void PopoverSequence::playClosingAnimation() {
    const int generation = beginSequence();
    static const Step folds[] = {
        {0.0, &PopoverSequence::footerVisible_}, {0.015, &PopoverSequence::lastVisible_},
        {0.03, &PopoverSequence::statsVisible_}, {0.045, &PopoverSequence::heroVisible_},
        {0.06, &PopoverSequence::headerVisible_},
    };
    for (const Step& step : folds) animate(Seconds(step.delay), generation, stepSpring, step.flag, false);
    animate(Seconds(0.075), generation, closeShellSpring, &PopoverSequence::shellVisible_, false);
}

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
    animated_ = false;
    spring_ = {};
    emit changed();
}

void PopoverSequence::animate(Seconds delay, int generation, SpringSetting spring, Flag flag, bool value) {
    steps_.push_back(scheduler_.scheduleOnce(delay, [this, generation, spring, flag, value] {
        if (generation_ == generation) setAnimated(spring, flag, value);
    }));
}

void PopoverSequence::setAnimated(SpringSetting spring, Flag flag, bool value) {
    animated_ = true;
    spring_ = spring;
    this->*flag = value;
    emit changed();
}

// MARK: - View model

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
    connect(&appState, &AppState::autoCleanEnabledChanged, this, [this] {
        emit autoCleanEnabledChanged();
        emit heroChanged();
    });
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

int PopoverViewModel::heightFor(const AppState& appState) {
    const int panel = appState.lastResult() ? viewHeightWithResult : viewHeightCompact;
    const std::optional<QString>& error = appState.lastError();
    if (!error) return panel;
    return panel + footerSpacing + errorLineCount(*error) * errorLineHeightPoints;
}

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
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(errorLineWidth);
        ++lines;
    }
    layout.endLayout();
    return std::max(lines, 1);
}

QString PopoverViewModel::statusText() const {
    return autoCleanEnabled() ? text().choose(QStringLiteral("Active"), QStringLiteral("Aktiv"))
                              : text().choose(QStringLiteral("Paused"), QStringLiteral("Pausiert"));
}

// The setting's own name, as the settings window shows it by its switch.
QString PopoverViewModel::switchName() const { return SettingsTexts(text()).autoClean; }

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
    if (!autoCleanEnabled()) return strings.choose(QStringLiteral("Cleaning is paused"), QStringLiteral("Bereinigung pausiert"));
    if (lastRemovedCount() > 0) return strings.removedCount(lastRemovedCount());
    return PlatformTexts(strings).localOnThisComputer();
}

QColor PopoverViewModel::heroMicroTint() const {
    const OrvaneThemePalette colors = palette();
    if (!autoCleanEnabled()) return colors.mutedText;
    return changed() ? colors.successAccent : colors.infoAccent;
}

QString PopoverViewModel::removedBadgeText() const {
    return appState_.lastResult() ? text().removedCount(lastRemovedCount()) : QString();
}


QString PopoverViewModel::lastOriginalText() const {
    const auto& result = appState_.lastResult();
    return result ? previewText(result->originalText) : QString();
}

QString PopoverViewModel::lastCleanedText() const {
    const auto& result = appState_.lastResult();
    return result ? previewText(result->cleanedText) : QString();
}

QFont monospacedLinkFont(int pixelSize) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::DemiBold);
    return font;
}

QFont PopoverViewModel::linkFont() const { return monospacedLinkFont(9); }

qint64 PopoverViewModel::lastRemovedCount() const {
    const auto& result = appState_.lastResult();
    return result ? qint64(result->removedItems.size()) : 0;
}

void PopoverViewModel::trackHeroPointer(double x, double y, double width, double height) {
    // A card not laid out yet counts as 1 wide and high.
    const double w = width <= 1 ? 1 : width;
    const double h = height <= 1 ? 1 : height;
    const QPointF pointer(x / w - 0.5, y / h - 0.5);
    if (pointer == heroPointer_) return;
    heroPointer_ = pointer;
    emit heroPointerChanged();
}

void PopoverViewModel::resetHeroPointer() { trackHeroPointer(0.5, 0.5, 1, 1); }

void PopoverViewModel::startGlow() {
    // Each cleaning gets its full pulse, also one that comes during the last.
    glowTimer_ = scheduler_.scheduleOnce(glowDuration, [this] {
        glow_ = false;
        emit glowChanged();
    });
    if (glow_) return;
    glow_ = true;
    emit glowChanged();
}

}  // namespace orvane
