/*
 * Keeps one connector to the game server behind static functions and turns its results into
 * events. Init creates the connector and routes its two callbacks to OnConnect and OnDisconnect,
 * so it has to run before Connect can reach a server. The state lives in a single function-local
 * object, and OnConnect later uses the address and callback that Connect stored there.
 */
#include "core/Runtime/Net/GameServer.hpp"

#include <openssl/rand.h>

#include <random>

#include "common/Runtime/Debug/D.hpp"
#include "core/Runtime/Net/NetConnector.hpp"
#include "engine/MainThread.hpp"
#include "engine/Text/Format.hpp"
#include "engine/Text/Hex.hpp"
#include "network/Helper/Socket.hpp"

namespace Qvn {

namespace {

struct State {
    std::shared_ptr<NetConnector> connector;
    std::function<void(int)> callback;
    std::string connectionId;
    std::string address;
    int port = 0;
};

State& S() {
    static State s;
    return s;
}

// Takes 16 random bytes, from std::random_device if OpenSSL fails to deliver, and then fixes the
// version and variant bits: 0xAB in byte 6 becomes 0x4B, and 0xFF in byte 8 becomes 0xBF.
std::string NewGuid() {
    uint8_t b[16];
    if (RAND_bytes(b, sizeof b) != 1) {
        std::random_device rd;
        for (auto& x : b) x = static_cast<uint8_t>(rd());
    }
    b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
    b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
    std::string s;
    s.reserve(36);
    for (int i = 0; i < 16; ++i) {
        // Hyphens before bytes 4, 6, 8 and 10 give groups of 8-4-4-4-12 digits, 36 characters in
        // all.
        if (i == 4 || i == 6 || i == 8 || i == 10) s += '-';
        Engine::Hex::AppendByte(s, b[i]);
    }
    return s;
}

}  // namespace

// Built at the first call, so static initialisers in other files can already subscribe.
Engine::Event<const google::protobuf::Message*>& GameServer::MessageSendFailed() {
    static Engine::Event<const google::protobuf::Message*> e;
    return e;
}
Engine::Event<int>& GameServer::OnGatewayDisconnect() {
    static Engine::Event<int> e;
    return e;
}
Engine::Event<const std::string&, int>& GameServer::Connecting() {
    static Engine::Event<const std::string&, int> e;
    return e;
}
Engine::Event<int>& GameServer::Connected() {
    static Engine::Event<int> e;
    return e;
}

void GameServer::Init() {
    QVN_ASSERT_MAIN_THREAD();
    auto c = NetMgr::CreateConnector("GSConnector");
    S().connector = c;
    c->RegisterConnectResult([](int error) { OnConnect(error); });
    c->RegisterDisconnected([](int error) { OnDisconnect(error); });
}

void GameServer::Connect(const std::string& address, int port, std::function<void(int)> callback) {
    QVN_ASSERT_MAIN_THREAD();
    auto& s = S();
    // Stored before the connector starts, because OnConnect reads the address, port and callback.
    s.address = address;
    s.port = port;
    s.callback = std::move(callback);
    if (s.connector) s.connector->ConnectToServer(address, port);
    Connecting().RaiseGuarded(address, port);
    if (auto* d = D::I()) d->Log(Engine::Format("Connecting Server: {0}:{1}", address, port), __func__);
}

void GameServer::Disconnect() {
    QVN_ASSERT_MAIN_THREAD();
    if (auto c = S().connector) c->DisconnectFromServer();
}

void GameServer::Send(const uint8_t* msgData, int len, const google::protobuf::Message* msg) {
    // The copied pointer keeps the connector alive through the call, even if Init replaces it
    // meanwhile.
    auto c = S().connector;
    if (!c) {
        D::Error("Failed to send message: server not connected.");
    } else if (c->SendToServer(msgData, len)) {
        return;
    }
    // Reached without a connector as well as when the connector refuses the bytes.
    MessageSendFailed().RaiseGuarded(msg);
}

void GameServer::OnConnect(int error) {
    auto& s = S();
    if (auto* d = D::I())
        d->Log(Engine::Format(error == 0 ? "Server Connected: {0}:{1}" : "Failed to connect server: {0}:{1}",
                              s.address, s.port),
               __func__);
    // Replaced before the event is raised, so subscribers already see the new id, after a failed
    // attempt too.
    s.connectionId = NewGuid();
    Connected().RaiseGuarded(error);
    // Copied: the callback may start the next Connect, which replaces it.
    if (auto cb = s.callback) cb(error);
}

void GameServer::OnDisconnect(int error) {
    D::Error(Engine::Format("Server disconnected: {0}", std::string(Helper::SocketErrorName(error))));
    OnGatewayDisconnect().RaiseGuarded(error);
}

bool GameServer::IsConnected() { return S().connector && S().connector->IsConnected(); }
bool GameServer::IsConnecting() { return S().connector && S().connector->IsConnecting(); }
std::string GameServer::ConnectionID() { return S().connectionId; }
std::string GameServer::Address() { return S().address; }
int GameServer::Port() { return S().port; }
std::shared_ptr<NetConnector> GameServer::Connector() { return S().connector; }

}  // namespace Qvn
