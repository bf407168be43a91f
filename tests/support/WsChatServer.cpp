#include "support/WsChatServer.hpp"

// Asio's fences are atomic_thread_fence, which g++ warns about under ThreadSanitizer; the
// handlers and locks around them are what the sanitizer checks.
#if defined(__GNUC__) && !defined(__clang__) && defined(__SANITIZE_THREAD__)
#pragma GCC diagnostic ignored "-Wtsan"
#endif

#include <algorithm>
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
#include <ctime>
#include <deque>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>
#include <regex>
#include <sstream>
#include <thread>

#include "engine/Text/MarkupEscape.hpp"

namespace QvnTest {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;
using Json = nlohmann::ordered_json;

class Connection;

// State shared by the socket thread and the tests. Connections and pending handlers hold shared
// pointers to it, so it can outlive the WsChatServer member that points to it.
struct WsChatServer::Impl : std::enable_shared_from_this<WsChatServer::Impl> {
    Options options;
    // Declared ahead of the acceptor and the connections because members are destroyed in reverse
    // order, and sockets must go before the io_context they belong to.
    net::io_context ioc;
    ssl::context ctx{ssl::context::tls_server};
    // A pointer because Start opens the listening socket only after the certificate and key have
    // loaded.
    std::unique_ptr<tcp::acceptor> acceptor;
    std::thread thread;
    int port = 0;

    mutable std::mutex mutex;  // everything below
    // Holds refused upgrades too, so a test can look at what a rejected client sent.
    std::vector<Upgrade> upgrades;
    std::vector<Received> received;
    // A connection is entered at the TCP accept, before its TLS handshake and upgrade, and its
    // user is empty until the upgrade request has been read.
    std::map<int, std::shared_ptr<Connection>> connections;
    // Room address to connection ids, not user names: two connections of one user join and leave
    // separately.
    std::map<std::string, std::set<int>> rooms;
    std::set<std::string> muted;
    // While set, JSON chats are refused with this text and are neither stored nor delivered.
    std::optional<std::string> ackFailure;
    bool answerPings = true;
    int nextConnection = 1;
    int64_t nextDbid = 1000;
    std::vector<Json> records;  // every chat the server stored, in dbid order
    std::map<std::string, std::string> stickies;
    // A user without an entry counts as having the switch on.
    std::map<std::string, bool> strangerSwitch;
    std::map<std::string, std::vector<std::string>> blackLists;
    // User to chat partners. A stored private chat enters both sides, while the sync and delete
    // queries change only the asking user's own set.
    std::map<std::string, std::set<std::string>> privateSessions;
    // XML-text mode: privacy lists by user and name (their items as XML), the active one.
    std::map<std::string, std::map<std::string, std::vector<std::string>>> privacyLists;
    std::map<std::string, std::string> activePrivacy;
    std::map<std::string, std::string> roomNicks;  // "<room>|<connection>" -> nickname
    int clearAcks = 0;
    bool syncNewestFirst = false;
    struct Override {
        bool success = false;
        Json result, errMsg;
    };
    // Ready answers by envelope type. OnText looks here before its normal handling, so an
    // overridden type has none of its usual effects.
    std::map<std::string, Override> overrides;
    // JSON envelope types and XML root element names share this set, so silencing "iq" drops all
    // iq stanzas in XML mode.
    std::set<std::string> silenced;
    int nextPush = 1;

    // The answer to a query of the new kinds (under the lock), or null for none.
    Json Answer(const std::string& user, const std::string& type, const std::string& msgId,
                const Json& content);
    void StoreRecord(Json record);
    Json StickyResult(const std::string& room) const;

    void Accept();
    void OnText(int id, const std::string& user, const std::string& text);
    // One XMPP stanza as XML text (the mode with "enable_chat_json" off).
    void OnXml(int id, const std::string& user, const std::string& text);
    // The answers of an iq in XML-text mode, in order (under the lock).
    std::vector<std::string> AnswerIq(int id, const std::string& user, const pugi::xml_node& iq);
    void SendTo(int id, std::string text);
};

// One client socket from TLS handshake to close. Its handlers, Send and Kill run on the socket
// thread, so the outbox needs no lock. Each pending operation captures a shared pointer to the
// object, which keeps it alive after it has left the connections map.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    // The stream takes its TLS context from m_server, not from the moved-from parameter. This
    // works because m_server is declared before m_ws and is therefore initialised first.
    Connection(std::shared_ptr<WsChatServer::Impl> server, tcp::socket socket, int id)
        : m_server(std::move(server)), m_ws(std::move(socket), m_server->ctx), m_id(id) {}

    // Must be called on an object already owned by a shared_ptr, since shared_from_this throws
    // otherwise. This is why Accept starts the connection after make_shared and not from the
    // constructor.
    void Start() {
        auto self = shared_from_this();
        m_ws.next_layer().async_handshake(ssl::stream_base::server, [self](beast::error_code ec) {
            if (ec) return self->Drop();
            http::async_read(self->m_ws.next_layer(), self->m_buffer, self->m_request,
                             [self](beast::error_code e, size_t) { self->OnRequest(e); });
        });
    }

    // Queues the text and starts a write only when none is running. A running write picks up the
    // rest through WriteNext, which keeps the order of the calls.
    void Send(std::string text) {
        m_outbox.push_back(std::move(text));
        if (!m_writing) WriteNext();
    }

    // Closes the TCP socket with no WebSocket close frame or TLS shutdown, so the client sees the
    // line break. The pending read then fails and ends in Drop.
    void Kill() {
        beast::error_code ignored;
        beast::get_lowest_layer(m_ws).close(ignored);
    }

