#include "AppWindowController.h"

#include "HistoryView.h"

#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>

#include "SettingsView.h"
#include "ViewEngine.h"

#include "Platform/ColorScheme.h"
#include "Platform/X11.h"

namespace orvane {

namespace {

// A close hides the window instead of letting Qt release its native window,
// so the next show() finds it as the user left it.
class SettingsWindow : public QQuickWindow {
public:
    using QQuickWindow::QQuickWindow;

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

// The window (and the view in it, first) goes before the view model it reads.
AppWindowController::~AppWindowController() {
    delete view_;
    window_.reset();
}

QQuickWindow* AppWindowController::window() const { return window_.get(); }

void AppWindowController::makeWindow() {
    // The engine first: it chooses the renderer before the first Qt Quick window exists.
    views_.engine();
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
    window_ = std::make_unique<SettingsWindow>();
    window_->setTitle(QStringLiteral("Orvane"));
    window_->setMinimumSize(minimumContentSize);
    window_->resize(contentSize);
    view_ = views_.createView(*window_, QStringLiteral("qml/Settings/SettingsView.qml"),
                              {{QStringLiteral("settings"), QVariant::fromValue(model_.get())}}, "settings",
                              ViewEngine::ViewSize::window);
    // Closed, the window is only hidden: its list stops keeping time meanwhile.
    history_->setShown(false);
    QObject::connect(window_.get(), &QWindow::visibleChanged, history_.get(), &HistoryListModel::setShown);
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
