/*
 * Backs a registered Java chat class with a real websocket client over TLS. Install starts one
 * thread that runs the io_context and registers methods which mostly post work to it; login
 * replaces the current Session with a new one. A Session goes through resolve, connect, TLS and
 * upgrade, then reads in a loop and passes results to the Java listener through Tell. Apart from
 * the online flag, session state is touched on that thread alone once the session has started, so
 * it needs no lock. Uninstall closes the session, gives it a moment and joins the thread.
 */
#include "apps/DemoPhone/ChatSocketLibrary.hpp"

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "engine/Log.hpp"

using namespace Engine;

namespace DemoPhone::ChatSocketLibrary {
namespace {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace net = boost::asio;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;

// Runs the listener on the calling thread, which is the library's, so a slow listener holds up all
// socket work. Exceptions stop here because one escaping through ioc.run() would end the process.
void Tell(const std::shared_ptr<JavaProxy>& listener, const std::string& method,
          std::vector<JavaValue> args) {
    if (!listener) return;
    try {
        listener->Invoke(method, args);
    } catch (const std::exception& e) {
        Log::Warning(std::string("chat library listener ") + method + " failed: " + e.what());
    }
}

struct Login {
    std::string clientId, userId, password, host, target, mode;
    int port = 0;
    int timeoutS = 15;
};

// Must be owned by a shared_ptr. Each pending handler captures one, which keeps the session and
// its buffers alive until the last operation has completed, even after the Library has let go of
// it.
class Session : public std::enable_shared_from_this<Session> {
public:
    Session(net::io_context& ioc, ssl::context& ctx, Login login, std::shared_ptr<JavaProxy> listener)
        : m_resolver(ioc), m_ws(ioc, ctx), m_login(std::move(login)), m_listener(std::move(listener)) {}

    // Called from any thread, hence the atomic flag.
    bool Online() const { return m_online.load(); }

    void Start() {
        auto self = shared_from_this();
        m_resolver.async_resolve(m_login.host, std::to_string(m_login.port),
                                 [self](beast::error_code ec, tcp::resolver::results_type results) {
                                     self->OnResolve(ec, results);
                                 });
    }

    // On the library's thread.
    void Send(std::string text) {
        // Text sent while offline is dropped, not kept for a later login.
        if (!m_online) return;
        m_outbox.push_back(std::move(text));
        // The stream allows one write at a time. If "a" is being written when "b" arrives, "b"
        // just joins the queue, and the completion of "a" starts it through WriteNext.
        if (!m_writing) WriteNext();
    }

    // On the library's thread. No callback follows.
    void Close() {
        if (m_closing) return;
        // Set before anything is cancelled: the aborted handlers still run, see the flag and
        // return without reporting a failure.
        m_closing = true;
        m_listener.reset();
        const bool wasOnline = m_online.exchange(false);
        m_resolver.cancel();
        // Before the upgrade there is no websocket to say goodbye on, so closing the socket is
        // enough to abort whatever step is pending.
        if (!wasOnline) {
            beast::error_code ignored;
            beast::get_lowest_layer(m_ws).socket().close(ignored);
            return;
        }
        // Online, the websocket stream runs its own timers (set after the upgrade): the close
        // is bounded through them. A deadline on the socket beneath, with a read and a write
        // outstanding, is refused by the stream.
        auto timeouts = websocket::stream_base::timeout::suggested(beast::role_type::client);
        // The handshake timeout also bounds the closing handshake, so a silent peer holds the
        // session for about two seconds at most.
        timeouts.handshake_timeout = std::chrono::seconds(2);
        m_ws.set_option(timeouts);
        auto self = shared_from_this();
        m_ws.async_close(websocket::close_code::normal, [self](beast::error_code) {
            beast::error_code ignored;
            beast::get_lowest_layer(self->m_ws).socket().close(ignored);
        });
    }

private:
    void Fail(const std::string& what, beast::error_code ec) {
        // A login is reported once. OnUpgrade sets m_reported on success as well, so no failure
        // can follow it. Failure uses the same listener method as success, with false and a text
        // such as "resolve: " plus the system's message.
        if (m_reported || m_closing) return;
        m_reported = true;
        beast::error_code ignored;
        beast::get_lowest_layer(m_ws).socket().close(ignored);
        Tell(m_listener, "onLoginSuccess", {false, what + ": " + ec.message()});
    }