    const std::string& User() const { return m_user; }
    bool XmlMode() const { return m_xml; }

private:
    // Judges the upgrade: the path must equal the configured one, the authorization must be
    // "Bearer " plus the configured token, and the user id must not be empty. The attempt is
    // recorded before the verdict is acted on. The mode header decides only how sticky changes are
    // pushed; incoming texts are told apart by their content.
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
            // Push reads the user from the test's thread under this lock.
            std::lock_guard lock(m_server->mutex);
            m_server->upgrades.push_back(up);
            m_user = up.userId;
            m_xml = up.mode == "xml";
        }
        auto self = shared_from_this();
        if (!up.accepted) {
            // Shared ownership is needed because async_write keeps only a reference to the
            // response; the completion handler holds it until the bytes are out. The 11 means
            // HTTP/1.1.
            auto res = std::make_shared<http::response<http::string_body>>(http::status::unauthorized, 11);
            res->set(http::field::content_type, "text/plain");
            res->body() = "refused";
            res->prepare_payload();
            http::async_write(m_ws.next_layer(), *res,
                              [self, res](beast::error_code, size_t) { self->Drop(); });
            return;
        }
        // The request has already been taken off the stream by the HTTP read, so it is passed in
        // here instead of letting Beast read it again.
        m_ws.async_accept(m_request, [self](beast::error_code e) {
            if (e) return self->Drop();
            self->Read();
        });
    }

    // Keeps one read pending at a time. The next one starts only after OnText has returned, so
    // texts of one connection are handled in the order they arrived.
    void Read() {
        auto self = shared_from_this();
        m_ws.async_read(m_frame, [self](beast::error_code ec, size_t) {
            if (ec) return self->Drop();
            std::string text = beast::buffers_to_string(self->m_frame.data());
            // Beast appends to the buffer; without consuming it, the next text would begin with
            // this one.
            self->m_frame.consume(self->m_frame.size());
            self->m_server->OnText(self->m_id, self->m_user, text);
            self->Read();
        });
    }

    // Sends the front of the outbox and calls itself again on completion until the queue is empty.
    // A WebSocket stream allows only one write in flight, and m_writing guards that.
    void WriteNext() {
        if (m_outbox.empty()) {
            m_writing = false;
            return;
        }
        m_writing = true;
        m_ws.text(true);
        auto self = shared_from_this();
        // The buffer points into the front string, so that string stays in the deque until
        // completion. Texts added meanwhile go to the back, and push_back on a deque leaves
        // references to its elements valid.
        m_ws.async_write(net::buffer(m_outbox.front()), [self](beast::error_code ec, size_t) {
            self->m_outbox.pop_front();
            if (ec) {
                // After a failed write the remaining texts are discarded. Leaving the map is not
                // done here; it happens when the read fails.
                self->m_outbox.clear();
                self->m_writing = false;
                return;
            }
            self->WriteNext();
        });
    }

    // Forgets the connection in the map and in the rooms. Calling it for an id that is already
    // gone does nothing, which happens when Stop or CutConnections cleared the maps first. The
    // object itself goes away with its last handler. Takes the mutex, so the caller must not hold
    // it.
    void Drop() {
        std::lock_guard lock(m_server->mutex);
        m_server->connections.erase(m_id);
        for (auto& [room, members] : m_server->rooms) members.erase(m_id);
    }

    // Keeps the server state, and with it the io_context and TLS context the stream uses, alive as
    // long as the connection.
    std::shared_ptr<WsChatServer::Impl> m_server;
    websocket::stream<beast::ssl_stream<tcp::socket>> m_ws;
    beast::flat_buffer m_buffer, m_frame;
    http::request<http::string_body> m_request;
    std::deque<std::string> m_outbox;
    bool m_writing = false;
    int m_id;
    std::string m_user;
    bool m_xml = false;
};

// Accepts one socket, registers it under the next id and arms itself again. An error ends the
// loop, which is how closing the acceptor in Stop ends it. Ids start at 1 and are not reused, so a
// late send to an old id finds no connection and cannot reach a newer client.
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

// Looks the connection up under the lock but sends outside it. An id that has left the map is
// ignored, so callers need not check whether the client is still there. To be called on the socket
// thread without the mutex held, because Send touches the outbox and the lookup locks again.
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

// Builds the JSON frame around an answer or push. The handlers here pass structured results as
// JSON text inside "result", so a client parses twice: first the envelope, then the string.
Json Envelope(const std::string& type, const std::string& msgId, const Json& result, bool success,
              int errCode = 0, const Json& errMsg = nullptr) {
    return Json{{"game_id", ""},    {"type", type},       {"msg_id", msgId},     {"content", nullptr},
                {"result", result}, {"success", success}, {"err_code", errCode}, {"err_msg", errMsg}};
}

}  // namespace

// The caller holds the mutex. A record of type "chat" also makes the two users each other's
// session partners; group chats leave the sessions alone. The addresses are read before the record
// is moved into the list.
void WsChatServer::Impl::StoreRecord(Json record) {
    if (record.value("chat_type", "") == "chat") {
        const std::string from = record.value("sender_jid", ""), to = record.value("receiver_jid", "");
        privateSessions[from].insert(to);
        privateSessions[to].insert(from);
    }
    records.push_back(std::move(record));
}

// The caller holds the mutex. "body_content" is itself JSON text, so with the outer result dumped
// as well the sticky body sits two levels of encoding deep. Without a sticky it is null and
// "exist" is false.
Json WsChatServer::Impl::StickyResult(const std::string& room) const {
    auto it = stickies.find(room);
    Json result{
        {"muc_jid", room}, {"exist", it != stickies.end()}, {"body_content", nullptr}, {"bodytype", "text"}};
    if (it != stickies.end()) {
        result["body_content"] =
            Json{{"dbid", "1"}, {"message_speaker", "admin"}, {"timestamp", 0}, {"body", it->second}}.dump();
    }
    return result;
}

