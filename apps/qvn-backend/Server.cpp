#include "apps/qvn-backend/Server.hpp"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <map>
#include <thread>

#include "apps/qvn-backend/Asio.hpp"
#include "apps/qvn-backend/ChatSocket.hpp"
#include "apps/qvn-backend/Crypto.hpp"
#include "engine/Text/JsonText.hpp"

namespace QvnBackend {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using Json = nlohmann::json;

namespace {

constexpr auto kReadTimeout = std::chrono::seconds(30);
constexpr auto kHangLimit = std::chrono::seconds(120);
constexpr size_t kLoggedBodyCap = 64 * 1024;

std::string Redact(const std::string& name, const std::string& value) {
    return IsSecretName(name) ? SecretDigest(value) : value;
}

// [[name, value], ...] with secret values digested.
std::string PairsText(const Pairs& pairs) {
    std::string out = "[";
    for (const auto& [k, v] : pairs) {
        if (out.size() > 1) out += ',';
        out += '[';
        Engine::JsonText::AppendString(out, k);
        out += ',';
        if (IsSecretName(k))
            Engine::JsonText::AppendString(out, SecretDigest(v));
        else
            Engine::JsonText::AppendString(out, v);
        out += ']';
    }
    out += ']';
    return out;
}

LoggedRequest MakeLogRow(const Request& request, const Response& response, const std::string& game,
                         const std::string& fault) {
    LoggedRequest row;
    row.atMs = NowMillis();
    row.port = request.port;
    row.tls = request.tls;
    row.method = request.method;
    row.path = request.path;
    row.game = game;
    row.query = PairsText(request.query);
    row.headers = PairsText(request.headers);
    if (!request.fields.empty()) {  // else the row's "[]"
        Json fields = Json::array();
        for (const auto& f : request.fields) {
            // File parts keep only their digest: they may be large or binary.
            Json field = {{"name", f.name},
                          {"value", f.hasFileName ? SecretDigest(f.value) : Redact(f.name, f.value)},
                          {"content_type", f.contentType}};
            if (f.hasFileName) field["file_name"] = f.fileName;
            fields.push_back(field);
        }
        row.fields = fields.dump(-1, ' ', false, Json::error_handler_t::replace);
    }
    static const char* kinds[] = {"none", "urlencoded", "multipart", "json", "raw"};
    row.bodyKind = kinds[int(request.bodyKind)];
    // Most requests have no body, whose digest is known.
    static const std::string kEmptySha256 = Sha256Hex("");
    row.bodySha256 = request.body.empty() ? kEmptySha256 : Sha256Hex(request.body);
    // Form bodies are logged field by field (secrets digested); JSON and raw bodies (the
    // collector's records) as sent, so that their signatures can be recomputed.
    if ((request.bodyKind == BodyKind::Json || request.bodyKind == BodyKind::Raw) &&
        request.body.size() <= kLoggedBodyCap)
        row.body = request.body;
    row.status = response.status;
    row.fault = fault;
    row.note = response.note;
    return row;
}

std::string HeadText(const Response& response, size_t bodySize, bool keepAlive) {
    std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " +
                       std::string(http::obsolete_reason(http::int_to_status(unsigned(response.status)))) +
                       "\r\n";
    if (!response.contentType.empty()) head += "Content-Type: " + response.contentType + "\r\n";
    head += "Content-Length: " + std::to_string(bodySize) + "\r\n";
    head += keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    for (const auto& [k, v] : response.headers) head += k + ": " + v + "\r\n";
    head += "\r\n";
    return head;
}

// A session's failure ends that connection only.
struct Detached {
    void operator()(std::exception_ptr failure) const {
        if (!failure) return;
        try {
            std::rethrow_exception(failure);
        } catch (const boost::system::system_error&) {
            // the peer went away mid-answer
        } catch (const std::exception& e) {
            std::cerr << "qvn-backend: connection failed: " << e.what() << "\n";
        }
    }
};

}  // namespace

// A service connection's wait for its next request, limited to kReadTimeout: the deadline is
// moved on with each request, and one timer per connection, set again only when it fires, checks
// it (a stream expiry set for every request cost a timer update with every read).
struct IdleWatch {
    explicit IdleWatch(const asio::any_io_executor& executor) : timer(executor) {}
    static constexpr auto kNone = std::chrono::steady_clock::time_point::max();
    asio::steady_timer timer;
    std::chrono::steady_clock::time_point deadline = kNone;  // kNone: another limit holds
    bool expired = false;                                    // the connection was closed for it
    bool done = false;                                       // the connection ended
};

// Closes `socket` once the watch's deadline passed, as the stream's own expiry does.
asio::awaitable<void> WatchIdle(std::shared_ptr<IdleWatch> watch, tcp::socket& socket) {
    for (;;) {
        if (watch->done) co_return;  // the socket may be gone
        const auto now = std::chrono::steady_clock::now();
        if (watch->deadline != IdleWatch::kNone && now >= watch->deadline) {
            watch->expired = true;
            boost::system::error_code ec;
            socket.close(ec);
            co_return;
        }
        watch->timer.expires_at(watch->deadline == IdleWatch::kNone ? now + kReadTimeout : watch->deadline);
        boost::system::error_code ec;
        co_await watch->timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    }
}

bool IsLoopbackAddress(const std::string& address) {
    boost::system::error_code ec;
    auto parsed = asio::ip::make_address(address, ec);
    return !ec && parsed.is_loopback();
}

// The log rows of the requests one io thread read together. The first row posts the group's
// write to the thread's own context, which runs it after the completions that were ready with
// it (and after a poll for more): one transaction for them all on that thread, with no hand-off
// to another thread and back, then each request resumes there. Used by its own thread only.
struct LogGroup {
    struct Waiting {
        virtual ~Waiting() = default;
        virtual void Resume(std::exception_ptr failure) = 0;
    };
    template <typename Handler>
    struct WaitingFor final : Waiting {
        explicit WaitingFor(Handler&& h) : handler(std::move(h)) {}
        void Resume(std::exception_ptr failure) override { handler(failure); }
        Handler handler;
    };
    std::vector<LoggedRequest> rows;
    std::vector<std::unique_ptr<Waiting>> waiting;  // one per row
    bool writePosted = false;
};

struct Server::Impl {
    Server& owner;
    asio::io_context io{1};  // run by the caller of Run only
    ssl::context tlsContext{ssl::context::tls_server};
    bool haveTls = false;
    std::vector<std::pair<std::unique_ptr<tcp::acceptor>, int>>
        serviceAcceptors;  // acceptor, 0 http / 1 https
    std::unique_ptr<tcp::acceptor> adminAcceptor;
    std::map<std::pair<std::string, std::string>, AdminHandler> adminRoutes;
    asio::signal_set signals{io, SIGTERM, SIGINT};
    // One io context per worker thread beside `io` (which the caller of Run serves): each
    // connection lives on one of them, so reading it, answering it and resuming it after its
    // log row never wake another thread. Declared after the TLS context, ended before it.
    std::vector<std::unique_ptr<asio::io_context>> workers;
    std::vector<asio::executor_work_guard<asio::io_context::executor_type>> keepWorkers;
    std::atomic<size_t> nextConnection{0};
    // One per context, `io`'s first. Declared after the contexts: rows still waiting when the
    // server ends go before their (stopped) contexts, into which their coroutines unwind.
    std::vector<std::unique_ptr<LogGroup>> logGroups;

