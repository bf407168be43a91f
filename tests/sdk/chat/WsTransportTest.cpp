// The WebSocket chat transport against a real wss peer on 127.0.0.1 (the local chat test
// server, the test CA): login and session reuse, sending with its acknowledgements, mute
// and replies, receiving and the notifications that become SDK events, rooms, pings.

#include <gtest/gtest.h>

#include <any>

#include "ChatTestSupport.hpp"
#include "apps/DemoPhone/ChatSocketLibrary.hpp"
#include "apps/DemoPhone/JavaFakes.hpp"
#include "engine/Log.hpp"
#include "sdk/chat/ChatClient.hpp"
#include "sdk/chat/ConnectionMgr.hpp"
#include "sdk/chat/WebSocket/WsChatManager.hpp"
#include "sdk/core/Names/ZelSwitch.hpp"
#include "sdk/core/SDKAppInfo.hpp"
#include "sdk/core/Utils/GlobalUtil.hpp"
#include "sdk/core/Utils/LogUtil.hpp"
#include "sdk/core/V3SDKManager.hpp"
#include "support/Nginx.hpp"
#include "support/WsChatServer.hpp"

namespace {

using namespace Zel::Chat;
using Json = nlohmann::ordered_json;
using ZelChatTest::Pump;
using ZelChatTest::RecordingHandler;

using ZelChatTest::Envelope;
using ZelChatTest::kPeer;
using ZelChatTest::kToken;
using ZelChatTest::kUser;
using ZelChatTest::TextBody;
using WsTransport = ZelChatTest::WsChatCase;

TEST_F(WsTransport, LoginCarriesTheTokenOnlyInTheUpgradeAndSessionsAreReused) {
    Zel::Utils::LogUtil::SetInternalLogEnable(true);
    Engine::LogCapture capture;
    LoginAs(kUser);
    EXPECT_EQ(LastLogin(), (std::vector<std::string>{"true", ""}));
    ASSERT_EQ(server.Upgrades().size(), 1u);
    const auto up = server.Upgrades()[0];
    EXPECT_EQ(up.authorization, std::string("Bearer ") + kToken);
    EXPECT_EQ(up.userId, kUser);
    EXPECT_EQ(up.mode, "json");
    EXPECT_EQ(up.clientId, Zel::V3SDKManager::Instance().appInfo().ClientId());
    EXPECT_EQ(up.target.find(kToken), std::string::npos);
    EXPECT_TRUE(ConnectionMgr::Instance().IsOnline());

    // Same user while the library is online: no new library login.
    LoginAs(kUser);
    EXPECT_EQ(LastLogin(), (std::vector<std::string>{"true", ""}));
    client->ReConnect();
    ASSERT_TRUE(Pump([&] { return handler->Count("OnReLogin") == 1; }));
    EXPECT_EQ(handler->Named("OnReLogin")[0].args, (std::vector<std::string>{"true", ""}));
    EXPECT_EQ(server.Upgrades().size(), 1u);

    for (const auto& entry : capture.Entries()) {
        EXPECT_EQ(entry.message.find(kToken), std::string::npos) << entry.message;
    }
    EXPECT_TRUE(capture.Contains("WsChatManager Login, clientID:"));
    bool journaled = false;
    for (const auto& e : Engine::JavaBridge::Journal()) {
        if (e.method != "login") continue;
        journaled = true;
        EXPECT_EQ(e.args.at(3), "***");
        for (const auto& a : e.args) EXPECT_EQ(a.find(kToken), std::string::npos);
    }
    EXPECT_TRUE(journaled);
    Zel::Utils::LogUtil::SetInternalLogEnable(false);
}

TEST_F(WsTransport, RefusedUpgradesUntrustedServersAndMalformedUsersFail) {
    LoginAs(kUser, "wrong-token");
    EXPECT_EQ(LastLogin(), (std::vector<std::string>{"false", "连接至聊天服失败!!!"}));
    EXPECT_FALSE(ConnectionMgr::Instance().IsOnline());
    ASSERT_EQ(server.Upgrades().size(), 1u);
    EXPECT_FALSE(server.Upgrades()[0].accepted);

    // The system store does not know the test CA: the TLS handshake must fail.
    DemoPhone::ChatSocketLibrary::Install({});
    WsChatManager::Instance().ResetForTests();
    client = std::make_unique<ChatClient>(handler, dir.Path().string(), false, false, 15, 0);
    LoginAs(kPeer);
    EXPECT_EQ(LastLogin(), (std::vector<std::string>{"false", "连接至聊天服失败!!!"}));
    EXPECT_EQ(server.Upgrades().size(), 1u) << "no upgrade reached the server";

    auto cls = Engine::JavaBridge::Find(WsChatManager::ChatManagerClass);
    ASSERT_TRUE(cls);
    cls->ClearCalls();
    client->Login("no-domain", kToken, "127.0.0.1", server.Port(), 5);
    ASSERT_TRUE(Pump([&] { return handler->Count("OnLogin") == 3; }));
    EXPECT_EQ(LastLogin(), (std::vector<std::string>{"false", "连接至聊天服失败!!!"}));
    EXPECT_EQ(cls->CallCount("login"), 0u);
}

TEST_F(WsTransport, SendsAreAcknowledgedRefusedOrMuted) {
    LoginAs(kUser);
    const std::string id = client->SendMessage(
        kPeer, MsgType::PeerToPeer, PayloadHelper::CreateTextPayloadValue(std::string("hello"), std::nullopt),
        std::string("{\"playerID\":\"p1\"}"));
    EXPECT_EQ(id.size(), 36u);
    ASSERT_TRUE(Pump([&] { return handler->Count("OnSendMessageComplete") == 1; }));
    const auto done = handler->Named("OnSendMessageComplete")[0].message;
    EXPECT_EQ(done.id, id);
    EXPECT_EQ(done.dbid, "") << "the local copy, not the server's stored record";
    EXPECT_EQ(done.from, kUser);
    EXPECT_EQ(done.to, kPeer);
    ASSERT_TRUE(done.payload && done.payload->textPayloadValue);
    EXPECT_EQ(done.payload->textPayloadValue->content, std::optional<std::string>("hello"));
    const Json sent = SentChats().at(0);
    EXPECT_EQ(sent["chat_type"], "chat");
    EXPECT_EQ(sent["sender_jid"], kUser);
    EXPECT_EQ(sent["dbid"], 0);
    EXPECT_EQ(sent["tid"], 0);
    EXPECT_EQ(sent["refer_message"], "");
    EXPECT_EQ(sent["userdata"], "");
    EXPECT_EQ(Json::parse(sent["body"].get<std::string>())["textPayloadValue"]["content"], "hello");

    // A second answer with the same id runs the same handler again.
    server.Push(kUser, Envelope("chat_ack", id, "", true));
    ASSERT_TRUE(Pump([&] { return handler->Count("OnSendMessageComplete") == 2; }));

    server.SetAckFailure("blocked word");
    client->SendMessage("room@muc.zelchat", MsgType::PeerToGroup,
                        PayloadHelper::CreateTextPayloadValue(std::string("x"), std::nullopt), std::nullopt);
    ASSERT_TRUE(Pump([&] { return handler->Count("OnSendMessageFailed") == 1; }));
    EXPECT_EQ(handler->Named("OnSendMessageFailed")[0].args, std::vector<std::string>{"blocked word"});
    EXPECT_EQ(handler->Named("OnSendMessageFailed")[0].message.messageType, MsgType::PeerToGroup);

    server.SetAckFailure(std::nullopt);
    server.SetMuted(kUser, true);
    client->SendMessage(kPeer, MsgType::PeerToPeer,
                        PayloadHelper::CreateTextPayloadValue(std::string("y"), std::nullopt), std::nullopt);
    ASSERT_TRUE(Pump([&] { return handler->Count("OnSendMessageFailedWithMute") == 1; }));
    const auto mute = handler->Named("OnSendMessageFailedWithMute")[0];
    EXPECT_EQ(mute.args, (std::vector<std::string>{"you are muted", "no error"}));
    EXPECT_TRUE(!mute.message.id && !mute.message.from) << "the muted message is not identified";

    // Without a payload value nothing is sent, yet an id comes back.
    const size_t before = SentChats().size();
    EXPECT_FALSE(client->SendMessage(kPeer, MsgType::PeerToPeer, nullptr, std::nullopt).empty());
    ZelChatTest::PumpOnce();
    EXPECT_EQ(SentChats().size(), before);
}

TEST_F(WsTransport, RepliesJoinTheChainOfTheMessageTheyAnswer) {
    LoginAs(kUser);
    struct Case {
        std::string tid, dbid;
        int64_t wireTid;
        std::string localTid;
    };
    const Case cases[] = {{"0", "55", 55, "0"}, {"", "56", 56, "56"}, {"77", "57", 77, "77"}};
    size_t n = 0;
    for (const auto& c : cases) {
        ChatMessage refer;
        refer.tid = c.tid;
        refer.dbid = c.dbid;
        refer.payload = PayloadHelper::CreatePayload(
            PayloadHelper::CreateTextPayloadValue(std::string("q"), std::nullopt),
            std::string("{\"playerID\":\"p9\"}"));
        client->SendMessage(kPeer, MsgType::PeerToPeer,
                            PayloadHelper::CreateTextPayloadValue(std::string("re"), std::nullopt),
                            std::nullopt, refer);
        ++n;
        ASSERT_TRUE(Pump([&] { return handler->Count("OnSendMessageComplete") == n; }));
        const Json sent = SentChats().back();
        EXPECT_EQ(sent["tid"], c.wireTid) << c.tid;
        EXPECT_EQ(sent["refer_character_id"], "p9");
        EXPECT_EQ(sent["refer_message"], refer.payload->ToJson());
        EXPECT_EQ(handler->Named("OnSendMessageComplete").back().message.tid, c.localTid);
    }
}

TEST_F(WsTransport, ReceivedMessagesAreMappedAndFailedOnesDropped) {
    LoginAs(kUser);
    Json content = {{"chat_type", "chat"},
                    {"bundle_id", "b"},
                    {"dbid", 9001},
                    {"message_publish_time", 0},
                    {"tid", 0},
                    {"sender_jid", kPeer},
                    {"receiver_jid", kUser},
                    {"message_sub_type", nullptr},
                    {"body", TextBody("hi")},
                    {"refer_message", ""},
                    {"refer_character_id", ""},
                    {"userdata", ""},
                    {"subject", ""}};
    server.Push(kUser, Envelope("chat", "m1", content.dump(), true));
    content["chat_type"] = "groupchat";
    content["receiver_jid"] = "room1@muc.zelchat";
    server.Push(kUser, Envelope("chat", "m2", content.dump(), true));
    server.Push(kUser, Envelope("chat", "m3", content.dump(), false, 404, "gone"));
    server.Push(kUser, Envelope("chat", "m4", nullptr, false, 405, "no record"));
    server.Push(kUser, Envelope("chat", "m5", content.dump(), false, 405, "muted"));
    ASSERT_TRUE(Pump([&] { return handler->Count("OnSendMessageFailedWithMute") == 1; }));
    const auto got = handler->Named("OnReceiveMessage");
    ASSERT_EQ(got.size(), 2u) << "the failed envelope without 405 gives no callback";
    EXPECT_EQ(handler->Named("OnSendMessageFailedWithMute")[0].args[0], "muted")
        << "a mute without a record is dropped";
    EXPECT_EQ(got[0].message.from, kPeer);
    EXPECT_EQ(got[0].message.to, kUser);
    EXPECT_EQ(got[0].message.dbid, "9001");
    EXPECT_EQ(got[0].message.timeStamp, 621355968000000000LL);
    EXPECT_EQ(got[0].message.messageType, MsgType::PeerToPeer);
    EXPECT_EQ(got[1].message.from, "room1@muc.zelchat");
    EXPECT_EQ(got[1].message.to, kUser);
    EXPECT_EQ(got[1].message.messageType, MsgType::PeerToGroup);
    for (const auto& call : handler->Calls()) {
        EXPECT_EQ(call.thread, std::this_thread::get_id()) << call.name << " ran off the main thread";
    }
}

TEST_F(WsTransport, NotificationsBecomeSdkEventsAndUnknownKindsAreDropped) {
    LoginAs(kUser);
    ZelChatTest::ChatEventRecorder recorder;
    auto& events = recorder.events;

    const std::vector<std::pair<std::string, int>> kinds = {
        {"NewMailToUser", 0},      {"NewMailToGroup", 1},   {"MailGroupMemberLeave", 3},
        {"MailGroupMemberAdd", 4}, {"MailStatusChange", 2}, {"SomethingElse", -2}};
    for (const auto& [kind, event] : kinds) {
        Json body = {
            {"payloadTypeInString", "mail"},
            {"payloadTypeInEnum", 5},
            {"mailAnnouncePayloadValue",
             {{"message_type", kind}, {"need_copy_mail_group_id", 7}, {"need_copy_mail_group_type", 2}}}};
        server.Push(kUser,
                    Envelope("notify", "n-" + kind, Json{{"from", "x"}, {"body", body.dump()}}.dump(), true));
    }
    Json chatNote = {{"payloadTypeInString", "chat"},
                     {"payloadTypeInEnum", 6},
                     {"notifyClientInfo", {{"notify_type", "attend_muc"}, {"muc_room_id", "r9"}}}};
    server.Push(kUser,
                Envelope("notify", "n-chat", Json{{"from", "x"}, {"body", chatNote.dump()}}.dump(), true));
    ASSERT_TRUE(Pump([&] { return events.size() == 6; }));
    EXPECT_EQ(recorder.Order(), (std::vector<int>{0, 1, 3, 4, 2, -1}));
    EXPECT_EQ(std::any_cast<std::vector<int64_t>>(events[1].second.at(0)), (std::vector<int64_t>{7, 2}));
    auto note = std::any_cast<std::shared_ptr<Payload>>(events[5].second.at(0));
    EXPECT_EQ(note->notifyClientInfo->muc_room_id, std::optional<std::string>("r9"));

    // An unknown kind is logged and dropped: it does not count as traffic (the login's own
    // answers are in by now).
    ASSERT_TRUE(Pump([&] { return handler->Count("OnSessionListInit") == 1; }));
    HeartBeat::Instance().SetReceiveStanzaUtcTime(0);
    Zel::Utils::LogUtil::SetInternalLogEnable(true);
    Engine::LogCapture capture;
    server.Push(kUser, Envelope("mystery", "u1", "", true));
    ASSERT_TRUE(Pump([&] { return capture.Contains("=>OnReceiveStanza UnKnown type,message : "); }));
    EXPECT_EQ(HeartBeat::Instance().ReceiveStanzaUtcTime(), 0);
    Zel::Utils::LogUtil::SetInternalLogEnable(false);

    // A mail notification without its mail value: the failure goes to standard output, nothing
    // fires, and the text does not count as traffic. The unknown text after it marks the
    // moment it has been handled (texts are handled in arrival order).
    Json bare = {{"payloadTypeInString", "mail"}, {"payloadTypeInEnum", 5}};
    Zel::Utils::LogUtil::SetInternalLogEnable(true);
    Engine::LogCapture after;
    testing::internal::CaptureStdout();
    server.Push(kUser, Envelope("notify", "n-bare", Json{{"from", "x"}, {"body", bare.dump()}}.dump(), true));
    server.Push(kUser, Envelope("mystery", "u2", "", true));
    const bool handled = Pump([&] { return after.Contains("=>OnReceiveStanza UnKnown type,message : "); });
    Zel::Utils::LogUtil::SetInternalLogEnable(false);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(handled);
    EXPECT_NE(out.find("a mail notification without its mail value"), std::string::npos) << out;
    EXPECT_EQ(events.size(), 6u);
    EXPECT_EQ(HeartBeat::Instance().ReceiveStanzaUtcTime(), 0);
}

TEST_F(WsTransport, RoomsAndPingsOverTheSocket) {
    Zel::Utils::LogUtil::SetInternalLogEnable(true);
    Engine::LogCapture capture;
    ChatClient::EnterRoom("mailgroup1@muc.zelchat", std::nullopt);
    EXPECT_TRUE(capture.Contains("聊天客没有登录"));
    Zel::Utils::LogUtil::SetInternalLogEnable(false);
    LoginAs(kUser);
    EXPECT_TRUE(SentOfType("presence").empty()) << "the offline entry sent nothing";

    client->EnterMucRoom("room1@muc.zelchat", std::string("pw"));
    ASSERT_TRUE(Pump([&] { return handler->Count("OnEnterMucRoom") == 1; }));
    EXPECT_EQ(handler->Named("OnEnterMucRoom")[0].args,
              (std::vector<std::string>{"room1@muc.zelchat", "true", ""}));
    EXPECT_EQ(WsChatManager::Instance().RoomPasswords().at("room1@muc.zelchat"), "pw");
    ChatClient::LeaveRoom("room1@muc.zelchat");
    ASSERT_TRUE(Pump([&] { return handler->Count("OnLeaveMucRoom") == 1; }));
    EXPECT_EQ(handler->Named("OnLeaveMucRoom")[0].args,
              (std::vector<std::string>{"room1@muc.zelchat", "true", ""}));

    HeartBeat::Instance().Ping();
    ASSERT_EQ(HeartBeat::Instance().HeartBeatFiredIdList().size(), 1u);
    const std::string pingId = HeartBeat::Instance().HeartBeatFiredIdList()[0];
    EXPECT_EQ(pingId.size(), 22u);
    ASSERT_TRUE(Pump([&] { return HeartBeat::Instance().HeartBeatFiredIdList().empty(); }))
        << "the echo clears it";
    EXPECT_GT(HeartBeat::Instance().ReceiveStanzaUtcTime(), 0);
    bool sawPing = false;
    for (const auto& r : server.ReceivedTexts()) {
        auto j = Json::parse(r.text);
        if (j["type"] == "ping") {
            sawPing = true;
            EXPECT_EQ(j["msg_id"], pingId);
            EXPECT_EQ(j["content"], "");
        }
    }
    EXPECT_TRUE(sawPing);
}

TEST_F(WsTransport, AFailingLibraryCallIsLeftToTheMainThreadQueue) {
    LoginAs(kUser);
    Engine::JavaBridge::Find(WsChatManager::ChatManagerClass)
        ->SetInstanceFailure("sendMessage", "java.lang.IllegalStateException", "socket gone");
    Engine::LogCapture capture;
    WsChatManager::Instance().SendMessage(std::string("raw text"));
    ASSERT_TRUE(Pump([&] { return capture.Contains("a queued action failed"); }));
    EXPECT_TRUE(capture.Contains("socket gone"));
    EXPECT_FALSE(capture.Contains("WsChatManager sendMessage Error:")) << "no text of its own";
}

}  // namespace

namespace {

TEST_F(WsTransport, WithJsonOffTheHeartbeatSendsTheXmppPingAsText) {
    Zel::ZelSwitch::ResetForTests();
    ZelChatTest::SetSwitches({{"enable_chat_json", "false"}});
    LoginAs(kUser);
    ASSERT_EQ(server.Upgrades().size(), 1u);
    EXPECT_EQ(server.Upgrades()[0].mode, "xml");
    HeartBeat::Instance().Ping();
    const std::string id = HeartBeat::Instance().HeartBeatFiredIdList().at(0);
    // The login's own XML-text exchanges (session list, history) come first.
    std::string text;
    ASSERT_TRUE(Pump([&] {
        for (const auto& r : server.ReceivedTexts())
            if (r.text.find("urn:xmpp:ping") != std::string::npos) text = r.text;
        return !text.empty();
    })) << "sent from the main-thread queue";
    EXPECT_EQ(text, WsChatManager::PingIqText(id, "zelchat"));
    EXPECT_NE(text.find(R"(<ping xmlns="urn:xmpp:ping"/>)"), std::string::npos);
    EXPECT_NE(text.find(R"(to="zelchat")"), std::string::npos);
}

}  // namespace
