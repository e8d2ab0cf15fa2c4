/*
 * Decides once, in the constructor, whether there is an updater, and from then on hands requests
 * to it and passes its availability signal on. Without one, requests do nothing and statusText
 * picks the other note.
 */
#include "UpdateController.h"

#include <QUrl>

#include "LocalizedStrings.h"
#include "Platform/BundleInfo.h"
#include "PlatformTexts.h"
#ifdef __APPLE__
#include "Platform/UpdaterMac.h"
#endif

namespace orvane {

UpdateController::UpdaterFactory UpdateController::platformUpdater() {
#ifdef __APPLE__
    return [] { return makeMacStandardUpdater(); };
#else
    // An empty function, which the constructor tests for before calling.
    return {};
#endif
}

UpdateController::UpdateController(const BundleInfo& info, const UpdaterFactory& makeUpdater, QObject* parent)
    : QObject(parent) {
    // The updater is set only in this constructor, so hasUpdater never changes afterwards, as its
    // CONSTANT property promises QML.
    if (!hasUpdateConfiguration(info) || !makeUpdater) return;
    updater_ = makeUpdater();
    if (updater_) {
        connect(updater_.get(), &StandardUpdater::canCheckForUpdatesChanged, this,
                &UpdateController::canCheckForUpdatesChanged);
    }
}

UpdateController::~UpdateController() = default;

bool UpdateController::hasUpdateConfiguration(const BundleInfo& info) {
    const std::optional<QString> feed = info.string(feedUrlKey);
    // StrictMode refuses an address that QUrl would otherwise repair, such as one with a space in
    // its path.
    if (!feed || feed->isEmpty() || !QUrl(*feed, QUrl::StrictMode).isValid()) return false;
    const std::optional<QString> key = info.string(publicKeyKey);
    return key && !key->trimmed().isEmpty();
}

void UpdateController::checkForUpdates() {
    if (updater_) updater_->checkForUpdates();
}

QString UpdateController::statusText(const LocalizedStrings& strings) const {
    const PlatformTexts texts(strings);
    return hasUpdater() ? texts.updatesReadyNote() : texts.updatesUnavailableNote();
}

}  // namespace orvane
