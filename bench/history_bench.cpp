// What the history views cost with a full history of large texts: the real
// model (in-memory store) and the real QML views over the application's view
// engine (software renderer, as the application draws).
//
//   history-bench [--entries N] [--size BYTES] [--huge BYTES] [--runs R] [--naive]
//
// fills a history with N (default 30) cleanings whose original and cleaned
// texts are BYTES (default 1 MB) of prose ending in a link, then measures
//   - the list's first frame: from loading the view to its first frame on
//     the window, R times (default 10) with a new view each time;
//   - scrolling: the list moved 24 points a frame from the top to the end
//     and back, each frame from the move to the frame drawn;
//   - the detail sheet of the newest entry (BYTES), and of an entry of
//     --huge BYTES (default 5 MB) recorded on top: from "Details" to the
//     sheet's first frame, R times each;
//   - with --naive, for comparison, a text area holding the whole text at once.
// Run it on an otherwise quiet machine; QT_QPA_PLATFORM picks the platform
// (offscreen unless set).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "AppState.h"
#include "EngineText.h"
#include "HistoryView.h"
#include "Platform/Clipboard.h"
#include "Platform/LoginItems.h"
#include "Platform/PreferencesStore.h"
#include "Platform/Scheduler.h"
#include "ViewEngine.h"
#include "MemoryClipboard.h"
#include "MemoryLoginItems.h"
#include "MemoryPreferencesStore.h"
#include "VirtualScheduler.h"

using namespace orvane;

namespace {

struct Options {
    int entries = 30;
    std::size_t size = 1'000'000;
    std::size_t huge = 5'000'000;
    int runs = 10;
    bool naive = false;
};

// About `bytes` of prose in lines of varying length, ending in a tracked link.
LinkCleaningResult largeCleaning(std::size_t bytes, int seed) {
    static const char* words[] = {"lorem",       "ipsum",      "dolor",      "sit", "amet",
                                  "consectetur", "adipiscing", "elit",       "sed", "do",
                                  "eiusmod",     "tempor",     "incididunt", "ut",  "labore"};
    std::string prose;
    prose.reserve(bytes + 128);
    unsigned state = 2166136261u ^ unsigned(seed);
    int lineLength = 0;
    while (prose.size() < bytes) {
        state = state * 1664525u + 1013904223u;
        prose += words[(state >> 8) % std::size(words)];
        lineLength += 1;
        prose += (lineLength > 8 + int((state >> 20) % 12)) ? '\n' : ' ';
        if (prose.back() == '\n') lineLength = 0;
    }
    const std::string link = "https://docs.example.org/read/" + std::to_string(seed);
    LinkCleaningResult result;
    result.originalText = prose + link + "?utm_source=mail&utm_medium=email&fbclid=x" + std::to_string(seed);
    result.cleanedText = prose + link;
    result.removedItems = {{"utm_source", "mail"}, {"utm_medium", "email"}, {"fbclid", "x"}};
    return result;
}

double elapsedMs(const QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e6; }

// Runs the event loop until `window` has drawn a frame; false after 30 s.
bool waitForFrame(QQuickWindow* window) {
    bool drawn = false;
    const QMetaObject::Connection connection =
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [&drawn] { drawn = true; });
    QElapsedTimer timer;
    timer.start();
    while (!drawn && timer.elapsed() < 30000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    QObject::disconnect(connection);
    return drawn;
}

struct Figures {
    std::vector<double> values;
    void add(double value) { values.push_back(value); }
    double at(double fraction) {
        if (values.empty()) return 0;
        std::sort(values.begin(), values.end());
        const std::size_t index = std::min(values.size() - 1, std::size_t(fraction * double(values.size() - 1) + 0.5));
        return values[index];
    }
    void print(const char* what) {
        std::printf("%-44s n=%-4zu median %7.1f ms  p95 %7.1f ms  max %7.1f ms\n", what, values.size(), at(0.5),
                    at(0.95), at(1.0));
    }
};

QQuickWindow* shownSheet() {
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->objectName() == QStringLiteral("historyDetailSheet") && window->isVisible())
            return qobject_cast<QQuickWindow*>(window);
    }
    return nullptr;
}

