/*
 * Runs the chat socket of each signed-in player and keeps all chat data in memory, in one State
 * shared by the connections. Serve registers a connection, starts WriteOut as its writer and hands
 * each text it reads to OnText. OnText records the text, then handles presence, ping and chat
 * itself and passes other kinds to Answer. Replies and deliveries go through SendTo, which posts
 * them to the outbox of the target's Peer, so the reading side does not write messages to a socket
 * itself. CheckUpgrade has to accept a request before Serve gets it.
 */
#include "apps/qvn-backend/ChatSocket.hpp"

#include <algorithm>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <chrono>
#include <deque>
#include <map>
#include <set>

#include "engine/Text/JsonFields.hpp"

namespace QvnBackend {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using Json = nlohmann::ordered_json;

namespace {

std::string Lower(std::string text) {
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which a plain char can hold for non-ASCII bytes.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Every member always written, absent ones as null; content is null in an answer.
Json Envelope(const std::string& type, const std::string& msgId, const Json& result, bool success,
              int errCode = 0, const Json& errMsg = nullptr) {
    return Json{{"game_id", ""},    {"type", type},       {"msg_id", msgId},     {"content", nullptr},
                {"result", result}, {"success", success}, {"err_code", errCode}, {"err_msg", errMsg}};
}

// A record result travels as its own JSON text.
Json AsText(const Json& record) { return record.is_string() ? record : Json(record.dump()); }

// The bare user name of "name@domain" (the upgrade's user id).
std::string NameOf(const std::string& address) { return address.substr(0, address.find('@')); }

}  // namespace

// One connection's sending side, shared by its reader, its writer and the posts still queued for
// it, so it outlives its entry in the open map.
struct Peer {
    explicit Peer(asio::any_io_executor ex) : executor(ex), wake(ex) {}
    asio::any_io_executor executor;
    // Serves as a signal rather than a clock: the writer waits on it without end, and cancelling
    // it means there is something to look at.
    asio::steady_timer wake;
    std::deque<std::string> outbox;  // touched on the executor only
    bool closed = false;
    // Set as the writer's last act; Serve polls it before it lets go of the stream.
    bool writerDone = false;
};

using ChatStream = websocket::stream<beast::ssl_stream<beast::tcp_stream>&>;

// Arguments, not captures: a coroutine's frame keeps its parameters, not a lambda's members.
asio::awaitable<void> WriteOut(std::shared_ptr<Peer> peer, ChatStream& ws) {
    boost::system::error_code ec;
    for (;;) {
        // The outbox is tested before closed, so messages already queued are still tried after a
        // close; the loop ends on closed only once the queue is empty.
        if (peer->outbox.empty()) {
            if (peer->closed) break;
            peer->wake.expires_at(asio::steady_timer::time_point::max());
            // A cancel ends this wait with an error code, which is ignored on purpose: the loop
            // goes round and looks at the outbox and the closed flag again.
            co_await peer->wake.async_wait(asio::redirect_error(asio::use_awaitable, ec));
            continue;
        }
        // The text is moved into the coroutine's frame because the buffer passed to async_write
        // only points at it and must stay valid until the write completes. One write is awaited
        // before the next starts, as a WebSocket stream allows only one at a time.
        std::string text = std::move(peer->outbox.front());
        peer->outbox.pop_front();
        co_await ws.async_write(asio::buffer(text), asio::redirect_error(asio::use_awaitable, ec));
        if (ec) break;
    }
    peer->writerDone = true;
}

// Held by shared_ptr: the hub has one reference and each running Serve another, so connections can
// finish with it even after the hub is gone. The mutex is not recursive, so code that holds it
// must not call SendTo or OnText.
struct ChatHub::State {
    mutable std::mutex mutex;  // everything below
    int nextConnection = 1;
    // Starts at 1, so a sync_private_chat with start 0 covers the first message too.
    int64_t nextDbid = 1;
    // A log of connections, not the live set: an entry stays after the connection ends, with its
    // open member turned to false.
    Json connections = Json::array();
    Json received = Json::array();
    std::vector<Json> messages;                                         // in dbid order
    std::map<int, std::pair<std::string, std::shared_ptr<Peer>>> open;  // id -> user (bare jid), peer
    // Room jid to the connection ids present in it; membership belongs to a connection, not to a
    // user.
    std::map<std::string, std::set<int>> rooms;
    std::map<std::string, bool> strangerSwitch;
    std::map<std::string, std::vector<std::string>> blackLists;
    std::map<std::string, std::set<std::string>> privateSessions;

