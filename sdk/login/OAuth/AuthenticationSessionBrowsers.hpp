#pragma once
// iOS sign-in through the system's web-authentication session or a web view, driven through
// the app's native iOS plugin. This build has no such plugin: its functions take their inert
// forms (the web-authentication session never starts; the web-view session fails with
// NotImplementedException "Only iOS platform is supported.").

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

#include "sdk/login/OAuth/IBrowser.hpp"

namespace Zel::OAuth::Browser {

class NotImplementedException : public std::logic_error {
public:
    using std::logic_error::logic_error;
};
// A required argument is missing; what() names it.
class ArgumentMissingException : public std::invalid_argument {
public:
    explicit ArgumentMissingException(const std::string& parameter)
        : std::invalid_argument("Value cannot be null or empty. Parameter name: " + parameter),
          m_parameter(parameter) {}
    const std::string& ParamName() const { return m_parameter; }

private:
    std::string m_parameter;
};

enum class ASWebAuthenticationSessionErrorCode : int {
    None = 0,
    CanceledLogin = 1,
    PresentationContextNotProvided = 2,
    PresentationContextInvalid = 3,
};
enum class WKWebViewAuthenticationSessionErrorCode : int { None = 0, CanceledLogin = 1, Other = 2 };

struct ASWebAuthenticationSessionError {
    ASWebAuthenticationSessionErrorCode code = ASWebAuthenticationSessionErrorCode::None;
    std::string message;
};
struct WKWebViewAuthenticationSessionError {
    WKWebViewAuthenticationSessionErrorCode code = WKWebViewAuthenticationSessionErrorCode::None;
    std::string message;
};

// The native plugin's functions (handles are pointer-sized, 0 = none).
using NativeSessionCompleted = void (*)(std::intptr_t session, const char* callbackUrl, int errorCode,
                                        const char* errorMessage);
namespace Native {
std::intptr_t Qorin_Auth_ASWebAuthenticationSession_InitWithURL(const char* url,
                                                                const char* callbackUrlScheme,
                                                                NativeSessionCompleted completed);
bool Qorin_Auth_ASWebAuthenticationSession_Start(std::intptr_t session);
void Qorin_Auth_ASWebAuthenticationSession_Cancel(std::intptr_t session);
bool Qorin_Auth_ASWebAuthenticationSession_GetPrefersEphemeralWebBrowserSession(std::intptr_t session);
void Qorin_Auth_ASWebAuthenticationSession_SetPrefersEphemeralWebBrowserSession(std::intptr_t session,
                                                                                bool value);
std::intptr_t Qorin_Auth_WKWebViewAuthenticationSession_Init(const char* url, const char* callbackUrlScheme,
                                                             NativeSessionCompleted completed);
bool Qorin_Auth_WKWebViewAuthenticationSession_Start(std::intptr_t session);
void Qorin_Auth_WKWebViewAuthenticationSession_Cancel(std::intptr_t session);
void Qorin_Auth_WKWebViewAuthenticationSession_Dispose(std::intptr_t session);
}  // namespace Native

class ASWebAuthenticationSession {
public:
    using Completion =
        std::function<void(const std::string& callbackUrl, ASWebAuthenticationSessionError error)>;
    ASWebAuthenticationSession(const std::string& url, const std::string& callbackUrlScheme,
                               Completion completion);
    ~ASWebAuthenticationSession() { Dispose(); }
    ASWebAuthenticationSession(const ASWebAuthenticationSession&) = delete;
    ASWebAuthenticationSession& operator=(const ASWebAuthenticationSession&) = delete;
    bool Start();
    void Cancel();
    bool prefersEphemeralWebBrowserSession() const;
    void setPrefersEphemeralWebBrowserSession(bool value);
    void Dispose();
    std::intptr_t Handle() const { return m_handle; }
    // The plugin's completion entry: calls the handler recorded for the session, if any.
    static void OnAuthenticationSessionCompleted(std::intptr_t session, const char* callbackUrl,
                                                 int errorCode, const char* errorMessage);

private:
    std::intptr_t m_handle = 0;
};

class WKWebViewAuthenticationSession {
public:
    using Completion =
        std::function<void(const std::string& callbackUrl, WKWebViewAuthenticationSessionError error)>;
    WKWebViewAuthenticationSession(const std::string& url, const std::string& callbackUrlScheme,
                                   Completion completion);
    ~WKWebViewAuthenticationSession() { Dispose(); }
    WKWebViewAuthenticationSession(const WKWebViewAuthenticationSession&) = delete;
    WKWebViewAuthenticationSession& operator=(const WKWebViewAuthenticationSession&) = delete;
    bool Start();
    void Cancel();
    void Dispose();
    static void OnAuthenticationSessionCompleted(std::intptr_t session, const char* callbackUrl,
                                                 int errorCode, const char* errorMessage);

private:
    std::intptr_t m_handle = 0;
};

class ASWebAuthenticationSessionBrowser final : public IBrowser {
public:
    Engine::Task<BrowserResult> StartAsync(std::string loginUrl, std::string redirectUrl, int port,
                                           std::string urlScheme,
                                           Engine::CancellationToken cancellation) override;
    bool prefersEphemeralWebBrowserSession() const { return m_prefersEphemeral; }
    void setPrefersEphemeralWebBrowserSession(bool value) { m_prefersEphemeral = value; }
    void AuthenticationSessionCompletionHandler(const std::string& callbackUrl,
                                                const ASWebAuthenticationSessionError& error);

private:
    Engine::TaskCompletionSource<BrowserResult> m_pending;
    bool m_prefersEphemeral = false;
};

class WKWebViewAuthenticationSessionBrowser final : public IBrowser {
public:
    Engine::Task<BrowserResult> StartAsync(std::string loginUrl, std::string redirectUrl, int port,
                                           std::string urlScheme,
                                           Engine::CancellationToken cancellation) override;
    void AuthenticationSessionCompletionHandler(const std::string& callbackUrl,
                                                const WKWebViewAuthenticationSessionError& error);

private:
    Engine::TaskCompletionSource<BrowserResult> m_pending;
};

// The callback scheme of a redirect URI: its first non-empty piece before a ":".
std::string CallbackSchemeOf(const std::string& redirectUrl);

}  // namespace Zel::OAuth::Browser