    // The next connection's context and its log group, in turn over `io` and the workers.
    std::pair<asio::io_context*, LogGroup*> NextContext() {
        size_t turn = nextConnection.fetch_add(1, std::memory_order_relaxed) % (workers.size() + 1);
        return {turn == 0 ? &io : workers[turn - 1].get(), logGroups[turn].get()};
    }

    explicit Impl(Server& server) : owner(server) {}

    enum class ReadResult { Ok, Closed, Refused };

    // Reads one request. On a request that cannot be read, answers it (400, 413, 431) itself.
    // A service connection's wait goes by `watch`, the admin's by the stream's expiry.
    template <typename Stream>
    asio::awaitable<ReadResult> ReadRequest(Stream& stream, beast::flat_buffer& buffer, Request& request,
                                            bool& keepAlive, IdleWatch* watch = nullptr) {
        http::request_parser<http::string_body> parser;
        parser.header_limit(uint32_t(owner.m_options.maxHeaderBytes));
        parser.body_limit(owner.m_options.maxBodyBytes);
        if (watch)
            watch->deadline = std::chrono::steady_clock::now() + kReadTimeout;
        else
            beast::get_lowest_layer(stream).expires_after(kReadTimeout);
        boost::system::error_code ec;
        co_await http::async_read_header(stream, buffer, parser,
                                         asio::redirect_error(asio::use_awaitable, ec));
        // curl and others wait for this before a large body (and lose a second without it).
        if (!ec && !parser.is_done()) {
            auto expect = parser.get().find(http::field::expect);
            if (expect != parser.get().end() && AsciiLower(std::string(expect->value())) == "100-continue") {
                static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
                co_await asio::async_write(stream, asio::buffer(kContinue),
                                           asio::redirect_error(asio::use_awaitable, ec));
            }
            if (!ec)
                co_await http::async_read(stream, buffer, parser,
                                          asio::redirect_error(asio::use_awaitable, ec));
        }
        if (ec == http::error::end_of_stream || ec == asio::error::eof || ec == beast::error::timeout ||
            ec == asio::error::connection_reset || ec == ssl::error::stream_truncated ||
            (watch && watch->expired))
            co_return ReadResult::Closed;
        if (ec) {
            int status = ec == http::error::header_limit ? 431 : ec == http::error::body_limit ? 413 : 400;
            if (parser.is_header_done() || status != 400 || buffer.size() > 0) {
                Response answer = Response::Status(status, ec.message());
                std::string text = HeadText(answer, answer.body.size(), false) + answer.body;
                boost::system::error_code ignored;
                co_await asio::async_write(stream, asio::buffer(text),
                                           asio::redirect_error(asio::use_awaitable, ignored));
                if (watch) watch->deadline = IdleWatch::kNone;  // the drain's own limit holds
                co_await DrainBeforeClose(stream);
            }
            co_return ReadResult::Refused;
        }
        auto& message = parser.get();
        request.method = std::string(message.method_string());
        request.target = std::string(message.target());
        for (const auto& field : message)
            request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
        request.body = std::move(message.body());
        keepAlive = message.keep_alive();
        co_return ReadResult::Ok;
    }

