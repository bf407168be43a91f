// The local private-chat history: pages synchronised from the local wss chat server into
// the SDK's object database (a real SQLite file in the test's folder), private history
// served from it, live messages held until the synchronisation ends, the server's clear
// notice, expiry, the history switch, and a damaged database file.

#include <gtest/gtest.h>

#include "../SdkTestSupport.hpp"
#include "ChatTestSupport.hpp"
#include "sdk/chat/WebSocket/WsChatJsonParts.hpp"
#include "sdk/chat/WebSocket/WsChatManager.hpp"
#include "sdk/core/Names/ZelSwitch.hpp"
#include "sdk/core/Realm/RealmManager.hpp"

namespace {

using namespace Zel::Chat;
using Json = nlohmann::ordered_json;
using ZelChatTest::Envelope;
using ZelChatTest::kPeer;
using ZelChatTest::kUser;
using ZelChatTest::Pump;
using ZelChatTest::TextBody;
using ZelChatTest::TextOf;

std::string Record(const std::string& from, const std::string& to, const std::string& text, int64_t publishMs,
                   int64_t dbid = 0) {
    Json r{{"chat_type", "chat"},
           {"message_publish_time", publishMs},
           {"tid", 0},
           {"sender_jid", from},
           {"receiver_jid", to},
           {"body", TextBody(text)}};
    if (dbid) r["dbid"] = dbid;
    return r.dump();
}

struct PrivateHistory : ZelChatTest::WsChatCase {
    void SetUp() override {
        WsChatCase::SetUp();
        if (IsSkipped()) return;
        Switches(true);
        DemoPhone::JavaFakes::SetFilesDir((dir.Path() / "files").string());
        Zel::RealmManager::Instance().ResetForTests();
        Zel::RealmManager::Instance().SetUserId("c1");
    }
    void TearDown() override {
        if (auto* parts = WsChatJsonParts::Current()) parts->Flush();
        Zel::RealmManager::Instance().ResetForTests();
        WsChatCase::TearDown();
    }
    // A switch read once keeps its value for the process: start the switches afresh.
    static void Switches(bool history) {
        Zel::ZelSwitch::ResetForTests();
        ZelChatTest::SetSwitches(
            {{"enable_chat_json", "true"}, {"enable_sync_private_history", history ? "true" : "false"}});
        Zel::Utils::GlobalUtil::sIsWebsocketChat = true;
    }
    static WsChatJsonParts& Parts() { return *WsChatJsonParts::Current(); }
    std::vector<std::string> StoredTexts() {
        Parts().Flush();
        std::vector<std::string> out;
        for (const auto& row : Parts().history.GetPrivateMessageWithTimeDesc())
            out.push_back(TextOf(ChatMessage::CreateChatMessage(row).payload));
        return out;
    }
    bool WaitSynced() {
        return Pump([] { return WsChatJsonParts::Current()->history._IsSyncPrivateHistoryOver; });
    }
    std::vector<std::string> LastHistory() const {
        std::vector<std::string> out;
        const auto calls = handler->Named("OnHistoryMessage");  // kept: the loop reads into it
        for (const auto& m : calls.back().messages) out.push_back(TextOf(m.payload));
        return out;
    }
};

TEST_F(PrivateHistory, PagesFillTheDatabaseAndPrivateHistoryIsThenServedLocally) {
    std::vector<int64_t> dbids;
    for (int i = 1; i <= 45; ++i)
        dbids.push_back(server.AddRecord(i % 2 ? Record(kPeer, kUser, "m" + std::to_string(i), i * 1000)
                                               : Record(kUser, kPeer, "m" + std::to_string(i), i * 1000)));
    server.AddRecord(Record("gateway2|g1|x@zelchat", "gateway2|g1|y@zelchat", "not mine", 99));
    LoginAs(kUser);
    ASSERT_TRUE(WaitSynced());
    const auto pages = SentOfType("sync_private_chat");
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0], (Json{{"start", 0}, {"count", 20}})) << "an empty database starts at 0";
    EXPECT_EQ(pages[1]["start"], dbids[19]) << "then the newest stored row by time";
    EXPECT_EQ(pages[2]["start"], dbids[39]);
    EXPECT_EQ(StoredTexts().size(), 45u);
    ASSERT_TRUE(Pump([&] { return handler->Count("OnSessionUpdate") >= 1; }));
    EXPECT_EQ(handler->Named("OnSessionUpdate").back().args, std::vector<std::string>{kPeer});
    EXPECT_EQ(TextOf(client->GetSessionList().at(kPeer)->latestMessage.payload), "m45");

    struct Case {
        int64_t atMs;
        bool after;
        int count;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {7000, false, 5, {"m3", "m4", "m5", "m6", "m7"}},  // the five newest at or before, oldest first
        {7000, false, 0, {"m7"}},                          // below 1: one
        {40000, true, 3, {"m43", "m44", "m45"}},           // after: also the newest ones
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.atMs);
        const size_t before = handler->Count("OnHistoryMessage");
        client->GetHistoryMessageByTimeStamp(kPeer, Engine::DateTime::UnixEpoch().AddMilliseconds(c.atMs),
                                             c.after, c.count);
        ASSERT_TRUE(Pump([&] { return handler->Count("OnHistoryMessage") > before; }));
        EXPECT_EQ(LastHistory(), c.texts);
        EXPECT_EQ(handler->Named("OnHistoryMessage").back().args,
                  (std::vector<std::string>{kPeer, "true", ""}));
    }
    EXPECT_TRUE(SentOfType("muc_history").empty()) << "nothing asked of the server";
    client->GetHistoryMessageByTimeStamp("hall@muc.zelchat", Engine::DateTime::UnixEpoch(), true, 3);
    EXPECT_TRUE(WaitSent("muc_history")) << "rooms still ask the server";
}

