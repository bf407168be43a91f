#include "sdk/login/OAuth/AuthenticationSession.hpp"

#include "engine/Browser/LoopbackListener.hpp"
#include "engine/Log.hpp"
#include "engine/MainThread.hpp"

namespace Zel::OAuth::OAuth2 {

AuthenticationSession::AuthenticationSession(std::shared_ptr<AuthorizationCodeFlow> client,
                                             std::shared_ptr<Browser::IBrowser> browser,
                                             std::string urlScheme)
    : m_client(std::move(client)), m_browser(std::move(browser)), m_urlScheme(std::move(urlScheme)) {
    if (!m_client) throw std::invalid_argument("client");
    if (!m_browser) throw std::invalid_argument("browser");
}

Engine::Task<AccessTokenResponse> AuthenticationSession::AuthenticateAsync(
    Engine::CancellationToken cancellation) {
    QVN_ASSERT_MAIN_THREAD();
    Engine::CancellationTokenSource timeout;
    timeout.CancelAfter(static_cast<int>(m_loginTimeout.count()), Engine::DelayType::Realtime);
    Engine::Log::Info("Making authorization request...");
    std::string redirectUrl = m_client->configuration().redirectUri.value_or("");
    std::string loginUrl = m_client->GetAuthorizationUrl();
    Engine::Log::Info("Getting authorization grant using browser login...");
    auto login = Engine::CancellationTokenSource::CreateLinkedTokenSource(cancellation, timeout.Token());
    // What ends the try decides its exception; built outside the catch blocks, since a
    // coroutine cannot co_await inside one.
    std::exception_ptr failure;
    bool listenerFailed = false;
    bool canceled = false;
    std::optional<Browser::BrowserResult> result;
    try {
        result = co_await m_browser->StartAsync(loginUrl, redirectUrl, AuthorizationCodeFlow::port(),
                                                m_urlScheme, login.Token());
    } catch (const Engine::OperationCanceledException&) {
        canceled = true;
        failure = std::current_exception();
    } catch (const Engine::Browser::ListenerException&) {
        listenerFailed = true;
        failure = std::current_exception();
    }
    // The waits end here: stop the time-out before the exchange, which it does not cover.
    timeout.CancelAfter(-1);
    if (listenerFailed) {
        AuthorizationCodeFlow::RandomPort();
        std::rethrow_exception(failure);
    }
    if (!canceled) {
        if (result->status == Browser::BrowserStatus::UserCanceled)
            throw AuthenticationException(AuthenticationError::Cancelled, result->error);
        if (result->status != Browser::BrowserStatus::Success) {
            AuthorizationCodeFlow::RandomPort();
            throw AuthenticationException(AuthenticationError::Other, result->error);
        }
        Engine::Log::Info("Exchanging authorization code for access and refresh tokens...");
        try {
            co_return co_await m_client->ExchangeCodeForAccessTokenAsync(result->redirectUrl, cancellation);
        } catch (const Engine::OperationCanceledException&) {
            failure = std::current_exception();
        }
    }
    if (timeout.IsCancellationRequested())
        throw AuthenticationException(AuthenticationError::Timeout, "Operation timed out.");
    throw AuthenticationException(AuthenticationError::Cancelled, "Operation was cancelled.", failure);
}

Engine::Task<AccessTokenResponse> AuthenticationSession::GetOrRefreshTokenAsync(Engine::CancellationToken c) {
    return m_client->GetOrRefreshTokenAsync(std::move(c));
}

Engine::Task<AccessTokenResponse> AuthenticationSession::RefreshTokenAsync(Engine::CancellationToken c) {
    return m_client->RefreshTokenAsync(std::move(c));
}

Engine::Task<AccessTokenResponse> AuthenticationSession::RefreshTokenAsync(std::string refreshToken,
                                                                           Engine::CancellationToken c) {
    return m_client->RefreshTokenAsync(std::move(refreshToken), std::move(c));
}

Engine::Task<std::pair<std::string, std::string>> AuthenticationSession::GetAuthenticationHeaderAsync() {
    co_await m_client->GetOrRefreshTokenAsync({});
    co_return m_client->accessTokenResponse()->GetAuthenticationHeader();
}

Engine::Task<std::shared_ptr<IUserInfo>> AuthenticationSession::GetUserInfoAsync(
    Engine::CancellationToken c) {
    auto* provider = dynamic_cast<IUserInfoProvider*>(m_client.get());
    if (!provider) co_return nullptr;
    co_return co_await provider->GetUserInfoAsync(std::move(c));
}

}  // namespace Zel::OAuth::OAuth2