std::unique_ptr<QQuickView> listView(ViewEngine& views, HistoryListModel& model) {
    auto view = std::make_unique<QQuickView>(views.engine(), nullptr);
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->resize(628, 560);
    view->setInitialProperties({{QStringLiteral("history"), QVariant::fromValue(&model)}});
    view->setSource(ViewEngine::viewUrl(QStringLiteral("qml/Settings/HistoryList.qml")));
    return view;
}

// From "Details" to the sheet's first frame, then closed again.
bool timeSheet(HistoryListModel& model, int row, Figures& figures) {
    QElapsedTimer timer;
    timer.start();
    model.showDetails(row);
    QElapsedTimer wait;
    wait.start();
    QQuickWindow* sheet = nullptr;
    while (!(sheet = shownSheet()) && wait.elapsed() < 30000) QCoreApplication::processEvents();
    if (!sheet || !waitForFrame(sheet)) return false;
    figures.add(elapsedMs(timer));
    model.closeDetails();
    // The sheet is deleted later, which a nested loop like this one has to ask for.
    while (shownSheet()) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

// A window with a text area holding the whole text: what the sheet would cost without its blocks.
bool timeNaive(ViewEngine& views, const QString& text, Figures& figures) {
    QQmlComponent component(views.engine());
    component.setData(
        "import QtQuick\nimport QtQuick.Controls\n"
        "Window { width: 720; height: 560; visible: true; property alias text: area.text\n"
        "  ScrollView { anchors.fill: parent\n"
        "    TextArea { id: area; readOnly: true; wrapMode: TextEdit.Wrap; textFormat: TextEdit.PlainText;"
        " font.family: \"monospace\"; font.pixelSize: 12 } } }",
        QUrl());
    QElapsedTimer timer;
    timer.start();
    std::unique_ptr<QObject> object(component.createWithInitialProperties({{QStringLiteral("text"), text}}));
    auto* window = qobject_cast<QQuickWindow*>(object.get());
    if (!window || !waitForFrame(window)) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return false;
    }
    figures.add(elapsedMs(timer));
    return true;
}

