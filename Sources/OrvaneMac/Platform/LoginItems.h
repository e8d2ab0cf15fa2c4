// Starting the application at login.
#pragma once

#include <QString>

namespace orvane {

class LoginItems {
public:
    virtual ~LoginItems() = default;
    // Whether the program runs as an installed application (not from a build tree).
    virtual bool isInstalledApplication() const = 0;
    // Each returns whether it succeeded.
    virtual bool registerApp() = 0;
    virtual bool unregisterApp() = 0;
};

// Linux: an XDG autostart entry for the installed desktop entry.
class XdgLoginItems : public LoginItems {
public:
    // `desktopFileName` is the application's desktop entry, e.g. "orvane.desktop".
    explicit XdgLoginItems(QString desktopFileName = QStringLiteral("orvane.desktop"));
    bool isInstalledApplication() const override;
    bool registerApp() override;
    bool unregisterApp() override;

    // The installed desktop entry found in the XDG applications folders, or empty.
    QString installedDesktopEntry() const;
    QString autostartEntryPath() const;

private:
    QString desktopFileName_;
};

}  // namespace orvane
