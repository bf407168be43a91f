#pragma once
// A small HTTP/1.1 listener on 127.0.0.1, the platform's local HTTP listener as the sign-in
// browsers and the in-app authorization server use it.
//
//   Engine::Browser::LoopbackListener listener;
//   listener.Start(port);                       // throws ListenerException (port busy, refused)
//   listener.GetContext([](std::shared_ptr<Engine::Browser::ListenerContext> ctx) {
//       ctx->Response().body = "hello";
//       ctx->Close();
//   });
//
// Rules:
// - It binds 127.0.0.1 only, never another address; port 0 takes a free one (Port()).
// - Requests are read on the listener's own thread, one connection at a time per request,
//   with a 16 KiB header and 1 MiB body cap and a 10 s read limit; a request that breaks
//   them is dropped without reaching a caller.
// - Requests are handed out in arrival order, one per GetContext call; a call made while
//   none waits is served by the next request to arrive. Callbacks run on the listener's
//   thread, with no lock held; they may call GetContext again.
// - Every answer closes its connection. Close() may be called from any thread; a context
//   dropped without Close() sends what its response holds.
// - Stop() closes the socket: a later connection is refused, a waiting callback is never
//   called, and requests not handed out yet are dropped.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/Task.hpp"

namespace Engine::Browser {

// The listener could not listen on its port (in use, or refused).
class ListenerException : public std::runtime_error {
public:
    ListenerException(const std::string& message, int errorCode)
        : std::runtime_error(message), m_errorCode(errorCode) {}
    int ErrorCode() const { return m_errorCode; }

private:
    int m_errorCode;
};

struct ListenerRequest {
    std::string method;
    std::string target;  // path and query as sent
    std::string path;    // target without its query
    std::string query;   // text after the first '?', "" when none
    std::string url;     // "http://localhost:<port>" + target
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    bool hasBody = false;  // a body of one byte or more arrived
    // The first value of that header (name case ignored), or nothing.
    std::optional<std::string> Header(std::string_view name) const;
};

struct ListenerResponse {
    int status = 200;
    std::string contentType;  // "" sends none
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;  // its length is sent as Content-Length
};

class ListenerContext {
public:
    struct Connection;
    ListenerContext(std::shared_ptr<Connection> connection, ListenerRequest request);
    ~ListenerContext();
    ListenerContext(const ListenerContext&) = delete;
    ListenerContext& operator=(const ListenerContext&) = delete;

    const ListenerRequest& Request() const { return m_request; }
    ListenerResponse& Response() { return m_response; }
    // Sends the response and closes the connection; later calls do nothing.
    void Close();

private:
    std::shared_ptr<Connection> m_connection;
    ListenerRequest m_request;
    ListenerResponse m_response;
    bool m_closed = false;
};

class LoopbackListener {
public:
    using ContextCallback = std::function<void(std::shared_ptr<ListenerContext>)>;

    LoopbackListener();
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    // Listens on 127.0.0.1:port (0 = any free port). Throws ListenerException when the port
    // cannot be bound or listened on, std::logic_error when already listening.
    void Start(int port);
    // The bound port; 0 before Start().
    int Port() const;
    bool IsListening() const;
    void Stop();

    // The next request goes to `callback` (listener thread). One waiting callback at a time:
    // a second call replaces the first. No effect once stopped.
    void GetContext(ContextCallback callback);
    // The next request, resumed on the main loop. Cancelling the token drops the wait; a
    // request that arrives after that is answered 503.
    Engine::Task<std::shared_ptr<ListenerContext>> GetContextAsync(CancellationToken token = {});

    struct Impl;

private:
    std::shared_ptr<Impl> m_impl;
};

}  // namespace Engine::Browser
