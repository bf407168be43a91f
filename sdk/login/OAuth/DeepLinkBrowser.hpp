#pragma once
// The system browser with the answer coming back as a deep link into the app (the redirect
// URI is an address of the app's own scheme). Deep links that do not answer this sign-in
// (no "code" or "error", or another state) are left alone and the wait goes on.

#include "sdk/login/OAuth/IBrowser.hpp"

namespace Zel::OAuth::Browser {

class DeepLinkBrowser final : public IBrowser {
public:
    Engine::Task<BrowserResult> StartAsync(std::string loginUrl, std::string redirectUrl, int port,
                                           std::string urlScheme,
                                           Engine::CancellationToken cancellation) override;

    // Completes the pending sign-in with the URL when it answers it (main thread).
    void OnDeepLinkActivated(const std::string& url);

private:
    Engine::TaskCompletionSource<BrowserResult> m_pending;
    std::string m_expectedState;
};

}  // namespace Zel::OAuth::Browser
