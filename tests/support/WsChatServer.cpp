#include "support/WsChatServer.hpp"

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <deque>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

namespace QvnTest {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;
using Json = nlohmann::ordered_json;

class Connection;

struct WsChatServer::Impl : std::enable_shared_from_this<WsChatServer::Impl> {
    Options options;
    net::io_context ioc;
    ssl::context ctx{ssl::context::tls_server};
    std::unique_ptr<tcp::acceptor> acceptor;
    std::thread thread;
    int port = 0;

    mutable std::mutex mutex;  // everything below
    std::vector<Upgrade> upgrades;
    std::vector<Received> received;
    std::map<int, std::shared_ptr<Connection>> connections;
    std::map<std::string, std::set<int>> rooms;
    std::set<std::string> muted;
    std::optional<std::string> ackFailure;
    bool answerPings = true;
    int nextConnection = 1;
    int64_t nextDbid = 1000;

    void Accept();
    void OnText(int id, const std::string& user, const std::string& text);
    void SendTo(int id, std::string text);
};

class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(std::shared_ptr<WsChatServer::Impl> server, tcp::socket socket, int id)
        : m_server(std::move(server)), m_ws(std::move(socket), m_server->ctx), m_id(id) {}

    void Start() {
        auto self = shared_from_this();
        m_ws.next_layer().async_handshake(ssl::stream_base::server, [self](beast::error_code ec) {
            if (ec) return self->Drop();
            http::async_read(self->m_ws.next_layer(), self->m_buffer, self->m_request,
                             [self](beast::error_code e, size_t) { self->OnRequest(e); });
        });
    }

    void Send(std::string text) {
        m_outbox.push_back(std::move(text));
        if (!m_writing) WriteNext();
    }

    void Kill() {
        beast::error_code ignored;
        beast::get_lowest_layer(m_ws).close(ignored);
    }

    const std::string& User() const { return m_user; }

private:
    void OnRequest(beast::error_code ec) {
        if (ec) return Drop();
        WsChatServer::Upgrade up;
        up.target = std::string(m_request.target());
        up.authorization = std::string(m_request[http::field::authorization]);
        up.clientId = std::string(m_request["X-Zel-Client-Id"]);
        up.userId = std::string(m_request["X-Zel-User-Id"]);
        up.mode = std::string(m_request["X-Zel-Chat-Mode"]);
        up.accepted = websocket::is_upgrade(m_request) && up.target == m_server->options.path &&
                      up.authorization == "Bearer " + m_server->options.token && !up.userId.empty();
        {
            std::lock_guard lock(m_server->mutex);
            m_server->upgrades.push_back(up);
        }
        m_user = up.userId;
        auto self = shared_from_this();
        if (!up.accepted) {
            auto res = std::make_shared<http::response<http::string_body>>(http::status::unauthorized, 11);
            res->set(http::field::content_type, "text/plain");
            res->body() = "refused";
            res->prepare_payload();
            http::async_write(m_ws.next_layer(), *res,
                              [self, res](beast::error_code, size_t) { self->Drop(); });
            return;
        }
        m_ws.async_accept(m_request, [self](beast::error_code e) {
            if (e) return self->Drop();
            self->Read();
        });
    }

    void Read() {
        auto self = shared_from_this();
        m_ws.async_read(m_frame, [self](beast::error_code ec, size_t) {
            if (ec) return self->Drop();
            std::string text = beast::buffers_to_string(self->m_frame.data());
            self->m_frame.consume(self->m_frame.size());
            self->m_server->OnText(self->m_id, self->m_user, text);
            self->Read();
        });
    }

    void WriteNext() {
        if (m_outbox.empty()) {
            m_writing = false;
            return;
        }
        m_writing = true;
        m_ws.text(true);
        auto self = shared_from_this();
        m_ws.async_write(net::buffer(m_outbox.front()), [self](beast::error_code ec, size_t) {
            self->m_outbox.pop_front();
            if (ec) {
                self->m_outbox.clear();
                self->m_writing = false;
                return;
            }
            self->WriteNext();
        });
    }

    void Drop() {
        std::lock_guard lock(m_server->mutex);
        m_server->connections.erase(m_id);
        for (auto& [room, members] : m_server->rooms) members.erase(m_id);
    }

    std::shared_ptr<WsChatServer::Impl> m_server;
    websocket::stream<beast::ssl_stream<tcp::socket>> m_ws;
    beast::flat_buffer m_buffer, m_frame;
    http::request<http::string_body> m_request;
    std::deque<std::string> m_outbox;
    bool m_writing = false;
    int m_id;
    std::string m_user;
};

void WsChatServer::Impl::Accept() {
    auto self = shared_from_this();
    acceptor->async_accept([self](beast::error_code ec, tcp::socket socket) {
        if (ec) return;
        std::shared_ptr<Connection> c;
        {
            std::lock_guard lock(self->mutex);
            const int id = self->nextConnection++;
            c = std::make_shared<Connection>(self, std::move(socket), id);
            self->connections[id] = c;
        }
        c->Start();
        self->Accept();
    });
}

void WsChatServer::Impl::SendTo(int id, std::string text) {
    std::shared_ptr<Connection> c;
    {
        std::lock_guard lock(mutex);
        auto it = connections.find(id);
        if (it == connections.end()) return;
        c = it->second;
    }
    c->Send(std::move(text));
}

namespace {

Json Envelope(const std::string& type, const std::string& msgId, const Json& result, bool success,
              int errCode = 0, const Json& errMsg = nullptr) {
    return Json{{"game_id", ""},    {"type", type},       {"msg_id", msgId},     {"content", nullptr},
                {"result", result}, {"success", success}, {"err_code", errCode}, {"err_msg", errMsg}};
}

}  // namespace

