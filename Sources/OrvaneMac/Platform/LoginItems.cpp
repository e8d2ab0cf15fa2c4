#include "LoginItems.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace orvane {

namespace {

// Whether a desktop entry has a [Desktop Entry] group with a command to run.
bool hasCommand(const QByteArray& entry) {
    bool inMainGroup = false;
    for (const QByteArray& rawLine : entry.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        const qsizetype equals = line.indexOf('=');
        if (line.startsWith('['))
            inMainGroup = line == "[Desktop Entry]";
        else if (inMainGroup && equals > 0 && line.left(equals).trimmed() == "Exec" &&
                 !line.mid(equals + 1).trimmed().isEmpty())
            return true;
    }
    return false;
}

}  // namespace

XdgLoginItems::XdgLoginItems(QString desktopFileName) : desktopFileName_(std::move(desktopFileName)) {}

QString XdgLoginItems::installedDesktopEntry() const {
    return QStandardPaths::locate(QStandardPaths::ApplicationsLocation, desktopFileName_);
}

QString XdgLoginItems::autostartEntryPath() const {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart/") +
           desktopFileName_;
}

bool XdgLoginItems::isInstalledApplication() const { return !installedDesktopEntry().isEmpty(); }

// The autostart entry is a copy of the installed entry, so the session starts
// the program exactly as the application menu does.
bool XdgLoginItems::registerApp() {
    const QString installed = installedDesktopEntry();
    if (installed.isEmpty()) return false;
    QFile source(installed);
    if (!source.open(QIODevice::ReadOnly)) return false;
    const QByteArray entry = source.readAll();
    if (source.error() != QFile::NoError || !hasCommand(entry)) return false;

    const QString target = autostartEntryPath();
    if (!QDir().mkpath(QFileInfo(target).absolutePath())) return false;
    QSaveFile file(target);  // written beside, synced, then renamed into place
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (file.write(entry) != entry.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool XdgLoginItems::unregisterApp() {
    const QString target = autostartEntryPath();
    QFile::remove(target);
    return !QFileInfo::exists(target) && !QFileInfo(target).isSymLink();
}

}  // namespace orvane
