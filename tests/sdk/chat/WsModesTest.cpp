// One table of WebSocket chat operations run in both of the transport's modes against the
// local wss chat server: XML text (the default, "enable_chat_json" off) and its JSON twin.
// Each row says what the game must receive; the rows are the same for both modes except
// where the two paths answer differently by design (named in the row). Also: a pushed
// sticky change reaches the game once, the server's clear order empties the local history
// and is acknowledged, and messages sent across a cut connection arrive once each.

#include <gtest/gtest.h>

#include <map>

#include "../SdkTestSupport.hpp"
#include "ChatTestSupport.hpp"
#include "sdk/chat/WebSocket/WsChatJsonParts.hpp"
#include "sdk/chat/WebSocket/WsChatManager.hpp"
#include "sdk/chat/Xmpp/XmppStanza.hpp"
#include "sdk/core/Names/ZelSwitch.hpp"
#include "sdk/core/Realm/RealmManager.hpp"
#include "sdk/core/Utils/GlobalUtil.hpp"

namespace {

using namespace Zel::Chat;
using Json = nlohmann::ordered_json;
using ZelChatTest::Call;
using ZelChatTest::kPeer;
using ZelChatTest::kUser;
using ZelChatTest::Pump;
using ZelChatTest::TextBody;
using ZelChatTest::TextOf;

constexpr const char* kRoom = "hall@muc.zelchat";

std::string Record(const std::string& type, const std::string& from, const std::string& to,
                   const std::string& text, int64_t publishMs, int64_t tid = 0) {
    return Json{{"chat_type", type},
                {"message_publish_time", publishMs},
                {"tid", tid},
                {"sender_jid", from},
                {"receiver_jid", to},
                {"message_sub_type", ""},
                {"body", TextBody(text)},
                {"refer_message", ""}}
        .dump();
}

// What the game saw of a list of messages: text, from, to, kind and time, one per line.
std::string Seen(const std::vector<ChatMessage>& messages) {
    std::string out;
    for (const auto& m : messages)
        out += TextOf(m.payload) + " " + m.from.value_or("-") + ">" + m.to.value_or("-") + " " +
               std::to_string(static_cast<int>(m.messageType)) + " " + std::to_string(m.timeStamp) + "\n";
    return out;
}

std::string Args(const Call& call) {
    std::string out;
    for (const auto& a : call.args) out += (out.empty() ? "" : "|") + a;
    return out;
}

struct WsModes : ZelChatTest::WsChatCase, testing::WithParamInterface<bool> {
    bool Json() const { return GetParam(); }