// Answers the query types from stored state, with the mutex held by OnText. Null means the type is
// not one of these, and OnText goes on to presence, ping and chat. Exceptions from badly typed
// content are meant to escape: OnText turns them into a failed "bad request" envelope.
Json WsChatServer::Impl::Answer(const std::string& user, const std::string& type, const std::string& msgId,
                                const Json& content) {
    // Strings pass through unchanged and other values are dumped, so a successful result from here
    // is a string in either case.
    auto ok = [&](const Json& result) {
        return Envelope(type, msgId, result.is_string() ? result : Json(result.dump()), true);
    };
    auto text = [&](const char* key) { return content.is_object() ? content.value(key, "") : std::string(); };
    // Takes a number or a string of digits, since ids may come either way. A missing field gives
    // 0, and a string without a number throws and becomes "bad request".
    auto number = [&](const char* key) -> int64_t {
        if (!content.is_object() || !content.contains(key)) return 0;
        const Json& v = content[key];
        if (v.is_number()) return v.get<int64_t>();
        if (v.is_string()) return std::stoll(v.get<std::string>());
        return 0;
    };
    if (type == "muc_history") {
        const std::string jid = text("jid");
        const int64_t at = number("timestamp");
        // Anything but "after" means looking back, a missing direction included.
        const bool before = text("direction") != "after";
        const size_t count = static_cast<size_t>(std::max<int64_t>(number("count"), 0));
        std::vector<Json> hits;
        for (const Json& r : records) {
            const bool group = r.value("chat_type", "") == "groupchat";
            const std::string from = r.value("sender_jid", ""), to = r.value("receiver_jid", "");
            // A group record belongs to the room it was sent to, while a private one matches in
            // both directions between the asking user and the given partner.
            const bool mine = group ? to == jid : (from == user && to == jid) || (from == jid && to == user);
            const int64_t t = r.value("message_publish_time", int64_t(0));
            if (mine && (before ? t <= at : t >= at)) hits.push_back(r);
        }
        // Sorted so that the records nearest to the given time come first, because the cut below
        // keeps the front. With times 10, 20, 30, 40, timestamp 30, count 2 and direction before,
        // the hits sort to 30, 20, 10, are cut to 30, 20 and turned back to 20, 30. The time limit
        // is inclusive both ways, and a page is delivered oldest first.
        std::stable_sort(hits.begin(), hits.end(), [&](const Json& a, const Json& b) {
            const int64_t ta = a.value("message_publish_time", int64_t(0)),
                          tb = b.value("message_publish_time", int64_t(0));
            return before ? ta > tb : ta < tb;
        });
        if (hits.size() > count) hits.resize(count);
        if (before) std::reverse(hits.begin(), hits.end());
        return ok(Json{{"jid", jid}, {"chat_record", hits}});
    }
    if (type == "chat_reply") {
        const int64_t tid = number("tid");
        const int64_t page = number("page"), count = number("count");
        std::vector<Json> hits;
        for (const Json& r : records)
            if (r.value("tid", int64_t(0)) == tid) hits.push_back(r);
        std::vector<Json> slice;
        // Pages count from 0: page 1 with count 2 gives the hits at index 2 and 3. A page past the
        // end, a negative page or a count of 0 gives an empty list.
        for (int64_t i = page * count;
             i >= 0 && i < static_cast<int64_t>(hits.size()) && i < (page + 1) * count; ++i)
            slice.push_back(hits[static_cast<size_t>(i)]);
        return ok(Json{{"jid", text("jid")}, {"chat_record", slice}});
    }
    if (type == "get_topping_notice") return ok(StickyResult(text("muc_jid")));
    if (type == "get_receive_stranger_chat_message_switch") {
        auto it = strangerSwitch.find(user);
        return ok(Json{{"receive_stranger_chat_message", it == strangerSwitch.end() ? true : it->second}});
    }
    if (type == "set_receive_stranger_chat_message_switch") {
        // Content that is not an object makes value() throw, so such a request is refused and the
        // switch stays as it was. A missing "switch_value" turns it off.
        strangerSwitch[user] = content.value("switch_value", false);
        return ok(Json(""));
    }
    if (type == "get_black_list") return ok(Json{{"black_list", blackLists[user]}});
    if (type == "add_black_list") {
        // Entries are appended as they come, so adding the same one twice lists it twice.
        for (const auto& entry : content.value("black_list", Json::array()))
            blackLists[user].push_back(entry.get<std::string>());
        return ok(Json(""));
    }
    if (type == "private_session") {
        const auto& set = privateSessions[user];
        return ok(Json{{"private_session_list", std::vector<std::string>(set.begin(), set.end())}});
    }
    if (type == "sync_private_session" || type == "delete_private_session") {
        // Both requests carry their user list under a key equal to the request type. Being a set,
        // the sessions ignore a repeated insert, and erasing an unknown partner does nothing.
        for (const auto& key : content.value(type, Json::array())) {
            if (type == "sync_private_session") {
                privateSessions[user].insert(key.get<std::string>());
            } else {
                privateSessions[user].erase(key.get<std::string>());
            }
        }
        return ok(Json(""));
    }
    if (type == "sync_private_chat") {
        const int64_t start = number("start");
        const size_t count = static_cast<size_t>(std::max<int64_t>(number("count"), 1));
        std::vector<Json> mine;
        for (const Json& r : records) {
            if (r.value("chat_type", "") != "chat") continue;
            if (r.value("sender_jid", "") != user && r.value("receiver_jid", "") != user) continue;
            // The start is exclusive: a client passes the last dbid it has and gets what follows.
            if (r.value("dbid", int64_t(0)) > start) mine.push_back(r);
        }
        std::stable_sort(mine.begin(), mine.end(), [](const Json& a, const Json& b) {
            return a.value("dbid", int64_t(0)) < b.value("dbid", int64_t(0));
        });
        // Decided before the cut, since afterwards the size no longer tells whether more is left.
        // With dbids 1001 to 1005, start 1001 and count 2, four remain, so the page is 1002, 1003
        // and not finished; the next call from 1003 gets 1004, 1005 and is finished.
        const bool finished = mine.size() <= count;
        if (mine.size() > count) mine.resize(count);
        // Turns the order within the page only; which records belong to it is already settled.
        if (syncNewestFirst) std::reverse(mine.begin(), mine.end());
        return ok(Json{{"chat_record", mine}, {"finished", finished}});
    }
    return nullptr;
}