    // A refused request may still be arriving: closing with unread bytes would reset the
    // connection before the client reads the answer, so read and drop what follows for a while.
    template <typename Stream>
    asio::awaitable<void> DrainBeforeClose(Stream& stream) {
        auto& lowest = beast::get_lowest_layer(stream);
        boost::system::error_code ec;
        lowest.socket().shutdown(tcp::socket::shutdown_send, ec);
        lowest.expires_after(std::chrono::seconds(2));
        std::vector<char> scratch(64 * 1024);
        size_t dropped = 0;
        while (!ec && dropped < (64u << 20)) {
            dropped += co_await lowest.async_read_some(asio::buffer(scratch),
                                                       asio::redirect_error(asio::use_awaitable, ec));
        }
    }

    template <typename Stream>
    asio::awaitable<void> Write(Stream& stream, const std::string& text) {
        boost::system::error_code ec;
        co_await asio::async_write(stream, asio::buffer(text), asio::redirect_error(asio::use_awaitable, ec));
        if (ec) throw boost::system::system_error(ec);
    }

    // Logs a request and resumes once its row is in the file; throws what failed the write.
    asio::awaitable<void> Log(LogGroup& group, LoggedRequest row) {
        auto executor = co_await asio::this_coro::executor;
        auto wait = [&](auto handler) {
            group.rows.push_back(std::move(row));
            group.waiting.push_back(
                std::make_unique<LogGroup::WaitingFor<decltype(handler)>>(std::move(handler)));
            if (group.writePosted) return;
            group.writePosted = true;
            asio::post(executor, [this, &group] { WriteGroup(group); });
        };
        co_await asio::async_initiate<const asio::use_awaitable_t<>&, void(std::exception_ptr)>(
            wait, asio::use_awaitable);
    }

    // A failed group fails each of its requests, as each saw its own INSERT fail before.
    void WriteGroup(LogGroup& group) {
        group.writePosted = false;
        std::vector<LoggedRequest> rows;
        std::vector<std::unique_ptr<LogGroup::Waiting>> waiting;
        rows.swap(group.rows);
        waiting.swap(group.waiting);
        std::exception_ptr failure;
        try {
            owner.m_store.WriteLogRows(rows);
        } catch (...) {
            failure = std::current_exception();
        }
        // On this thread already: each request goes on at once (its next rows form a new group).
        for (auto& request : waiting) request->Resume(failure);
    }

    asio::awaitable<void> Sleep(std::chrono::milliseconds ms) {
        asio::steady_timer timer(co_await asio::this_coro::executor);
        timer.expires_after(ms);
        boost::system::error_code ec;
        co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    }

