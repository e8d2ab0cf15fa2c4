/*
 * Fills in one complete set of colours and fonts for a light or dark appearance at construction.
 * The colours come from fixed values, apart from the dark mint and pink, which come from
 * NamedColors; the other fonts are derived from the body font.
 */
#include "SettingsLook.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include "Theme.h"

namespace orvane {

namespace {

// Without a QGuiApplication instance the cast gives null, and a default QFont is used instead.
QFont applicationFont() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::font() : QFont();
}

QColor alpha(int r, int g, int b, double a) {
    return QColor::fromRgbF(float(r / 255.0), float(g / 255.0), float(b / 255.0), float(a));
}

}  // namespace

SettingsLook::SettingsLook(bool dark) : SettingsLook(dark, applicationFont()) {}

// Both branches must set the same fields, since a colour missed in one would stay an invalid
// QColor.
SettingsLook::SettingsLook(bool isDark, const QFont& body) : dark(isDark), bodyFont(body) {
    if (dark) {
        windowBackground = QColor(0x24, 0x24, 0x24);
        groupFill = QColor(0x36, 0x36, 0x36);
        groupStroke = alpha(0, 0, 0, 0.36);
        separator = alpha(255, 255, 255, 0.08);
        primaryText = QColor(0xff, 0xff, 0xff);
        secondaryText = QColor(0xb4, 0xb4, 0xb4);
        accent = QColor(0x35, 0x84, 0xe4);
        focusRing = alpha(0x78, 0xae, 0xed, 0.7);
        // Translucent, so the result depends on what lies beneath: 10% white over the 0x36 group
        // fill gives about 0x4a.
        controlFill = alpha(255, 255, 255, 0.10);
        controlHover = alpha(255, 255, 255, 0.15);
        controlPressed = alpha(255, 255, 255, 0.30);
        switchOff = alpha(255, 255, 255, 0.20);
        knob = QColor(0xff, 0xff, 0xff);
        fieldFill = alpha(0, 0, 0, 0.18);
        mint = NamedColors::standard().mint;
        pink = NamedColors::standard().pink;
    } else {
        windowBackground = QColor(0xfa, 0xfa, 0xfa);
        groupFill = QColor(0xff, 0xff, 0xff);
        groupStroke = alpha(0, 0, 0, 0.09);
        separator = alpha(0, 0, 0, 0.08);
        primaryText = QColor(0x2e, 0x2e, 0x2e);
        secondaryText = QColor(0x5e, 0x5e, 0x5e);
        accent = QColor(0x35, 0x84, 0xe4);
        focusRing = alpha(0x35, 0x84, 0xe4, 0.6);
        controlFill = alpha(0, 0, 0, 0.08);
        controlHover = alpha(0, 0, 0, 0.12);
        controlPressed = alpha(0, 0, 0, 0.24);
        switchOff = alpha(0, 0, 0, 0.18);
        knob = QColor(0xff, 0xff, 0xff);
        fieldFill = alpha(0, 0, 0, 0.04);
        // The light-appearance mint and pink.
        mint = QColor(0, 199, 190);
        pink = QColor(255, 45, 85);
    }
    onAccent = QColor(0xff, 0xff, 0xff);
    strongFont = bodyFont;
    strongFont.setWeight(QFont::DemiBold);
    headingFont = bodyFont;
    headingFont.setBold(true);
    noteFont = bodyFont;
    // pixelSize() is -1 for a font sized in points, so the note is scaled in the unit the body
    // uses. A 15 pixel body gives 14, an 11 point body 9.9; the minimums of 9 pixels and 7 points
    // can make the note larger than a very small body.
    if (bodyFont.pixelSize() > 0)
        noteFont.setPixelSize(qMax(9, qRound(bodyFont.pixelSize() * 0.9)));
    else
        noteFont.setPointSizeF(qMax(7.0, bodyFont.pointSizeF() * 0.9));
}

}  // namespace orvane