// Entry point for each text a client sends, run on the socket thread. The order of checks matters:
// the text is recorded, then a silenced type is dropped, then an override answers, then Answer,
// and only then presence, ping and chat. A silenced or overridden chat is therefore seen by
// ReceivedTexts but neither stored nor delivered.
void WsChatServer::Impl::OnText(int id, const std::string& user, const std::string& text) {
    {
        std::lock_guard lock(mutex);
        received.push_back({id, user, text});
    }
    Json env;
    try {
        // Failing to parse is what selects the XML path; the mode header plays no part here.
        env = Json::parse(text);
    } catch (...) {
        OnXml(id, user, text);
        return;
    }
    if (!env.is_object()) return;
    const std::string type = env.value("type", "");
    const std::string msgId = env.value("msg_id", "");
    // The payload is JSON text inside a string field. Other kinds of content, or none, are treated
    // as an empty payload.
    const std::string content = env["content"].is_string() ? env["content"].get<std::string>() : "";
    {
        Json answer;
        {
            std::lock_guard lock(mutex);
            if (silenced.count(type)) return;
            auto o = overrides.find(type);
            if (o != overrides.end()) {
                answer = Envelope(type, msgId, o->second.result, o->second.success, 0, o->second.errMsg);
            } else {
                // Parsed without exceptions, so unreadable content becomes null and queries that
                // need no content still work.
                Json parsed = Json::parse(content, nullptr, false);
                if (parsed.is_discarded()) parsed = nullptr;
                try {
                    answer = Answer(user, type, msgId, parsed);
                } catch (const std::exception&) {
                    answer = Envelope(type, msgId, nullptr, false, 1, "bad request");
                }
            }
        }
        // The mutex was released at the end of the block above, as SendTo locks it again.
        if (!answer.is_null()) {
            SendTo(id, answer.dump());
            return;
        }
    }
    if (type == "presence" || type == "unpresence") {
        std::string room;
        try {
            room = Json::parse(content).value("muc_jid", "");
        } catch (...) {
        }
        {
            std::lock_guard lock(mutex);
            // Joins or leaves by connection id. The answer goes to the sender alone, and other
            // members are not told.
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
            // A chat whose content is not JSON gets no reply at all, not even a failed one.
            return;
        }
        bool isMuted;
        std::optional<std::string> failure;
        std::vector<int> targets;
        {
            std::lock_guard lock(mutex);
            isMuted = muted.count(user) > 0;
            failure = ackFailure;
            // The server's number and time replace whatever the client sent. The number is taken
            // before the mute and failure checks, so a refused chat uses one up: if the chat
            // numbered 1000 is refused, the next is 1001.
            record["dbid"] = nextDbid++;
            record["message_publish_time"] = std::chrono::duration_cast<std::chrono::milliseconds>(
                                                 std::chrono::system_clock::now().time_since_epoch())
                                                 .count();
            const std::string receiver = record.value("receiver_jid", "");
            if (record.value("chat_type", "") == "groupchat") {
                for (int member : rooms[receiver]) {
                    // Skips the sending connection only, so another connection of the same user in
                    // the room still gets the chat. The sender does not have to be in the room.
                    if (member != id) targets.push_back(member);
                }
            } else {
                for (const auto& [cid, c] : connections) {
                    // A private chat goes to each connection of the receiver. If there is none it
                    // is still stored and acknowledged, and can be fetched later through the
                    // history queries.
                    if (c->User() == receiver) targets.push_back(cid);
                }
            }
        }
        // Checked before the ack failure, so a muted user gets the mute answer when both are set.
        // It comes back as type "chat" with code 405 and the record, not as "chat_ack".
        if (isMuted) {
            SendTo(id, Envelope("chat", msgId, record.dump(), false, 405, "you are muted").dump());
            return;
        }
        if (failure) {
            SendTo(id, Envelope("chat_ack", msgId, "", false, 1, *failure).dump());
            return;
        }
        {
            std::lock_guard lock(mutex);
            StoreRecord(record);
        }
        // The ack goes out ahead of the deliveries and carries the assigned dbid as a string,
        // under the sender's own message id.
        SendTo(id, Envelope("chat_ack", msgId, std::to_string(record["dbid"].get<int64_t>()), true).dump());
        const std::string delivery = Envelope("chat", msgId, record.dump(), true).dump();
        for (int target : targets) SendTo(target, delivery);
    }
}

namespace {

// The value of one attribute of the root element, "" without it.
std::string RootAttribute(const std::string& xml, const std::string& name) {
    // Only the text up to the first ">" is searched, so attributes of child elements cannot match.
    // The value is returned still escaped, ready to be put back into XML. The whitespace demanded
    // before the name keeps "id" from matching inside "queryid".
    const size_t end = xml.find('>');
    const std::string head = xml.substr(0, end);
    std::smatch m;
    if (std::regex_search(head, m, std::regex("\\s" + name + "=[\"']([^\"']*)[\"']"))) return m[1];
    return {};
}

// Cuts the resource: "r@conf/u1" becomes "r@conf". Without a slash find gives npos and the whole
// address is returned.
std::string BareOf(const std::string& address) { return address.substr(0, address.find('/')); }

// "u1@host" becomes "u1", and an address without "@" comes back whole.
std::string NameOf(const std::string& address) { return address.substr(0, address.find('@')); }

std::string Escape(const std::string& text) { return Engine::EscapeMarkup(text, "&apos;"); }

std::string Attr(const char* name, const std::string& value) {
    return std::string(" ") + name + "=\"" + Escape(value) + "\"";
}

// Raw format adds no indentation or line breaks, so a stored privacy item can be put back into a
// later answer in one line.
std::string NodeXml(const pugi::xml_node& node) {
    std::ostringstream out;
    node.print(out, "", pugi::format_raw);
    return out.str();
}

// "yyyy-MM-ddTHH:mm:ss[.fff]Z" in milliseconds since 1970 (-1 when unreadable).
int64_t ParseStamp(const std::string& text) {
    // The broken-down time counts years from 1900 and months from 0, hence the two corrections.
    // timegm reads it as UTC whatever the machine's time zone. "1970-01-01T00:00:01.500Z" gives 1
    // * 1000 + 500 = 1500.
    std::tm tm{};
    int ms = 0;
    if (sscanf(text.c_str(), "%d-%d-%dT%d:%d:%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
               &tm.tm_min, &tm.tm_sec) != 6)
        return -1;
    if (auto dot = text.find('.'); dot != std::string::npos) ms = std::atoi(text.substr(dot + 1, 3).c_str());
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    return static_cast<int64_t>(timegm(&tm)) * 1000 + ms;
}

// The reverse of ParseStamp for times from 1970 on: 1500 gives "1970-01-01T00:00:01.500Z".
std::string Stamp(int64_t ms) {
    const std::time_t secs = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    gmtime_r(&secs, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms % 1000));
    return buf;
}

// Reads a query's data form: the value of the first field with this var, or an empty string when
// the form or the field is absent. pugixml returns empty nodes for missing children, so no step
// needs a check.
std::string FormValue(const pugi::xml_node& query, const char* var) {
    for (auto field : query.child("x").children("field"))
        if (std::string(field.attribute("var").value()) == var) return field.child_value("value");
    return {};
}

// Gives an empty string for a missing or non-string value. The contains test has to come first,
// because operator[] on a const object needs an existing key.
std::string Text(const Json& record, const char* key) {
    return record.contains(key) && record[key].is_string() ? record[key].get<std::string>() : std::string();
}

// Reads text that is no number as 0 where the reader in Answer throws. The XML path has no catch
// around its answers, so a reader that throws would not fit here.
int64_t Number(const Json& record, const char* key) {
    if (!record.contains(key)) return 0;
    const Json& v = record[key];
    if (v.is_number()) return v.get<int64_t>();
    if (v.is_string()) return std::atoll(v.get<std::string>().c_str());
    return 0;
}

