#include "OutsideClickMonitorMac.h"

#import <AppKit/AppKit.h>

#include <QWindow>

namespace orvane {

MacOutsideClickMonitor::MacOutsideClickMonitor(QWindow* panel, std::function<void()> pressedElsewhere) {
    const NSEventMask presses = NSEventMaskLeftMouseDown | NSEventMaskRightMouseDown;
    NSWindow* panelWindow = [reinterpret_cast<NSView*>(panel->winId()) window];
    auto notify = std::make_shared<std::function<void()>>(std::move(pressedElsewhere));

    id global = [NSEvent addGlobalMonitorForEventsMatchingMask:presses
                                                       handler:^(NSEvent*) {
                                                         dispatch_async(dispatch_get_main_queue(), ^{
                                                           (*notify)();
                                                         });
                                                       }];
    id local = [NSEvent addLocalMonitorForEventsMatchingMask:presses
                                                     handler:^NSEvent*(NSEvent* event) {
                                                       NSWindow* window = event.window;
                                                       const bool onItem = [NSStringFromClass([window class])
                                                           isEqualToString:@"NSStatusBarWindow"];
                                                       if (window != panelWindow && !onItem && panelWindow.visible)
                                                           (*notify)();
                                                       return event;
                                                     }];
    globalMonitor_ = (__bridge_retained void*)global;
    localMonitor_ = (__bridge_retained void*)local;
}

MacOutsideClickMonitor::~MacOutsideClickMonitor() {
    for (void* monitor : {globalMonitor_, localMonitor_}) {
        if (monitor) [NSEvent removeMonitor:(__bridge_transfer id)monitor];
    }
}

}  // namespace orvane
