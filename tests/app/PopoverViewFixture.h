// A popover view on its own window over an in-memory model, shared by the
// popover's view tests and its screenshots. The sequence runs on a virtual
// scheduler; the springs on Qt's animation clock.
#pragma once

#include "AppState.h"
#include "Platform/Clipboard.h"
#include "Platform/LoginItems.h"
#include "Platform/PreferencesStore.h"
#include "Platform/Scheduler.h"
#include "PopoverAnimationState.h"
#include "PopoverView.h"
#include "TestSupport.h"
#include "ViewEngine.h"
#include "MemoryClipboard.h"
#include "MemoryLoginItems.h"
#include "MemoryPreferencesStore.h"
#include "VirtualScheduler.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <memory>

namespace orvane::tests {

struct PopoverViewFixture {
    // Counters as a long use leaves them, stored before the model reads them.
    struct Counters {
        qint64 links = 0;
        qint64 removed = 0;
        qint64 today = 0;
    };

    PopoverViewFixture() = default;
    explicit PopoverViewFixture(Counters counters) : stored(store, scheduler, counters) {}

    MemoryPreferencesStore store;
    VirtualScheduler scheduler;
    MemoryClipboard clipboard;
    MemoryLoginItems loginItems;
    // Writes the counters, when given, before the model below reads the store.
    struct StoredCounters {
        StoredCounters() = default;
        StoredCounters(MemoryPreferencesStore& store, VirtualScheduler& clock, Counters counters) {
            store.setObject(QStringLiteral("totalCleaned"), std::int64_t(counters.links));
            store.setObject(QStringLiteral("totalTrackersRemoved"), std::int64_t(counters.removed));
            store.setObject(QStringLiteral("cleanedToday"), std::int64_t(counters.today));
            store.setObject(QStringLiteral("todayKey"),
                            clock.now().toTimeZone(clock.timeZone()).date().toString(Qt::ISODate));
        }
    } stored;
    AppState appState{store, scheduler, clipboard, loginItems, nullptr, QLocale(QLocale::English)};
    PopoverAnimationState animation;
    PopoverViewModel model{appState, animation, scheduler};
    ViewEngine views;
    QList<QQmlError> warnings;
    std::unique_ptr<QQuickView> window;

    // Builds the window (not yet shown); false when the view did not load.
    bool load() {
        QObject::connect(views.engine(), &QQmlEngine::warnings, views.engine(),
                         [this](const QList<QQmlError>& list) { warnings += list; });
        window = std::make_unique<QQuickView>(views.engine(), nullptr);
        window->setColor(Qt::transparent);
        window->setResizeMode(QQuickView::SizeViewToRootObject);
        window->setInitialProperties({{QStringLiteral("popover"), QVariant::fromValue(&model)}});
        window->setSource(ViewEngine::viewUrl(QStringLiteral("qml/Popover/PopoverView.qml")));
        return window->status() == QQuickView::Ready && window->rootObject() != nullptr;
    }

    QQuickItem* root() const { return window->rootObject(); }
    QQuickItem* item(const char* name) const { return root()->findChild<QQuickItem*>(QString::fromLatin1(name)); }

    // Shows the window, plays the opening in virtual time and waits for the
    // springs to come to rest.
    bool openAndSettle() {
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get())) return false;
        scheduler.advance(Seconds(0.5));
        return QTest::qWaitFor([this] { return root()->property("settled").toBool(); }, 10000);
    }

    QString warningText() const {
        QString text;
        for (const QQmlError& error : warnings) text += error.toString() + u'\n';
        return text;
    }
};

}  // namespace orvane::tests
