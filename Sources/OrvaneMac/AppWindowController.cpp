#include "AppWindowController.h"

#include "HistoryView.h"

#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>

#include "SettingsView.h"
#include "ViewEngine.h"

#include "Platform/ColorScheme.h"
#include "Platform/X11.h"

namespace orvane {

namespace {

// A close hides the window instead of letting Qt release its native window,
// so the next show() finds it as the user left it.
class SettingsWindow : public QQuickView {
public:
    using QQuickView::QQuickView;

protected:
    void closeEvent(QCloseEvent* event) override {
        event->ignore();
        hide();
    }
};

}  // namespace

AppWindowController::AppWindowController(AppState& appState, UpdateController& updateController, ViewEngine& views,
                                         Scheduler& scheduler)
    : appState_(appState), updateController_(updateController), views_(views), scheduler_(scheduler) {}

// The window (and the view in it) goes before the view model it reads.
AppWindowController::~AppWindowController() { window_.reset(); }

QQuickWindow* AppWindowController::window() const { return window_.get(); }

void AppWindowController::makeWindow() {
    // The engine first: it chooses the renderer before the first Qt Quick window exists.
    QQmlEngine* engine = views_.engine();
    history_ = std::make_unique<HistoryListModel>(appState_, scheduler_, appState_.clock());
    model_ = std::make_unique<SettingsViewModel>(appState_, updateController_, history_.get());
    // Light or dark as the desktop asks, from the first frame on and whenever it changes.
    colorScheme_ = std::make_unique<ColorScheme>();
    const auto followScheme = [this] {
        model_->setDark(colorScheme_->dark());
        history_->setDark(colorScheme_->dark());
    };
    followScheme();
    QObject::connect(colorScheme_.get(), &ColorScheme::darkChanged, model_.get(), followScheme);
    window_ = std::make_unique<SettingsWindow>(engine, nullptr);
    window_->setTitle(QStringLiteral("Orvane"));
    window_->setResizeMode(QQuickView::SizeRootObjectToView);
    window_->setMinimumSize(minimumContentSize);
    window_->resize(contentSize);
    window_->setInitialProperties({{QStringLiteral("settings"), QVariant::fromValue(model_.get())}});
    window_->setSource(ViewEngine::viewUrl(QStringLiteral("qml/Settings/SettingsView.qml")));
    // Closed, the window is only hidden: its list stops keeping time meanwhile.
    history_->setShown(false);
    QObject::connect(window_.get(), &QWindow::visibleChanged, history_.get(), &HistoryListModel::setShown);
    if (window_->status() != QQuickView::Ready) {
        for (const QQmlError& error : window_->errors())
            qWarning("orvane: the settings view did not load: %s", qPrintable(error.toString()));
    }
    // Centred once, on the screen of the pointer; later shows leave it where the user put it.
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (screen) {
        QRect frame(QPoint(), contentSize);
        frame.moveCenter(screen->availableGeometry().center());
        window_->setScreen(screen);
        window_->setPosition(frame.topLeft());
    }
}

void AppWindowController::show() {
    if (!window_) makeWindow();
    window_->show();
    window_->raise();
    window_->requestActivate();
#if QT_CONFIG(xcb)
    // A tray application is asked for its window from outside (the tray menu,
    // a second launch): the request comes without a fresh user time of its
    // own, and a window manager that prevents focus stealing would otherwise
    // only flag the window. Left open on another desktop, it comes to this one first.
    x11::moveToCurrentDesktop(window_.get());
    x11::askToActivate(window_.get());
#endif
}

}  // namespace orvane
