#include "sdk/login/OAuth/MockServer.hpp"

#include <set>

#include "engine/Browser/LoopbackListener.hpp"
#include "engine/Log.hpp"
#include "engine/Text/StrictNumber.hpp"
#include "sdk/core/Http/SDKCore.hpp"
#include "sdk/login/OAuth/AuthorizationCodeFlowWithPkce.hpp"
#include "sdk/login/OAuth/JsonHelper.hpp"
#include "sdk/login/OAuth/UrlBuilder.hpp"

namespace Zel::OAuth::Mocking {

using Engine::Browser::ListenerContext;
using namespace Zel::OAuth::OAuth2;
using Utils::JsonHelper;
using Utils::UrlBuilder;

struct MockServer::Core {
    // Settings.
    std::string serverUrl = "http://localhost:8001/";
    bool authorizationCodeErrorEnabled = false;
    AuthorizationCodeRequestErrorCode authorizationCodeError =
        AuthorizationCodeRequestErrorCode::InvalidRequest;
    std::vector<MockServerAccessTokenResponse> accessTokenResponses;

    // Run state.
    Engine::Browser::LoopbackListener listener;
    Engine::CancellationTokenSource stop;
    Engine::Task<void> loop;
    bool runServer = false;
    std::optional<AuthorizationCodeRequest> lastRequest;
    std::string codeChallenge;  // of the last request ("" when it sent none)
    std::string authorizationCode;
    std::optional<MockServerAccessTokenResponse> selectedUser;
    std::set<std::string> refreshTokens;  // issued, still good

