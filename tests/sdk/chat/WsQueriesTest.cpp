// The WebSocket transport's queries against the local wss chat server: room and partner
// history, reply chains, sticky notices (asked and pushed), the stranger switch and the
// black list, with the answers the server gives and the failures it can be told to give.

#include <gtest/gtest.h>

#include "ChatTestSupport.hpp"
#include "sdk/chat/WebSocket/WsChatJsonParts.hpp"
#include "sdk/chat/WebSocket/WsChatManager.hpp"

namespace {

using namespace Zel::Chat;
using Json = nlohmann::ordered_json;
using ZelChatTest::kPeer;
using ZelChatTest::kUser;
using ZelChatTest::Pump;
using ZelChatTest::TextBody;
using ZelChatTest::TextOf;
using WsQueries = ZelChatTest::WsChatCase;

constexpr const char* kRoom = "hall@muc.zelchat";

std::string Record(const std::string& type, const std::string& from, const std::string& to,
                   const std::string& text, int64_t publishMs, int64_t tid = 0) {
    return Json{{"chat_type", type},
                {"bundle_id", "b"},
                {"message_publish_time", publishMs},
                {"tid", tid},
                {"sender_jid", from},
                {"receiver_jid", to},
                {"message_sub_type", ""},
                {"body", TextBody(text)},
                {"refer_message", ""},
                {"refer_character_id", ""},
                {"userdata", ""},
                {"subject", ""}}
        .dump();
}

std::vector<std::string> Texts(const std::vector<ChatMessage>& messages) {
    std::vector<std::string> out;
    for (const auto& m : messages) out.push_back(TextOf(m.payload));
    return out;
}

TEST_F(WsQueries, HistoryOnBothSidesOfATimeUpdatesTheSessionWithItsNewestMessage) {
    for (int i = 1; i <= 5; ++i)
        server.AddRecord(Record("groupchat", kPeer, kRoom, "r" + std::to_string(i), i * 1000));
    LoginAs(kUser);
    ASSERT_TRUE(Pump([&] { return handler->Count("OnSessionListInit") == 1; }));

    const auto at = Engine::DateTime::UnixEpoch().AddMilliseconds(3000);
    client->GetHistoryMessageByTimeStamp(kRoom, at, false, 2);
    ASSERT_TRUE(Pump([&] { return handler->Count("OnHistoryMessage") == 1; }));
    auto call = handler->Named("OnHistoryMessage")[0];
    EXPECT_EQ(call.args, (std::vector<std::string>{kRoom, "true", ""}));
    EXPECT_EQ(Texts(call.messages), (std::vector<std::string>{"r2", "r3"}));
    EXPECT_EQ(call.messages[0].from, kRoom) << "a room message comes from the room";
    EXPECT_EQ(call.messages[0].messageType, MsgType::PeerToGroup);
    const Json sent = SentOfType("muc_history").at(0);
    EXPECT_EQ(sent, (Json{{"jid", kRoom}, {"timestamp", 3000}, {"direction", "before"}, {"count", 2}}));
    auto sessions = client->GetSessionList();
    ASSERT_TRUE(sessions.contains(kRoom));
    EXPECT_EQ(TextOf(sessions[kRoom]->latestMessage.payload), "r3");

    client->GetHistoryMessageByTimeStamp(kRoom, Engine::DateTime::UnixEpoch(), true, 10);
    ASSERT_TRUE(Pump([&] { return handler->Count("OnHistoryMessage") == 2; }));
    EXPECT_EQ(Texts(handler->Named("OnHistoryMessage")[1].messages),
              (std::vector<std::string>{"r1", "r2", "r3", "r4", "r5"}));
    EXPECT_EQ(SentOfType("muc_history").at(1)["timestamp"], 0) << "1970-01-01 is 0";
    EXPECT_EQ(SentOfType("muc_history").at(1)["direction"], "after");

    // Nothing in the asked range: success with no messages, the session untouched.
    handler->Clear();
    client->GetHistoryMessageByTimeStamp("empty@muc.zelchat", at, false, 5);
    ASSERT_TRUE(Pump([&] { return handler->Count("OnHistoryMessage") == 1; }));
    EXPECT_TRUE(handler->Named("OnHistoryMessage")[0].messages.empty());
    EXPECT_EQ(handler->Named("OnHistoryMessage")[0].args[1], "true");
    EXPECT_FALSE(client->GetSessionList().contains("empty@muc.zelchat"));
    EXPECT_EQ(handler->Count("OnSessionListUpdate"), 0u);

    // An answer without records gives no callback at all.
    server.OverrideAnswer("muc_history", true, std::nullopt, std::nullopt);
    client->GetHistoryMessageByTimeStamp(kRoom, at, false, 5);
    ASSERT_TRUE(WaitSent("muc_history", 4));
    ZelChatTest::PumpOnce();
    Pump([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(handler->Count("OnHistoryMessage"), 1u);
}

TEST_F(WsQueries, ReplyChainsArePagedAndLeaveTheSessionsAlone) {
    for (int i = 1; i <= 3; ++i)
        server.AddRecord(Record("chat", kPeer, kUser, "a" + std::to_string(i), i, 77));
    server.AddRecord(Record("chat", kPeer, kUser, "other", 9, 78));
    LoginAs(kUser);
    ASSERT_TRUE(Pump([&] { return handler->Count("OnSessionListInit") == 1; }));
    const auto before = client->GetSessionList();
    client->GetReferenceMessage("ignored", kPeer, "77", 0, 2);
    client->GetReferenceMessage("ignored", kPeer, "77", 1, 2);
    ASSERT_TRUE(Pump([&] { return handler->Count("OnReferenceMessage") == 2; }));
    EXPECT_EQ(Texts(handler->Named("OnReferenceMessage")[0].messages),
              (std::vector<std::string>{"a1", "a2"}));
    EXPECT_EQ(Texts(handler->Named("OnReferenceMessage")[1].messages), (std::vector<std::string>{"a3"}));
    EXPECT_EQ(handler->Named("OnReferenceMessage")[0].args, (std::vector<std::string>{kPeer, "true", ""}));
    EXPECT_EQ(SentOfType("chat_reply").at(1),
              (Json{{"jid", kPeer}, {"tid", "77"}, {"page", 1}, {"count", 2}}));
    EXPECT_EQ(client->GetSessionList().size(), before.size());
}

TEST_F(WsQueries, StickyNoticesAreReportedOnlyWhenTheyExist) {
    LoginAs(kUser);
    client->EnterRoom(kRoom, std::nullopt);
    ASSERT_TRUE(Pump([&] { return handler->Count("OnEnterMucRoom") == 1; }));

    client->GetStickyAnnouncementMessage(kRoom);  // none set: no callback
    ASSERT_TRUE(WaitSent("get_topping_notice"));
    server.SetSticky(kRoom, TextBody("welcome"));  // pushed as a change
    ASSERT_TRUE(Pump([&] { return handler->Count("OnStickyAnnouncementMessage") == 1; }));
    client->GetStickyAnnouncementMessage(kRoom);
    ASSERT_TRUE(Pump([&] { return handler->Count("OnStickyAnnouncementMessage") == 2; }));
    const std::string expected = std::string(kRoom) + "|" + kUser + "|welcome";
    for (const auto& call : handler->Named("OnStickyAnnouncementMessage")) {
        EXPECT_EQ(call.args, (std::vector<std::string>{kRoom, "true", ""}));
        EXPECT_EQ(call.list, std::vector<std::string>{expected});
    }
    EXPECT_EQ(SentOfType("get_topping_notice").at(0), (Json{{"muc_jid", kRoom}}));

    // Removing it pushes a change that is not reported; asking again reports nothing.
    server.SetSticky(kRoom, std::nullopt);
    client->GetStickyAnnouncementMessage(kRoom);
    ASSERT_TRUE(WaitSent("get_topping_notice", 3));
    server.OverrideAnswer("get_topping_notice", false, std::nullopt, "no");
    client->GetStickyAnnouncementMessage(kRoom);
    ASSERT_TRUE(WaitSent("get_topping_notice", 4));
    Pump([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(handler->Count("OnStickyAnnouncementMessage"), 2u);
}

TEST_F(WsQueries, StrangerSwitchAnswersAndFailures) {
    LoginAs(kUser);
    client->GetStrangerSwitch();
    ASSERT_TRUE(Pump([&] { return handler->Count("OnGetStrangerSwitchCallBack") == 1; }));
    client->SetStrangerSwitch(false);
    ASSERT_TRUE(Pump([&] { return handler->Count("OnSetStrangerSwitchCallBack") == 1; }));
    client->GetStrangerSwitch();
    ASSERT_TRUE(Pump([&] { return handler->Count("OnGetStrangerSwitchCallBack") == 2; }));
    EXPECT_EQ(SentOfType("set_receive_stranger_chat_message_switch").at(0),
              (Json{{"switch_name", "receive_stranger_chat_message"}, {"switch_value", false}}));
    EXPECT_EQ(SentOfType("get_receive_stranger_chat_message_switch").at(0)["switch_value"], false);

    struct Case {
        const char* name;
        bool success;
        std::optional<std::string> errMsg;
        std::vector<std::string> get, set;  // the callbacks' (success, isOn, message)
    };
    const Case cases[] = {
        // A null err_msg: absent for the record answer, the empty text for the text answer.
        {"failed without a message",
         false,
         std::nullopt,
         {"false", "false", "unknown error."},
         {"false", "true", ""}},
        {"failed with a message", false, "busy", {"false", "false", "busy"}, {"false", "true", "busy"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        handler->Clear();
        server.OverrideAnswer("get_receive_stranger_chat_message_switch", c.success, std::nullopt, c.errMsg);
        server.OverrideAnswer("set_receive_stranger_chat_message_switch", c.success, std::nullopt, c.errMsg);
        client->GetStrangerSwitch();
        client->SetStrangerSwitch(true);
        ASSERT_TRUE(Pump([&] {
            return handler->Count("OnGetStrangerSwitchCallBack") == 1 &&
                   handler->Count("OnSetStrangerSwitchCallBack") == 1;
        }));
        EXPECT_EQ(handler->Named("OnGetStrangerSwitchCallBack")[0].args, c.get);
        EXPECT_EQ(handler->Named("OnSetStrangerSwitchCallBack")[0].args, c.set);
    }
}

TEST_F(WsQueries, StrangerSwitchValuesRoundTrip) {
    LoginAs(kUser);
    client->GetStrangerSwitch();
    client->SetStrangerSwitch(false);
    client->GetStrangerSwitch();
    ASSERT_TRUE(Pump([&] { return handler->Count("OnGetStrangerSwitchCallBack") == 2; }));
    EXPECT_EQ(handler->Named("OnGetStrangerSwitchCallBack")[0].args,
              (std::vector<std::string>{"true", "true", ""}));
    EXPECT_EQ(handler->Named("OnSetStrangerSwitchCallBack")[0].args,
              (std::vector<std::string>{"true", "false", ""}));
    EXPECT_EQ(handler->Named("OnGetStrangerSwitchCallBack")[1].args,
              (std::vector<std::string>{"true", "false", ""}));
}

TEST_F(WsQueries, BlackListsAreWrittenAsChatAddressesAndReadBackAsCharacterIds) {
    LoginAs(kUser);
    client->SetBlackList("g1", {"c7", "c8"});
    ASSERT_TRUE(Pump([&] { return handler->Count("OnSetBlackListCallBack") == 1; }));
    EXPECT_EQ(handler->Named("OnSetBlackListCallBack")[0].args,
              (std::vector<std::string>{"true", "设置黑名单成功"}));
    EXPECT_EQ(handler->Named("OnSetBlackListCallBack")[0].list, (std::vector<std::string>{"c7", "c8"}));
    EXPECT_EQ(server.BlackList(kUser),
              (std::vector<std::string>{"gateway2|g1|c7@zelchat", "gateway2|g1|c8@zelchat"}));

    client->GetBlackList();
    ASSERT_TRUE(Pump([&] { return handler->Count("OnGetBlackListCallBack") == 1; }));
    EXPECT_EQ(handler->Named("OnGetBlackListCallBack")[0].args, (std::vector<std::string>{"true", ""}));
    EXPECT_EQ(handler->Named("OnGetBlackListCallBack")[0].list, (std::vector<std::string>{"c7", "c8"}));
    EXPECT_EQ(SentOfType("get_black_list").at(0), Json("")) << "the content is the empty text";

    // Entries of another form are skipped; an empty list is still a success.
    server.OverrideAnswer(
        "get_black_list", true,
        Json{{"black_list", {"a|b@zelchat", "gateway2|g1|c9@zelchat", "x|y|z|w@zelchat", "plain"}}}.dump(),
        std::nullopt);
    client->GetBlackList();
    ASSERT_TRUE(Pump([&] { return handler->Count("OnGetBlackListCallBack") == 2; }));
    EXPECT_EQ(handler->Named("OnGetBlackListCallBack")[1].list, std::vector<std::string>{"c9"});

    client->SetBlackList("g1", {});
    ASSERT_TRUE(WaitSent("add_black_list", 2));
    EXPECT_EQ(SentOfType("add_black_list").at(1), (Json{{"black_list", Json::array()}}));
    // Its answer must be in before the counts start afresh.
    ASSERT_TRUE(Pump([&] { return handler->Count("OnSetBlackListCallBack") == 2; }));

    server.OverrideAnswer("add_black_list", false, std::nullopt, "no");
    server.OverrideAnswer("get_black_list", false, std::nullopt, "no");
    handler->Clear();
    client->SetBlackList("g1", {"c1"});
    client->GetBlackList();
    ASSERT_TRUE(Pump([&] {
        return handler->Count("OnSetBlackListCallBack") == 1 && handler->Count("OnGetBlackListCallBack") == 1;
    }));
    EXPECT_EQ(handler->Named("OnSetBlackListCallBack")[0].args,
              (std::vector<std::string>{"false", "设置黑名单失败", "(no list)"}))
        << "a failed change answers no list";
    EXPECT_EQ(handler->Named("OnGetBlackListCallBack")[0].args, (std::vector<std::string>{"false", ""}));
}

}  // namespace