    // Locks the mutex itself, so call it without the lock. An id that has already gone is ignored,
    // which lets callers gather targets under the lock and send afterwards.
    void SendTo(int id, const std::string& text) {
        std::shared_ptr<Peer> peer;
        {
            std::lock_guard lock(mutex);
            auto it = open.find(id);
            if (it == open.end()) return;
            peer = it->second.second;
        }
        // The outbox belongs to the peer's executor, so the text is posted there instead of being
        // pushed from the caller's. The lambda holds its own reference to the peer, and drops the
        // text if the connection closed in the meantime.
        asio::post(peer->executor, [peer, text] {
            if (peer->closed) return;
            peer->outbox.push_back(text);
            peer->wake.cancel();
        });
    }

    // The answer to a query kind (under the lock); null for a kind answered elsewhere.
    Json Answer(const std::string& user, const std::string& type, const std::string& msgId,
                const Json& content);
    void OnText(int id, const std::string& user, const std::string& text);
};

// Expects the caller to hold the mutex, as it reads and changes the shared maps. It may throw on
// malformed content, and OnText turns that into a "bad request" answer.
Json ChatHub::State::Answer(const std::string& user, const std::string& type, const std::string& msgId,
                            const Json& content) {
    auto ok = [&](const Json& result) { return Envelope(type, msgId, AsText(result), true); };
    auto text = [&](const char* key) { return Engine::JsonFields::String(content, key).value_or(""); };
    // Accepts a number or its text form. A missing key or another type counts as 0, while a text
    // that does not start with a number makes std::stoll throw.
    auto number = [&](const char* key) -> int64_t {
        if (!content.is_object() || !content.contains(key)) return 0;
        const Json& v = content[key];
        if (v.is_number_integer()) return v.get<int64_t>();
        if (v.is_string()) return std::stoll(v.get<std::string>());
        return 0;
    };
    // Keeps just the text entries of an array; a missing key or a value that is no array gives an
    // empty list.
    auto list = [&](const char* key) {
        std::vector<std::string> out;
        if (content.is_object() && content.contains(key) && content[key].is_array())
            for (const auto& v : content[key])
                if (v.is_string()) out.push_back(v.get<std::string>());
        return out;
    };
    if (type == "muc_history") {
        const std::string jid = text("jid");
        const int64_t at = number("timestamp");
        // Any direction but "after", including a missing one, means backwards in time.
        const bool before = text("direction") != "after";
        const size_t count = static_cast<size_t>(std::max<int64_t>(number("count"), 0));
        std::vector<Json> hits;
        for (const Json& m : messages) {
            const bool group = m["chat_type"] == "groupchat";
            const std::string from = m["sender_jid"], to = m["receiver_jid"];
            // A group message belongs to the room it was sent to. A direct one belongs to the
            // pair, so both directions between the user and jid count.
            const bool fits = group ? to == jid : (from == user && to == jid) || (from == jid && to == user);
            const int64_t t = m["message_publish_time"];
            if (fits && (before ? t <= at : t >= at)) hits.push_back(m);
        }
        // Nearest to the time first for the cut, then oldest first.
        if (before) std::reverse(hits.begin(), hits.end());
        // With times 10, 20 and 30, timestamp 25, count 1 and direction "before", the hits 10 and
        // 20 are reversed to 20, 10, cut to 20 and turned back. Without the first reversal the cut
        // would keep 10, the farthest. A missing count is 0 and gives an empty record.
        if (hits.size() > count) hits.resize(count);
        if (before) std::reverse(hits.begin(), hits.end());
        return ok(Json{{"jid", jid}, {"chat_record", hits}});
    }
    if (type == "chat_reply") {
        const int64_t tid = number("tid"), page = std::max<int64_t>(number("page"), 0),
                      count = std::max<int64_t>(number("count"), 0);
        std::vector<Json> chain;
        for (const Json& m : messages)
            if (m["tid"] == tid) chain.push_back(m);
        std::vector<Json> slice;
        // Pages count from 0: with five messages in the chain, page 1 and count 2 give the ones at
        // index 2 and 3. A page past the end is empty.
        for (int64_t i = page * count; i < static_cast<int64_t>(chain.size()) && i < (page + 1) * count; ++i)
            slice.push_back(chain[static_cast<size_t>(i)]);
        return ok(Json{{"jid", text("jid")}, {"chat_record", slice}});
    }
    if (type == "get_topping_notice")
        return ok(Json{
            {"muc_jid", text("muc_jid")}, {"exist", false}, {"body_content", nullptr}, {"bodytype", "text"}});
    if (type == "get_receive_stranger_chat_message_switch") {
        auto it = strangerSwitch.find(user);
        // Strangers' messages count as accepted until the user has stored a choice.
        return ok(Json{{"receive_stranger_chat_message", it == strangerSwitch.end() || it->second}});
    }
    if (type == "set_receive_stranger_chat_message_switch") {
        strangerSwitch[user] = content.is_object() && content.value("switch_value", false);
        return ok(Json(""));
    }
    if (type == "get_black_list") return ok(Json{{"black_list", blackLists[user]}});
    if (type == "add_black_list") {
        for (const auto& entry : list("black_list")) blackLists[user].push_back(entry);
        return ok(Json(""));
    }
    if (type == "private_session") {
        const auto& set = privateSessions[user];
        return ok(Json{{"private_session_list", std::vector<std::string>(set.begin(), set.end())}});
    }
    if (type == "sync_private_session") {
        // Adds to the stored set and does not replace it; keys already there change nothing.
        for (const auto& key : list("sync_private_session")) privateSessions[user].insert(key);
        return ok(Json(""));
    }
    if (type == "delete_private_session") {
        for (const auto& key : list("delete_private_session")) privateSessions[user].erase(key);
        return ok(Json(""));
    }
    if (type == "sync_private_chat") {
        const int64_t start = number("start");
        // At least one record is allowed per answer, so a client that pages on from the last dbid
        // it got makes progress even when it sends no count.
        const size_t count = static_cast<size_t>(std::max<int64_t>(number("count"), 1));
        std::vector<Json> mine;
        for (const Json& m : messages)
            if (m["chat_type"] == "chat" && (m["sender_jid"] == user || m["receiver_jid"] == user) &&
                m["dbid"].get<int64_t>() > start)
                mine.push_back(m);
        // Has to be worked out before the cut. With dbids 4, 7 and 9, start 4 and count 1, the
        // matches are 7 and 9, so 7 is returned with finished false; asking again from start 7
        // returns 9 with finished true.
        const bool finished = mine.size() <= count;
        if (mine.size() > count) mine.resize(count);
        return ok(Json{{"chat_record", mine}, {"finished", finished}});
    }
    // OnText sends nothing for a null answer, so an unknown kind is recorded but gets no reply.
    return nullptr;
}

// Runs on the reading connection's coroutine without the lock and takes it in short blocks, each
// closed before SendTo locks again.
void ChatHub::State::OnText(int id, const std::string& user, const std::string& text) {
    // The false argument makes a parse failure return a discarded value instead of throwing; that
    // value is not an object, so the text is logged as "unreadable" and dropped.
    Json envelope = Json::parse(text, nullptr, false);
    const bool readable = envelope.is_object();
    const std::string type = Lower(Engine::JsonFields::String(envelope, "type").value_or(""));
    const std::string msgId = Engine::JsonFields::String(envelope, "msg_id").value_or("");
    const std::string content = Engine::JsonFields::String(envelope, "content").value_or("");
    {
        std::lock_guard lock(mutex);
        received.push_back(Json{{"connection", id},
                                {"user", user},
                                {"at_ms", NowMillis()},
                                {"type", readable ? type : "unreadable"},
                                {"msg_id", msgId},
                                {"content", content}});
    }
    if (!readable) return;
    // The content member is itself JSON in text form, hence the second parse. Content that does
    // not parse becomes null, and the kinds below treat it as having no members.
    Json parsed = Json::parse(content, nullptr, false);
    if (parsed.is_discarded()) parsed = nullptr;

    if (type == "presence" || type == "unpresence") {
        const std::string room = parsed.is_object() ? parsed.value("muc_jid", "") : "";
        {
            std::lock_guard lock(mutex);
            if (type == "presence") {
                // A set, so joining the same room twice from one connection has no further effect.
                rooms[room].insert(id);
            } else {
                rooms[room].erase(id);
            }
        }
        SendTo(
            id,
            Envelope(type, msgId, AsText(Json{{"muc_jid", room}, {"affiliation", "member"}}), true).dump());
        return;
    }
    if (type == "ping") {
        SendTo(id, Envelope("ping", msgId, "", true).dump());
        return;
    }
    if (type == "chat") {
        if (!parsed.is_object()) {
            SendTo(id, Envelope("chat_ack", msgId, "", false, 1, "the content is not a chat message").dump());
            return;
        }
        // The service stamps what it stores; the sender is the signed-in user whatever it wrote.
        Json record;
        // Only these members are stored and passed on, with null for absent ones, so every record
        // has the same shape and later lookups by key find each of them.
        for (const char* key :
             {"chat_type", "bundle_id", "dbid", "message_publish_time", "tid", "sender_jid", "receiver_jid",
              "message_sub_type", "body", "refer_message", "refer_character_id", "userdata", "subject"})
            record[key] = parsed.contains(key) ? parsed[key] : Json(nullptr);
        std::vector<int> targets;
        {
            std::lock_guard lock(mutex);
            // Numbering and storing happen under the same lock; that is what keeps messages in
            // dbid order when several connections send at once.
            record["dbid"] = nextDbid++;
            record["message_publish_time"] = NowMillis();
            record["sender_jid"] = user;
            // Anything but an integer becomes 0, so chat_reply can compare the member with a
            // number.
            if (!record["tid"].is_number_integer()) record["tid"] = 0;
            const std::string receiver =
                record["receiver_jid"].is_string() ? record["receiver_jid"].get<std::string>() : "";
            if (record["chat_type"] == "groupchat") {
                // Only the sending connection is left out; the same user's other connections in
                // the room still get the message.
                for (int member : rooms[receiver])
                    if (member != id) targets.push_back(member);
            } else {
                // A user may have several connections open, and each of them gets the message. The
                // receiver must equal the full bare jid, domain included.
                for (const auto& [other, entry] : open)
                    if (entry.first == receiver) targets.push_back(other);
                // Both sides get the session, so it shows up in the receiver's list even if the
                // receiver was offline.
                privateSessions[user].insert(receiver);
                privateSessions[receiver].insert(user);
            }
            messages.push_back(record);
        }
        // Sent after the lock is released, since SendTo takes it. The result is the dbid as text,
        // for example "12".
        SendTo(id, Envelope("chat_ack", msgId, std::to_string(record["dbid"].get<int64_t>()), true).dump());
        const std::string delivery = Envelope("chat", msgId, record.dump(), true).dump();
        for (int target : targets) SendTo(target, delivery);
        return;
    }
    Json answer;
    {
        std::lock_guard lock(mutex);
        try {
            // Malformed content throws in here, such as a count of "abc"; the catch turns it into
            // an err_code 1 answer, so the connection goes on.
            answer = Answer(user, type, msgId, parsed);
        } catch (const std::exception&) {
            answer = Envelope(type, msgId, nullptr, false, 1, "bad request");
        }
    }
    if (!answer.is_null()) SendTo(id, answer.dump());
}

ChatHub::ChatHub(Accounts& accounts) : m_accounts(accounts), m_state(std::make_shared<State>()) {}

ChatHub::~ChatHub() = default;

bool ChatHub::IsChatUpgrade(const Request& request) {
    const std::string* upgrade = request.Header("Upgrade");
    // The header value is compared without regard to case, as HTTP defines it; the path must be
    // exactly "/".
    return request.method == "GET" && request.path == "/" && upgrade && Lower(*upgrade) == "websocket";
}

// Goes from the bearer to its token, then to the account, whose game and the token's character id
// make up the only user name the token may claim. The domain after "@" is not compared.
std::string ChatHub::CheckUpgrade(const Request& request) {
    const std::string bearer = request.Bearer();
    if (bearer.empty()) return "bearer token required";
    auto token = m_accounts.CheckToken(bearer, TokenKind::Character);
    if (!token) return "unknown, expired or revoked character token";
    auto account = m_accounts.Find(token->accountId);
    const std::string* user = request.Header("X-Zel-User-Id");
    if (!user || !account || NameOf(*user) != "gateway2|" + account->game + "|" + token->characterId)
        return "the token is not this user's";
    const std::string* mode = request.Header("X-Zel-Chat-Mode");
    // A missing mode header is accepted and treated as JSON.
    if (mode && *mode != "json") return "only the JSON envelope is served (enable_chat_json)";
    return {};
}

asio::awaitable<void> ChatHub::Serve(beast::ssl_stream<beast::tcp_stream>& stream, const Request& request) {
    // The upgrade request was already read into a Request, so it is rebuilt for Beast, which takes
    // the handshake's key and version from its headers. Using insert rather than set keeps
    // repeated headers.
    http::request<http::empty_body> upgrade;
    upgrade.method_string(request.method);
    upgrade.target(request.target);
    upgrade.version(11);
    for (const auto& [name, value] : request.headers) upgrade.insert(name, value);
    ChatStream ws(stream);
    boost::system::error_code ec;
    co_await ws.async_accept(upgrade, asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return;
    ws.text(true);

    // Dereferenced without a test because CheckUpgrade refuses a request that lacks this header.
    const std::string userId = *request.Header("X-Zel-User-Id");
    const std::string clientId = request.Header("X-Zel-Client-Id") ? *request.Header("X-Zel-Client-Id") : "";
    // Cuts the resource but keeps the domain: "gateway2|g|7@chat/phone" becomes
    // "gateway2|g|7@chat", the form in which receivers are matched.
    const std::string user = userId.substr(0, userId.find('/'));
    auto state = m_state;
    auto peer = std::make_shared<Peer>(co_await asio::this_coro::executor);
    int id = 0;
    {
        std::lock_guard lock(state->mutex);
        id = state->nextConnection++;
        // From here other connections can queue messages for this one; they wait in the outbox
        // until the writer starts.
        state->open[id] = {user, peer};
        state->connections.push_back(
            Json{{"id", id}, {"user", user}, {"client_id", clientId}, {"mode", "json"}, {"open", true}});
    }
    // The writer sends what any connection queued for this one, in order.
    asio::co_spawn(peer->executor, WriteOut(peer, ws), asio::detached);

    beast::flat_buffer frame;
    for (;;) {
        co_await ws.async_read(frame, asio::redirect_error(asio::use_awaitable, ec));
        if (ec) break;
        const std::string text = beast::buffers_to_string(frame.data());
        // A read appends to the buffer, so without this the next message would arrive glued to the
        // previous one.
        frame.consume(frame.size());
        state->OnText(id, user, text);
    }
    {
        std::lock_guard lock(state->mutex);
        // Leaving the map and the rooms comes first, so no new message is addressed to this id;
        // posts already under way are dropped once closed is set.
        state->open.erase(id);
        for (auto& [room, members] : state->rooms) members.erase(id);
        for (auto& c : state->connections)
            if (c["id"] == id) c["open"] = false;
    }
    peer->closed = true;
    peer->wake.cancel();
    // The writer holds the stream: the frame that owns it waits for its end.
    asio::steady_timer pause(peer->executor);
    while (!peer->writerDone) {
        // Closing the socket makes a write that is still pending fail, so a writer stuck on a dead
        // connection ends too. Returning earlier would destroy ws while the writer still uses it.
        beast::get_lowest_layer(stream).socket().close(ec);
        pause.expires_after(std::chrono::milliseconds(5));
        co_await pause.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    }
}

nlohmann::json ChatHub::Records() const {
    std::lock_guard lock(m_state->mutex);
    Json messages = Json::array();
    for (const auto& m : m_state->messages) messages.push_back(m);
    // Json here is the ordered variant, a different type from the returned nlohmann::json, so the
    // value is carried over as text.
    return nlohmann::json::parse(Json{
        {"connections", m_state->connections},
        {"received", m_state->received},
        {"messages", messages}}.dump());
}

}  // namespace QvnBackend
