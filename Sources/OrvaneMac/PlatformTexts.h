// The few texts that name a part of the desktop (the Mac, its menu bar, the
// signed app bundle, the update feed) and the rows shown only where they can
// work. macOS keeps its own words; a Linux desktop has its tray or panel, an
// installed package and a package manager, and is told so. The build's
// platform is chosen at compile time; the other one stays reachable so that
// both sets of words can be checked on either.
#pragma once

#include <QString>

#include "LocalizedStrings.h"

namespace orvane {

enum class Platform { macOS, linuxDesktop };

#ifdef Q_OS_MACOS
inline constexpr Platform buildPlatform = Platform::macOS;
#else
inline constexpr Platform buildPlatform = Platform::linuxDesktop;
#endif

class PlatformTexts {
public:
    explicit PlatformTexts(const LocalizedStrings& strings, Platform platform = buildPlatform)
        : strings_(strings), platform_(platform) {}

    Platform platform() const { return platform_; }

    // The popover's subtitle while nothing was removed, and the history's
    // header line: where everything is kept.
    QString localOnThisComputer() const;
    QString localOnThisComputerSentence() const;

    // The settings button that shows the status icon again, and its note.
    QString showStatusIcon() const;
    QString showStatusIconNote() const;

    // The note under "Start at Login", shown where `showsStartAtLoginNote`
    // says, and the error when it is switched where it cannot work.
    QString startAtLoginNote() const;
    bool showsStartAtLoginNote(bool canStartAtLogin) const;
    QString startAtLoginUnavailable() const;
    QString startAtLoginFailed() const;

    // The third App Info row: what the program needs of the system under it.
    QString systemLabel() const;
    QString systemValue() const;

    // The update row: a button only where the program can update itself.
    bool showsUpdateButton(bool hasUpdater) const;
    QString updatesReadyNote() const;
    QString updatesUnavailableNote() const;

private:
    bool mac() const { return platform_ == Platform::macOS; }
    QString pick(const char16_t* english, const char16_t* german) const {
        return strings_.choose(QString::fromUtf16(english), QString::fromUtf16(german));
    }

    LocalizedStrings strings_;
    Platform platform_;
};

}  // namespace orvane
