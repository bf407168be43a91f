#pragma once
// The app's store listing.
// Any thread.

#include <string>

namespace Engine {

// The app's product name as the store lists it (the engine's application name). Default
// "Qvn Client".
class AppListing {
public:
    static std::string ProductName();
    static void SetProductName(std::string name);
};

}  // namespace Engine