// A stored record as the archived copy of an XMPP message (client namespace).
std::string ArchivedMessage(const Json& r) {
    const bool group = Text(r, "chat_type") == "groupchat";
    // A room archives with the sender's name as the room's resource.
    const std::string from =
        group ? Text(r, "receiver_jid") + "/" + NameOf(Text(r, "sender_jid")) : Text(r, "sender_jid");
    std::string out = "<message xmlns=\"jabber:client\"" + Attr("type", group ? "groupchat" : "chat") +
                      Attr("from", from) + Attr("to", Text(r, "receiver_jid")) +
                      Attr("dbid", std::to_string(Number(r, "dbid")));
    // A tid of 0 means the message belongs to no thread, and the attribute is left out.
    if (Number(r, "tid")) out += Attr("tid", std::to_string(Number(r, "tid")));
    out += "><body>" + Escape(Text(r, "body")) + "</body>";
    if (!Text(r, "refer_message").empty())
        out += "<refer_message>" + Escape(Text(r, "refer_message")) + "</refer_message>";
    return out + "</message>";
}

}  // namespace

// Answers the iq kinds told apart by the namespace of their first child. The caller holds the
// mutex, so the stanzas are returned in sending order and not sent from here. An empty list means
// the iq is not handled, and OnXml then tries the user switch queries.
std::vector<std::string> WsChatServer::Impl::AnswerIq(int id, const std::string& user,
                                                      const pugi::xml_node& iq) {
    const std::string stanzaId = iq.attribute("id").value();
    const std::string type = iq.attribute("type").value();
    const std::string head = "<iq xmlns=\"jabber:client\" type=\"result\"" + Attr("id", stanzaId) + ">";
    const pugi::xml_node payload = iq.first_child();
    const std::string ns = payload.attribute("xmlns").value();
    // Same matching as the JSON history: a group record by its room, a private one in either
    // direction between the asking user and the partner.
    auto involves = [&](const Json& r, const std::string& with) {
        if (Text(r, "chat_type") == "groupchat") return Text(r, "receiver_jid") == with;
        const std::string from = Text(r, "sender_jid"), to = Text(r, "receiver_jid");
        return (from == user && to == with) || (from == with && to == user);
    };
    // Wraps each record in its own message, with the query's id repeated so the client can match
    // them to its request. Result ids are "h" plus the dbid, so 1001 becomes "h1001". The archive
    // branches add the closing iq after these, which tells the client that the page is complete.
    auto wrappers = [&](const std::vector<Json>& items, const char* resultNs, const std::string& queryId) {
        std::vector<std::string> out;
        for (const Json& r : items) {
            std::string wrap = "<message xmlns=\"jabber:client\"" + Attr("to", user);
            if (!Text(r, "message_sub_type").empty())
                wrap += Attr("message_sub_type", Text(r, "message_sub_type"));
            wrap += "><result" + Attr("xmlns", resultNs) + Attr("queryid", queryId) +
                    Attr("id", "h" + std::to_string(Number(r, "dbid"))) +
                    "><forwarded xmlns=\"urn:xmpp:forward:0\"><delay xmlns=\"urn:xmpp:delay\"" +
                    Attr("stamp", Stamp(Number(r, "message_publish_time"))) + "/>" + ArchivedMessage(r) +
                    "</forwarded></result></message>";
            out.push_back(wrap);
        }
        return out;
    };
    if (ns == "urn:xmpp:mam:2:reply") {
        // For this query the form's "with" field holds the thread's number, not an address.
        const int64_t root = std::atoll(FormValue(payload, "with").c_str());
        const int64_t max =
            payload.child("set").child("max") ? std::atoll(payload.child("set").child_value("max")) : 50;
        const int64_t offset = std::atoll(payload.child("set").child_value("offset"));
        std::vector<Json> items;
        int64_t skipped = 0;
        for (const Json& r : records) {
            if (Number(r, "tid") != root) continue;
            // Offset and max walk the matches in stored order: with replies A, B, C, D, offset 1
            // and max 2 the answer holds B and C. Without a max up to 50 are returned.
            if (skipped < offset) {
                ++skipped;
            } else if (static_cast<int64_t>(items.size()) < max) {
                items.push_back(r);
            }
        }
        auto out = wrappers(items, "urn:xmpp:mam:2:reply", payload.attribute("queryid").value());
        out.push_back(head + "<fin xmlns=\"urn:xmpp:mam:2:reply\" complete=\"true\"/></iq>");
        return out;
    }
    if (ns == "urn:xmpp:mam:2") {
        // The form's "with" names the partner or room. Without it the address the iq was sent to
        // is used, as when a room's own archive is asked. If both are empty, nothing matches.
        const std::string with =
            FormValue(payload, "with").empty() ? iq.attribute("to").value() : FormValue(payload, "with");
        // -1 stands for no limit. ParseStamp returns the same for an unreadable time, so a bad
        // bound is ignored rather than refused. Both bounds are inclusive.
        const int64_t start =
            FormValue(payload, "start").empty() ? -1 : ParseStamp(FormValue(payload, "start"));
        const int64_t end = FormValue(payload, "end").empty() ? -1 : ParseStamp(FormValue(payload, "end"));
        const auto set = payload.child("set");
        const size_t max = set.child("max") ? static_cast<size_t>(std::atoll(set.child_value("max"))) : 50;
        std::vector<Json> picked;
        for (const Json& r : records) {
            if (with.empty() || !involves(r, BareOf(with))) continue;
            const int64_t t = Number(r, "message_publish_time");
            if (start >= 0 && t < start) continue;
            if (end >= 0 && t > end) continue;
            picked.push_back(r);
        }
        std::stable_sort(picked.begin(), picked.end(), [](const Json& a, const Json& b) {
            return Number(a, "message_publish_time") < Number(b, "message_publish_time");
        });
        std::vector<Json> items;
        // The element's presence picks the newest records instead of the oldest. With five picked
        // and a max of 2 the loop starts at 5 - 2 = 3 and takes index 3 and 4; without it, 0 and
        // 1. The size test keeps the unsigned subtraction from wrapping when fewer than max were
        // picked. Either way the order stays oldest first.
        if (set.child("before")) {
            for (size_t i = picked.size() > max ? picked.size() - max : 0; i < picked.size(); ++i)
                items.push_back(picked[i]);
        } else {
            for (size_t i = 0; i < picked.size() && i < max; ++i) items.push_back(picked[i]);
        }
        auto out = wrappers(items, "urn:xmpp:mam:2", payload.attribute("queryid").value());
        out.push_back(head + "<fin xmlns=\"urn:xmpp:mam:2\" complete=\"true\"/></iq>");
        return out;
    }
    if (ns == "urn:xmpp:toping_notice") {
        const std::string room = BareOf(iq.attribute("to").value());
        auto it = stickies.find(room);
        // Answered with a message that repeats the query's id, not with an iq result.
        return {"<message xmlns=\"jabber:client\"" + Attr("from", room) + Attr("to", user) +
                Attr("id", stanzaId) + "><result xmlns=\"urn:xmpp:toping_notice\"><exist>" +
                (it != stickies.end() ? "true" : "false") + "</exist><body>" +
                (it != stickies.end() ? Escape(it->second) : std::string()) + "</body></result></message>"};
    }
    if (ns == "urn:xmpp:get:session:list") {
        std::string out = head + "<sessionlist xmlns=\"urn:xmpp:get:session:list\"><private_chat>";
        for (const auto& partner : privateSessions[user]) out += "<user>" + Escape(partner) + "</user>";
        return {out + "</private_chat></sessionlist></iq>"};
    }
    if (ns == "urn:xmpp:delete:private:chat:session" || ns == "urn:xmpp:sync:private:chat:session") {
        for (auto u : payload.children("user")) {
            if (ns == "urn:xmpp:sync:private:chat:session") {
                privateSessions[user].insert(u.child_value());
            } else {
                privateSessions[user].erase(u.child_value());
            }
        }
        if (ns == "urn:xmpp:sync:private:chat:session") return {head + "</iq>"};
        return {head + "<delete xmlns=\"urn:xmpp:delete:private:chat:session\">deleted</delete></iq>"};
    }
    if (ns == "urn:xmpp:private:chat") {
        const int64_t start = std::atoll(payload.attribute("start").value());
        // A missing or zero count is raised to 1, so a page makes progress whenever records are
        // left.
        const size_t count = std::max<size_t>(1, std::atoll(payload.attribute("count").value()));
        std::vector<Json> mine;
        for (const Json& r : records) {
            if (Text(r, "chat_type") != "chat") continue;
            if (Text(r, "sender_jid") != user && Text(r, "receiver_jid") != user) continue;
            if (Number(r, "dbid") > start) mine.push_back(r);
        }
        std::stable_sort(mine.begin(), mine.end(),
                         [](const Json& a, const Json& b) { return Number(a, "dbid") < Number(b, "dbid"); });
        // Worked out before the cut, as in the JSON sync, and sent as an attribute of the message.
        // The page here is oldest first regardless of syncNewestFirst.
        const bool finished = mine.size() <= count;
        if (mine.size() > count) mine.resize(count);
        std::string out = "<message xmlns=\"jabber:client\"" + Attr("to", user) + Attr("id", stanzaId) +
                          Attr("finished", finished ? "true" : "false") +
                          "><result xmlns=\"urn:xmpp:private:chat\">";
        for (const Json& r : mine) {
            out += "<message xmlns=\"jabber:client\"" + Attr("from", Text(r, "sender_jid")) +
                   Attr("to", Text(r, "receiver_jid")) + Attr("dbid", std::to_string(Number(r, "dbid"))) +
                   Attr("tid", std::to_string(Number(r, "tid")));
            if (!Text(r, "message_sub_type").empty())
                out += Attr("message_sub_type", Text(r, "message_sub_type"));
            out += "><body>" + Escape(Text(r, "body")) + "</body><timestamp>" +
                   Stamp(Number(r, "message_publish_time")) + "</timestamp>";
            if (!Text(r, "refer_message").empty())
                out += "<refer_message>" + Escape(Text(r, "refer_message")) + "</refer_message>";
            out += "</message>";
        }
        return {out + "</result></message>"};
    }
    if (ns == "jabber:iq:privacy") {
        const auto list = payload.child("list");
        const auto active = payload.child("active");
        if (type == "get" && list) {
            auto& lists = privacyLists[user];
            auto found = lists.find(list.attribute("name").value());
            // A list the user has not stored is an error answer, which lets a client tell it from
            // a list that exists with no items.
            if (found == lists.end())
                return {
                    "<iq xmlns=\"jabber:client\" type=\"error\"" + Attr("id", stanzaId) +
                    "><error type=\"cancel\"><item-not-found xmlns=\"urn:ietf:params:xml:ns:xmpp-stanzas\"/>"
                    "</error></iq>"};
            std::string out =
                head + "<query xmlns=\"jabber:iq:privacy\"><list" + Attr("name", found->first) + ">";
            for (const auto& item : found->second) out += item;
            return {out + "</list></query></iq>"};
        }
        if (list) {
            auto& items = privacyLists[user][list.attribute("name").value()];
            // Setting a list replaces it as a whole; items that are not sent again are gone.
            items.clear();
            for (auto item : list.children("item")) items.push_back(NodeXml(item));
        } else if (active) {
            activePrivacy[user] = active.attribute("name").value();
        }
        return {head + "</iq>"};
    }
    if (ns == "http://jabber.org/protocol/muc#admin") {
        const std::string room = BareOf(iq.attribute("to").value());
        std::string out = "<iq xmlns=\"jabber:client\" type=\"result\"" + Attr("id", stanzaId) +
                          Attr("from", room) + "><query xmlns=\"http://jabber.org/protocol/muc#admin\">";
        for (int member : rooms[room]) {
            auto c = connections.find(member);
            // A room can name an id whose connection has left the map, so the lookup may fail and
            // such a member is skipped.
            if (c == connections.end()) continue;
            out += "<item" + Attr("jid", c->second->User()) + Attr("nick", NameOf(c->second->User())) +
                   " affiliation=\"Member\" role=\"Participant\"/>";
        }
        return {out + "</query></iq>"};
    }
    (void)id;
    return {};
}

