#include "sdk/login/OAuth/AuthenticationSessionBrowsers.hpp"

#include <map>
#include <mutex>

namespace Zel::OAuth::Browser {

namespace Native {
// Inert forms: this build has no iOS plugin.
std::intptr_t Qorin_Auth_ASWebAuthenticationSession_InitWithURL(const char*, const char*,
                                                                NativeSessionCompleted) {
    return 0;
}
bool Qorin_Auth_ASWebAuthenticationSession_Start(std::intptr_t) { return false; }
void Qorin_Auth_ASWebAuthenticationSession_Cancel(std::intptr_t) {}
bool Qorin_Auth_ASWebAuthenticationSession_GetPrefersEphemeralWebBrowserSession(std::intptr_t) {
    return false;
}
void Qorin_Auth_ASWebAuthenticationSession_SetPrefersEphemeralWebBrowserSession(std::intptr_t, bool) {}
std::intptr_t Qorin_Auth_WKWebViewAuthenticationSession_Init(const char*, const char*,
                                                             NativeSessionCompleted) {
    throw NotImplementedException("Only iOS platform is supported.");
}
bool Qorin_Auth_WKWebViewAuthenticationSession_Start(std::intptr_t) {
    throw NotImplementedException("Only iOS platform is supported.");
}
void Qorin_Auth_WKWebViewAuthenticationSession_Cancel(std::intptr_t) {
    throw NotImplementedException("Only iOS platform is supported.");
}
void Qorin_Auth_WKWebViewAuthenticationSession_Dispose(std::intptr_t) {}
}  // namespace Native

namespace {

// Completion handlers by native handle, one table per session kind.
template <class Completion>
struct CompletionCallbacks {
    std::mutex mutex;
    std::map<std::intptr_t, Completion> handlers;
    void Put(std::intptr_t handle, Completion completion) {
        std::lock_guard lock(mutex);
        handlers[handle] = std::move(completion);
    }
    void Remove(std::intptr_t handle) {
        std::lock_guard lock(mutex);
        handlers.erase(handle);
    }
    Completion Find(std::intptr_t handle) {
        std::lock_guard lock(mutex);
        auto it = handlers.find(handle);
        return it == handlers.end() ? Completion() : it->second;
    }
};
CompletionCallbacks<ASWebAuthenticationSession::Completion>& AsCallbacks() {
    static CompletionCallbacks<ASWebAuthenticationSession::Completion> table;
    return table;
}
CompletionCallbacks<WKWebViewAuthenticationSession::Completion>& WkCallbacks() {
    static CompletionCallbacks<WKWebViewAuthenticationSession::Completion> table;
    return table;
}

// The result a session's completion stands for: 0 success, 1 cancelled, else an error.
BrowserResult ResultOf(const std::string& callbackUrl, int code, const std::string& message) {
    if (code == 0) return BrowserResult(BrowserStatus::Success, callbackUrl);
    if (code == 1) return BrowserResult(BrowserStatus::UserCanceled, callbackUrl, message);
    return BrowserResult(BrowserStatus::UnknownError, callbackUrl, message);
}

// The steps both session browsers share; `configure` runs on the new session.
template <class Session, class Browser, class Configure>
Engine::Task<BrowserResult> RunSession(Browser* browser, Engine::TaskCompletionSource<BrowserResult>& slot,
                                       std::string loginUrl, std::string redirectUrl,
                                       Engine::CancellationToken cancellation, Configure configure) {
    if (loginUrl.empty()) throw ArgumentMissingException("loginUrl");
    if (redirectUrl.empty()) throw ArgumentMissingException("redirectUrl");
    slot = Engine::TaskCompletionSource<BrowserResult>();
    auto pending = slot;
    Session session(loginUrl, CallbackSchemeOf(redirectUrl), [browser](const std::string& url, auto error) {
        browser->AuthenticationSessionCompletionHandler(url, error);
    });
    configure(session);
    auto registration = cancellation.Register([pending]() mutable { pending.TrySetCanceled(); });
    if (!session.Start())
        pending.TrySetResult(BrowserResult(BrowserStatus::UnknownError, "", "Browser could not be started."));
    try {
        co_return co_await pending.Task();
    } catch (const Engine::OperationCanceledException&) {
        session.Cancel();
        throw;
    }
}

}  // namespace

std::string CallbackSchemeOf(const std::string& redirectUrl) {
    size_t start = 0;
    while (start <= redirectUrl.size()) {
        size_t colon = redirectUrl.find(':', start);
        std::string piece =
            redirectUrl.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        if (!piece.empty()) return piece;
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    return {};
}

ASWebAuthenticationSession::ASWebAuthenticationSession(const std::string& url,
                                                       const std::string& callbackUrlScheme,
                                                       Completion completion) {
    m_handle = Native::Qorin_Auth_ASWebAuthenticationSession_InitWithURL(
        url.c_str(), callbackUrlScheme.c_str(), &OnAuthenticationSessionCompleted);
    AsCallbacks().Put(m_handle, std::move(completion));
}
bool ASWebAuthenticationSession::Start() {
    return Native::Qorin_Auth_ASWebAuthenticationSession_Start(m_handle);
}
void ASWebAuthenticationSession::Cancel() { Native::Qorin_Auth_ASWebAuthenticationSession_Cancel(m_handle); }
bool ASWebAuthenticationSession::prefersEphemeralWebBrowserSession() const {
    return Native::Qorin_Auth_ASWebAuthenticationSession_GetPrefersEphemeralWebBrowserSession(m_handle);
}
void ASWebAuthenticationSession::setPrefersEphemeralWebBrowserSession(bool value) {
    Native::Qorin_Auth_ASWebAuthenticationSession_SetPrefersEphemeralWebBrowserSession(m_handle, value);
}
void ASWebAuthenticationSession::Dispose() {
    AsCallbacks().Remove(m_handle);
    m_handle = 0;
}
void ASWebAuthenticationSession::OnAuthenticationSessionCompleted(std::intptr_t session,
                                                                  const char* callbackUrl, int errorCode,
                                                                  const char* errorMessage) {
    if (auto handler = AsCallbacks().Find(session))
        handler(callbackUrl ? callbackUrl : "", {static_cast<ASWebAuthenticationSessionErrorCode>(errorCode),
                                                 errorMessage ? errorMessage : ""});
}

WKWebViewAuthenticationSession::WKWebViewAuthenticationSession(const std::string& url,
                                                               const std::string& callbackUrlScheme,
                                                               Completion completion) {
    m_handle = Native::Qorin_Auth_WKWebViewAuthenticationSession_Init(url.c_str(), callbackUrlScheme.c_str(),
                                                                      &OnAuthenticationSessionCompleted);
    WkCallbacks().Put(m_handle, std::move(completion));
}
bool WKWebViewAuthenticationSession::Start() {
    return Native::Qorin_Auth_WKWebViewAuthenticationSession_Start(m_handle);
}
void WKWebViewAuthenticationSession::Cancel() {
    Native::Qorin_Auth_WKWebViewAuthenticationSession_Cancel(m_handle);
}
void WKWebViewAuthenticationSession::Dispose() {
    Native::Qorin_Auth_WKWebViewAuthenticationSession_Dispose(m_handle);
    WkCallbacks().Remove(m_handle);
    m_handle = 0;
}
void WKWebViewAuthenticationSession::OnAuthenticationSessionCompleted(std::intptr_t session,
                                                                      const char* callbackUrl, int errorCode,
                                                                      const char* errorMessage) {
    if (auto handler = WkCallbacks().Find(session))
        handler(callbackUrl ? callbackUrl : "",
                {static_cast<WKWebViewAuthenticationSessionErrorCode>(errorCode),
                 errorMessage ? errorMessage : ""});
}

void ASWebAuthenticationSessionBrowser::AuthenticationSessionCompletionHandler(
    const std::string& callbackUrl, const ASWebAuthenticationSessionError& error) {
    m_pending.TrySetResult(ResultOf(callbackUrl, static_cast<int>(error.code), error.message));
}

void WKWebViewAuthenticationSessionBrowser::AuthenticationSessionCompletionHandler(
    const std::string& callbackUrl, const WKWebViewAuthenticationSessionError& error) {
    m_pending.TrySetResult(ResultOf(callbackUrl, static_cast<int>(error.code), error.message));
}

Engine::Task<BrowserResult> ASWebAuthenticationSessionBrowser::StartAsync(
    std::string loginUrl, std::string redirectUrl, int, std::string, Engine::CancellationToken cancellation) {
    bool ephemeral = m_prefersEphemeral;
    return RunSession<ASWebAuthenticationSession>(
        this, m_pending, std::move(loginUrl), std::move(redirectUrl), std::move(cancellation),
        [ephemeral](ASWebAuthenticationSession& s) { s.setPrefersEphemeralWebBrowserSession(ephemeral); });
}

Engine::Task<BrowserResult> WKWebViewAuthenticationSessionBrowser::StartAsync(
    std::string loginUrl, std::string redirectUrl, int, std::string, Engine::CancellationToken cancellation) {
    return RunSession<WKWebViewAuthenticationSession>(this, m_pending, std::move(loginUrl),
                                                      std::move(redirectUrl), std::move(cancellation),
                                                      [](WKWebViewAuthenticationSession&) {});
}

}  // namespace Zel::OAuth::Browser