    void Handle(ListenerContext& context);
    void Authorize(ListenerContext& context);
    void Login(ListenerContext& context);
    void Token(ListenerContext& context);
    bool ExchangeAllowed(const AccessTokenRequest& request, const Utils::NameValueCollection& form) const;
};

namespace {

void Redirect(ListenerContext& context, const std::string& redirectUri, const Utils::ParameterMap& query) {
    context.Response().status = 302;
    context.Response().headers.emplace_back(
        "Location", UrlBuilder::New(redirectUri).SetQueryParameters(query).ToString());
}

void Answer(ListenerContext& context, int status, const std::string& type, std::string body) {
    context.Response().status = status;
    context.Response().contentType = type;
    context.Response().body = std::move(body);
}

void AnswerJson(ListenerContext& context, int status, const nlohmann::ordered_json& record) {
    Answer(context, status, "application/json", record.dump());
}

void AnswerTokenError(ListenerContext& context, AccessTokenRequestErrorCode code,
                      std::optional<std::string> description = std::nullopt) {
    AnswerJson(context, 400, AccessTokenRequestError{code, std::move(description), std::nullopt}.ToJson());
}

const std::string* Find(const Utils::NameValueCollection& pairs, std::string_view name) {
    for (const auto& [k, v] : pairs)
        if (k == name) return &v;
    return nullptr;
}

// "http://<loopback>:<port>/" -> port, or nothing.
std::optional<int> PortOf(const std::string& url) {
    if (url.empty() || url.back() != '/' || !UrlBuilder::IsLoopbackUrl(url) || url.substr(0, 7) != "http://")
        return std::nullopt;
    std::string authority = url.substr(7, url.size() - 8);
    if (authority.find('/') != std::string::npos || authority.front() == '[') return std::nullopt;
    size_t colon = authority.find(':');
    if (colon == std::string::npos) return 80;
    auto port = Engine::ParseStrictUInt32(authority.substr(colon + 1));
    if (!port || *port > 65535) return std::nullopt;
    return static_cast<int>(*port);
}

Engine::Task<void> RunLoop(std::shared_ptr<MockServer::Core> core) {
    auto token = core->stop.Token();
    while (core->runServer) {
        std::shared_ptr<ListenerContext> context;
        try {
            context = co_await core->listener.GetContextAsync(token);
        } catch (const Engine::OperationCanceledException&) {
            co_return;
        }
        const auto& request = context->Request();
        Engine::Log::Info("[MockServer] [" + request.method + "] " + request.path);
        // A failing handler costs that request only, not the server.
        try {
            core->Handle(*context);
        } catch (const std::exception& e) {
            Engine::Log::Error(std::string("[MockServer] Request failed: ") + e.what());
            context->Response() = {};
            Answer(*context, 500, "text/plain", "Internal server error");
        }
        context->Close();
    }
}

}  // namespace

void MockServer::Core::Handle(ListenerContext& context) {
    const auto& request = context.Request();
    if (request.method == "GET" && request.path == "/oauth/authorize") return Authorize(context);
    if (request.method == "POST" && request.path == LoginPath) return Login(context);
    if (request.method == "POST" && request.path == "/oauth/token") return Token(context);
    if (!(request.method == "GET" && request.path == "/favicon.ico"))
        Engine::Log::Error("[MockServer] Invalid request.");
    Answer(context, 404, "text/plain", "Not found");
}

void MockServer::Core::Authorize(ListenerContext& context) {
    lastRequest.reset();
    selectedUser.reset();
    authorizationCode.clear();
    codeChallenge.clear();
    const std::string& query = context.Request().query;
    auto pairs = UrlBuilder::ParseQuery(query);
    std::optional<AuthorizationCodeRequest> request;
    if (!JsonHelper::TryGetFromNameValueCollection(pairs, request)) {
        Engine::Log::Error("[MockServer] No authorization code request data was sent with the query: '" +
                           query + "'");
        return Answer(context, 400, "text/plain", "Bad authorization request");
    }
    // Redirects go back to this machine only.
    if (!request->redirectUri || !UrlBuilder::IsLoopbackUrl(*request->redirectUri)) {
        Engine::Log::Error("[MockServer] The redirect URI is not a loopback address.");
        return Answer(context, 400, "text/plain", "redirect_uri must be a loopback address");
    }
    const std::string* challenge = Find(pairs, "code_challenge");
    const std::string* method = Find(pairs, "code_challenge_method");
    if (challenge && (!method || *method != "S256")) {
        AuthorizationCodeRequestError error{AuthorizationCodeRequestErrorCode::InvalidRequest,
                                            "Only the S256 code challenge method is supported.", std::nullopt,
                                            request->state};
        return Redirect(context, *request->redirectUri, JsonHelper::ToDictionary(error));
    }
    lastRequest = request;
    codeChallenge = challenge ? *challenge : "";
    if (authorizationCodeErrorEnabled) {
        AuthorizationCodeRequestError error{authorizationCodeError, std::nullopt, std::nullopt,
                                            request->state};
        return Redirect(context, *request->redirectUri, JsonHelper::ToDictionary(error));
    }
    Answer(context, 200, "text/html", LoginPage());
}

void MockServer::Core::Login(ListenerContext& context) {
    const auto& request = context.Request();
    if (!request.hasBody) {
        Engine::Log::Error("[MockServer] No body data was sent with the request.");
        return Answer(context, 400, "text/plain", "No body");
    }
    if (!lastRequest) {
        Engine::Log::Error("[MockServer] A login arrived before any authorization request.");
        return Answer(context, 400, "text/plain", "No authorization request");
    }
    // The form is read as it comes, without percent-decoding.
    std::string username;
    std::string_view body = request.body;
    while (!body.empty()) {
        size_t amp = body.find('&');
        std::string_view pair = body.substr(0, amp);
        body = amp == std::string_view::npos ? std::string_view{} : body.substr(amp + 1);
        size_t eq = pair.find('=');
        std::string_view key = pair.substr(0, eq);
        std::string_view value = eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1);
        if (key == UsernameKey) {
            username = std::string(value);
            break;
        }
    }
    selectedUser.reset();
    for (const auto& user : accessTokenResponses)
        if (user.username == username) {
            selectedUser = user;
            break;
        }
    if (selectedUser) {
        authorizationCode = Zel::SDKCore::NewGuid();
        AuthorizationCodeResponse answer{authorizationCode, lastRequest->state};
        return Redirect(context, *lastRequest->redirectUri, JsonHelper::ToDictionary(answer));
    }
    Engine::Log::Info("[MockServer] User could not found: '" + username + "'");
    AuthorizationCodeRequestError error{AuthorizationCodeRequestErrorCode::ServerError, std::nullopt,
                                        std::nullopt, lastRequest->state};
    Redirect(context, *lastRequest->redirectUri, JsonHelper::ToDictionary(error));
}

bool MockServer::Core::ExchangeAllowed(const AccessTokenRequest& request,
                                       const Utils::NameValueCollection& form) const {
    if (!lastRequest || !selectedUser || authorizationCode.empty() || request.code != authorizationCode)
        return false;
    if (request.clientId != lastRequest->clientId) return false;
    if (lastRequest->redirectUri && request.redirectUri != lastRequest->redirectUri) return false;
    if (!codeChallenge.empty()) {
        const std::string* verifier = Find(form, "code_verifier");
        if (!verifier || AuthorizationCodeFlowWithPkce::CodeChallengeOf(*verifier) != codeChallenge)
            return false;
    }
    return true;
}