// Handles one XML stanza on the socket thread, called by OnText after it has recorded the text and
// released the mutex. Text that does not begin with an element name is ignored. Mute, ack failure
// and overrides are not consulted here; only Silence applies, by root element name.
void WsChatServer::Impl::OnXml(int id, const std::string& user, const std::string& text) {
    std::smatch m;
    if (!std::regex_search(text, m, std::regex("^<([A-Za-z]+)"))) return;
    const std::string root = m[1];
    const std::string stanzaId = RootAttribute(text, "id");
    const std::string to = RootAttribute(text, "to");
    const std::string type = RootAttribute(text, "type");
    {
        std::lock_guard lock(mutex);
        if (silenced.count(root)) return;
    }
    if (root == "presence") {
        const std::string room = BareOf(to);
        {
            std::lock_guard lock(mutex);
            if (type == "unavailable") {
                rooms[room].erase(id);
            } else {
                rooms[room].insert(id);
            }
        }
        // The addresses go in without escaping because RootAttribute returned them as they stood
        // in the client's XML. The answer comes from the address the client joined, nickname
        // included.
        std::string answer = "<presence xmlns=\"jabber:client\" from=\"" + to + "\" to=\"" + user +
                             "\" id=\"" + stanzaId + "\"";
        if (type == "unavailable") answer += " type=\"unavailable\"";
        SendTo(id, answer + "/>");
    } else if (root == "message") {
        std::vector<int> targets;
        std::string delivery = text;
        {
            std::lock_guard lock(mutex);
            // Stored as the JSON mode stores a chat, and stamped like the chat server does.
            pugi::xml_document doc;
            // Only a message with a body is numbered and stored. One without, such as a typing
            // notice, is still relayed below but leaves no record and gets no stamps.
            if (doc.load_string(text.c_str()) && doc.first_child().child("body")) {
                const auto stanza = doc.first_child();
                Json record{{"chat_type", type == "groupchat" ? "groupchat" : "chat"},
                            {"sender_jid", user},
                            {"receiver_jid", BareOf(to)},
                            {"body", stanza.child_value("body")},
                            {"tid", std::atoll(stanza.attribute("tid").value())},
                            {"message_sub_type", stanza.attribute("message_sub_type").value()},
                            {"dbid", nextDbid++},
                            {"message_publish_time", std::chrono::duration_cast<std::chrono::milliseconds>(
                                                         std::chrono::system_clock::now().time_since_epoch())
                                                         .count()}};
                if (stanza.child("refer_message"))
                    record["refer_message"] = stanza.child_value("refer_message");
                const std::string stamps =
                    Attr("dbid", std::to_string(record["dbid"].get<int64_t>())) +
                    Attr("message_publish_time",
                         std::to_string(record["message_publish_time"].get<int64_t>()));
                // The client's own text is edited rather than rebuilt, so elements and attributes
                // unknown to the server reach the receiver unchanged. The new attributes go right
                // behind the root's name.
                delivery = std::regex_replace(text, std::regex("^<message"), "<message" + stamps,
                                              std::regex_constants::format_first_only);
                StoreRecord(record);
            }
            if (type == "groupchat") {
                for (int member : rooms[BareOf(to)]) {
                    if (member != id) targets.push_back(member);
                }
                // A room relays with the sender's nickname as resource of the room.
                delivery = std::regex_replace(delivery, std::regex("from=\"[^\"]*\""),
                                              "from=\"" + BareOf(to) + "/" + NameOf(user) + "\"",
                                              std::regex_constants::format_first_only);
            } else {
                for (const auto& [cid, c] : connections) {
                    if (c->User() == BareOf(to)) targets.push_back(cid);
                }
            }
        }
        for (int target : targets) SendTo(target, delivery);
    } else if (root == "iq") {
        // Only counted, without a reply. RootAttribute returns an empty string both for an absent
        // and for an empty "to", so the text is searched as well to make sure that empty "to" and
        // "from" attributes were really written.
        if (stanzaId == "clear_private_chat_ack") {
            std::lock_guard lock(mutex);
            if (RootAttribute(text, "to").empty() && text.find(" to=\"\"") != std::string::npos &&
                text.find(" from=\"\"") != std::string::npos)
                ++clearAcks;
            return;
        }
        {
            pugi::xml_document doc;
            std::vector<std::string> answers;
            if (doc.load_string(text.c_str())) {
                std::lock_guard lock(mutex);
                answers = AnswerIq(id, user, doc.first_child());
            }
            // AnswerIq ran under the lock; the sending happens here after its scope has closed,
            // since SendTo locks again.
            if (!answers.empty()) {
                for (auto& a : answers) SendTo(id, std::move(a));
                return;
            }
        }
        const std::string head = "<iq xmlns=\"jabber:client\" type=\"result\" id=\"" + stanzaId + "\">";
        if (text.find("urn:xmpp:get:user:switch") != std::string::npos) {
            bool on;
            {
                std::lock_guard lock(mutex);
                auto it = strangerSwitch.find(user);
                on = it == strangerSwitch.end() ? true : it->second;
            }
            SendTo(id, head +
                           "<result xmlns=\"urn:xmpp:get:user:switch\"><switch><name>"
                           "receive_stranger_chat_message</name><value>" +
                           (on ? "true" : "false") + "</value></switch></result></iq>");
        } else if (text.find("urn:xmpp:set:user:switch") != std::string::npos) {
            {
                std::lock_guard lock(mutex);
                // Only this exact element turns the switch on; any other value turns it off.
                strangerSwitch[user] = text.find("<value>true</value>") != std::string::npos;
            }
            SendTo(id, head + "<set xmlns=\"urn:xmpp:set:user:switch\"><info>saved</info></set></iq>");
        }
    }
}

