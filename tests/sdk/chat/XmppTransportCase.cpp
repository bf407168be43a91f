/*
 * Runs a chat client and a second XMPP account against a prosody server started for each test.
 * SetUp starts the server, resets and installs the shared transport, passes the server's CA file
 * to the settings and only then builds the client; TearDown drops the client before it resets the
 * transport and the settings. The peer's sink stores stanzas under a mutex and WaitFor polls
 * copies of them, while PumpUntil calls the client's Update before each look at its predicate.
 */
#include "XmppTransportCase.hpp"

#include <future>
#include <thread>

#include "sdk/chat/ChatIds.hpp"
#include "sdk/chat/ChatImplement.hpp"
#include "sdk/core/SdkSettings.hpp"

namespace ZelChatTest {

using Zel::Chat::XmppClient;

XmppPeer::~XmppPeer() {
    if (m_client) m_client->Disconnect();
}

bool XmppPeer::Connect(const QvnTest::ProsodyServer& server, const std::string& user,
                       const std::string& password) {
    XmppClient::Settings settings;
    settings.userName = user;
    settings.domain = server.Domain();
    settings.password = password;
    settings.host = "127.0.0.1";
    settings.port = server.Port();
    settings.timeoutSeconds = 10;
    settings.caFile = server.CaFile().string();
    m_client = XmppClient::Create(settings);
    // Set before Connect so that no early stanza is missed. The sink captures this and locks
    // because it can run while the test thread reads the list.
    m_client->SetStanzaSink([this](const std::string&, const std::string& xml) {
        std::lock_guard lock(m_mutex);
        m_received.push_back(xml);
    });
    std::promise<bool> connected;
    auto done = connected.get_future();
    m_client->Connect([&connected](bool ok, const std::string&) { connected.set_value(ok); });
    // The 15 seconds exceed the client's own 10, so its time-out can be reported first; get() is
    // reached only once a result is ready.
    if (done.wait_for(std::chrono::seconds(15)) != std::future_status::ready || !done.get()) return false;
    Send("<presence/>");
    // Ready once the server answered a ping sent after the presence: messages to the bare
    // address are then delivered live rather than stored offline.
    std::promise<bool> pong;
    auto answered = pong.get_future();
    const std::string id = Zel::Chat::ChatIds::NewStanzaId();
    // The id in the stanza and the one given to SendIq must be the same for the reply to be
    // matched. An empty reply counts as no answer.
    m_client->SendIq(
        "<iq type='get' id='" + id + "' to='" + server.Domain() + "'><ping xmlns='urn:xmpp:ping'/></iq>", id,
        [&pong](const std::string& reply) { pong.set_value(!reply.empty()); });
    return answered.wait_for(std::chrono::seconds(10)) == std::future_status::ready && answered.get();
}

void XmppPeer::Send(const std::string& xml) { m_client->Send(xml); }

std::string XmppPeer::WaitFor(const std::vector<std::string>& fragments, std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    // Every pass searches from the oldest stanza, so one that came before the call matches too,
    // and repeating the same fragments returns the same stanza. The deadline is checked after the
    // search, which gives even a zero time-out one pass.
    for (;;) {
        for (const auto& xml : Received()) {
            bool all = true;
            for (const auto& f : fragments) all = all && xml.find(f) != std::string::npos;
            if (all) return xml;
        }
        if (std::chrono::steady_clock::now() > until) return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool XmppPeer::JoinRoom(const std::string& room, const std::string& nick, const std::string& password) {
    const std::string secret = password.empty() ? "" : "<password>" + password + "</password>";
    Send("<presence to='" + room + "/" + nick + "'><x xmlns='http://jabber.org/protocol/muc'>" + secret +
         "</x></presence>");
    // Status 110 marks the occupant's own presence. Recorded stanzas use double quotes, unlike the
    // text sent above.
    return !WaitFor({"from=\"" + room + "/" + nick + "\"", "status code=\"110\""}).empty();
}

std::vector<std::string> XmppPeer::Received() const {
    std::lock_guard lock(m_mutex);
    return m_received;
}

void XmppCase::SetUp() {
    if (QvnTest::ProsodyServer::Binary().empty())
        GTEST_SKIP() << "prosody is not installed: XMPP tests skipped";
    QvnTest::ProsodyConfig config;
    config.users = {{kUserName, kToken}, {kPeerName, kPeerPassword}};
    std::string error;
    ASSERT_TRUE(prosody.Start(config, dir.Path() / "prosody", &error)) << error;
    transport->ResetForTests();
    Zel::Chat::ChatImplement::Install(transport);
    TrustCa(prosody.CaFile().string());
    NewClient();
}

void XmppCase::TearDown() {
    client.reset();
    transport->ResetForTests();
    Zel::SdkSettings::ResetForTests();
}

void XmppCase::TrustCa(const std::string& caFile) {
    // Starts from the current values so that only the CA file changes; Set returns a value only
    // when it refuses.
    auto values = Zel::SdkSettings::Current();
    values.caFile = caFile;
    ASSERT_FALSE(Zel::SdkSettings::Set(values).has_value());
}

void XmppCase::NewClient(bool autoReconnect, int heartbeat) {
    client = std::make_unique<Zel::Chat::ChatClient>(handler, dir.Path().string(), false, autoReconnect,
                                                     heartbeat, 0);
}

void XmppCase::LoginAs(const std::string& user, const std::string& token) {
    // Counting from here makes a later login in the same test wait for its own outcome. A refusal
    // ends the wait as well, so callers check LastLogin.
    const size_t before = handler->Count("OnLogin");
    client->Login(user, token, "127.0.0.1", prosody.Port(), 5);
    ASSERT_TRUE(PumpUntil([&] { return handler->Count("OnLogin") > before; })) << "no login outcome";
}

bool XmppCase::PumpUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
    return Pump(
        [&] {
            client->Update();
            return pred();
        },
        timeout);
}

void XmppCase::Receive(const std::string& xml) { transport->OnReceiveStanzaText(xml); }

}  // namespace ZelChatTest
