// The history list view on its own window over an in-memory model, shared by
// the history's view tests and its screenshots. Relative times run on a
// virtual scheduler.
#pragma once

#include "AppState.h"
#include "HistoryView.h"
#include "Platform/Clipboard.h"
#include "Platform/LoginItems.h"
#include "Platform/PreferencesStore.h"
#include "Platform/Scheduler.h"
#include "TestSupport.h"
#include "ViewEngine.h"
#include "MemoryClipboard.h"
#include "MemoryLoginItems.h"
#include "MemoryPreferencesStore.h"
#include "VirtualScheduler.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QTest>
#include <memory>

namespace orvane::tests {

// The history list model over the real model, in English, with the in-memory
// store and clipboard.
struct HistoryModelFixture {
    MemoryPreferencesStore store;
    VirtualScheduler scheduler;
    MemoryClipboard clipboard;
    MemoryLoginItems loginItems;
    AppState appState{store, scheduler, clipboard, loginItems, nullptr, QLocale(QLocale::English)};
    HistoryListModel model{appState, scheduler, scheduler};
};

struct HistoryViewFixture : HistoryModelFixture {
    ViewEngine views;
    QList<QQmlError> warnings;
    std::unique_ptr<QQuickView> window;

    // Builds the window at `size` and shows it; false when the view did not load.
    bool load(QSize size = QSize(628, 560)) {
        QObject::connect(views.engine(), &QQmlEngine::warnings, views.engine(),
                         [this](const QList<QQmlError>& list) { warnings += list; });
        window = std::make_unique<QQuickView>(views.engine(), nullptr);
        window->setResizeMode(QQuickView::SizeRootObjectToView);
        window->resize(size);
        window->setInitialProperties({{QStringLiteral("history"), QVariant::fromValue(&model)}});
        window->setSource(ViewEngine::viewUrl(QStringLiteral("qml/Settings/HistoryList.qml")));
        if (window->status() != QQuickView::Ready || window->rootObject() == nullptr) return false;
        window->show();
        return QTest::qWaitForWindowExposed(window.get());
    }

    QQuickItem* root() const { return window->rootObject(); }

    // Every item named `name` under `item` in the visual tree, in tree order
    // (list delegates are not QObject children of the list).
    static QList<QQuickItem*> itemsNamed(QQuickItem* item, const QString& name) {
        QList<QQuickItem*> found;
        for (QQuickItem* child : item->childItems()) {
            if (child->objectName() == name) found.append(child);
            found += itemsNamed(child, name);
        }
        return found;
    }
    static QQuickItem* itemNamed(QQuickItem* item, const char* name) {
        const QList<QQuickItem*> found = itemsNamed(item, QString::fromLatin1(name));
        return found.isEmpty() ? nullptr : found.first();
    }

    // The card of `row`, once the list has made it.
    QQuickItem* card(int row) const {
        QQuickItem* list = itemNamed(root(), "historyCards");
        if (!list) return nullptr;
        QQuickItem* content = list->property("contentItem").value<QQuickItem*>();
        for (QQuickItem* child : content->childItems()) {
            if (child->property("index").isValid() && child->property("index").toInt() == row && child->isVisible())
                return child;
        }
        return nullptr;
    }

    // The detail sheet's window while one is shown.
    static QQuickWindow* sheet() {
        for (QWindow* window : QGuiApplication::topLevelWindows()) {
            if (window->objectName() == QStringLiteral("historyDetailSheet") && window->isVisible())
                return qobject_cast<QQuickWindow*>(window);
        }
        return nullptr;
    }

    static void click(QQuickItem* item) {
        QTest::mouseClick(item->window(), Qt::LeftButton, {},
                          item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }

    QString warningText() const {
        QString text;
        for (const QQmlError& error : warnings) text += error.toString() + u'\n';
        return text;
    }
};

}  // namespace orvane::tests
