#include "engine/Browser/LoopbackListener.hpp"

#include <atomic>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>

#include "engine/Log.hpp"
#include "engine/Text/StringCompare.hpp"

namespace Engine::Browser {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

namespace {
constexpr std::uint32_t kHeaderLimit = 16u << 10;
constexpr std::uint64_t kBodyLimit = 1u << 20;
constexpr auto kReadLimit = std::chrono::seconds(10);
}  // namespace

std::optional<std::string> ListenerRequest::Header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (Engine::EqualsOrdinalIgnoreCase(key, name)) return value;
    return std::nullopt;
}

struct LoopbackListener::Impl : std::enable_shared_from_this<LoopbackListener::Impl> {
    asio::io_context io;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
    std::optional<tcp::acceptor> acceptor;
    std::thread thread;
    std::atomic<int> port{0};
    std::atomic<bool> listening{false};

    std::mutex mutex;
    bool stopped = false;
    std::deque<std::shared_ptr<ListenerContext>> ready;
    std::vector<std::weak_ptr<ListenerContext::Connection>> live;  // listener thread only
    ContextCallback waiter;
    std::uint64_t waiterId = 0;

    void Accept();
    void Read(std::shared_ptr<ListenerContext::Connection> connection);
    void Deliver(std::shared_ptr<ListenerContext> context);
    std::uint64_t SetWaiter(ContextCallback callback);
    void ClearWaiter(std::uint64_t id);
};

struct ListenerContext::Connection {
    Connection(std::shared_ptr<LoopbackListener::Impl> o, tcp::socket socket)
        : owner(std::move(o)), stream(std::move(socket)) {}
    std::shared_ptr<LoopbackListener::Impl> owner;  // keeps the io_context alive past Stop()
    beast::tcp_stream stream;
    beast::flat_buffer buffer;
    http::request_parser<http::string_body> parser;
    http::response<http::string_body> response;
};

ListenerContext::ListenerContext(std::shared_ptr<Connection> connection, ListenerRequest request)
    : m_connection(std::move(connection)), m_request(std::move(request)) {}

ListenerContext::~ListenerContext() { Close(); }

void ListenerContext::Close() {
    if (m_closed) return;
    m_closed = true;
    auto connection = std::move(m_connection);
    if (!connection) return;
    auto& res = connection->response;
    res.result(static_cast<unsigned>(m_response.status));
    res.version(11);
    if (!m_response.contentType.empty()) res.set(http::field::content_type, m_response.contentType);
    for (const auto& [name, value] : m_response.headers) res.insert(name, value);
    res.keep_alive(false);
    res.body() = std::move(m_response.body);
    res.prepare_payload();
    auto owner = connection->owner;
    std::lock_guard lock(owner->mutex);
    // Once stopped, the listener has closed every connection itself.
    if (owner->stopped) return;
    asio::post(owner->io, [connection] {
        connection->stream.expires_after(kReadLimit);
        http::async_write(connection->stream, connection->response,
                          [connection](beast::error_code, std::size_t) {
                              beast::error_code ignored;
                              connection->stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
                              connection->stream.close();
                          });
    });
}

void LoopbackListener::Impl::Accept() {
    acceptor->async_accept([self = shared_from_this()](beast::error_code ec, tcp::socket socket) {
        if (ec) {
            if (ec == asio::error::operation_aborted || !self->acceptor || !self->acceptor->is_open()) return;
        } else {
            auto connection = std::make_shared<ListenerContext::Connection>(self, std::move(socket));
            std::erase_if(self->live, [](const auto& weak) { return weak.expired(); });
            self->live.push_back(connection);
            connection->parser.header_limit(kHeaderLimit);
            connection->parser.body_limit(kBodyLimit);
            self->Read(std::move(connection));
        }
        self->Accept();
    });
}

void LoopbackListener::Impl::Read(std::shared_ptr<ListenerContext::Connection> connection) {
    connection->stream.expires_after(kReadLimit);
    http::async_read(
        connection->stream, connection->buffer, connection->parser,
        [self = shared_from_this(), connection](beast::error_code ec, std::size_t) {
            if (ec) {
                connection->stream.close();
                return;
            }
            connection->stream.expires_never();
            auto& msg = connection->parser.get();
            ListenerRequest request;
            request.method = std::string(msg.method_string());
            request.target = std::string(msg.target());
            auto q = request.target.find('?');
            request.path = request.target.substr(0, q);
            if (q != std::string::npos) request.query = request.target.substr(q + 1);
            request.url = "http://localhost:" + std::to_string(self->port.load()) + request.target;
            for (const auto& field : msg)
                request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
            request.body = std::move(msg.body());
            request.hasBody = !request.body.empty();
            self->Deliver(std::make_shared<ListenerContext>(connection, std::move(request)));
        });
}

