#include "PopoverViewPanelFactory.h"

#include <QQuickWindow>

#include "PopoverView.h"
#include "StatusBarController.h"
#include "ViewEngine.h"

namespace orvane {

PopoverViewPanelFactory::PopoverViewPanelFactory(AppState& appState, Scheduler& scheduler, ViewEngine& views)
    : appState_(appState), scheduler_(scheduler), views_(views) {}

void PopoverViewPanelFactory::prepareView() {
    if (viewMade_ || !controller_) return;
    viewMade_ = true;
    // The engine first: it chooses the renderer, which has to happen
    // before the first Qt Quick window is made.
    views_.engine();
    QQuickWindow* window = popoverWindow().window();
    // The view draws its own background.
    window->setColor(Qt::transparent);
    // Owned by the popover window object, which deletes its Qt Quick
    // window (and the view in it) before its children.
    auto* model = new PopoverViewModel(appState_, controller_->popoverAnimationState(), scheduler_, &popoverWindow());
    QObject::connect(model, &PopoverViewModel::historyRequested, controller_,
                     &StatusBarController::openHistoryFromPopover);
    QObject::connect(model, &PopoverViewModel::closeRequested, controller_,
                     [controller = controller_] { controller->closePopover(true); });
    // The view keeps the size its model gives it.
    views_.createView(*window, QStringLiteral("qml/Popover/PopoverView.qml"),
                      {{QStringLiteral("popover"), QVariant::fromValue(model)}}, "popover", ViewEngine::ViewSize::own);
}

std::unique_ptr<PopoverPanel> PopoverViewPanelFactory::makePanel(QSize size) {
    prepareView();
    return QtPopoverPanelFactory::makePanel(size);
}

}  // namespace orvane
