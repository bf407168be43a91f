#pragma once
// The platform's "open an address in the system browser" and the app's store listing.
//
// The headless device has no browser: an opened address is handed to the host's handler
// when one is set and kept in a short journal (the last 16) that a test reads. The journal
// is memory only: addresses may carry a bearer token for the page they open.
// Any thread.

#include <functional>
#include <string>
#include <vector>

namespace Engine {

class SystemBrowser {
public:
    // Only http and https addresses open; answers whether it did.
    static bool OpenURL(const std::string& url);
    static std::vector<std::string> Opened();
    using Handler = std::function<void(const std::string& url)>;
    static void SetHandler(Handler handler);
    static void Reset();
};

// The app's product name as the store lists it (the engine's application name). Default
// "Qvn Client".
class AppListing {
public:
    static std::string ProductName();
    static void SetProductName(std::string name);
};

}  // namespace Engine