void WsChatServer::Impl::OnText(int id, const std::string& user, const std::string& text) {
    {
        std::lock_guard lock(mutex);
        received.push_back({id, user, text});
    }
    Json env;
    try {
        env = Json::parse(text);
    } catch (...) {
        return;  // XML text or garbage: only recorded
    }
    if (!env.is_object()) return;
    const std::string type = env.value("type", "");
    const std::string msgId = env.value("msg_id", "");
    const std::string content = env["content"].is_string() ? env["content"].get<std::string>() : "";
    if (type == "presence" || type == "unpresence") {
        std::string room;
        try {
            room = Json::parse(content).value("muc_jid", "");
        } catch (...) {
        }
        {
            std::lock_guard lock(mutex);
            if (type == "presence") {
                rooms[room].insert(id);
            } else {
                rooms[room].erase(id);
            }
        }
        Json result{{"muc_jid", room}, {"affiliation", "member"}};
        SendTo(id, Envelope(type, msgId, result.dump(), true).dump());
    } else if (type == "ping") {
        bool answer;
        {
            std::lock_guard lock(mutex);
            answer = answerPings;
        }
        if (answer) SendTo(id, Envelope("ping", msgId, "", true).dump());
    } else if (type == "chat") {
        Json record;
        try {
            record = Json::parse(content);
        } catch (...) {
            return;
        }
        bool isMuted;
        std::optional<std::string> failure;
        std::vector<int> targets;
        {
            std::lock_guard lock(mutex);
            isMuted = muted.count(user) > 0;
            failure = ackFailure;
            record["dbid"] = nextDbid++;
            record["message_publish_time"] = std::chrono::duration_cast<std::chrono::milliseconds>(
                                                 std::chrono::system_clock::now().time_since_epoch())
                                                 .count();
            const std::string receiver = record.value("receiver_jid", "");
            if (record.value("chat_type", "") == "groupchat") {
                for (int member : rooms[receiver]) {
                    if (member != id) targets.push_back(member);
                }
            } else {
                for (const auto& [cid, c] : connections) {
                    if (c->User() == receiver) targets.push_back(cid);
                }
            }
        }
        if (isMuted) {
            SendTo(id, Envelope("chat", msgId, record.dump(), false, 405, "you are muted").dump());
            return;
        }
        if (failure) {
            SendTo(id, Envelope("chat_ack", msgId, "", false, 1, *failure).dump());
            return;
        }
        SendTo(id, Envelope("chat_ack", msgId, std::to_string(record["dbid"].get<int64_t>()), true).dump());
        const std::string delivery = Envelope("chat", msgId, record.dump(), true).dump();
        for (int target : targets) SendTo(target, delivery);
    }
}

WsChatServer::WsChatServer() = default;

WsChatServer::~WsChatServer() { Stop(); }

bool WsChatServer::Start(const Options& options, std::string* error) {
    Stop();
    auto impl = std::make_shared<Impl>();
    impl->options = options;
    try {
        impl->ctx.use_certificate_chain_file(options.certFile);
        impl->ctx.use_private_key_file(options.keyFile, ssl::context::pem);
        impl->acceptor = std::make_unique<tcp::acceptor>(
            impl->ioc,
            tcp::endpoint(net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(options.port)));
        impl->port = impl->acceptor->local_endpoint().port();
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return false;
    }
    impl->Accept();
    impl->thread = std::thread([raw = impl.get()] { raw->ioc.run(); });
    m_impl = impl;
    return true;
}

void WsChatServer::Stop() {
    auto impl = std::move(m_impl);
    if (!impl) return;
    net::post(impl->ioc, [raw = impl.get()] {
        beast::error_code ignored;
        raw->acceptor->close(ignored);
        std::vector<std::shared_ptr<Connection>> all;
        {
            std::lock_guard lock(raw->mutex);
            for (auto& [id, c] : raw->connections) all.push_back(c);
            raw->connections.clear();
            raw->rooms.clear();
        }
        for (auto& c : all) c->Kill();
        raw->ioc.stop();
    });
    if (impl->thread.joinable()) impl->thread.join();
}

int WsChatServer::Port() const { return m_impl ? m_impl->port : 0; }

std::vector<WsChatServer::Upgrade> WsChatServer::Upgrades() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->upgrades;
}

std::vector<WsChatServer::Received> WsChatServer::ReceivedTexts() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->received;
}

int WsChatServer::OpenConnections() const {
    std::lock_guard lock(m_impl->mutex);
    return static_cast<int>(m_impl->connections.size());
}

bool WsChatServer::WaitFor(const std::function<bool(const std::vector<Received>&)>& pred,
                           std::chrono::milliseconds timeout) const {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (pred(ReceivedTexts())) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool WsChatServer::WaitForConnections(int count, std::chrono::milliseconds timeout) const {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (OpenConnections() < count) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void WsChatServer::Push(const std::string& userId, const std::string& text) {
    std::vector<int> targets;
    {
        std::lock_guard lock(m_impl->mutex);
        for (const auto& [id, c] : m_impl->connections) {
            if (userId.empty() || c->User() == userId) targets.push_back(id);
        }
    }
    for (int id : targets) {
        net::post(m_impl->ioc, [impl = m_impl, id, text] { impl->SendTo(id, text); });
    }
}

void WsChatServer::SetMuted(const std::string& userId, bool isMuted) {
    std::lock_guard lock(m_impl->mutex);
    if (isMuted) {
        m_impl->muted.insert(userId);
    } else {
        m_impl->muted.erase(userId);
    }
}

void WsChatServer::SetAckFailure(std::optional<std::string> errMsg) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->ackFailure = std::move(errMsg);
}

void WsChatServer::SetAnswerPings(bool answer) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->answerPings = answer;
}

}  // namespace QvnTest