WsChatServer::WsChatServer() = default;

WsChatServer::~WsChatServer() { Stop(); }

// Can be called again to restart: the old server is stopped first, and the new one begins with
// empty state. Loading the files, binding and listening all report by exception, which becomes
// false plus the message; m_impl stays empty then.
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
        // Read back from the socket because port 0 lets the system choose one.
        impl->port = impl->acceptor->local_endpoint().port();
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return false;
    }
    // Must come before the thread starts: run() returns at once when the io_context has no work,
    // and the pending accept is that work.
    impl->Accept();
    impl->thread = std::thread([raw = impl.get()] { raw->ioc.run(); });
    m_impl = impl;
    return true;
}

// Safe to repeat, as moving the pointer out leaves m_impl empty. Must not be called on the socket
// thread, which it joins. The local pointer keeps the state alive until that thread has ended, so
// the raw pointers in the thread and in the handler stay valid.
void WsChatServer::Stop() {
    auto impl = std::move(m_impl);
    if (!impl) return;
    // Posted because the acceptor and sockets are used by the socket thread and may not be closed
    // from another one at the same time. Stopping the io_context comes last, so the closes are
    // done before run() returns.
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

// Needs a started server, like the other accessors and setters below that lock m_impl's mutex;
// only Port and Stop accept an empty one. Returns a copy, so the caller can look at it while
// clients go on connecting.
std::vector<WsChatServer::Upgrade> WsChatServer::Upgrades() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->upgrades;
}

