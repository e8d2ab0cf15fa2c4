/*
 * Turns a theme into the colours the popover draws with. The palette's constructor picks one case
 * and builds its roles from fixed fractions, or by thinning white, black or a shared named colour
 * through withOpacity. The results are plain values with no tie to the theme they came from, and
 * QML gets the two colour arrays as list copies.
 */
#include "Theme.h"

#include <QFontDatabase>

namespace orvane {

// Multiplies rather than replaces: a colour already at 0.5 given 0.2 ends at 0.1. `color` is a
// copy, so the caller's stays as it was; the product must lie in 0 to 1, the range of setAlphaF.
QColor withOpacity(QColor color, double opacity) {
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

namespace {

QColor rgb(double red, double green, double blue, double opacity = 1.0) {
    return QColor::fromRgbF(float(red), float(green), float(blue), float(opacity));
}

// Set during static initialisation, so a palette built by a static object of another source file
// could find them not yet set.
const QColor white = rgb(1, 1, 1);
const QColor black = rgb(0, 0, 0);

// A template, since the backgrounds are an array of three and the switch colours one of two; their
// order is kept.
QVariantList variantList(const auto& colors) {
    QVariantList list;
    for (const QColor& color : colors) list.append(color);
    return list;
}

}  // namespace

// Made on the first call, which C++ makes thread-safe, and kept until the program ends, so the
// reference can be held.
const NamedColors& NamedColors::standard() {
    static const NamedColors colors;
    return colors;
}

OrvaneThemePalette::OrvaneThemePalette(OrvaneTheme theme) {
    const NamedColors& named = NamedColors::standard();
    // There is no default case: a theme added to the enum but not here would leave its palette
    // with invalid colours, as a fresh QColor is. Each case sets every role but switchOffOutline,
    // which stays transparent unless the case sets it.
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
            // Cards darken this ground, where the other three themes lay white over theirs. A link
            // row on top of a card adds up to about 0.42 black: 1 - 0.76 * 0.76.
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

QFont monospacedLinkFont(int pixelSize) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The hint and the fixed pitch guide Qt's font matching to another monospaced face if the
    // system's is not found.
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    // Replaces the point size the system font came with; it must be above zero.
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::DemiBold);
    return font;
}

}  // namespace orvane
