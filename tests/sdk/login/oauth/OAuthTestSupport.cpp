/*
 * Gives the sign-in tests an HTTP server answered by a replaceable handler, a libcurl client that
 * reports redirects instead of following them, and a search for a port that can be listened on.
 * The server takes one request, answers and closes it, then asks for the next. Its handler and
 * request log are shared by the listener's thread and the test's, so once it serves both are
 * reached only under one mutex.
 */
#include "OAuthTestSupport.hpp"

#include <curl/curl.h>

#include "sdk/login/OAuth/UrlBuilder.hpp"

namespace OAuthTest {

FakeProvider::FakeProvider(Handler handler) : m_handler(std::move(handler)) {
    // Port 0 lets the system pick a free port; Url() reads it back from the listener.
    m_listener.Start(0);
    Serve();
}

void FakeProvider::Serve() {
    m_listener.GetContext([this](std::shared_ptr<Engine::Browser::ListenerContext> context) {
        // Copied under the lock but called after it is released, so a handler may call Requests()
        // or SetHandler() without a deadlock.
        Handler handler;
        {
            std::lock_guard lock(m_mutex);
            m_requests.push_back(context->Request());
            handler = m_handler;
        }
        if (handler) handler(context->Request(), context->Response());
        context->Close();
        Serve();
    });
}

std::vector<Engine::Browser::ListenerRequest> FakeProvider::Requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void FakeProvider::SetHandler(Handler handler) {
    std::lock_guard lock(m_mutex);
    m_handler = std::move(handler);
}

FakeProvider::Handler JsonAnswer(int status, std::string body) {
    return
        [status, body](const Engine::Browser::ListenerRequest&, Engine::Browser::ListenerResponse& response) {
            response.status = status;
            response.contentType = "application/json";
            response.body = body;
        };
}

namespace {
size_t Collect(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}
}  // namespace

RawAnswer RawHttp(const std::string& method, const std::string& url, const std::string& body) {
    RawAnswer answer;
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    if (!body.empty()) {
        // libcurl does not copy these bytes; body outlives the transfer. The explicit size keeps
        // embedded zero bytes.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    }
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.body);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 15L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // On a failed transfer status stays 0, which tests read as a refused connection.
    if (curl_easy_perform(curl) == CURLE_OK) {
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
        char* text = nullptr;
        // The handle owns this string, so it is copied before the cleanup.
        if (curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &text) == CURLE_OK && text) answer.location = text;
        text = nullptr;
        if (curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &text) == CURLE_OK && text)
            answer.contentType = text;
    }
    curl_easy_cleanup(curl);
    return answer;
}

void DrawFreeSignInPort() {
    for (int attempt = 0; attempt < 50; ++attempt) {
        Zel::OAuth::OAuth2::AuthorizationCodeFlow::RandomPort();
        Engine::Browser::LoopbackListener probe;
        try {
            probe.Start(Zel::OAuth::OAuth2::AuthorizationCodeFlow::port());
            return;
        } catch (const Engine::Browser::ListenerException&) {
        }
    }
}

std::string QueryValue(const std::string& url, const std::string& name) {
    // The first match wins when a name is repeated.
    for (const auto& [k, v] : Zel::OAuth::Utils::UrlBuilder::ParseQueryOf(url))
        if (k == name) return v;
    return {};
}

}  // namespace OAuthTest