TEST_F(PrivateHistory, LiveMessagesWaitForTheEndOfTheSynchronisation) {
    server.AddRecord(Record(kPeer, kUser, "stored", 1000));
    server.Silence("sync_private_chat");
    LoginAs(kUser);
    ASSERT_TRUE(WaitSent("sync_private_chat"));
    auto live = [&](const std::string& text, int64_t dbid) {
        const size_t before = handler->Count("OnReceiveMessage");
        server.Push(kUser,
                    Envelope("chat", "live-" + text, Record(kPeer, kUser, text, 5000 + dbid, dbid), true));
        ASSERT_TRUE(Pump([&] { return handler->Count("OnReceiveMessage") > before; }));
    };
    live("held", 9001);
    EXPECT_TRUE(StoredTexts().empty()) << "held back while the synchronisation runs";
    EXPECT_EQ(Parts().history._NeedSavePrivateHistory.size(), 1u);

    server.ClearOverrides();
    LoginAs(kUser);  // a login runs the synchronisation again
    ASSERT_TRUE(WaitSynced());
    ASSERT_TRUE(Pump([&] { return StoredTexts().size() == 2; }));
    EXPECT_EQ(StoredTexts(), (std::vector<std::string>{"held", "stored"}));
    EXPECT_TRUE(Parts().history._NeedSavePrivateHistory.empty());

    live("direct", 9002);
    ASSERT_TRUE(Pump([&] { return StoredTexts().size() == 3; })) << "after the end: stored at once";
    live("direct", 9002);  // the same dbid again: refused by the key, the first copy stays
    Pump([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(StoredTexts().size(), 3u);
}

TEST_F(PrivateHistory, TheClearNoticeDeletesTheDatabaseAndIsAcknowledgedEvenWithTheSwitchOff) {
    server.AddRecord(Record(kPeer, kUser, "one", 1000));
    LoginAs(kUser);
    ASSERT_TRUE(WaitSynced());
    ASSERT_EQ(StoredTexts().size(), 1u);
    const std::string path = Zel::RealmManager::Instance().DatabasePath("c1");
    ASSERT_TRUE(std::filesystem::exists(path));

    server.Push(kUser, Envelope("clear_private_chat_notify", "clear-1", "", true));
    ASSERT_TRUE(WaitSent("clear_private_chat_notify_ack"));
    EXPECT_EQ(SentOfType("clear_private_chat_notify_ack").at(0), Json(""));
    EXPECT_FALSE(Parts().history._IsSyncPrivateHistoryOver);
    EXPECT_TRUE(StoredTexts().empty()) << "a new, empty database";

    // Not synchronised now: private history goes to the server again.
    client->GetHistoryMessageByTimeStamp(kPeer, Engine::DateTime::UnixEpoch(), true, 3);
    EXPECT_TRUE(WaitSent("muc_history"));

    Switches(false);
    server.Push(kUser, Envelope("clear_private_chat_notify", "clear-2", "", true));
    EXPECT_TRUE(WaitSent("clear_private_chat_notify_ack", 2));
}

TEST_F(PrivateHistory, ExpiryKeepsThreeMonthsAndTheSwitchOffStopsEverything) {
    ZelTest::ManualClock clock(Engine::DateTime(2026, 6, 15, Engine::DateTimeKind::Utc));
    const int64_t limit = Engine::DateTime(2026, 3, 15, Engine::DateTimeKind::Utc).Ticks();
    auto row = [](const std::string& dbid, int64_t ticks) {
        ChatMessageDataBaseModel r;
        r.Dbid = dbid;
        r.Tid = "0";
        r.TimeStamp = ticks;
        r.From = kPeer;
        r.To = kUser;
        r.Body = TextBody(dbid);
        return r;
    };
    bool stored = false;
    Parts().history.AddPrivateChatToDB({row("kept", limit), row("gone", limit - 1), row("new", limit + 99)},
                                       [&] { stored = true; });
    ASSERT_TRUE(Pump([&] { return stored; }));
    Parts().history.DeleteExpiredMessagesAsync();
    ZelChatTest::PumpOnce();
    EXPECT_EQ(StoredTexts(), (std::vector<std::string>{"new", "kept"}));

    Switches(false);
    bool ran = false;
    Parts().history.AddPrivateChatToDB({row("x", limit)}, [&] { ran = true; });
    Pump([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_FALSE(ran) << "not even the completion";
    LoginAs(kUser);
    server.Push(kUser, Envelope("chat", "live", Record(kPeer, kUser, "unrecorded", 5000, 777), true));
    ASSERT_TRUE(Pump([&] { return handler->Count("OnReceiveMessage") == 1; }));
    Pump([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_TRUE(SentOfType("sync_private_chat").empty());
    EXPECT_TRUE(Parts().history._NeedSavePrivateHistory.empty());
    Switches(true);
    EXPECT_EQ(StoredTexts(), (std::vector<std::string>{"new", "kept"}));
}

TEST_F(PrivateHistory, ADamagedDatabaseFileReadsAsMissing) {
    Zel::RealmManager::Instance().ResetForTests();
    const std::string path = Zel::RealmManager::Instance().DatabasePath("c1");
    QvnTest::WriteFile(path, std::string(4096, 'x'));
    Zel::RealmManager::Instance().SetUserId("c1");  // cannot open it
    server.AddRecord(Record(kPeer, kUser, "again", 1000));
    LoginAs(kUser);
    ASSERT_TRUE(WaitSynced());
    ASSERT_TRUE(Pump([&] { return StoredTexts().size() == 1; }));
    EXPECT_EQ(SentOfType("sync_private_chat").at(0)["start"], 0);
}

}  // namespace