void MockServer::Core::Token(ListenerContext& context) {
    const auto& request = context.Request();
    if (!request.hasBody) {
        Engine::Log::Error("[MockServer] No body data was sent with the request.");
        return Answer(context, 400, "text/plain", "No body");
    }
    auto form = UrlBuilder::ParseQuery(request.body);
    auto issue = [&](bool withRefreshToken) {
        AccessTokenResponse answer;
        answer.accessToken = Zel::SDKCore::NewGuid();
        if (withRefreshToken) {
            answer.refreshToken = Zel::SDKCore::NewGuid();
            refreshTokens.insert(*answer.refreshToken);
        }
        answer.tokenType = "Bearer";
        answer.expiresIn = 3600;
        if (lastRequest) answer.scope = lastRequest->scope;
        AnswerJson(context, 200, answer.ToJson());
    };
    std::optional<AccessTokenRequest> exchange;
    if (JsonHelper::TryGetFromNameValueCollection(form, exchange)) {
        if (!ExchangeAllowed(*exchange, form))
            return AnswerTokenError(context, AccessTokenRequestErrorCode::InvalidGrant,
                                    "The authorization code is not valid for this request.");
        authorizationCode.clear();  // good once
        if (selectedUser->accessTokenErrorEnabled)
            return AnswerTokenError(context, selectedUser->accessTokenError);
        return issue(true);
    }
    std::optional<RefreshTokenRequest> refresh;
    if (JsonHelper::TryGetFromNameValueCollection(form, refresh)) {
        if (!selectedUser || !refreshTokens.count(refresh->refreshToken))
            return AnswerTokenError(context, AccessTokenRequestErrorCode::InvalidGrant,
                                    "The refresh token is not valid.");
        if (selectedUser->accessTokenErrorOnRefreshEnabled)
            return AnswerTokenError(context, selectedUser->accessTokenErrorOnRefresh);
        return issue(false);
    }
    AnswerTokenError(
        context, AccessTokenRequestErrorCode::UnsupportedGrantType,
        "Unsupported grant type. Supported grant types are: 'authorization_code' and 'refresh_token'");
}

const std::string& MockServer::LoginPage() {
    static const std::string page =
        "<!DOCTYPE html>\n"
        "<html>\n"
        "<head><meta charset=\"utf-8\"><title>Mock Auth Server</title></head>\n"
        "<body>\n"
        "<form method=\"post\" action=\"login\">\n"
        "<label for=\"username\">Username:</label>\n"
        "<input type=\"text\" id=\"username\" name=\"username\">\n"
        "<input type=\"submit\" value=\"Login\">\n"
        "</form>\n"
        "</body>\n"
        "</html>\n";
    return page;
}

MockServer::MockServer() : m_core(std::make_shared<Core>()) {}

MockServer::~MockServer() {
    m_core->stop.Cancel();
    m_core->listener.Stop();
}

const std::string& MockServer::serverUrl() const { return m_core->serverUrl; }
void MockServer::setServerUrl(std::string url) { m_core->serverUrl = std::move(url); }
bool MockServer::authorizationCodeErrorEnabled() const { return m_core->authorizationCodeErrorEnabled; }
void MockServer::setAuthorizationCodeErrorEnabled(bool enabled) {
    m_core->authorizationCodeErrorEnabled = enabled;
}
AuthorizationCodeRequestErrorCode MockServer::authorizationCodeError() const {
    return m_core->authorizationCodeError;
}
void MockServer::setAuthorizationCodeError(AuthorizationCodeRequestErrorCode code) {
    m_core->authorizationCodeError = code;
}
std::vector<MockServerAccessTokenResponse>& MockServer::accessTokenResponses() {
    return m_core->accessTokenResponses;
}

std::string MockServer::ListeningUrl() const {
    if (!m_core->listener.IsListening()) return {};
    return "http://localhost:" + std::to_string(m_core->listener.Port());
}

bool MockServer::IsListening() const { return m_core->listener.IsListening(); }

void MockServer::OnEnable() { m_core->runServer = true; }

void MockServer::OnDisable() { m_core->runServer = false; }

void MockServer::Start() {
    auto port = PortOf(m_core->serverUrl);
    if (!port) {
        Engine::Log::Error(
            "[MockServer] The server URL must be http://localhost:<port>/ or http://127.0.0.1:<port>/: '" +
            m_core->serverUrl + "'");
        return;
    }
    try {
        m_core->listener.Start(*port);
    } catch (const Engine::Browser::ListenerException& e) {
        Engine::Log::Error(std::string("[MockServer] ") + e.what());
        return;
    }
    m_core->loop = RunLoop(m_core);
    Engine::Log::Info("[MockServer] Listening for connections on '" + m_core->serverUrl + "'");
}

void MockServer::OnDestroy() {
    m_core->stop.Cancel();
    m_core->listener.Stop();
}

}  // namespace Zel::OAuth::Mocking
