// The colours and fonts the views draw with, written once: the platform's
// named colours, the popover's palette for each theme, the monospaced face
// of link lines, and a colour at a share of its opacity. The settings
// window's own look is SettingsLook.
#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <array>

#include "SettingsChoices.h"

namespace orvane {

// `color` with its opacity multiplied by `opacity`.
QColor withOpacity(QColor color, double opacity);

// The monospaced semibold face of every link line (popover rows, the toast).
QFont monospacedLinkFont(int pixelSize);

// The platform's standard named colours as it draws them in the dark
// appearance (sRGB), written here once for every view that uses them.
class NamedColors {
    Q_GADGET
    QML_VALUE_TYPE(namedColors)
    Q_PROPERTY(QColor pink MEMBER pink CONSTANT)
    Q_PROPERTY(QColor blue MEMBER blue CONSTANT)
    Q_PROPERTY(QColor cyan MEMBER cyan CONSTANT)
    Q_PROPERTY(QColor mint MEMBER mint CONSTANT)
    Q_PROPERTY(QColor yellow MEMBER yellow CONSTANT)

public:
    QColor pink = QColor(255, 55, 95);
    QColor blue = QColor(10, 132, 255);
    QColor cyan = QColor(90, 200, 245);
    QColor mint = QColor(102, 212, 207);
    QColor yellow = QColor(255, 214, 10);

    static const NamedColors& standard();
};

// The colour roles every popover view draws with, for one theme. A value:
// cheap to build, rebuilt whenever the theme changes.
class OrvaneThemePalette {
    Q_GADGET
    QML_VALUE_TYPE(orvaneThemePalette)
    Q_PROPERTY(QVariantList backgroundColors READ backgroundColorList CONSTANT)
    Q_PROPERTY(QColor glowPrimary MEMBER glowPrimary CONSTANT)
    Q_PROPERTY(QColor glowSecondary MEMBER glowSecondary CONSTANT)
    Q_PROPERTY(QColor primaryText MEMBER primaryText CONSTANT)
    Q_PROPERTY(QColor secondaryText MEMBER secondaryText CONSTANT)
    Q_PROPERTY(QColor mutedText MEMBER mutedText CONSTANT)
    Q_PROPERTY(QColor cardFill MEMBER cardFill CONSTANT)
    Q_PROPERTY(QColor cardStroke MEMBER cardStroke CONSTANT)
    Q_PROPERTY(QColor linkRowFill MEMBER linkRowFill CONSTANT)
    Q_PROPERTY(QColor successAccent MEMBER successAccent CONSTANT)
    Q_PROPERTY(QColor dangerAccent MEMBER dangerAccent CONSTANT)
    Q_PROPERTY(QColor infoAccent MEMBER infoAccent CONSTANT)
    Q_PROPERTY(QColor warningText MEMBER warningText CONSTANT)
    Q_PROPERTY(QColor badgeText MEMBER badgeText CONSTANT)
    Q_PROPERTY(QVariantList switchColors READ switchColorList CONSTANT)
    Q_PROPERTY(QColor switchOffOutline MEMBER switchOffOutline CONSTANT)

public:
    explicit OrvaneThemePalette(OrvaneTheme theme = OrvaneTheme::graphite);

    std::array<QColor, 3> backgroundColors;
    QColor glowPrimary;
    QColor glowSecondary;
    QColor primaryText;
    QColor secondaryText;
    QColor mutedText;
    QColor cardFill;
    QColor cardStroke;
    QColor linkRowFill;
    QColor successAccent;
    QColor dangerAccent;
    QColor infoAccent;
    QColor warningText;
    QColor badgeText;
    std::array<QColor, 2> switchColors;
    // A hairline round the track of a switch that is off, where its white
    // fill and border vanish on the ground (the light theme); transparent elsewhere.
    QColor switchOffOutline = QColor(Qt::transparent);

    // The lists as QML reads them.
    QVariantList backgroundColorList() const;
    QVariantList switchColorList() const;

    friend bool operator==(const OrvaneThemePalette&, const OrvaneThemePalette&) = default;
};

// withOpacity for QML, as the singleton `Theme` of `import Orvane`:
// color: Theme.withOpacity(root.theme.infoAccent, 0.18)
class Theme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE QColor withOpacity(const QColor& color, double opacity) const {
        return orvane::withOpacity(color, opacity);
    }
};

}  // namespace orvane