    void SetUp() override {
        Zel::ZelSwitch::ResetForTests();
        ZelChatTest::SetSwitches(
            {{"enable_chat_json", Json() ? "true" : "false"}, {"enable_sync_private_history", "true"}});
        WsChatCase::SetUp();
        if (IsSkipped()) return;
        DemoPhone::JavaFakes::SetFilesDir((dir.Path() / "files").string());
        Zel::RealmManager::Instance().ResetForTests();
        Zel::RealmManager::Instance().SetUserId("c1");
    }
    void TearDown() override {
        if (auto* parts = WsChatJsonParts::Current()) parts->Flush();
        Zel::RealmManager::Instance().ResetForTests();
        WsChatCase::TearDown();
    }
    static WsChatJsonParts& Parts() { return *WsChatJsonParts::Current(); }
    void LoginAndSync() {
        LoginAs(kUser);
        ASSERT_EQ(LastLogin(), (std::vector<std::string>{"true", ""}));
        ASSERT_EQ(server.Upgrades().back().mode, Json() ? "json" : "xml");
        ASSERT_TRUE(Pump([&] { return handler->Count("OnSessionListInit") >= 1; }));
        ASSERT_TRUE(Pump([] { return WsChatJsonParts::Current()->history._IsSyncPrivateHistoryOver; }));
    }
    std::vector<std::string> StoredTexts() {
        Parts().Flush();
        std::vector<std::string> out;
        for (const auto& row : Parts().history.GetPrivateMessageWithTimeDesc())
            out.push_back(TextOf(ChatMessage::CreateChatMessage(row).payload));
        return out;
    }
};

TEST_P(WsModes, OneTableOfOperationsGivesTheGameTheSameAnswers) {
    const int64_t r1 = server.AddRecord(Record("groupchat", kPeer, kRoom, "r1", 1000));
    server.AddRecord(Record("groupchat", kPeer, kRoom, "r2", 2000));
    server.AddRecord(Record("groupchat", kPeer, kRoom, "r3", 3000));
    server.AddRecord(Record("groupchat", kPeer, kRoom, "re1", 3500, r1));
    server.AddRecord(Record("chat", kPeer, kUser, "p1", 4000));
    server.AddRecord(Record("chat", kUser, kPeer, "p2", 5000));
    server.SetSticky(kRoom, TextBody("welcome"));
    LoginAndSync();
    EXPECT_EQ(StoredTexts(), (std::vector<std::string>{"p2", "p1"}))
        << "the private history was synchronised";
    EXPECT_TRUE(client->GetPrivateSessionList().contains(kPeer)) << "the server's private sessions";

    const auto ms = [](int64_t v) { return Engine::DateTime::UnixEpoch().AddMilliseconds(double(v)); };
    const auto ticks = [&](int64_t v) { return std::to_string(ms(v).Ticks()); };
    const std::string room = std::string(kRoom), peer = kPeer, user = kUser;
    struct Row {
        const char* name;
        std::function<void()> run;
        const char* callback;
        std::function<std::string(const Call&)> seen;
        std::string expected;
        std::string expectedXml;  // when the XML-text path answers differently by design
    };
    const auto messages = [](const Call& c) { return Args(c) + "\n" + Seen(c.messages); };
    const auto blackList = [](const Call& c) {
        std::string ids;
        for (const auto& id : c.list) ids += id + ",";
        return Args(c) + " " + ids;
    };
    const Row rows[] = {
        // A room record names the own user as receiver on the JSON path and the room in the
        // archived XMPP copy.
        {"room history before a time",
         [&] { client->GetHistoryMessageByTimeStamp(kRoom, ms(2500), false, 2); }, "OnHistoryMessage",
         messages,
         room + "|true|\nr1 " + room + ">" + user + " 2 " + ticks(1000) + "\nr2 " + room + ">" + user +
             " 2 " + ticks(2000) + "\n",
         room + "|true|\nr1 " + room + ">" + room + " 2 " + ticks(1000) + "\nr2 " + room + ">" + room +
             " 2 " + ticks(2000) + "\n"},
        {"room history after a time",
         [&] { client->GetHistoryMessageByTimeStamp(kRoom, ms(2500), true, 10); }, "OnHistoryMessage",
         messages,
         room + "|true|\nr3 " + room + ">" + user + " 2 " + ticks(3000) + "\nre1 " + room + ">" + user +
             " 2 " + ticks(3500) + "\n",
         room + "|true|\nr3 " + room + ">" + room + " 2 " + ticks(3000) + "\nre1 " + room + ">" + room +
             " 2 " + ticks(3500) + "\n"},
        {"nothing in range",
         [&] { client->GetHistoryMessageByTimeStamp("none@muc.zelchat", ms(9000), false, 5); },
         "OnHistoryMessage", messages, "none@muc.zelchat|true|\n"},
        {"private history from the local database",
         [&] { client->GetHistoryMessageByTimeStamp(kPeer, ms(9000), false, 5); }, "OnHistoryMessage",
         messages,
         peer + "|true|\np1 " + peer + ">" + user + " 1 " + ticks(4000) + "\np2 " + user + ">" + peer +
             " 1 " + ticks(5000) + "\n"},
        {"reply chain", [&] { client->GetReferenceMessage(kUser, kRoom, std::to_string(r1), 0, 10); },
         "OnReferenceMessage", messages,
         room + "|true|\nre1 " + room + ">" + user + " 2 " + ticks(3500) + "\n",
         room + "|true|\nre1 " + room + ">" + room + " 2 " + ticks(3500) + "\n"},
        {"sticky notice", [&] { client->GetStickyAnnouncementMessage(kRoom); }, "OnStickyAnnouncementMessage",
         [](const Call& c) { return Args(c) + " " + std::to_string(c.list.size()); }, room + "|true| 1"},
        {"stranger switch set", [&] { client->SetStrangerSwitch(false); }, "OnSetStrangerSwitchCallBack",
         [](const Call& c) { return c.args.at(0) + "|" + c.args.at(1); }, "true|false"},
        {"stranger switch read", [&] { client->GetStrangerSwitch(); }, "OnGetStrangerSwitchCallBack",
         [](const Call& c) { return c.args.at(0) + "|" + c.args.at(1); }, "true|false"},
        {"black list set",
         [&] {
             client->SetBlackList("g1", {"c7", "c8"});
         },
         "OnSetBlackListCallBack", blackList, "true|设置黑名单成功 c7,c8,"},
        // The JSON answer carries the empty text, the XML-text privacy read no message.
        {"black list read", [&] { client->GetBlackList(); }, "OnGetBlackListCallBack", blackList,
         "true| c7,c8,", "true|(absent) c7,c8,"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const size_t before = handler->Count(row.callback);
        row.run();
        ASSERT_TRUE(Pump([&] { return handler->Count(row.callback) > before; })) << "no " << row.callback;
        const Call call = handler->Named(row.callback).back();
        EXPECT_EQ(row.seen(call), !Json() && !row.expectedXml.empty() ? row.expectedXml : row.expected);
    }

    // Sticky notices the server does not hold: the JSON path reports nothing, the XML-text
    // path reports its (then empty) notice list.
    server.SetSticky(kRoom, std::nullopt);
    const size_t stickies = handler->Count("OnStickyAnnouncementMessage");
    client->GetStickyAnnouncementMessage(kRoom);
    if (Json()) {
        Pump([] { return false; }, std::chrono::milliseconds(400));
        EXPECT_EQ(handler->Count("OnStickyAnnouncementMessage"), stickies);
    } else {
        ASSERT_TRUE(Pump([&] { return handler->Count("OnStickyAnnouncementMessage") > stickies; }));
        EXPECT_TRUE(handler->Named("OnStickyAnnouncementMessage").back().list.empty());
    }

    // The XML-text path activates the privacy list after its first replacement.
    EXPECT_EQ(handler->Count("OnActiveBlackList"), Json() ? 0u : 1u);

    // Deleting a session deletes it on the server too.
    client->DeleteSession(std::vector<std::string>{kPeer});
    ASSERT_TRUE(Pump([&] {
        const auto left = server.PrivateSessions(kUser);
        return std::find(left.begin(), left.end(), kPeer) == left.end();
    }));
}

TEST_P(WsModes, APushedStickyChangeIsReportedOnce) {
    LoginAndSync();
    client->EnterMucRoom(kRoom, std::nullopt);
    ASSERT_TRUE(Pump([&] { return handler->Count("OnEnterMucRoom") == 1; }));
    server.SetSticky(kRoom, TextBody("changed"));
    ASSERT_TRUE(Pump([&] { return handler->Count("OnStickyAnnouncementMessage") == 1; }));
    Pump([] { return false; }, std::chrono::milliseconds(400));
    ASSERT_EQ(handler->Count("OnStickyAnnouncementMessage"), 1u);
    const Call call = handler->Named("OnStickyAnnouncementMessage")[0];
    ASSERT_EQ(call.list.size(), 1u);
    EXPECT_NE(call.list[0].find("changed"), std::string::npos) << call.list[0];
    EXPECT_EQ(call.args.at(1), "true");
    // The JSON push names the room, the XML-text push its full sender address.
    EXPECT_EQ(call.args.at(0), Json() ? std::string(kRoom) : std::string(kRoom) + "/admin");

    // A removed notice is not reported as a change on the JSON path; the XML-text path
    // reports the empty list.
    server.SetSticky(kRoom, std::nullopt);
    Pump([] { return false; }, std::chrono::milliseconds(400));
    EXPECT_EQ(handler->Count("OnStickyAnnouncementMessage"), Json() ? 1u : 2u);
}

// The member query goes out as the XMPP iq in both modes; only the XML-text mode reads an
// answer to it.
TEST_P(WsModes, TheMemberQueryGoesOutInBothModesAndIsAnsweredInXmlTextOnly) {
    LoginAndSync();
    WsChatManager::Instance().GetMucRoomMember(kRoom);
    std::string query;
    ASSERT_TRUE(Pump([&] {
        for (const auto& r : server.ReceivedTexts())
            if (r.text.rfind("<iq", 0) == 0 && r.text.find("muc#admin") != std::string::npos) query = r.text;
        return !query.empty();
    }));
    const size_t at = query.find("id=\"");
    ASSERT_NE(at, std::string::npos) << query;
    const std::string id = query.substr(at + 4, query.find('"', at + 4) - at - 4);
    server.Push(kUser, "<iq xmlns=\"jabber:client\" type=\"result\" id=\"" + id + "\" from=\"" + kRoom +
                           "\"><query xmlns=\"http://jabber.org/protocol/muc#admin\"><item jid=\"" + kPeer +
                           "\" nick=\"peer\" affiliation=\"Member\" role=\"Participant\"/></query></iq>");
    if (Json()) {
        Pump([] { return false; }, std::chrono::milliseconds(400));
        EXPECT_EQ(handler->Count("OnGetMucRoomMember"), 0u);
    } else {
        ASSERT_TRUE(Pump([&] { return handler->Count("OnGetMucRoomMember") == 1; }));
        EXPECT_EQ(handler->Named("OnGetMucRoomMember")[0].args,
                  (std::vector<std::string>{kRoom, "true", ""}));
    }
}

TEST_P(WsModes, TheClearOrderEmptiesTheLocalHistoryAndIsAcknowledged) {
    server.AddRecord(Record("chat", kPeer, kUser, "p1", 4000));
    LoginAndSync();
    ASSERT_EQ(StoredTexts(), (std::vector<std::string>{"p1"}));
    if (Json()) {
        server.Push(kUser, ZelChatTest::Envelope("clear_private_chat_notify", "clear-1", "", true));
        ASSERT_TRUE(WaitSent("clear_private_chat_notify_ack"));
    } else {
        server.Push(kUser,
                    std::string("<iq xmlns=\"jabber:client\" type=\"set\" id=\"clear_private_chat_notify\""
                                " from=\"zelchat\" to=\"") +
                        kUser + "\"/>");
        ASSERT_TRUE(Pump([&] { return server.ClearAcks() == 1; })) << "acknowledged with empty to and from";
    }
    ASSERT_TRUE(Pump([] { return !WsChatJsonParts::Current()->history._IsSyncPrivateHistoryOver; }));
    EXPECT_TRUE(StoredTexts().empty());
    // Until the next login's synchronisation private history comes from the server again.
    client->GetHistoryMessageByTimeStamp(kPeer, Engine::DateTime::UtcNow(), false, 5);
    ASSERT_TRUE(Pump([&] { return handler->Count("OnHistoryMessage") == 1; }));
    ASSERT_EQ(handler->Named("OnHistoryMessage")[0].messages.size(), 1u);
    EXPECT_EQ(TextOf(handler->Named("OnHistoryMessage")[0].messages[0].payload), "p1");
}

// Numbered messages from the peer: some live, some while the connection is cut, some after
// it is back. Each one ends in the local history exactly once.
TEST_P(WsModes, AReconnectLosesAndDuplicatesNoMessage) {
    LoginAndSync();
    // Recent times: the login's expiry of old rows must not take part.
    int64_t at = std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::system_clock::now().time_since_epoch())
                     .count() -
                 60000;
    auto live = [&](int n) {
        const std::string record = Record("chat", kPeer, kUser, "seq" + std::to_string(n), at += 10);
        const int64_t dbid = server.AddRecord(record);
        auto delivered = Json::parse(record);
        delivered["dbid"] = dbid;
        if (Json()) {
            server.Push(kUser,
                        ZelChatTest::Envelope("chat", "m" + std::to_string(n), delivered.dump(), true));
        } else {
            Xmpp::Message message;
            message.SetTypeText("chat");
            message.SetFrom(std::string(kPeer) + "/res");
            message.SetTo(kUser);
            message.SetId("m" + std::to_string(n));
            message.SetDbid(std::to_string(dbid));
            message.SetAttribute("message_publish_time", std::to_string(at));
            message.SetBody(TextBody("seq" + std::to_string(n)));
            server.Push(kUser, message.ToXml());
        }
    };
    for (int n = 1; n <= 3; ++n) live(n);
    ASSERT_TRUE(Pump([&] { return handler->Count("OnReceiveMessage") == 3; }));
    server.CutConnections();
    for (int n = 4; n <= 7; ++n)
        server.AddRecord(Record("chat", kPeer, kUser, "seq" + std::to_string(n), at += 10));
    // The connection is gone; the client drops it and the game logs in again.
    client->Disconnect();
    const size_t upgrades = server.Upgrades().size();
    LoginAs(kUser);
    ASSERT_EQ(LastLogin().at(0), "true");
    ASSERT_GT(server.Upgrades().size(), upgrades) << "a new connection";
    for (int n = 8; n <= 10; ++n) live(n);
    ASSERT_TRUE(Pump([&] { return handler->Count("OnReceiveMessage") == 6; }));
    std::map<std::string, int> seen;
    ASSERT_TRUE(Pump([&] {
        seen.clear();
        for (const auto& text : StoredTexts()) ++seen[text];
        return seen.size() == 10;
    })) << "every message is stored: "
        << testing::PrintToString(seen);
    for (int n = 1; n <= 10; ++n) EXPECT_EQ(seen["seq" + std::to_string(n)], 1) << n;
    std::vector<std::string> received;
    for (const auto& c : handler->Named("OnReceiveMessage")) received.push_back(TextOf(c.message.payload));
    EXPECT_EQ(received, (std::vector<std::string>{"seq1", "seq2", "seq3", "seq8", "seq9", "seq10"}))
        << "live delivery in order, none twice";
}

INSTANTIATE_TEST_SUITE_P(Modes, WsModes, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& mode) {
                             return mode.param ? "Json" : "XmlText";
                         });

}  // namespace
