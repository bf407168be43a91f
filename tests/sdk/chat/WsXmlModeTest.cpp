// The WebSocket chat transport with "enable_chat_json" off, against the local wss chat
// server in its XML mode: every text is one XMPP stanza as XML, sent and answered over the
// real socket on 127.0.0.1.

#include <gtest/gtest.h>

#include "ChatTestSupport.hpp"
#include "engine/Log.hpp"
#include "sdk/chat/ChatClient.hpp"
#include "sdk/chat/ConnectionMgr.hpp"
#include "sdk/chat/WebSocket/WsChatManager.hpp"
#include "sdk/chat/WebSocket/WsChatXmlParts.hpp"
#include "sdk/chat/Xmpp/XmppElement.hpp"
#include "sdk/chat/Xmpp/XmppStanza.hpp"
#include "sdk/core/Names/ZelSwitch.hpp"
#include "sdk/core/Utils/LogUtil.hpp"
#include "support/WsChatServer.hpp"

namespace {

using namespace Zel::Chat;
using ZelChatTest::kPeer;
using ZelChatTest::kUser;
using ZelChatTest::Pump;

constexpr const char* kRoom = "room1@muc.zelchat";

// Fixture whose login has already succeeded when a test body starts, so the tests deal only with
// stanzas after it. The helpers read the server's own record of received texts, while the tests
// read the client's side from the recorded callbacks.
struct WsXmlMode : ZelChatTest::WsChatCase {
    void SetUp() override {
        // The switches are reset and set before the base SetUp runs, because a switch that has
        // been read once keeps its value.
        Zel::ZelSwitch::ResetForTests();
        ZelChatTest::SetSwitches({{"enable_chat_json", "false"}});
        WsChatCase::SetUp();
        // A skip in the base SetUp leaves only that function, so without this check the login
        // below would still be tried.
        if (IsSkipped()) return;
        LoginAs(kUser);
        ASSERT_EQ(LastLogin(), (std::vector<std::string>{"true", ""}));
        // Proves that the switch reached the handshake. Without it a JSON connection would show up
        // only as confusing failures later on.
        ASSERT_EQ(server.Upgrades().at(0).mode, "xml");
    }
    // The texts the server received that start with this element.
    std::vector<std::string> SentXml(const std::string& root) const {
        std::vector<std::string> out;
        for (const auto& r : server.ReceivedTexts()) {
            // The name is matched as a prefix at position 0, so "message" finds "<message ..." but
            // not a text in which something else, such as an XML declaration, comes before the
            // element.
            if (r.text.rfind("<" + root, 0) == 0) out.push_back(r.text);
        }
        return out;
    }
    bool WaitXml(const std::string& root, size_t count) const {
        // The list handed to the predicate is ignored, since SentXml reads the server's record
        // itself. The test is "at least count", so further stanzas of the same name do no harm.
        return server.WaitFor([&](const std::vector<QvnTest::WsChatServer::Received>&) {
            return SentXml(root).size() >= count;
        });
    }
    // A chat message from the peer, as the server delivers it.
    static std::string PeerMessage(const std::string& id, const std::string& body) {
        // The sender carries a resource, "/res", so that a test can see it being cut off. The body
        // is the payload's JSON text, which the client must read back out of the XML.
        Xmpp::Message message;
        message.SetTypeText("chat");
        message.SetFrom(std::string(kPeer) + "/res");
        message.SetTo(kUser);
        message.SetId(id);
        message.SetDbid(std::string("77"));
        message.SetBody(body);
        return message.ToXml();
    }
};

TEST_F(WsXmlMode, MessagesGoOutAsStanzasAndComeBackToTheGame) {
    // The message goes to the sender's own account, so one call covers both directions. The
    // returned id is the thread through the test: the completion, the stanza on the wire and the
    // echo must all bear it.
    const std::string id = client->SendMessage(
        kUser, MsgType::PeerToPeer, PayloadHelper::CreateTextPayloadValue(std::string("hello"), std::nullopt),
        std::string("{\"playerID\":\"p1\"}"));
    ASSERT_TRUE(Pump([&] { return handler->Count("OnSendMessageComplete") == 1; }));
    EXPECT_EQ(handler->Named("OnSendMessageComplete")[0].message.id, id);
    // The completion is seen on the client's side, so the server's record is waited for separately
    // before its first entry is read.
    ASSERT_TRUE(WaitXml("message", 1));
    const std::string sent = SentXml("message")[0];
    EXPECT_EQ(sent.find("<?xml"), std::string::npos);
    auto stanza = Xmpp::As<Xmpp::Message>(Xmpp::XmppElement::FromXml(sent));
    ASSERT_TRUE(stanza) << sent;
    EXPECT_NE(sent.find("xmlns=\"jabber:client\""), std::string::npos) << "its namespace declared on it";
    EXPECT_EQ(stanza->Id(), id);
    EXPECT_EQ(stanza->TypeText(), "chat");
    EXPECT_EQ(stanza->From(), kUser);
    EXPECT_EQ(stanza->To(), kUser);

    // The server delivers it back to us (we are its receiver), and a peer's message too.
    ASSERT_TRUE(Pump([&] { return handler->Count("OnReceiveMessage") == 1; }));
    const auto echo = handler->Named("OnReceiveMessage")[0].message;
    EXPECT_EQ(echo.id, id);
    EXPECT_EQ(echo.messageType, MsgType::PeerToPeer);
    ASSERT_TRUE(echo.payload && echo.payload->textPayloadValue);
    EXPECT_EQ(echo.payload->textPayloadValue->content, std::optional<std::string>("hello"));

    const auto payload = PayloadHelper::CreatePayload(
        PayloadHelper::CreateTextPayloadValue(std::string("hi there"), std::nullopt), std::nullopt);
    // The peer's message is built here and pushed by the server, so it tests receiving apart from
    // anything the client has sent. It becomes the second OnReceiveMessage, index 1, after the
    // echo.
    server.Push(kUser, PeerMessage("m-peer", payload->ToJson()));
    ASSERT_TRUE(Pump([&] { return handler->Count("OnReceiveMessage") == 2; }));
    const auto got = handler->Named("OnReceiveMessage")[1].message;
    EXPECT_EQ(got.from, kPeer) << "the bare sender";
    EXPECT_EQ(got.dbid, "77");
    // The session is filed under the bare peer id, without the "/res" that the stanza carried.
    EXPECT_TRUE(client->GetSessionList().contains(kPeer));
}

TEST_F(WsXmlMode, RoomsAreEnteredAndLeftByPresence) {
    client->EnterMucRoom(kRoom, std::string("pw"));
    ASSERT_TRUE(Pump([&] { return handler->Count("OnEnterMucRoom") == 1; }));
    EXPECT_EQ(handler->Named("OnEnterMucRoom")[0].args, (std::vector<std::string>{kRoom, "true", ""}));
    EXPECT_EQ(WsChatManager::Instance().RoomPasswords().at(kRoom), "pw");
    // The first presence on the connection is expected to be the room entry. Its address is the
    // room, a slash and the nickname, here the player's own "gateway2|g1|c1", and the password
    // travels inside the stanza.
    const std::string entry = SentXml("presence").at(0);
    EXPECT_NE(entry.find(std::string("to=\"") + kRoom + "/gateway2|g1|c1\""), std::string::npos) << entry;
    EXPECT_NE(entry.find("<password>pw</password>"), std::string::npos) << entry;
    // The cast gives null if the manager works with other parts than the XML ones. The assertion
    // stops the test before the pointer is used.
    auto* parts = dynamic_cast<WsChatXmlParts*>(&WsChatManager::Instance().Parts());
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->StanzaCallbackCount(), 0u) << "the answer removed the entry";

