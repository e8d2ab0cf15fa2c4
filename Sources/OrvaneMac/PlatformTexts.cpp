#include "PlatformTexts.h"

#include <QtGlobal>

namespace orvane {

QString PlatformTexts::localOnThisComputer() const {
    return mac() ? pick(u"Local on this Mac", u"Lokal auf diesem Mac")
                 : pick(u"Local on this computer", u"Lokal auf diesem Rechner");
}

QString PlatformTexts::localOnThisComputerSentence() const { return localOnThisComputer() + u'.'; }

QString PlatformTexts::showStatusIcon() const {
    return mac() ? pick(u"Show Menu Bar Icon", u"Menüleisten-Icon anzeigen")
                 : pick(u"Show Tray Icon", u"Tray-Icon anzeigen");
}

QString PlatformTexts::showStatusIconNote() const {
    return mac() ? pick(u"Use this if the Orvane icon was hidden or removed from the menu bar.",
                        u"Nutze das, wenn das Orvane-Icon ausgeblendet oder aus der Menüleiste entfernt wurde.")
                 : pick(u"Use this if the Orvane icon was hidden or is missing from the system tray or panel.",
                        u"Nutze das, wenn das Orvane-Icon ausgeblendet wurde oder im Systembereich der Leiste fehlt.");
}

QString PlatformTexts::startAtLoginNote() const {
    return mac() ? pick(u"Available in the bundled signed app.", u"Verfügbar in der signierten App.")
                 : pick(u"Works once Orvane is installed: from its package or with cmake --install.",
                        u"Funktioniert, sobald Orvane installiert ist: als Paket oder mit cmake --install.");
}

// macOS shows its note whatever the state; elsewhere the note only explains
// why the switch cannot work yet, so it goes once it can.
bool PlatformTexts::showsStartAtLoginNote(bool canStartAtLogin) const { return mac() || !canStartAtLogin; }

// Short enough for the popover's error line in both languages.
QString PlatformTexts::startAtLoginUnavailable() const {
    return mac() ? pick(u"Start at Login works in the bundled app build.",
                        u"Beim Login starten funktioniert im gebündelten App-Build.")
                 : pick(u"Start at Login works once Orvane is installed.",
                        u"Login-Start geht erst nach der Installation.");
}

QString PlatformTexts::startAtLoginFailed() const {
    return mac() ? pick(u"Start at Login could not be updated in this build.",
                        u"Login-Start konnte in diesem Build nicht aktualisiert werden.")
                 : pick(u"Start at Login could not be changed.", u"Login-Start ließ sich nicht ändern.");
}

// Linux has no one system version to require: what the program needs is Qt,
// and the version it runs on is what a bug report wants.
QString PlatformTexts::systemLabel() const { return mac() ? QStringLiteral("Minimum macOS") : QStringLiteral("Qt"); }

QString PlatformTexts::systemValue() const { return mac() ? QStringLiteral("14.0") : QString::fromLatin1(qVersion()); }

// Without an updater macOS shows the button disabled; on Linux the package
// manager updates the program, so there is no button to wait for.
bool PlatformTexts::showsUpdateButton(bool hasUpdater) const { return mac() || hasUpdater; }

// Only a build with the update framework (macOS) has an updater.
QString PlatformTexts::updatesReadyNote() const {
    return pick(u"Automatic updates are ready for signed release builds.",
                u"Automatische Updates sind für signierte Release-Builds vorbereitet.");
}

QString PlatformTexts::updatesUnavailableNote() const {
    return mac() ? pick(u"Automatic updates will be enabled after signing keys and the appcast are configured.",
                        u"Automatische Updates werden aktiviert, sobald Signier-Key und Appcast eingerichtet sind.")
                 : pick(
                       u"Updates come as a newer orvane package through the package manager; Orvane does not "
                       u"update itself.",
                       u"Updates kommen als neueres orvane-Paket über die Paketverwaltung; Orvane aktualisiert "
                       u"sich nicht selbst.");
}

}  // namespace orvane