    void OnResolve(beast::error_code ec, const tcp::resolver::results_type& results) {
        if (m_closing) return;
        if (ec) return Fail("resolve", ec);
        // One deadline covers connecting, TLS and the upgrade together, as it is not set again in
        // between: with 15 seconds, a connect that took 10 leaves 5 for the rest. Name resolution
        // comes before it and is not counted.
        beast::get_lowest_layer(m_ws).expires_after(std::chrono::seconds(m_login.timeoutS));
        auto self = shared_from_this();
        beast::get_lowest_layer(m_ws).async_connect(
            results, [self](beast::error_code e, const tcp::endpoint&) { self->OnConnect(e); });
    }

    void OnConnect(beast::error_code ec) {
        if (m_closing) return;
        if (ec) return Fail("connect", ec);
        SSL* handle = m_ws.next_layer().native_handle();
        boost::system::error_code addrError;
        // Parsing serves as a test: an error means the host is a name and not an IP literal, and
        // the two need different certificate checks.
        net::ip::make_address(m_login.host, addrError);
        X509_VERIFY_PARAM* param = SSL_get0_param(handle);
        if (addrError) {
            // A host name: sent as SNI and matched against the certificate's names.
            SSL_set_tlsext_host_name(handle, m_login.host.c_str());
            // Without a name or address set here, peer verification would check just the
            // certificate chain and accept a valid certificate issued to another host. The
            // parameters belong to this connection, not to the shared context.
            X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
            X509_VERIFY_PARAM_set1_host(param, m_login.host.c_str(), 0);
        } else {
            X509_VERIFY_PARAM_set1_ip_asc(param, m_login.host.c_str());
        }
        auto self = shared_from_this();
        m_ws.next_layer().async_handshake(ssl::stream_base::client,
                                          [self](beast::error_code e) { self->OnTlsHandshake(e); });
    }

    void OnTlsHandshake(beast::error_code ec) {
        if (m_closing) return;
        if (ec) return Fail("tls", ec);
        const Login login = m_login;
        // Has to be set before async_handshake, which builds the request. The stream keeps the
        // decorator, so it captures its own copy of the login. The password travels as a bearer
        // token after the TLS handshake has succeeded.
        m_ws.set_option(websocket::stream_base::decorator([login](websocket::request_type& req) {
            req.set(beast::http::field::authorization, "Bearer " + login.password);
            req.set(ClientIdHeader, login.clientId);
            req.set(UserIdHeader, login.userId);
            req.set(ModeHeader, login.mode);
        }));
        auto self = shared_from_this();
        m_ws.async_handshake(m_response, m_login.host + ":" + std::to_string(m_login.port), m_login.target,
                             [self](beast::error_code e) { self->OnUpgrade(e); });
    }

    void OnUpgrade(beast::error_code ec) {
        if (m_closing) return;
        if (ec) {
            const unsigned status = m_response.result_int();
            return Fail(status ? "upgrade refused with " + std::to_string(status) : std::string("upgrade"),
                        ec);
        }
        // Lifts the login deadline, which would otherwise cut a healthy connection once timeoutS
        // had passed. From here the websocket's own timers apply.
        beast::get_lowest_layer(m_ws).expires_never();
        m_ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
        // Set before the listener is told, so isOnline already answers true inside the callback.
        // Reading starts after it, so no onMessage can come ahead of onLoginSuccess.
        m_online = true;
        m_reported = true;
        Tell(m_listener, "onLoginSuccess", {true, std::string()});
        Read();
    }

    void Read() {
        auto self = shared_from_this();
        m_ws.async_read(m_buffer, [self](beast::error_code ec, size_t) {
            if (ec) {
                // Ends the loop when the peer closes or the connection breaks. The listener gets
                // no call; isOnline turning false is the sign.
                self->m_online = false;
                return;
            }
            std::string text = beast::buffers_to_string(self->m_buffer.data());
            // async_read appends to the buffer, so without this the next message would start with
            // the text of the last one.
            self->m_buffer.consume(self->m_buffer.size());
            if (!self->m_closing) Tell(self->m_listener, "onMessage", {std::move(text)});
            if (!self->m_closing) self->Read();
        });
    }

