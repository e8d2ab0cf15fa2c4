// macOS: the application itself as a login item (ServiceManagement, macOS 13
// and later). Built on Apple only.
#pragma once

#include "LoginItems.h"

namespace orvane {

class MacLoginItems : public LoginItems {
public:
    // Whether the main bundle has an identifier, as an installed app bundle has.
    bool isInstalledApplication() const override;
    bool registerApp() override;
    bool unregisterApp() override;
};

}  // namespace orvane
