#pragma once
// Shares a link through the social network's share dialog. The share is under way from the
// dialog's opening to its answer; every answer (posted, cancelled, failed) reports Success.
// Main thread.

#include <string>

#include "sdkhost/SDK/SDKBase.hpp"
#include "sdkhost/Share/ISDKShareByLink.hpp"

namespace Qvn {

class FacebookShare final : public SDK::SDKBase, public SDK::ISDKShareByLink {
public:
    std::string Name() const override { return "FacebookShare"; }
    // Starts the social SDK (nothing in the desktop editors).
    void Init(SDK::ISDKContext* context) override;
    // Throws std::invalid_argument for a url that is not an absolute link; no share is
    // then under way.
    void ShareLinkUrl(const std::string& title, const std::string& desc, const std::string& url, int32_t flag,
                      SDKShare::Callback cb) override;

    static bool Initialized();
    static bool IsSharing();
    static void ResetForTests();
};

}  // namespace Qvn
