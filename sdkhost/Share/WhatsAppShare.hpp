#pragma once
// Shares a link through an Android send intent aimed at the messaging app. Coming back to
// the game while a share is under way counts as a successful share; a share that never
// comes back is forgotten after 10 seconds without a callback. Main thread.

#include <string>

#include "sdkhost/SDK/SDKBase.hpp"
#include "sdkhost/Share/ISDKShareByLink.hpp"

namespace Qvn {

class WhatsAppShare final : public SDK::SDKBase, public SDK::ISDKShareByLink, public SDK::IApplicationPause {
public:
    static constexpr const char* PackageName = "com.whatsapp";
    static constexpr double kShareTimeoutSeconds = 10;

    std::string Name() const override { return "WhatsAppShare"; }
    // False in the desktop editors.
    static bool Available();
    void ShareLinkUrl(const std::string& title, const std::string& desc, const std::string& url, int32_t flag,
                      SDKShare::Callback cb) override;
    // Whether the device's package list holds the messaging app; false when the list cannot
    // be read.
    static bool CheckAppInstalled();
    void OnApplicationPause(bool isPause) override;

    static bool IsSharing();
    static void ResetForTests();

private:
    static void ShareLinkUrlInner(const std::string& title, const std::string& desc, const std::string& url,
                                  const SDKShare::Callback& cb);
    // Throws what the bridge throws.
    static void ShareToAndroid(const std::string& title, const std::string& desc, const std::string& url);
};

}  // namespace Qvn
