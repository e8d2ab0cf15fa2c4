/*
 * Decides whether the application should look dark, from the desktop portal's colour-scheme
 * setting and, where that states no preference, from the lightness of the palette's window colour.
 * Construction takes the palette's answer first, then subscribes to the portal's change signal and
 * asks for the current value without waiting. Portal answers, portal signals and palette changes
 * all end in setPreference(), the one place that announces a change. On macOS only the palette is
 * consulted.
 */
#include "ColorScheme.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>
#include <optional>

#ifndef Q_OS_MACOS
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#endif

namespace orvane {

namespace {

#ifndef Q_OS_MACOS
// ReadOne answers the value in a variant; the older Read wraps that variant
// in one more. Either way the number is inside.
std::optional<uint> unwrapNumber(QVariant value) {
    // One layer comes off for ReadOne, two for Read. The bound ends the loop on deeper nesting; a
    // value still wrapped after four layers fails toUInt() and gives nullopt.
    for (int depth = 0; depth < 4 && value.metaType() == QMetaType::fromType<QDBusVariant>(); ++depth)
        value = qvariant_cast<QDBusVariant>(value).variant();
    bool ok = false;
    const uint number = value.toUInt(&ok);
    if (!ok) return std::nullopt;
    return number;
}
#endif

}  // namespace

ColorScheme::ColorScheme(QObject* parent)
#ifndef Q_OS_MACOS
    : ColorScheme(QDBusConnection::sessionBus(), parent){}
#else
    : QObject(parent) {
    watchPalette();
}
#endif

#ifndef Q_OS_MACOS
      ColorScheme::ColorScheme(const QDBusConnection& bus, QObject* parent)
    : QObject(parent), bus_(bus) {
    watchPalette();
    if (!bus_.isConnected()) return;
    // The slot's argument type must be known before the bus matches it to the signal.
    qRegisterMetaType<QDBusVariant>();
    // Naming the service makes the bus deliver only what its owner sends.
    bus_.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                 SLOT(settingChanged(QString, QString, QDBusVariant)));
    // Asked after subscribing, so a change made while the answer is under way still arrives as a
    // signal.
    read(QStringLiteral("ReadOne"));
}

void ColorScheme::read(const QString& method) {
    QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, method);
    call << appearanceNamespace << colorSchemeKey;
    // Asked without waiting: a portal that is slow to start delays nothing.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, method](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        const QDBusMessage reply = done->reply();
        // The retry passes "Read", which fails the name test here, so there is no third call.
        // After an error the current state stands.
        if (reply.type() == QDBusMessage::ErrorMessage) {
            // A portal older than ReadOne has only Read.
            if (method == QStringLiteral("ReadOne") &&
                reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"))
                read(QStringLiteral("Read"));
            return;
        }
        if (reply.arguments().isEmpty()) return;
        if (const std::optional<uint> number = unwrapNumber(reply.arguments().first()))
            setPreference(fromPortalValue(*number));
    });
}
#endif

#ifndef Q_OS_MACOS
void ColorScheme::settingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value) {
    // The portal sends this signal for other settings too.
    if (nameSpace != appearanceNamespace || key != colorSchemeKey) return;
    if (const std::optional<uint> number = unwrapNumber(value.variant())) setPreference(fromPortalValue(*number));
}
#endif

ColorScheme::Preference ColorScheme::fromPortalValue(uint value) {
    switch (value) {
        case 1:
            return Preference::dark;
        case 2:
            return Preference::light;
        default:
            return Preference::none;
    }
}

bool ColorScheme::dark() const { return dark_; }

void ColorScheme::setPreference(Preference preference) {
    preference_ = preference;
    // Value 2 gives light even on a dark palette; value 0 on the same palette gives dark.
    const bool dark = preference == Preference::dark || (preference == Preference::none && paletteIsDark());
    if (dark == dark_) return;
    // Stored before the signal, so a slot that calls dark() gets the new value.
    dark_ = dark;
    emit darkChanged();
}

bool ColorScheme::paletteIsDark() {
    // Without a GUI application there is no palette to ask, which counts as light.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
    return QGuiApplication::palette().color(QPalette::Active, QPalette::Window).lightnessF() < 0.5;
}

void ColorScheme::watchPalette() {
    dark_ = paletteIsDark();
    if (QCoreApplication* application = QCoreApplication::instance()) application->installEventFilter(this);
}

bool ColorScheme::eventFilter(QObject* watched, QEvent* event) {
    // Reapplying the stored preference reads the palette again; an explicit dark or light
    // preference is unaffected by it.
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange)
        setPreference(preference_);
    return QObject::eventFilter(watched, event);
}

}  // namespace orvane
