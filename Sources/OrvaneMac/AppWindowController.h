// The settings window: made on the first request, kept for the rest of the
// run. Closing it only hides it; the next show() brings back the same window
// with its tab, size and position.
#pragma once

#include <QSize>
#include <memory>

class QQuickItem;
class QQuickWindow;

namespace orvane {

class AppState;
class ColorScheme;
class HistoryListModel;
class Scheduler;
class SettingsViewModel;
class UpdateController;
class ViewEngine;

class AppWindowController {
public:
    static constexpr QSize contentSize{660, 640};
    static constexpr QSize minimumContentSize{640, 610};

    // The window's views are built over `views`, which must outlive it; the
    // history's times are kept current through `scheduler`.
    AppWindowController(AppState& appState, UpdateController& updateController, ViewEngine& views,
                        Scheduler& scheduler);
    ~AppWindowController();
    AppWindowController(const AppWindowController&) = delete;
    AppWindowController& operator=(const AppWindowController&) = delete;

    // Shows the window in front of the other applications' windows, making it
    // (centred on the screen) the first time.
    void show();

    // Null until the first show().
    QQuickWindow* window() const;
    SettingsViewModel* viewModel() const { return model_.get(); }
    // The desktop's light or dark preference the window follows; null until the first show().
    ColorScheme* colorScheme() const { return colorScheme_.get(); }

private:
    void makeWindow();

    AppState& appState_;
    UpdateController& updateController_;
    ViewEngine& views_;
    Scheduler& scheduler_;
    std::unique_ptr<ColorScheme> colorScheme_;
    std::unique_ptr<HistoryListModel> history_;
    std::unique_ptr<SettingsViewModel> model_;
    std::unique_ptr<QQuickWindow> window_;
    // The settings view in it, owned by the window.
    QQuickItem* view_ = nullptr;
};

}  // namespace orvane
