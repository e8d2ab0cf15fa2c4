// Whether the desktop asks for a dark look: the freedesktop appearance
// setting "color-scheme" read through the desktop portal's Settings interface
// (GNOME 42+, KDE Plasma 5.24+ and others offer it) and followed as it
// changes. Without a portal, or while it has no preference, the lightness of
// the application's palette decides.
#pragma once

#include <QObject>
#include <QString>

#ifndef Q_OS_MACOS
#include <QDBusConnection>
#endif

class QDBusVariant;

namespace orvane {

class ColorScheme : public QObject {
    Q_OBJECT

public:
    // The portal's values for org.freedesktop.appearance color-scheme.
    enum class Preference { none = 0, dark = 1, light = 2 };

    static inline const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
    static inline const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
    static inline const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
    static inline const QString appearanceNamespace = QStringLiteral("org.freedesktop.appearance");
    static inline const QString colorSchemeKey = QStringLiteral("color-scheme");

    // Asks the portal on the session bus; the answer comes later (darkChanged).
    explicit ColorScheme(QObject* parent = nullptr);
#ifndef Q_OS_MACOS
    // The same on another bus.
    explicit ColorScheme(const QDBusConnection& bus, QObject* parent = nullptr);
#endif

    bool dark() const;
    Preference preference() const { return preference_; }
    // What the portal would say; for a desktop without one and for pictures.
    void setPreference(Preference preference);

    // The portal's number as a preference; an unknown one is none.
    static Preference fromPortalValue(uint value);

signals:
    void darkChanged();

protected:
    // Hears the application's palette change, which decides without a preference.
    bool eventFilter(QObject* watched, QEvent* event) override;

#ifndef Q_OS_MACOS
private slots:
    void settingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);
#endif

private:
    static bool paletteIsDark();
    void watchPalette();
#ifndef Q_OS_MACOS
    void read(const QString& method);
    QDBusConnection bus_;
#endif
    Preference preference_ = Preference::none;
    bool dark_ = false;
};

}  // namespace orvane
