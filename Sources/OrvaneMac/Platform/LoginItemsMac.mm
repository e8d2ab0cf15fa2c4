#include "LoginItemsMac.h"

#import <Foundation/Foundation.h>
#import <ServiceManagement/ServiceManagement.h>

namespace orvane {

bool MacLoginItems::isInstalledApplication() const {
    @autoreleasepool {
        return [[NSBundle mainBundle] bundleIdentifier] != nil;
    }
}

bool MacLoginItems::registerApp() {
    @autoreleasepool {
        if (@available(macOS 13.0, *)) {
            NSError* error = nil;
            return [[SMAppService mainAppService] registerAndReturnError:&error];
        }
        return false;
    }
}

bool MacLoginItems::unregisterApp() {
    @autoreleasepool {
        if (@available(macOS 13.0, *)) {
            NSError* error = nil;
            return [[SMAppService mainAppService] unregisterAndReturnError:&error];
        }
        return false;
    }
}

}  // namespace orvane
