#pragma once
// Peers and helpers of the browser sign-in tests: a scripted provider on a loopback port,
// a system browser that hands URLs to the test, raw HTTP calls that show redirects, and
// waiting for tasks on the loop.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/Browser/LoopbackListener.hpp"
#include "engine/Browser/SystemBrowser.hpp"
#include "engine/Loop.hpp"
#include "engine/Task.hpp"
#include "sdk/login/OAuth/AuthorizationCodeFlowWithPkce.hpp"

namespace OAuthTest {

// A provider stand-in: every request is recorded and answered by the handler (listener thread).
class FakeProvider {
public:
    using Handler =
        std::function<void(const Engine::Browser::ListenerRequest&, Engine::Browser::ListenerResponse&)>;
    explicit FakeProvider(Handler handler);
    ~FakeProvider() { m_listener.Stop(); }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_listener.Port()); }
    std::vector<Engine::Browser::ListenerRequest> Requests() const;
    void SetHandler(Handler handler);

private:
    void Serve();
    Engine::Browser::LoopbackListener m_listener;
    mutable std::mutex m_mutex;
    Handler m_handler;
    std::vector<Engine::Browser::ListenerRequest> m_requests;
};

// Answers a JSON body with the status.
FakeProvider::Handler JsonAnswer(int status, std::string body);

// Installs a system browser for the test and restores the default afterwards.
class BrowserScope {
public:
    explicit BrowserScope(std::shared_ptr<Engine::Browser::SystemBrowser> browser) {
        Engine::Browser::SetSystemBrowser(std::move(browser));
    }
    ~BrowserScope() { Engine::Browser::SetSystemBrowser(nullptr); }
};

// A system browser that hands each opened URL to a function (on the opening thread).
class ScriptedBrowser final : public Engine::Browser::SystemBrowser {
public:
    explicit ScriptedBrowser(std::function<void(const std::string&)> onOpen) : m_onOpen(std::move(onOpen)) {}
    bool Open(const std::string& url) override {
        {
            std::lock_guard lock(m_mutex);
            m_opened.push_back(url);
        }
        if (m_onOpen) m_onOpen(url);
        return true;
    }
    std::vector<std::string> Opened() const {
        std::lock_guard lock(m_mutex);
        return m_opened;
    }

private:
    std::function<void(const std::string&)> m_onOpen;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_opened;
};

struct RawAnswer {
    long status = 0;  // 0: no answer (refused)
    std::string body;
    std::string location;
    std::string contentType;
};
// One request without following redirects.
RawAnswer RawHttp(const std::string& method, const std::string& url, const std::string& body = {});

// Steps the loop until the task ends (fails the test on a time-out).
template <class T>
bool Finish(Engine::Loop& loop, const Engine::Task<T>& task, double seconds = 20) {
    return loop.RunUntil([&] { return task.IsCompleted(); }, seconds);
}

// A flow on the given base URL: "/authorize" (with a query of its own that the flow
// replaces) and "/token".
template <class Base = Zel::OAuth::OAuth2::AuthorizationCodeFlow>
class EndpointFlow final : public Base {
public:
    EndpointFlow(Zel::OAuth::OAuth2::AuthorizationCodeFlow::Configuration c, std::string base)
        : Base(std::move(c)), m_base(std::move(base)) {}
    std::string authorizationUrl() const override { return m_base + "/authorize?stale=1"; }
    std::string accessTokenUrl() const override { return m_base + "/token"; }

private:
    std::string m_base;
};

// Draws process-wide sign-in ports until one can be listened on right now (the machine is
// shared: a random port may be taken by another program).
void DrawFreeSignInPort();

// A PKCE flow on a server's "/oauth/authorize" and "/oauth/token" (or the paths given) that
// can be told to send a verifier that is not the URL's.
class TamperablePkceFlow final : public Zel::OAuth::OAuth2::AuthorizationCodeFlowWithPkce {
public:
    TamperablePkceFlow(Configuration c, std::string server, std::string authorizePath = "/oauth/authorize",
                       std::string tokenPath = "/oauth/token")
        : AuthorizationCodeFlowWithPkce(std::move(c)),
          m_authorize(server + authorizePath),
          m_token(server + tokenPath) {}
    std::string authorizationUrl() const override { return m_authorize; }
    std::string accessTokenUrl() const override { return m_token; }
    bool tamper = false;

protected:
    Zel::OAuth::Utils::ParameterMap GetAccessTokenParameters(const std::string& code) override {
        auto parameters = AuthorizationCodeFlowWithPkce::GetAccessTokenParameters(code);
        if (tamper) parameters.Set("code_verifier", NewCodeVerifier());
        return parameters;
    }

private:
    std::string m_authorize, m_token;
};

// The query value of a URL ("" when absent).
std::string QueryValue(const std::string& url, const std::string& name);

}  // namespace OAuthTest
