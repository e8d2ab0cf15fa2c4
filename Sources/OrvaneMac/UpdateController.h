// Whether this build updates itself, and the updater when it does. Updating
// is configured when the information dictionary names a feed and a public
// signing key; the updater itself comes from the platform's update framework
// (macOS only), so a Linux build never has one.
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>

#include "Presenting.h"

namespace orvane {

class BundleInfo;
class LocalizedStrings;

// The update framework's standard updater: it runs its own scheduled checks
// once made, and shows its own dialogs.
class StandardUpdater : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // False while a check is under way or checks are not possible.
    virtual bool canCheckForUpdates() const = 0;
    // A check the user asked for.
    virtual void checkForUpdates() = 0;

signals:
    void canCheckForUpdatesChanged();
};

class UpdateController : public QObject, public UpdateChecking {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application")
    Q_PROPERTY(bool hasUpdater READ hasUpdater CONSTANT)
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)
public:
    // The update framework's own entry names.
    static inline const QString feedUrlKey = QStringLiteral("SUFeedURL");
    static inline const QString publicKeyKey = QStringLiteral("SUPublicEDKey");

    // Makes and starts the updater; called only when updating is configured.
    // Returning null means the build has no update framework.
    using UpdaterFactory = std::function<std::unique_ptr<StandardUpdater>()>;
    // The platform's: the update framework's standard updater on macOS, none elsewhere.
    static UpdaterFactory platformUpdater();

    explicit UpdateController(const BundleInfo& info, const UpdaterFactory& makeUpdater = platformUpdater(),
                              QObject* parent = nullptr);
    ~UpdateController() override;

    // A feed that parses as an address and a signing key that is not blank.
    static bool hasUpdateConfiguration(const BundleInfo& info);

    StandardUpdater* updaterController() const { return updater_.get(); }
    bool hasUpdater() const override { return updater_ != nullptr; }
    bool canCheckForUpdates() const { return updater_ && updater_->canCheckForUpdates(); }
    // Does nothing without an updater.
    Q_INVOKABLE void checkForUpdates() override;

    // The settings view's note under its update button.
    QString statusText(const LocalizedStrings& strings) const;

signals:
    void canCheckForUpdatesChanged();

private:
    std::unique_ptr<StandardUpdater> updater_;
};

}  // namespace orvane