    static void Reset(tcp::socket& socket) {
        boost::system::error_code ec;
        socket.set_option(asio::socket_base::linger(true, 0), ec);
        socket.close(ec);
    }

    template <typename Stream>
    asio::awaitable<void> ServeService(Stream& stream, int port, bool tls, LogGroup& group) {
        auto& lowest = beast::get_lowest_layer(stream);
        lowest.expires_never();  // the handshake's limit ends; the watch limits the waits from here
        auto watch = std::make_shared<IdleWatch>(lowest.get_executor());
        struct EndWatch {
            IdleWatch& watch;
            ~EndWatch() {
                watch.done = true;
                watch.timer.cancel();
            }
        } endWatch{*watch};
        asio::co_spawn(lowest.get_executor(), WatchIdle(watch, lowest.socket()), asio::detached);
        beast::flat_buffer buffer;
        for (;;) {
            Request request;
            request.port = port;
            request.tls = tls;
            bool keepAlive = false;
            auto read = co_await ReadRequest(stream, buffer, request, keepAlive, watch.get());
            if (read != ReadResult::Ok) co_return;
            std::string decodeError;
            RouteContext context{owner.m_store, owner.m_info, {}};
            Response response;
            std::optional<Fault> fault;
            bool decoded = DecodeRequest(request, owner.m_options.limits, &decodeError,
                                         !owner.m_router.WantsRawBody(RequestPath(request.target)));
            if constexpr (std::is_same_v<Stream, beast::ssl_stream<beast::tcp_stream>>) {
                if (decoded && owner.m_chat && ChatHub::IsChatUpgrade(request)) {
                    const std::string refusal = owner.m_chat->CheckUpgrade(request);
                    response = refusal.empty() ? Response::Status(101, "chat socket")
                                               : Response::Status(401, refusal);
                    LoggedRequest row = MakeLogRow(request, response, context.game, "");
                    co_await Log(group, std::move(row));
                    if (!refusal.empty()) {
                        co_await Write(stream,
                                       HeadText(response, response.body.size(), false) + response.body);
                        co_return;
                    }
                    // The socket's own reads wait as long as the chat stays open.
                    watch->deadline = IdleWatch::kNone;
                    co_await owner.m_chat->Serve(stream, request);
                    co_return;
                }
            }
            if (!decoded) {
                response = Response::Status(400, decodeError);
            } else {
                fault = owner.m_knobs.Take(request.path, port);
            }
            auto& socket = beast::get_lowest_layer(stream).socket();
            if (fault && fault->delayMs > 0) co_await Sleep(std::chrono::milliseconds(fault->delayMs));
            if (fault && (fault->closeEarly || fault->hang || fault->reset)) {
                // Named first: g++ 12 destroys a temporary argument of an awaited call twice.
                LoggedRequest row =
                    MakeLogRow(request, Response::Status(0, "no answer"), context.game, fault->Describe());
                co_await Log(group, std::move(row));
                if (fault->reset) {
                    Reset(socket);
                } else if (fault->hang) {
                    // Holds the connection without a byte until the client gives up.
                    watch->deadline = IdleWatch::kNone;
                    beast::get_lowest_layer(stream).expires_after(kHangLimit);
                    char scratch[512];
                    boost::system::error_code ec;
                    while (!ec)
                        co_await beast::get_lowest_layer(stream).async_read_some(
                            asio::buffer(scratch), asio::redirect_error(asio::use_awaitable, ec));
                    Reset(socket);
                } else {
                    boost::system::error_code ec;
                    socket.shutdown(tcp::socket::shutdown_both, ec);
                    socket.close(ec);
                }
                co_return;
            }
            if (decoded) {
                try {
                    response = owner.m_router.Dispatch(request, context);
                } catch (const std::exception& e) {
                    response = Response::Status(500, std::string("internal error: ") + e.what());
                }
            }
            if (fault) {
                if (fault->errorCode) response = Response::Error(*fault->errorCode, fault->errorMsg);
                if (fault->status) {
                    response.status = fault->status;
                    if (!fault->errorCode) response.body = Json({{"error", "injected status"}}).dump();
                }
                if (fault->malformed) response.body = "{\"servers\": [unterminated";
            }
            LoggedRequest row = MakeLogRow(request, response, context.game, fault ? fault->Describe() : "");
            co_await Log(group, std::move(row));
            if (fault && fault->cutBody) {
                std::string text = HeadText(response, response.body.size(), false) +
                                   response.body.substr(0, response.body.size() / 2);
                co_await Write(stream, text);
                Reset(socket);
                co_return;
            }
            if (fault && fault->slowBodyMs > 0) {
                co_await Write(stream, HeadText(response, response.body.size(), keepAlive));
                for (size_t at = 0; at < response.body.size(); at += 16) {
                    co_await Sleep(std::chrono::milliseconds(fault->slowBodyMs));
                    co_await Write(stream, response.body.substr(at, 16));
                }
            } else {
                co_await Write(stream, HeadText(response, response.body.size(), keepAlive) + response.body);
            }
            if (!keepAlive) break;
        }
        boost::system::error_code ec;
        beast::get_lowest_layer(stream).socket().shutdown(tcp::socket::shutdown_send, ec);
    }

