#pragma once
// A sign-in browser: shows the provider's authorization page and brings back the URL that
// ended the sign-in (its query carries the code or the error).

#include <string>

#include "engine/Cancellation.hpp"
#include "engine/Task.hpp"

namespace Zel::OAuth::Browser {

enum class BrowserStatus : int { Success = 0, UserCanceled = 1, UnknownError = 2 };

struct BrowserResult {
    BrowserResult() = default;
    BrowserResult(BrowserStatus s, std::string url) : status(s), redirectUrl(std::move(url)) {}
    BrowserResult(BrowserStatus s, std::string url, std::string message)
        : status(s), redirectUrl(std::move(url)), error(std::move(message)) {}
    BrowserStatus status = BrowserStatus::UnknownError;
    std::string redirectUrl;
    std::string error;
};

class IBrowser {
public:
    virtual ~IBrowser() = default;
    // One sign-in: `loginUrl` the authorization URL, `redirectUrl` the configured redirect URI,
    // `port` the sign-in's loopback port, `urlScheme` the address that brings the app to the
    // front. Each browser reads only what it needs. Cancelling the token ends the wait with
    // OperationCanceledException.
    virtual Engine::Task<BrowserResult> StartAsync(std::string loginUrl, std::string redirectUrl, int port,
                                                   std::string urlScheme,
                                                   Engine::CancellationToken cancellation) = 0;
};

// Whether a redirect's query is the answer to the sign-in that sent `expectedState`: it
// carries "code" or "error", and that state (any state when `expectedState` is "").
bool IsSignInAnswer(const std::string& url, const std::string& expectedState);
// The "state" of an authorization URL's query ("" when none).
std::string StateOf(const std::string& loginUrl);

}  // namespace Zel::OAuth::Browser