void LoopbackListener::Impl::Deliver(std::shared_ptr<ListenerContext> context) {
    ContextCallback callback;
    {
        std::lock_guard lock(mutex);
        if (stopped) return;
        if (!waiter) {
            ready.push_back(std::move(context));
            return;
        }
        callback = std::move(waiter);
        waiter = nullptr;
    }
    try {
        callback(std::move(context));
    } catch (const std::exception& e) {
        Engine::Log::Error(std::string("Loopback listener callback failed: ") + e.what());
    }
}

std::uint64_t LoopbackListener::Impl::SetWaiter(ContextCallback callback) {
    std::shared_ptr<ListenerContext> first;
    std::uint64_t id = 0;
    {
        std::lock_guard lock(mutex);
        if (stopped) return 0;
        id = ++waiterId;
        if (ready.empty()) {
            waiter = std::move(callback);
            return id;
        }
        first = std::move(ready.front());
        ready.pop_front();
        // A queued request is served on the listener thread, like every other (posted under
        // the lock, so that Stop() still drains it).
        asio::post(io, [callback = std::move(callback), first]() mutable { callback(std::move(first)); });
    }
    return id;
}

void LoopbackListener::Impl::ClearWaiter(std::uint64_t id) {
    std::lock_guard lock(mutex);
    if (waiterId == id) waiter = nullptr;
}

LoopbackListener::LoopbackListener() : m_impl(std::make_shared<Impl>()) {}

LoopbackListener::~LoopbackListener() { Stop(); }

void LoopbackListener::Start(int port) {
    if (m_impl->listening) throw std::logic_error("The listener is already listening");
    if (port < 0 || port > 65535)
        throw ListenerException("Port out of range: " + std::to_string(port), EINVAL);
    // A stopped listener starts afresh.
    if (m_impl->stopped || m_impl->thread.joinable()) m_impl = std::make_shared<Impl>();
    auto& impl = *m_impl;
    beast::error_code ec;
    impl.acceptor.emplace(impl.io);
    tcp::endpoint endpoint(asio::ip::address_v4::loopback(), static_cast<unsigned short>(port));
    impl.acceptor->open(endpoint.protocol(), ec);
    // The port of a listener that closed a moment ago (connections in TIME_WAIT) binds
    // again; a port another socket listens on still fails.
    if (!ec) impl.acceptor->set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) impl.acceptor->bind(endpoint, ec);
    if (!ec) impl.acceptor->listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        impl.acceptor.reset();
        throw ListenerException("Failed to listen on 127.0.0.1:" + std::to_string(port) + ": " + ec.message(),
                                ec.value());
    }
    impl.port = impl.acceptor->local_endpoint().port();
    impl.listening = true;
    impl.work.emplace(impl.io.get_executor());
    impl.Accept();
    impl.thread = std::thread([self = m_impl] { self->io.run(); });
}

int LoopbackListener::Port() const { return m_impl->port; }

bool LoopbackListener::IsListening() const { return m_impl->listening; }

void LoopbackListener::Stop() {
    auto& impl = *m_impl;
    std::deque<std::shared_ptr<ListenerContext>> dropped;
    {
        std::lock_guard lock(impl.mutex);
        if (impl.stopped) return;
        impl.stopped = true;
        impl.waiter = nullptr;
        dropped.swap(impl.ready);
    }
    impl.listening = false;
    if (impl.thread.joinable()) {
        // Close the socket and every connection on the listener thread, then let it run out of
        // work: every pending handler ends (and drops its references) before the join returns.
        asio::post(impl.io, [&impl] {
            beast::error_code ignored;
            if (impl.acceptor) impl.acceptor->close(ignored);
            for (auto& weak : impl.live)
                if (auto connection = weak.lock()) connection->stream.close();
            impl.live.clear();
        });
        impl.work.reset();
        impl.thread.join();
    } else if (impl.acceptor) {
        beast::error_code ignored;
        impl.acceptor->close(ignored);
    }
    // Requests not handed out are dropped unanswered; their connections are closed.
}

void LoopbackListener::GetContext(ContextCallback callback) { m_impl->SetWaiter(std::move(callback)); }

Engine::Task<std::shared_ptr<ListenerContext>> LoopbackListener::GetContextAsync(CancellationToken token) {
    token.ThrowIfCancellationRequested();
    TaskCompletionSource<std::shared_ptr<ListenerContext>> source;
    auto impl = m_impl;
    auto id = impl->SetWaiter([source](std::shared_ptr<ListenerContext> context) mutable {
        if (!source.TrySetResult(context)) {
            context->Response().status = 503;
            context->Close();
        }
    });
    auto registration = token.Register([source, impl, id]() mutable {
        impl->ClearWaiter(id);
        source.TrySetCanceled();
    });
    auto result = co_await source.Task();
    co_return result;
}

}  // namespace Engine::Browser
