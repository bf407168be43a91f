#pragma once
// A local WebSocket chat back end for tests: wss on 127.0.0.1 (a port chosen at start),
// with the test CA's server certificate. The upgrade must carry "Authorization: Bearer
// <token>" (else 401) and the user id header; every text a client sends is recorded.
//
// It answers the JSON envelopes as the chat back end does:
//   presence / unpresence -> the same kind and msg_id, result {"muc_jid","affiliation"}
//   chat                  -> "chat_ack" with the msg_id (success, or the failure set);
//                            the message, stamped with a dbid and a publish time, goes
//                            as kind "chat" to the receiver's connections (private) or to
//                            every other member of the room (group); a muted sender gets
//                            kind "chat" with success false and err_code 405 instead
//   ping                  -> echoed with the same msg_id
//   muc_history           -> the stored records of that room or partner, on one side of the
//                            time ("before": newest first cut, "after": oldest first cut),
//                            oldest first
//   chat_reply            -> the records whose tid is the asked one, paged by page/count
//   get_topping_notice    -> the room's sticky notice (SetSticky; a change is pushed as
//                            topping_notice_changed to the room's members)
//   get_/set_receive_stranger_chat_message_switch -> the user's switch (default true)
//   get_black_list / add_black_list -> the user's black list
//   private_session       -> the user's private partners (from records and uploads,
//                            minus deletions); sync_private_session / delete_private_session
//                            add and remove
//   sync_private_chat     -> the user's private records with a dbid above "start", in dbid
//                            order, "count" per page, "finished" on the last one
// With "enable_chat_json" off the texts are XMPP stanzas as XML and it answers as a chat
// server does: a room presence with the room's presence of the same id (from room/nick),
// an unavailable one likewise; a chat message goes to the receiver, a groupchat one to the
// room's other members from room/<sender's name>; the stranger-switch get and set iqs
// with their results; the archive, reply-chain, sticky-notice, session-list, private-history,
// privacy-list and room-member iqs from the same stored records and state (items first,
// then the iq result; a sticky notice and a history page answer with a message of the
// request's id). Chat messages are stored and stamped as in the JSON mode. Silence takes a
// stanza's element name too.
// A kind's answer can be overridden (success, result text, err_msg) or silenced. Other
// kinds are only recorded. Pushes go to a user's connections (or all).

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace QvnTest {

class WsChatServer {
public:
    struct Options {
        std::string certFile, keyFile;
        std::string token;       // the bearer token an upgrade must carry
        std::string path = "/";  // request target
        int port = 0;            // 0 = a free one (a restart may ask for the old one)
    };
    struct Upgrade {
        std::string target, authorization, clientId, userId, mode;
        bool accepted = false;
    };
    struct Received {
        int connection = 0;
        std::string userId;
        std::string text;
    };

    WsChatServer();
    ~WsChatServer();
    WsChatServer(const WsChatServer&) = delete;
    WsChatServer& operator=(const WsChatServer&) = delete;

    bool Start(const Options& options, std::string* error = nullptr);
    // Closes the listener and every connection at once (no close frame), as a dying peer.
    void Stop();
    // JSON "sync_private_chat" pages list their records newest first (the page is the
    // same: the oldest `count` above "start").
    void SetSyncPagesNewestFirst(bool newestFirst);
    // Drops every connection (no close frame) and keeps listening with the stored state.
    void CutConnections();
    int Port() const;

    std::vector<Upgrade> Upgrades() const;
    std::vector<Received> ReceivedTexts() const;
    int OpenConnections() const;
    // Polls until pred holds for the received texts or the timeout passes.
    bool WaitFor(const std::function<bool(const std::vector<Received>&)>& pred,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    bool WaitForConnections(int count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

    // Sends a text to every open connection of the user ("" = every connection).
    void Push(const std::string& userId, const std::string& text);

    void SetMuted(const std::string& userId, bool muted);
    // Answer every chat with a failed chat_ack carrying this err_msg (nothing: succeed).
    void SetAckFailure(std::optional<std::string> errMsg);
    void SetAnswerPings(bool answer);

    // A record as the server stores it (the chat content JSON); the server gives the dbid
    // unless the record has one. Answers the dbid.
    int64_t AddRecord(const std::string& recordJson);
    // The room's sticky notice (a Payload JSON text), or none; pushed to the room's members.
    void SetSticky(const std::string& room, std::optional<std::string> body);
    // Answers of this kind: success, the result text (nothing: null) and err_msg (nothing: null).
    void OverrideAnswer(const std::string& type, bool success, std::optional<std::string> result,
                        std::optional<std::string> errMsg);
    // No answer at all to this kind ("" clears every override and silence).
    void Silence(const std::string& type);
    void ClearOverrides();
    std::vector<std::string> BlackList(const std::string& userId) const;
    std::vector<std::string> PrivateSessions(const std::string& userId) const;
    // XML-text mode: clear acknowledgements seen with empty `to` and `from`.
    int ClearAcks() const;

    struct Impl;

private:
    std::shared_ptr<Impl> m_impl;
};

}  // namespace QvnTest