    void WriteNext() {
        if (m_outbox.empty() || !m_online) {
            m_writing = false;
            return;
        }
        m_writing = true;
        m_ws.text(true);
        auto self = shared_from_this();
        // The buffer points into the front string, which therefore stays queued until the write
        // completes. Adding to the back of a deque does not move it.
        m_ws.async_write(net::buffer(m_outbox.front()), [self](beast::error_code ec, size_t) {
            self->m_outbox.pop_front();
            if (ec) {
                self->m_online = false;
                // After a failed write the rest of the queue is discarded, since the stream cannot
                // carry it any more.
                self->m_outbox.clear();
                self->m_writing = false;
                return;
            }
            self->WriteNext();
        });
    }

    tcp::resolver m_resolver;
    websocket::stream<beast::ssl_stream<beast::tcp_stream>> m_ws;
    websocket::response_type m_response;
    beast::flat_buffer m_buffer;
    Login m_login;
    std::shared_ptr<JavaProxy> m_listener;
    std::deque<std::string> m_outbox;
    bool m_writing = false;
    bool m_reported = false;
    bool m_closing = false;
    std::atomic<bool> m_online{false};
};

struct Library {
    Options options;
    net::io_context ioc;
    // Keeps ioc.run() from returning while no operation is pending, for instance before the first
    // login.
    std::optional<net::executor_work_guard<net::io_context::executor_type>> work;
    std::thread thread;
    std::unique_ptr<ssl::context> ctx;
    std::mutex mutex;  // the fields below
    std::shared_ptr<JavaProxy> listener;
    std::shared_ptr<Session> session;
    JavaRef self;

