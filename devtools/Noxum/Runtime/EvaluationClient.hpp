#pragma once
// The transport's message handler for one console connection of the remote evaluation
// service. Each received message is one line; lines are queued for the main thread
// (EvaluationService::AddMessage) and answered there through Send.
//
// Rules:
// - Calls arrive on the transport's connection threads (IHandlerMessage's order).
// - The registry maps ID ("{address}:{port}" of the console) to its client. A reconnect from
//   the same address and port replaces the entry, so answers to lines sent before the
//   reconnect go to the new connection; a close removes the entry only while it is still
//   this client's.
// - When an access token is required, every line up to and including a line equal to the
//   token is answered here and never queued: "unauthorized" for a wrong line, "authorized"
//   for the token. A line that is too long or not UTF-8 is answered with an error and never
//   decoded or queued.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "network/Common/IConnection.hpp"

namespace Qvn::Noxum {

class EvaluationClient : public Net::Common::IHandlerMessage,
                         public std::enable_shared_from_this<EvaluationClient> {
public:
    static constexpr const char* Unauthorized = "unauthorized";
    static constexpr const char* Authorized = "authorized";

    void HandleInitialize(std::shared_ptr<Net::Common::IConnection> conn) override;
    void HandleConnected(bool v) override;
    void Handle(Net::Common::PooledStreamPtr msg) override;
    void HandleDisconnected() override {}
    void HandleClose() override;

    // Sends text (none counts as empty) as one message to the client of that ID; dropped when
    // the registry has none.
    static void Send(const std::string& id, std::optional<std::string_view> text);
    static size_t RegistryCount();
    // The token every console must send first; "" for none. Set by the service before it
    // listens; connections already open keep their state.
    static void SetRequiredToken(std::string token);

    std::string ID() const;

private:
    void Reply(std::string_view text);

    mutable std::mutex m_lock;
    std::shared_ptr<Net::Common::IConnection> m_connection;
    std::string m_id;
    bool m_authorized = false;
};

}  // namespace Qvn::Noxum
