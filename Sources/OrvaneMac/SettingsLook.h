// The settings window's colours and fonts, light and dark, drawn as the
// desktop's own settings pages are: grouped lists a shade off the window's
// background, the desktop's body font, an accent blue for what is on and
// for the focus ring. The one place these values live; the QML styles of
// qml/Style and the history's colours (HistoryColors) take them from here.
#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace orvane {

class SettingsLook {
    Q_GADGET
    QML_VALUE_TYPE(settingsLook)
    Q_PROPERTY(bool dark MEMBER dark CONSTANT)
    Q_PROPERTY(QColor windowBackground MEMBER windowBackground CONSTANT)
    Q_PROPERTY(QColor groupFill MEMBER groupFill CONSTANT)
    Q_PROPERTY(QColor groupStroke MEMBER groupStroke CONSTANT)
    Q_PROPERTY(QColor separator MEMBER separator CONSTANT)
    Q_PROPERTY(QColor primaryText MEMBER primaryText CONSTANT)
    Q_PROPERTY(QColor secondaryText MEMBER secondaryText CONSTANT)
    Q_PROPERTY(QColor accent MEMBER accent CONSTANT)
    Q_PROPERTY(QColor onAccent MEMBER onAccent CONSTANT)
    Q_PROPERTY(QColor focusRing MEMBER focusRing CONSTANT)
    Q_PROPERTY(QColor controlFill MEMBER controlFill CONSTANT)
    Q_PROPERTY(QColor controlHover MEMBER controlHover CONSTANT)
    Q_PROPERTY(QColor controlPressed MEMBER controlPressed CONSTANT)
    Q_PROPERTY(QColor switchOff MEMBER switchOff CONSTANT)
    Q_PROPERTY(QColor knob MEMBER knob CONSTANT)
    Q_PROPERTY(QColor fieldFill MEMBER fieldFill CONSTANT)
    Q_PROPERTY(QColor mint MEMBER mint CONSTANT)
    Q_PROPERTY(QColor pink MEMBER pink CONSTANT)
    Q_PROPERTY(QFont bodyFont MEMBER bodyFont CONSTANT)
    Q_PROPERTY(QFont strongFont MEMBER strongFont CONSTANT)
    Q_PROPERTY(QFont headingFont MEMBER headingFont CONSTANT)
    Q_PROPERTY(QFont noteFont MEMBER noteFont CONSTANT)

public:
    SettingsLook() : SettingsLook(false) {}
    // With the application's font as the body font.
    explicit SettingsLook(bool dark);
    SettingsLook(bool dark, const QFont& body);

    bool dark = false;
    QColor windowBackground;
    QColor groupFill;    // a grouped list's rows
    QColor groupStroke;  // the hairline round a group
    QColor separator;    // between the rows of a group
    QColor primaryText;
    QColor secondaryText;  // notes, values, subtitles
    QColor accent;         // a switch that is on, the chosen segment
    QColor onAccent;       // text on the accent
    QColor focusRing;
    QColor controlFill;  // buttons and the segmented picker's track
    QColor controlHover;
    QColor controlPressed;
    QColor switchOff;  // the track of a switch that is off
    QColor knob;
    QColor fieldFill;  // the text editor
    // The standard mint and pink of this appearance: the dark ones are
    // too light to read on a light card.
    QColor mint;
    QColor pink;
    QFont bodyFont;
    QFont strongFont;   // the chosen segment and tab: the body font, semibold
    QFont headingFont;  // a group's title: the body font, bold
    QFont noteFont;     // a note under its row: a little smaller than the body

    friend bool operator==(const SettingsLook&, const SettingsLook&) = default;
};

}  // namespace orvane