    std::shared_ptr<Session> Current() {
        std::lock_guard lock(mutex);
        return session;
    }
};

std::mutex g_mutex;
std::shared_ptr<Library> g_library;

// These readers are lenient: a missing argument or one of another type gives an empty string, 0 or
// false instead of an exception.
std::string TextArg(const std::vector<JavaValue>& args, size_t i) {
    if (i < args.size()) {
        if (auto* s = std::get_if<std::string>(&args[i])) return *s;
    }
    return {};
}

int IntArg(const std::vector<JavaValue>& args, size_t i) {
    if (i < args.size()) {
        if (auto* v = std::get_if<int32_t>(&args[i])) return *v;
    }
    return 0;
}

bool BoolArg(const std::vector<JavaValue>& args, size_t i) {
    if (i < args.size()) {
        if (auto* v = std::get_if<bool>(&args[i])) return *v;
    }
    return false;
}

// Moving the session out under the lock means that just one of two concurrent callers closes it.
// Close is posted because it changes session state that belongs to the library's thread, and so it
// cannot drop the listener in the middle of a callback.
void CloseSession(const std::shared_ptr<Library>& lib) {
    std::shared_ptr<Session> old;
    {
        std::lock_guard lock(lib->mutex);
        old = std::move(lib->session);
    }
    if (old) net::post(lib->ioc, [old] { old->Close(); });
}

}  // namespace

void Install(Options options) {
    Uninstall();
    auto lib = std::make_shared<Library>();
    lib->options = std::move(options);
    lib->ctx = std::make_unique<ssl::context>(ssl::context::tls_client);
    lib->ctx->set_verify_mode(ssl::verify_peer);
    SSL_CTX_set_min_proto_version(lib->ctx->native_handle(), TLS1_2_VERSION);
    boost::system::error_code ec;
    if (lib->options.caFile.empty()) {
        lib->ctx->set_default_verify_paths(ec);
    } else {
        lib->ctx->load_verify_file(lib->options.caFile, ec);
    }
    // Installing goes on without the CA store. Peer verification stays on, so later logins fail in
    // the TLS step and reach the listener as such.
    if (ec) Log::Error("chat library: CA store not loaded: " + ec.message());
    // Must exist before the thread starts, or run() could find nothing to do and return at once.
    lib->work.emplace(lib->ioc.get_executor());
    // A raw pointer is enough because Uninstall joins the thread before it releases the library.
    lib->thread = std::thread([raw = lib.get()] { raw->ioc.run(); });
    lib->self = JavaBridge::NewRef(ChatManagerClass);

    auto cls = JavaBridge::Register(ChatManagerClass);
    // The registered methods hold the library weakly, so they do not keep it alive; once it is
    // gone they answer null or, for isOnline, false.
    std::weak_ptr<Library> weak = lib;
    cls->SetMethod("getInstance", [weak](const std::vector<JavaValue>&) -> JavaValue {
        if (auto l = weak.lock()) return l->self;
        return std::monostate{};
    });
    cls->SetInstanceMethod("setChatWebSocketListener",
                           [weak](const JavaRef&, const std::vector<JavaValue>& args) -> JavaValue {
                               auto l = weak.lock();
                               if (!l) return std::monostate{};
                               std::lock_guard lock(l->mutex);
                               // A call with null or without arguments clears the listener. A
                               // running session keeps the one it was built with, so a change
                               // takes effect at the next login.
                               l->listener = nullptr;
                               if (!args.empty()) {
                                   if (auto* p = std::get_if<std::shared_ptr<JavaProxy>>(&args[0]))
                                       l->listener = *p;
                               }
                               return std::monostate{};
                           });
    cls->SetInstanceMethod("login", [weak](const JavaRef&, const std::vector<JavaValue>& args) -> JavaValue {
        auto l = weak.lock();
        if (!l) return std::monostate{};
        Login login;
        login.clientId = TextArg(args, 1);
        login.userId = TextArg(args, 2);
        login.password = TextArg(args, 3);
        login.host = TextArg(args, 4);
        login.port = IntArg(args, 5);
        const int timeout = IntArg(args, 6);
        // A missing, zero or negative timeout falls back to the default: 30 stays 30, while 0 and
        // -1 become defaultTimeoutS.
        login.timeoutS = timeout > 0 ? timeout : l->options.defaultTimeoutS;
        login.mode = BoolArg(args, 7) ? "json" : "xml";
        login.target = l->options.path.empty() ? "/" : l->options.path;
        // The old session is closed before the new one is made, so at most one is current.
        CloseSession(l);
        std::shared_ptr<JavaProxy> listener;
        {
            std::lock_guard lock(l->mutex);
            listener = l->listener;
        }
        auto session = std::make_shared<Session>(l->ioc, *l->ctx, std::move(login), listener);
        {
            std::lock_guard lock(l->mutex);
            l->session = session;
        }
        // login returns at once; the outcome comes later through onLoginSuccess.
        net::post(l->ioc, [session] { session->Start(); });
        return std::monostate{};
    });
    cls->SetSecretArguments("login", {3});
    cls->SetInstanceMethod(
        "sendMessage", [weak](const JavaRef&, const std::vector<JavaValue>& args) -> JavaValue {
            auto l = weak.lock();
            if (!l) return std::monostate{};
            if (auto s = l->Current())
                net::post(l->ioc, [s, text = TextArg(args, 0)]() mutable { s->Send(std::move(text)); });
            return std::monostate{};
        });
    cls->SetInstanceMethod("isOnline", [weak](const JavaRef&, const std::vector<JavaValue>&) -> JavaValue {
        auto l = weak.lock();
        auto s = l ? l->Current() : nullptr;
        return s && s->Online();
    });
    auto close = [weak](const JavaRef&, const std::vector<JavaValue>&) -> JavaValue {
        if (auto l = weak.lock()) CloseSession(l);
        return std::monostate{};
    };
    // Both close the session and leave the library running, so a new login may follow.
    cls->SetInstanceMethod("disconnect", close);
    cls->SetInstanceMethod("onDestroy", close);

    std::lock_guard lock(g_mutex);
    g_library = lib;
}

// Does nothing when no library is installed, which lets Install call it first. Do not call it from
// a listener callback: those run on the thread that is joined at the end.
void Uninstall() {
    std::shared_ptr<Library> lib;
    {
        std::lock_guard lock(g_mutex);
        lib = std::move(g_library);
    }
    if (!lib) return;
    if (JavaBridge::Find(ChatManagerClass)) JavaBridge::Unregister(ChatManagerClass);
    CloseSession(lib);
    // Lets run() return once the remaining handlers are done.
    lib->work.reset();
    // Let the close run, then stop whatever is left (a peer that never answers).
    net::post(lib->ioc, [raw = lib.get()] {
        // Posted after the close, so the close starts first. The handler holds the timer itself,
        // since destroying it would cancel the wait. After 200 milliseconds run() is stopped,
        // which bounds the join.
        auto timer = std::make_shared<net::steady_timer>(raw->ioc, std::chrono::milliseconds(200));
        timer->async_wait([raw, timer](const boost::system::error_code&) { raw->ioc.stop(); });
    });
    if (lib->thread.joinable()) lib->thread.join();
}

}  // namespace DemoPhone::ChatSocketLibrary
