#pragma once
// The chat service over WebSocket, as the chat back end serves the SDK's WebSocket transport:
// the phone's chat socket library upgrades a connection on an HTTPS port at "/" with
// "Authorization: Bearer <character token>" and the headers X-Zel-Client-Id, X-Zel-User-Id
// ("gateway2|<game>|<character id>@<chat domain>") and X-Zel-Chat-Mode ("json"); each text
// message is then one JSON envelope (game_id, type, msg_id, content, result, success,
// err_code, err_msg; content and result travel as JSON strings).
//
// Answered kinds: presence / unpresence (the room joined or left, affiliation "member"), chat
// (stored with a dbid and a publish time, "chat_ack" with the dbid to the sender, the message
// as kind "chat" to the room's other members or the receiver's connections), ping (echoed),
// muc_history, chat_reply, get_topping_notice (no notice), the stranger switch, the black list,
// private_session, sync_private_session / delete_private_session, sync_private_chat. Every
// received text and every stored message is kept for the admin API (GET /admin/chat).

#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "apps/qvn-backend/Accounts.hpp"
#include "apps/qvn-backend/Asio.hpp"
#include "apps/qvn-backend/Http.hpp"

namespace QvnBackend {

class ChatHub {
public:
    explicit ChatHub(Accounts& accounts);
    ~ChatHub();
    ChatHub(const ChatHub&) = delete;
    ChatHub& operator=(const ChatHub&) = delete;

    // Whether a request asks for the chat socket (a WebSocket upgrade of "/").
    static bool IsChatUpgrade(const Request& request);
    // Why the upgrade is refused ("" when the token is a live character token of the user named).
    std::string CheckUpgrade(const Request& request);
    // Serves an accepted upgrade until the connection ends.
    boost::asio::awaitable<void> Serve(boost::beast::ssl_stream<boost::beast::tcp_stream>& stream,
                                       const Request& request);

    // {"connections":[{id,user,client_id,mode,open}],"received":[{connection,user,type,msg_id,
    // content}],"messages":[stored chat records, in dbid order]}
    nlohmann::json Records() const;

    struct State;

private:
    Accounts& m_accounts;
    std::shared_ptr<State> m_state;
};

}  // namespace QvnBackend
