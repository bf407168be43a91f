#pragma once
// Headless stand-in of the social-network SDK's link-share dialog. Nothing is posted: the
// dialog records what it was given and stays open until the test answers it (posted with a
// post id, cancelled, or failed), as the user would. Safe from any thread; the answer's
// callback runs on the answering thread with no lock held.

#include <functional>
#include <string>
#include <vector>

#include "engine/Analytics/VendorSdks.hpp"

namespace Engine::Vendor {

struct ShareResult {
    std::string postId;  // empty unless posted
    bool cancelled = false;
    std::string error;  // empty unless the dialog failed
};

class ShareDialog {
public:
    // The SDK's graph interface version.
    static std::string GraphApiVersion();
    // Opens the dialog for an absolute link. A second dialog while one is open replaces
    // the first, whose callback is dropped.
    static void ShareLink(const std::string& contentUrl, const std::string& title,
                          const std::string& description, std::function<void(const ShareResult&)> callback);

    // ---- test side ----
    static bool IsOpen();
    // Closes the open dialog with this outcome; false when none is open.
    static bool Answer(const ShareResult& result);
    static std::vector<Call> Calls();
    static void Reset();
};

}  // namespace Engine::Vendor
