// The settings window over an in-memory model, shared by the settings view's
// tests and its screenshots: the real window controller and view engine, an
// update controller with or without a fake updater.
#pragma once

#include "AppState.h"
#include "AppWindowController.h"
#include "Platform/BundleInfo.h"
#include "Platform/Clipboard.h"
#include "Platform/LoginItems.h"
#include "Platform/PreferencesStore.h"
#include "Platform/Scheduler.h"
#include "SettingsView.h"
#include "TestSupport.h"
#include "UpdateController.h"
#include "FakeUpdater.h"
#include "ViewEngine.h"
#include "MemoryClipboard.h"
#include "MemoryLoginItems.h"
#include "MemoryPreferencesStore.h"
#include "VirtualScheduler.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <memory>

namespace orvane::tests {

inline BundleInfo updateConfiguredInfo() {
    return BundleInfo::fromMap(
        {{UpdateController::feedUrlKey, QStringLiteral("https://updates.example.org/appcast.xml")},
         {UpdateController::publicKeyKey, QStringLiteral("pfIShU4dEXqPd5ObYNfDBiQWcXozk7estwzTnF9BamQ=")}});
}

struct SettingsViewFixture {
    enum class Updates { none, withUpdater };

    explicit SettingsViewFixture(Updates updates = Updates::none)
        : updateController(updates == Updates::withUpdater ? updateConfiguredInfo() : BundleInfo::fromMap({}),
                           [this]() -> std::unique_ptr<StandardUpdater> {
                               auto made = std::make_unique<FakeUpdater>();
                               updater = made.get();
                               return made;
                           }) {
        QObject::connect(views.engine(), &QQmlEngine::warnings, views.engine(),
                         [this](const QList<QQmlError>& list) { warnings += list; });
    }

    MemoryPreferencesStore store;
    VirtualScheduler scheduler;
    MemoryClipboard clipboard;
    MemoryLoginItems loginItems;
    AppState appState{store, scheduler, clipboard, loginItems, nullptr, QLocale(QLocale::English)};
    FakeUpdater* updater = nullptr;
    UpdateController updateController;
    ViewEngine views;
    QList<QQmlError> warnings;
    AppWindowController controller{appState, updateController, views, scheduler};

    // Shows the window and waits until it is on the (offscreen) screen.
    bool open() {
        controller.show();
        return controller.window() && QTest::qWaitForWindowExposed(controller.window());
    }
    QQuickWindow* window() const { return controller.window(); }
    QQuickItem* root() const { return window()->contentItem()->childItems().value(0); }
    // The first item named `name`, in the visual tree (delegates of a
    // Repeater are not QObject children of their row).
    static QQuickItem* find(QQuickItem* under, const QString& name) {
        for (QQuickItem* child : under->childItems()) {
            if (child->objectName() == name) return child;
            if (QQuickItem* found = find(child, name)) return found;
        }
        return nullptr;
    }
    QQuickItem* item(const QString& name) const { return find(window()->contentItem(), name); }
    QQuickItem* item(const char* name) const { return item(QString::fromLatin1(name)); }

    QString warningText() const {
        QString text;
        for (const QQmlError& error : warnings) text += error.toString() + u'\n';
        return text;
    }
};

}  // namespace orvane::tests