    asio::awaitable<void> ServeAdmin(beast::tcp_stream stream) {
        beast::flat_buffer buffer;
        for (;;) {
            Request request;
            request.port = owner.m_adminPort;
            bool keepAlive = false;
            auto read = co_await ReadRequest(stream, buffer, request, keepAlive);
            if (read != ReadResult::Ok) co_return;
            Response response;
            std::string error;
            const std::string* token = request.Header("X-Admin-Token");
            std::string given = token ? *token : request.Bearer();
            if (!ConstantTimeEquals(given, owner.m_adminToken)) {
                response = Response::Status(401, "admin token required");
            } else if (!DecodeRequest(request, owner.m_options.limits, &error)) {
                response = Response::Status(400, error);
            } else {
                auto it = adminRoutes.find({request.method, request.path});
                try {
                    response = it == adminRoutes.end() ? Response::Status(404, "no such admin route")
                                                       : it->second(request);
                } catch (const std::exception& e) {
                    response = Response::Status(500, e.what());
                }
            }
            co_await Write(stream, HeadText(response, response.body.size(), keepAlive) + response.body);
            if (!keepAlive) co_return;
        }
    }

    asio::awaitable<void> Accept(tcp::acceptor& acceptor, int kind) {
        const int port = acceptor.local_endpoint().port();
        for (;;) {
            boost::system::error_code ec;
            auto [context, group] = NextContext();
            tcp::socket socket =
                co_await acceptor.async_accept(*context, asio::redirect_error(asio::use_awaitable, ec));
            if (ec) {
                if (ec == asio::error::operation_aborted) co_return;
                continue;
            }
            if (kind != 2 && owner.m_knobs.TakeHandshakeFault(port)) {
                Reset(socket);
                continue;
            }
            socket.set_option(tcp::no_delay(true), ec);
            auto executor = socket.get_executor();
            if (kind == 2) {
                asio::co_spawn(executor, ServeAdmin(beast::tcp_stream(std::move(socket))), Detached());
            } else if (kind == 0) {
                asio::co_spawn(executor, ServePlain(std::move(socket), port, *group), Detached());
            } else {
                asio::co_spawn(executor, ServeTls(std::move(socket), port, *group), Detached());
            }
        }
    }

    asio::awaitable<void> ServePlain(tcp::socket socket, int port, LogGroup& group) {
        beast::tcp_stream stream(std::move(socket));
        co_await ServeService(stream, port, false, group);
    }

    asio::awaitable<void> ServeTls(tcp::socket socket, int port, LogGroup& group) {
        beast::ssl_stream<beast::tcp_stream> stream(beast::tcp_stream(std::move(socket)), tlsContext);
        beast::get_lowest_layer(stream).expires_after(std::chrono::seconds(10));
        boost::system::error_code ec;
        co_await stream.async_handshake(ssl::stream_base::server,
                                        asio::redirect_error(asio::use_awaitable, ec));
        if (ec) co_return;
        co_await ServeService(stream, port, true, group);
        beast::get_lowest_layer(stream).expires_after(std::chrono::seconds(2));
        co_await stream.async_shutdown(asio::redirect_error(asio::use_awaitable, ec));
    }

