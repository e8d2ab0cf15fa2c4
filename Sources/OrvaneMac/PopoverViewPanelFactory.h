// The popover window with the popover view in it, built once over the run's
// one view engine with its view model, and shown again at each opening.
#pragma once

#include <QSize>
#include <memory>

#include "Platform/PopoverPanel.h"

namespace orvane {

class AppState;
class Scheduler;
class StatusBarController;
class ViewEngine;

class PopoverViewPanelFactory : public QtPopoverPanelFactory {
public:
    // `appState`, `scheduler` and `views` must outlive it.
    PopoverViewPanelFactory(AppState& appState, Scheduler& scheduler, ViewEngine& views);

    // The controller whose popover this is: its animation state drives the
    // view, and it answers the view's history and close requests.
    void setController(StatusBarController* controller) { controller_ = controller; }

    // Builds the view if it is not there yet. Done once the launch is over,
    // so that the first click finds it ready.
    void prepareView();

    std::unique_ptr<PopoverPanel> makePanel(QSize size) override;

private:
    AppState& appState_;
    Scheduler& scheduler_;
    ViewEngine& views_;
    StatusBarController* controller_ = nullptr;
    bool viewMade_ = false;
};

}  // namespace orvane