bool parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const auto value = [&](long long& out) {
            if (i + 1 >= argc) return false;
            char* end = nullptr;
            out = std::strtoll(argv[++i], &end, 10);
            return end && *end == '\0' && out > 0;
        };
        long long number = 0;
        if (!std::strcmp(argv[i], "--entries") && value(number))
            options.entries = int(number);
        else if (!std::strcmp(argv[i], "--size") && value(number))
            options.size = std::size_t(number);
        else if (!std::strcmp(argv[i], "--huge") && value(number))
            options.huge = std::size_t(number);
        else if (!std::strcmp(argv[i], "--runs") && value(number))
            options.runs = int(number);
        else if (!std::strcmp(argv[i], "--naive"))
            options.naive = true;
        else
            return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr, "usage: history-bench [--entries N] [--size BYTES] [--huge BYTES] [--runs R] [--naive]\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    MemoryPreferencesStore store;
    VirtualScheduler scheduler;
    MemoryClipboard clipboard;
    MemoryLoginItems loginItems;
    AppState appState(store, scheduler, clipboard, loginItems, nullptr, QLocale(QLocale::English));
    for (int i = 0; i < options.entries; ++i) {
        appState.record(largeCleaning(options.size, i));
        scheduler.advance(Seconds(37));
    }
    HistoryListModel model(appState, scheduler, scheduler);
    ViewEngine views;
    std::printf("%d entries of %zu bytes (original and cleaned), platform %s\n", int(model.count()), options.size,
                qPrintable(QGuiApplication::platformName()));

    // The first frame of the list, each time with a new view (and a new cut of the previews).
    Figures firstFrame;
    for (int run = 0; run < options.runs + 1; ++run) {
        model.setRowWidth(0);
        QElapsedTimer timer;
        timer.start();
        std::unique_ptr<QQuickView> view = listView(views, model);
        if (view->status() != QQuickView::Ready) {
            for (const QQmlError& error : view->errors()) std::fprintf(stderr, "%s\n", qPrintable(error.toString()));
            return 1;
        }
        view->show();
        if (!waitForFrame(view.get())) return 1;
        // The first run also loads and compiles the views.
        if (run == 0)
            std::printf("%-44s %7.1f ms\n", "list: first frame, first time", elapsedMs(timer));
        else
            firstFrame.add(elapsedMs(timer));
    }
    firstFrame.print("list: first frame, again");

    // Scrolling down to the end and back up, one frame per step.
    std::unique_ptr<QQuickView> view = listView(views, model);
    view->show();
    if (!waitForFrame(view.get())) return 1;
    QQuickItem* list = view->rootObject()->findChild<QQuickItem*>(QStringLiteral("historyCards"));
    if (!list) return 1;
    Figures scrolling;
    for (const int direction : {1, -1}) {
        for (int step = 0; step < 2000; ++step) {
            const qreal y = list->property("contentY").toReal();
            const qreal top = list->property("originY").toReal() - list->property("topMargin").toReal();
            const qreal bottom = top + list->property("contentHeight").toReal() + list->property("topMargin").toReal() +
                                 list->property("bottomMargin").toReal() - list->height();
            const qreal next = std::clamp(y + 24 * direction, top, bottom);
            if (next == y) break;
            QElapsedTimer timer;
            timer.start();
            list->setProperty("contentY", next);
            if (!waitForFrame(view.get())) return 1;
            scrolling.add(elapsedMs(timer));
        }
    }
    scrolling.print("list: scrolling, move to frame");

    Figures sheet;
    for (int run = 0; run < options.runs; ++run)
        if (!timeSheet(model, 0, sheet)) return 1;
    char what[96];
    std::snprintf(what, sizeof what, "sheet of %zu bytes: Details to frame", options.size);
    sheet.print(what);

    appState.record(largeCleaning(options.huge, 999));
    Figures hugeSheet;
    for (int run = 0; run < options.runs; ++run)
        if (!timeSheet(model, 0, hugeSheet)) return 1;
    std::snprintf(what, sizeof what, "sheet of %zu bytes: Details to frame", options.huge);
    hugeSheet.print(what);

    // Scrolling the large text in its box, and a jump to its end.
    model.showDetails(0);
    QQuickWindow* open = nullptr;
    while (!(open = shownSheet())) QCoreApplication::processEvents();
    if (!waitForFrame(open)) return 1;
    QQuickItem* box = nullptr;
    for (QQuickItem* item : open->findChildren<QQuickItem*>(QStringLiteral("textList"))) box = box ? box : item;
    if (!box) return 1;
    Figures boxScrolling;
    for (int step = 0; step < 400; ++step) {
        QElapsedTimer timer;
        timer.start();
        box->setProperty("contentY", box->property("contentY").toReal() + 24);
        if (!waitForFrame(open)) return 1;
        boxScrolling.add(elapsedMs(timer));
    }
    std::snprintf(what, sizeof what, "sheet of %zu bytes: scrolling its text", options.huge);
    boxScrolling.print(what);
    Figures jump;
    {
        QElapsedTimer timer;
        timer.start();
        QMetaObject::invokeMethod(box, "positionViewAtEnd");
        if (!waitForFrame(open)) return 1;
        jump.add(elapsedMs(timer));
    }
    std::snprintf(what, sizeof what, "sheet of %zu bytes: jump to the end", options.huge);
    jump.print(what);
    model.closeDetails();

    if (options.naive) {
        Figures naive;
        const QString text = fromEngineText(appState.historyEntries()[1].originalText());
        for (int run = 0; run < std::min(options.runs, 3); ++run)
            if (!timeNaive(views, text, naive)) return 1;
        std::snprintf(what, sizeof what, "whole text in one text area, %lld chars", qlonglong(text.size()));
        naive.print(what);
    }
    return 0;
}