std::vector<WsChatServer::Received> WsChatServer::ReceivedTexts() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->received;
}

// Counts from the TCP accept, so a client still in its TLS handshake is included.
int WsChatServer::OpenConnections() const {
    std::lock_guard lock(m_impl->mutex);
    return static_cast<int>(m_impl->connections.size());
}

// Polls about every 5 ms with a fresh copy of the texts received since Start. The predicate runs
// on the caller's thread without the lock, so it may call other methods of the server. It is tried
// at least once, even with a timeout of 0.
bool WsChatServer::WaitFor(const std::function<bool(const std::vector<Received>&)>& pred,
                           std::chrono::milliseconds timeout) const {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (pred(ReceivedTexts())) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Waits for at least this many, not exactly; more connections also satisfy it.
bool WsChatServer::WaitForConnections(int count, std::chrono::milliseconds timeout) const {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (OpenConnections() < count) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Sends the text as it stands, with no envelope, to the connections of one user, or to all of them
// when the user id is empty. Targets are fixed at the call, and a client that leaves before the
// posted send runs is skipped by SendTo.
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

// Puts a record into the history as if it had been sent earlier, without delivering it to anyone.
// A numeric dbid is kept and otherwise the next free one is given. Malformed JSON throws to the
// caller, before the lock is taken. A private chat also creates the session entries.
int64_t WsChatServer::AddRecord(const std::string& recordJson) {
    Json record = Json::parse(recordJson);
    std::lock_guard lock(m_impl->mutex);
    if (!record.contains("dbid") || !record["dbid"].is_number()) record["dbid"] = m_impl->nextDbid++;
    const int64_t dbid = record["dbid"].get<int64_t>();
    m_impl->StoreRecord(std::move(record));
    return dbid;
}

// Sets the room's sticky, or removes it without a body, and tells the members connected now. Each
// gets the form for the mode it announced at the upgrade: a JSON envelope or an XML message. The
// pushes are built under the lock and posted afterwards.
void WsChatServer::SetSticky(const std::string& room, std::optional<std::string> body) {
    std::vector<std::pair<int, std::string>> pushes;
    {
        std::lock_guard lock(m_impl->mutex);
        if (body) {
            m_impl->stickies[room] = *body;
        } else {
            m_impl->stickies.erase(room);
        }
        // Built after the change, so StickyResult already reflects the new state. The ids run
        // "push-1", "push-2" and so on, and one is used even when the room is empty.
        const std::string json =
            Envelope("topping_notice_changed", "push-" + std::to_string(m_impl->nextPush++),
                     m_impl->StickyResult(room).dump(), true)
                .dump();
        for (int member : m_impl->rooms[room]) {
            auto c = m_impl->connections.find(member);
            if (c == m_impl->connections.end()) continue;
            if (!c->second->XmlMode()) {
                pushes.emplace_back(member, json);
                continue;
            }
            pushes.emplace_back(member, "<message xmlns=\"jabber:client\"" + Attr("from", room + "/admin") +
                                            Attr("to", c->second->User()) +
                                            " id=\"topping_notice_changed\"><result "
                                            "xmlns=\"urn:xmpp:toping_notice\"><exist>" +
                                            (body ? "true" : "false") + "</exist><body>" +
                                            Escape(body.value_or("")) + "</body></result></message>");
        }
    }
    for (auto& [id, push] : pushes)
        net::post(m_impl->ioc, [impl = m_impl, id = id, push = push] { impl->SendTo(id, push); });
}

// Fixes the answer for a JSON envelope type until ClearOverrides, replacing an earlier one. An
// absent result or message is sent as JSON null. The usual handling is skipped, so overriding
// "presence" means nobody joins.
void WsChatServer::OverrideAnswer(const std::string& type, bool success, std::optional<std::string> result,
                                  std::optional<std::string> errMsg) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->overrides[type] = {success, result ? Json(*result) : Json(nullptr),
                               errMsg ? Json(*errMsg) : Json(nullptr)};
}

// Texts of this type still show up in ReceivedTexts but get no answer, which lets a test exercise
// a client's timeouts.
void WsChatServer::Silence(const std::string& type) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->silenced.insert(type);
}

void WsChatServer::ClearOverrides() {
    std::lock_guard lock(m_impl->mutex);
    m_impl->overrides.clear();
    m_impl->silenced.clear();
}

std::vector<std::string> WsChatServer::BlackList(const std::string& userId) const {
    std::lock_guard lock(m_impl->mutex);
    auto it = m_impl->blackLists.find(userId);
    return it == m_impl->blackLists.end() ? std::vector<std::string>{} : it->second;
}

// Applies to the JSON sync_private_chat pages only.
void WsChatServer::SetSyncPagesNewestFirst(bool newestFirst) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->syncNewestFirst = newestFirst;
}

// Drops the clients as a network failure would, while the server goes on accepting, so
// reconnecting can be tested. Records, stickies and settings survive, but the rooms are emptied
// and clients have to join again. Returns before the cut has happened, as the work is posted.
void WsChatServer::CutConnections() {
    net::post(m_impl->ioc, [raw = m_impl.get()] {
        std::vector<std::shared_ptr<Connection>> all;
        {
            std::lock_guard lock(raw->mutex);
            for (auto& [id, c] : raw->connections) all.push_back(c);
            raw->connections.clear();
            for (auto& [room, members] : raw->rooms) members.clear();
        }
        // Outside the lock, on copies taken above. The reads that now fail call Drop, which finds
        // the ids already removed.
        for (auto& c : all) c->Kill();
    });
}

int WsChatServer::ClearAcks() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->clearAcks;
}

// Sorted by name, being copied from a set, and empty for a user without sessions. Looks up with
// find, so asking creates no entry.
std::vector<std::string> WsChatServer::PrivateSessions(const std::string& userId) const {
    std::lock_guard lock(m_impl->mutex);
    auto it = m_impl->privateSessions.find(userId);
    return it == m_impl->privateSessions.end()
               ? std::vector<std::string>{}
               : std::vector<std::string>(it->second.begin(), it->second.end());
}

}  // namespace QvnTest