    // A body-less groupchat message is a command: its subject becomes the room's title.
    server.Push(kUser, std::string("<message xmlns=\"jabber:client\" type=\"groupchat\" from=\"") + kRoom +
                           "/admin\"><subject>Lobby</subject></message>");
    ASSERT_TRUE(Pump([&] { return WsChatManager::Instance().RoomTitles().contains(kRoom); }));
    EXPECT_EQ(WsChatManager::Instance().RoomTitles().at(kRoom), "Lobby");
    // Looked at after the title has changed, which shows that the command was processed without
    // being reported as a chat message.
    EXPECT_EQ(handler->Count("OnReceiveMessage"), 0u);

    // Another member kicked out of the room while we hold its session: we enter again.
    ASSERT_TRUE(client->GetSessionList().contains(kRoom));
    // The address is the same room and nickname that the entry presence was sent to. No type other
    // than "unavailable" and no reason is given, and this alone must lead to the new entry.
    server.Push(kUser, std::string("<presence xmlns=\"jabber:client\" type=\"unavailable\" from=\"") + kRoom +
                           "/gateway2|g1|c1\"/>");
    ASSERT_TRUE(Pump([&] { return handler->Count("OnReEnterMucRoom") == 1; }));
    EXPECT_EQ(handler->Named("OnReEnterMucRoom")[0].args, (std::vector<std::string>{kRoom, "true", ""}));

    ChatClient::LeaveRoom(kRoom);
    ASSERT_TRUE(Pump([&] { return handler->Count("OnLeaveMucRoom") == 1; }));
    EXPECT_EQ(handler->Named("OnLeaveMucRoom")[0].args, (std::vector<std::string>{kRoom, "true", ""}));
    // The entry and the re-entry sent presences too, so the leaving one is looked for at the end
    // of the list.
    EXPECT_NE(SentXml("presence").back().find("type=\"unavailable\""), std::string::npos);
    EXPECT_FALSE(client->GetSessionList().contains(kRoom));

