#include "UpdaterMac.h"

#if __has_include(<Sparkle/Sparkle.h>)
#import <Sparkle/Sparkle.h>

namespace orvane {
class MacStandardUpdater;
}

// Passes the updater's can-check flag on as a signal.
@interface OrvaneUpdaterObserver : NSObject
@property(nonatomic, assign) orvane::MacStandardUpdater* owner;
@end

namespace orvane {

class MacStandardUpdater : public StandardUpdater {
public:
    MacStandardUpdater() {
        controller_ = [[SPUStandardUpdaterController alloc] initWithStartingUpdater:YES
                                                                    updaterDelegate:nil
                                                                 userDriverDelegate:nil];
        observer_ = [[OrvaneUpdaterObserver alloc] init];
        observer_.owner = this;
        [controller_.updater addObserver:observer_ forKeyPath:@"canCheckForUpdates" options:0 context:nullptr];
    }
    ~MacStandardUpdater() override {
        [controller_.updater removeObserver:observer_ forKeyPath:@"canCheckForUpdates"];
        observer_.owner = nullptr;
    }
    bool canCheckForUpdates() const override { return controller_.updater.canCheckForUpdates; }
    void checkForUpdates() override { [controller_ checkForUpdates:nil]; }
    void changed() { emit canCheckForUpdatesChanged(); }

private:
    SPUStandardUpdaterController* controller_;
    OrvaneUpdaterObserver* observer_;
};

std::unique_ptr<StandardUpdater> makeMacStandardUpdater() { return std::make_unique<MacStandardUpdater>(); }

}  // namespace orvane

@implementation OrvaneUpdaterObserver
- (void)observeValueForKeyPath:(NSString*)keyPath
                      ofObject:(id)object
                        change:(NSDictionary*)change
                       context:(void*)context {
    orvane::MacStandardUpdater* owner = self.owner;
    dispatch_async(dispatch_get_main_queue(), ^{
      if (self.owner == owner && owner) owner->changed();
    });
}
@end

#else

namespace orvane {
std::unique_ptr<StandardUpdater> makeMacStandardUpdater() { return nullptr; }
}  // namespace orvane

#endif
