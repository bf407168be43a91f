#pragma once
// A chat client on the XMPP transport against a private prosody (mandatory STARTTLS, a
// test CA), and a second account driven directly through an XMPP client as the peer.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ChatTestSupport.hpp"
#include "sdk/chat/ChatClient.hpp"
#include "sdk/chat/Xmpp/XmppClient.hpp"
#include "sdk/chat/Xmpp/XmppTransport.hpp"
#include "support/Prosody.hpp"

namespace ZelChatTest {

constexpr const char* kUserName = "gateway2|g1|c1";
constexpr const char* kPeerName = "gateway2|g1|c2";
constexpr const char* kPeerPassword = "peer-Pa55";
constexpr const char* kRoom = "r1@muc.zelchat";

// The second account: raw stanzas in, every received stanza recorded.
class XmppPeer {
public:
    ~XmppPeer();
    // Connects, sends its presence and waits until the server has processed it.
    bool Connect(const QvnTest::ProsodyServer& server, const std::string& user, const std::string& password);
    void Send(const std::string& xml);
    // Waits for a received stanza whose XML contains every fragment; "" when none came.
    std::string WaitFor(const std::vector<std::string>& fragments,
                        std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Joins a room and waits for its own presence there.
    bool JoinRoom(const std::string& room, const std::string& nick, const std::string& password = {});
    std::vector<std::string> Received() const;

private:
    std::shared_ptr<Zel::Chat::XmppClient> m_client;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_received;
};

struct XmppCase : testing::Test {
    ChatScope scope{false};
    QvnTest::TempDir dir{"xmppchat"};
    QvnTest::ProsodyServer prosody;
    std::shared_ptr<RecordingHandler> handler = std::make_shared<RecordingHandler>();
    std::unique_ptr<Zel::Chat::ChatClient> client;
    std::shared_ptr<Zel::Chat::XmppTransport> transport = Zel::Chat::XmppTransport::Instance();

    void SetUp() override;
    void TearDown() override;
    // The CA file the client trusts (the prosody test CA unless given).
    void TrustCa(const std::string& caFile);
    void NewClient(bool autoReconnect = false, int heartbeat = 15);
    void LoginAs(const std::string& user, const std::string& token = kToken);
    std::vector<std::string> LastLogin() const { return handler->Named("OnLogin").back().args; }
    std::string Account() const { return std::string(kUserName) + "@" + prosody.Domain(); }
    std::string PeerAccount() const { return std::string(kPeerName) + "@" + prosody.Domain(); }
    // Pumps the SDK queues and the facade's update until pred holds.
    bool PumpUntil(const std::function<bool()>& pred,
                   std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Runs one received stanza through the transport as if the server had sent it.
    void Receive(const std::string& xml);
};

}  // namespace ZelChatTest