    // A late command message of the left room does not bring its session back.
    server.Push(kUser,
                std::string("<message xmlns=\"jabber:client\" type=\"groupchat\" id=\"late\" from=\"") +
                    kRoom + "/admin\"/>");
    // That a session does not come back cannot be waited for. An ordinary message is therefore
    // sent behind the late one, and once it has arrived the late one has had its chance to do
    // harm.
    const auto marker = PayloadHelper::CreatePayload(
        PayloadHelper::CreateTextPayloadValue(std::string("after"), std::nullopt), std::nullopt);
    server.Push(kUser, PeerMessage("after", marker->ToJson()));  // handled after it, in order
    ASSERT_TRUE(Pump([&] { return handler->Count("OnReceiveMessage") == 1; }));
    EXPECT_FALSE(client->GetSessionList().contains(kRoom));
}

TEST_F(WsXmlMode, StrangerSwitchQueriesAreAnsweredByIq) {
    // The order read, change, read matters: the first answer shows the switch on, the change turns
    // it off, and the last answer must show the server's new state. The second argument in each
    // callback is that state.
    client->GetStrangerSwitch();
    ASSERT_TRUE(Pump([&] { return handler->Count("OnGetStrangerSwitchCallBack") == 1; }));
    EXPECT_EQ(handler->Named("OnGetStrangerSwitchCallBack")[0].args,
              (std::vector<std::string>{"true", "true", "success"}));
    client->SetStrangerSwitch(false);
    ASSERT_TRUE(Pump([&] { return handler->Count("OnSetStrangerSwitchCallBack") == 1; }));
    EXPECT_EQ(handler->Named("OnSetStrangerSwitchCallBack")[0].args,
              (std::vector<std::string>{"true", "false", "saved"}));
    client->GetStrangerSwitch();
    ASSERT_TRUE(Pump([&] { return handler->Count("OnGetStrangerSwitchCallBack") == 2; }));
    EXPECT_EQ(handler->Named("OnGetStrangerSwitchCallBack")[1].args,
              (std::vector<std::string>{"true", "false", "success"}));
    for (const auto& iq : SentXml("iq")) EXPECT_EQ(iq.find("<?xml"), std::string::npos) << iq;
}

// Builds a stanza with exactly the given number of nested levels. The message itself is level one,
// so the loop adds depth - 1 elements: Nested(3) is a message holding an x that holds another x.
// The closing tags are put in front of the message's own closing tag.
std::string Nested(size_t depth) {
    std::string open = "<message xmlns=\"jabber:client\" type=\"chat\" id=\"deep\">", close = "</message>";
    for (size_t i = 1; i < depth; ++i) {
        open += "<x>";
        close.insert(0, "</x>");
    }
    return open + close;
}

TEST_F(WsXmlMode, UnreadableTextsAreDroppedAndTheNextOneStillServes) {
    // Internal logging is on for this test because its last check looks for a log line, and the
    // capture has to exist before the first bad text is pushed.
    Zel::Utils::LogUtil::SetInternalLogEnable(true);
    Engine::LogCapture capture;
    const auto payload = PayloadHelper::CreatePayload(
        PayloadHelper::CreateTextPayloadValue(std::string("ok"), std::nullopt), std::nullopt);
    const std::string good = PeerMessage("m1", payload->ToJson());
    // For both caps the text goes just past the limit: the body alone is one character longer than
    // the largest text allowed, and the nesting is one level deeper than allowed.
    const std::vector<std::string> bad = {
        "<message xmlns=\"jabber:client\" type=\"chat\"><body>cut",      // malformed
        good + good,                                                     // two roots
        "{\"type\":\"chat\",\"msg_id\":\"j1\"}",                         // JSON in XML mode
        PeerMessage("big", std::string(Xmpp::MaxXmlTextSize + 1, 'a')),  // past the size cap
        Nested(Xmpp::MaxXmlDepth + 1),                                   // past the depth cap
    };
    // The bad texts and the good one share a single connection. The arrival of "m1" therefore
    // shows that none of the bad ones closed it or left the reader in a broken state.
    for (const auto& text : bad) server.Push(kUser, text);
    server.Push(kUser, good);
    ASSERT_TRUE(Pump([&] { return handler->Count("OnReceiveMessage") == 1; }));
    EXPECT_EQ(handler->Named("OnReceiveMessage")[0].message.id, "m1");
    EXPECT_TRUE(capture.Contains("=>OnReceiveStanza a received stanza could not be read"));
    Zel::Utils::LogUtil::SetInternalLogEnable(false);
}

}  // namespace
