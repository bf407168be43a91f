#pragma once
// The gameplay's door to its game server: connect, disconnect, send raw message bodies,
// the connection state and its events. Main thread, except where noted; the events may
// be subscribed from any thread.

#include <google/protobuf/message.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/Event.hpp"

namespace Qvn {

class NetConnector;

class GameServer {
public:
    // A send found no connection; carries the message object (may be null).
    static Engine::Event<const google::protobuf::Message*>& MessageSendFailed();
    // An established connection ended (socket error code, 10101).
    static Engine::Event<int>& OnGatewayDisconnect();
    // A connect attempt has been started (address, port).
    static Engine::Event<const std::string&, int>& Connecting();
    // The result of a connect attempt (0 success, 10057 failure).
    static Engine::Event<int>& Connected();

    // Creates the connector "GSConnector" and subscribes to its results.
    static void Init();
    static void Connect(const std::string& address, int port, std::function<void(int)> callback = {});
    static void Disconnect();
    // Sends the first len bytes of msgData as one message body; raises MessageSendFailed
    // when not connected. Any thread.
    static void Send(const uint8_t* msgData, int len, const google::protobuf::Message* msg);

    static void OnConnect(int error);
    static void OnDisconnect(int error);

    static bool IsConnected();
    static bool IsConnecting();
    // "" at start; a new GUID text at every connect result.
    static std::string ConnectionID();
    static std::string Address();
    static int Port();
    static std::shared_ptr<NetConnector> Connector();
};

}  // namespace Qvn