    std::unique_ptr<tcp::acceptor> Bind(const std::string& address, int port, std::string* error) {
        boost::system::error_code ec;
        auto acceptor = std::make_unique<tcp::acceptor>(io);
        tcp::endpoint endpoint(asio::ip::make_address(address, ec), uint16_t(port));
        if (!ec) acceptor->open(endpoint.protocol(), ec);
        if (!ec) acceptor->set_option(asio::socket_base::reuse_address(true), ec);
        if (!ec) acceptor->bind(endpoint, ec);
        if (!ec) acceptor->listen(asio::socket_base::max_listen_connections, ec);
        if (ec) {
            if (error)
                *error = "cannot listen on " + address + ":" + std::to_string(port) + ": " + ec.message();
            return nullptr;
        }
        return acceptor;
    }
};

Server::Server(Store& store, ServerOptions options)
    : m_impl(std::make_unique<Impl>(*this)), m_store(store), m_options(std::move(options)) {
    m_info.publicHost = m_options.publicHost;
    m_info.testRoutes = m_options.testRoutes;
    m_adminToken = RandomHex(32);
}

Server::~Server() = default;

void Server::AddAdminRoute(const std::string& method, const std::string& path, AdminHandler handler) {
    m_impl->adminRoutes[{method, path}] = std::move(handler);
}

bool Server::Start(std::string* error) {
    if (!IsLoopbackAddress(m_options.listen)) {
        if (error) *error = "refusing to listen on " + m_options.listen + ": loopback addresses only";
        return false;
    }
    bool tls = !m_options.certFile.empty();
    if (tls) {
        try {
            m_impl->tlsContext.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                                           ssl::context::no_sslv3 | ssl::context::no_tlsv1 |
                                           ssl::context::no_tlsv1_1);
            m_impl->tlsContext.use_certificate_chain_file(m_options.certFile.string());
            m_impl->tlsContext.use_private_key_file(m_options.keyFile.string(), ssl::context::pem);
        } catch (const std::exception& e) {
            if (error) *error = "TLS certificate or key: " + std::string(e.what());
            return false;
        }
    }
    for (int port : m_options.httpPorts) {
        auto acceptor = m_impl->Bind(m_options.listen, port, error);
        if (!acceptor) return false;
        m_info.httpPorts.push_back(acceptor->local_endpoint().port());
        m_impl->serviceAcceptors.emplace_back(std::move(acceptor), 0);
    }
    if (tls) {
        for (int port : m_options.httpsPorts) {
            auto acceptor = m_impl->Bind(m_options.listen, port, error);
            if (!acceptor) return false;
            m_info.httpsPorts.push_back(acceptor->local_endpoint().port());
            m_impl->serviceAcceptors.emplace_back(std::move(acceptor), 1);
        }
    }
    m_impl->adminAcceptor = m_impl->Bind(m_options.listen, m_options.adminPort, error);
    if (!m_impl->adminAcceptor) return false;
    m_adminPort = m_impl->adminAcceptor->local_endpoint().port();
    for (int i = 1; i < std::max(1, m_options.threads); ++i) {
        m_impl->workers.push_back(std::make_unique<asio::io_context>(1));
        m_impl->keepWorkers.push_back(asio::make_work_guard(*m_impl->workers.back()));
    }
    for (size_t i = 0; i <= m_impl->workers.size(); ++i)
        m_impl->logGroups.push_back(std::make_unique<LogGroup>());
    for (auto& [acceptor, kind] : m_impl->serviceAcceptors)
        asio::co_spawn(m_impl->io, m_impl->Accept(*acceptor, kind), Detached());
    asio::co_spawn(m_impl->io, m_impl->Accept(*m_impl->adminAcceptor, 2), Detached());
    m_impl->signals.async_wait([this](const boost::system::error_code& ec, int) {
        if (!ec) Stop();
    });
    return true;
}

void Server::Run() {
    std::vector<std::thread> pool;
    for (auto& worker : m_impl->workers) pool.emplace_back([&context = *worker] { context.run(); });
    m_impl->io.run();
    for (auto& worker : m_impl->workers) worker->stop();
    for (auto& t : pool) t.join();
    // Requests read before the stop keep their rows, though none of them is answered now.
    for (auto& group : m_impl->logGroups) {
        if (group->rows.empty()) continue;
        try {
            m_store.WriteLogRows(group->rows);
        } catch (const std::exception& e) {
            std::cerr << "qvn-backend: log rows not written at stop: " << e.what() << "\n";
        }
        group->rows.clear();
    }
}

void Server::Stop() {
    m_impl->io.stop();
    for (auto& worker : m_impl->workers) worker->stop();
}

Json Server::PortsJson() const {
    return {{"http", m_info.httpPorts},    {"https", m_info.httpsPorts}, {"admin", m_adminPort},
            {"admin_token", m_adminToken}, {"pid", int64_t(::getpid())}, {"host", m_options.listen}};
}

}  // namespace QvnBackend
