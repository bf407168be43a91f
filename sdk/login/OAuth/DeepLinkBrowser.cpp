#include "sdk/login/OAuth/DeepLinkBrowser.hpp"

#include "engine/Browser/SystemBrowser.hpp"

namespace Zel::OAuth::Browser {

void DeepLinkBrowser::OnDeepLinkActivated(const std::string& url) {
    if (!IsSignInAnswer(url, m_expectedState)) return;
    m_pending.TrySetResult(BrowserResult(BrowserStatus::Success, url));
}

Engine::Task<BrowserResult> DeepLinkBrowser::StartAsync(std::string loginUrl, std::string redirectUrl,
                                                        int port, std::string urlScheme,
                                                        Engine::CancellationToken cancellation) {
    m_pending = Engine::TaskCompletionSource<BrowserResult>();
    m_expectedState = StateOf(loginUrl);
    auto pending = m_pending;
    auto registration = cancellation.Register([pending]() mutable { pending.TrySetCanceled(); });
    auto handle = Engine::Browser::DeepLinkActivated().Add(
        [this](const std::string& url) { OnDeepLinkActivated(url); });
    struct Unsubscribe {
        Engine::EventHandle h;
        ~Unsubscribe() { Engine::Browser::DeepLinkActivated().Remove(h); }
    } unsubscribe{handle};
    Engine::Browser::OpenUrl(loginUrl);
    co_return co_await pending.Task();
}

}  // namespace Zel::OAuth::Browser
