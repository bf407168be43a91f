// The private session list: its file form (escaping, lines, merge at start-up, a torn
// line after a crash) in a temporary folder, and the list kept in step with the local wss
// chat server through a login, sends, receipts, deletions and a restart.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "ChatTestSupport.hpp"
#include "engine/Log.hpp"
#include "sdk/chat/InternalChatHandler.hpp"
#include "sdk/chat/SessionList.hpp"
#include "sdk/chat/WebSocket/WsChatJsonParts.hpp"
#include "sdk/chat/WebSocket/WsChatManager.hpp"
#include "sdk/core/Utils/LogUtil.hpp"

namespace {

using namespace Zel::Chat;
using Json = nlohmann::ordered_json;
using ZelChatTest::kPeer;
using ZelChatTest::kUser;
using ZelChatTest::Pump;
using ZelChatTest::TextBody;
using ZelChatTest::TextOf;

ChatMessage Message(const std::string& from, const std::string& to, const std::string& text, int64_t ticks,
                    MsgType type = MsgType::PeerToPeer) {
    ChatMessage m;
    m.id = "m-" + text;
    m.from = from;
    m.to = to;
    m.dbid = "d-" + text;
    m.payload =
        PayloadHelper::CreatePayload(PayloadHelper::CreateTextPayloadValue(text, std::nullopt), std::nullopt);
    m.messageType = type;
    m.timeStamp = ticks;
    return m;
}

TEST(SessionListFile, EscapingKeepsEveryFieldOnOneLine) {
    const std::pair<std::string, std::string> cases[] = {
        {"|", "%7c"},
        {"@", "%40"},
        {"/", "%2f"},
        {"{", "%7b"},
        {"\"", "%22"},
        {"é", "%c3%a9"},
        {"gateway2|7|42", "gateway2%7c7%7c42"},
        {"a b", "a+b"},
        {"\t\n", "%09%0a"},
        {"(x*y-z._~)", "(x*y-z._~)"},
        {"'`&;:<>=?\\!#%+$,}^[]", "%27%60%26%3b%3a%3c%3e%3d%3f%5c%21%23%25%2b%24%2c%7d%5e%5b%5d"},
    };
    for (const auto& [plain, escaped] : cases) {
        SCOPED_TRACE(plain);
        EXPECT_EQ(SessionList::Escape(plain), escaped);
        EXPECT_EQ(SessionList::Unescape(escaped), plain);
    }
    EXPECT_EQ(SessionList::ConvertStringToValidFileName("gateway2|7|42@x/y"), "gateway2_7_42_x_y");

    auto info = SessionInfo::CreateSessionInfo(Message(kPeer, kUser, "hi\tthere\n", 5), std::nullopt);
    const std::string line = SessionList::SerializeSessionInfo(kPeer, info, false);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 2);
    EXPECT_TRUE(line.ends_with("\tFalse"));
    auto parsed = SessionList::DeserializeSessionInfo(line);
    ASSERT_TRUE(parsed && parsed->info);
    EXPECT_EQ(parsed->key, kPeer);
    EXPECT_EQ(TextOf(parsed->info->latestMessage.payload), "hi\tthere\n");
    EXPECT_FALSE(parsed->deleted);
    const auto deletion =
        SessionList::DeserializeSessionInfo(SessionList::SerializeSessionInfo(kPeer, nullptr, true));
    ASSERT_TRUE(deletion);
    EXPECT_TRUE(deletion->deleted);
    EXPECT_FALSE(deletion->info);
    for (const char* bad : {"", "k\tnull", "k\t{bad\tFalse", "k\tnull\tmaybe"})
        EXPECT_FALSE(SessionList::DeserializeSessionInfo(bad)) << bad;
}

struct SessionListStartup : testing::Test {
    ZelChatTest::ChatScope scope;
    QvnTest::TempDir dir{"sessions"};
    std::shared_ptr<ZelChatTest::RecordingHandler> handler =
        std::make_shared<ZelChatTest::RecordingHandler>();
    void SetUp() override { GlobalValues::externalChatHandler = handler; }
    void TearDown() override { GlobalValues::externalChatHandler = nullptr; }

    std::string Line(const std::string& key, const std::string& text, int64_t ticks) {
        auto info = text.empty()
                        ? SessionInfo::CreateSessionInfo(std::nullopt)
                        : SessionInfo::CreateSessionInfo(Message(key, kUser, text, ticks), std::nullopt);
        return SessionList::SerializeSessionInfo(key, info, false);
    }
    std::string Deletion(const std::string& key) {
        return SessionList::SerializeSessionInfo(key, nullptr, true);
    }
};

TEST_F(SessionListStartup, LinesMergeInOrderAndTheFileIsRewrittenWhole) {
    const std::string a = "gateway2|g1|a@zelchat", b = "gateway2|g1|b@zelchat", c = "gateway2|g1|c@zelchat",
                      d = "gateway2|g1|d@zelchat", e = "gateway2|g1|e@zelchat";
    const std::string file = (dir.Path() / "sessionList_gateway2_g1_c1").string();
    std::string text;
    for (const std::string& line : {
             Line(a, "a1", 10), Deletion(a), Line(a, "a2", 20),     // added, deleted, added again: present
             Line(b, "b1", 10), Deletion(b),                        // deleted last: absent
             Line(c, "c1", 30), Line(c, "c2", 30), Line(c, "", 0),  // equal times: the later; none never wins
             Deletion(d), Line(d, "d1", 5),                         // deleted before seen, then added
             std::string("garbage line"), Line(e, "e1", 7).substr(0, 20),  // skipped
         })
        text += line + "\n";
    QvnTest::WriteFile(file, text);

    SessionList list;
    list.SetSavePath(dir.Path().string());
    list.InitSessionList("gateway2|g1|c1");
    EXPECT_EQ(list.SessionFilePath(), file);
    list.Flush();
    const auto sessions = list.GetSessionList();
    std::vector<std::string> keys;
    for (const auto& [key, info] : sessions) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{a, c, d}));
    EXPECT_EQ(TextOf(sessions.at(a)->latestMessage.payload), "a2");
    EXPECT_EQ(TextOf(sessions.at(c)->latestMessage.payload), "c2");
    EXPECT_EQ(TextOf(sessions.at(d)->latestMessage.payload), "d1");

    // Rewritten: one entry line per session, nothing else.
    const std::string rewritten = QvnTest::ReadFile(file);
    EXPECT_EQ(std::count(rewritten.begin(), rewritten.end(), '\n'), 3);
    for (const auto& [key, info] : sessions)
        EXPECT_NE(rewritten.find(SessionList::Escape(key)), std::string::npos);
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp."), std::string::npos)
            << "no temporary file left";
}

TEST_F(SessionListStartup, ATornLineFromACrashLosesOnlyItself) {
    const std::string a = "gateway2|g1|a@zelchat", b = "gateway2|g1|b@zelchat";
    const std::string file = (dir.Path() / "sessionList_u").string();
    QvnTest::WriteFile(file, Line(a, "a1", 10) + "\n" + Line(b, "b1", 10).substr(0, 30));  // died mid-line

    SessionList list;
    list.SetSavePath(dir.Path().string() + "/");
    list.SetSessionCacheEnable(false);
    list.InitSessionList("u");  // cache off: nothing read
    list.Flush();
    EXPECT_TRUE(list.GetSessionList().empty());
    list.SetSessionCacheEnable(true);
    list.InitSessionList("u");
    list.Flush();
    EXPECT_EQ(list.GetSessionList().size(), 1u);
    QvnTest::WriteFile(file, Line(a, "a1", 10) + "\n" + Line(b, "b1", 10).substr(0, 30));

    list.UpdateSessionList(Message(b, kUser, "b2", 50), kUser);  // appended after the torn line
    list.Flush();
    SessionList again;
    again.SetSavePath(dir.Path().string());
    again.InitSessionList("u");
    again.Flush();
    const auto sessions = again.GetSessionList();
    ASSERT_EQ(sessions.size(), 2u) << QvnTest::ReadFile(file);
    EXPECT_EQ(TextOf(sessions.at(b)->latestMessage.payload), "b2");
}

// The list holds message text: after an append (to a new file or to one an earlier version
// left readable) and after the start-up rewrite the file is the user's own.
TEST_F(SessionListStartup, TheFileIsTheUsersOwnAfterEveryWrite) {
    const std::string a = "gateway2|g1|a@zelchat";
    const auto mode = [](const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0u;
    };
    SessionList list;
    list.SetSavePath(dir.Path().string());
    list.InitSessionList("fresh");
    list.UpdateSessionList(Message(a, kUser, "secret text", 10), kUser);
    list.Flush();
    ASSERT_TRUE(std::filesystem::is_regular_file(list.SessionFilePath()));
    EXPECT_EQ(mode(list.SessionFilePath()), 0600u) << "a new file by append";

    const std::string old = (dir.Path() / "sessionList_old").string();
    QvnTest::WriteFile(old, Line(a, "a1", 10) + "\n");
    ::chmod(old.c_str(), 0644);
    list.InitSessionList("old");  // the start-up rewrite
    list.Flush();
    EXPECT_EQ(mode(old), 0600u) << "the rewrite";
    ::chmod(old.c_str(), 0644);
    list.UpdateSessionList(Message(a, kUser, "later", 20), kUser);
    list.Flush();
    EXPECT_EQ(mode(old), 0600u) << "an append to a file left readable";
}

TEST_F(SessionListStartup, UpdatesKindsAndAMissingFolder) {
    SessionList list;
    list.InitSessionList("u");  // no save path: no file
    EXPECT_EQ(list.SessionFilePath(), "");
    Zel::Utils::LogUtil::SetInternalLogEnable(true);
    Engine::LogCapture capture;
    const std::string room = "hall@muc.zelchat";
    list.UpdateSessionList(Message(kPeer, kUser, "p1", 100), kUser);
    list.UpdateSessionList(Message(kUser, kPeer + std::string("/res"), "p0", 50), kUser);  // older: nothing
    list.UpdateSessionList(Message(kUser, kPeer, "p2", 200), kUser);
    list.UpdateSessionList(room);
    list.UpdateSessionList(room);
    list.UpdateSessionList("  ");
    list.AddServerSessions({"gateway2|g1|far@zelchat", kPeer});
    list.Flush();
    Zel::Utils::LogUtil::SetInternalLogEnable(false);
    EXPECT_TRUE(capture.Contains("chat...SyncListToFile ex:"));
    EXPECT_TRUE(capture.Contains("chat=>UpdateSessionList...channelID is null, return"));

    EXPECT_EQ(handler->Count("OnSessionListUpdate"), 2u);
    ASSERT_EQ(handler->Count("OnSessionUpdate"), 1u);
    EXPECT_EQ(handler->Named("OnSessionUpdate")[0].args, std::vector<std::string>{kPeer});
    const auto all = list.GetSessionList();
    EXPECT_EQ(TextOf(all.at(kPeer)->latestMessage.payload), "p2");
    EXPECT_FALSE(all.at("gateway2|g1|far@zelchat")->hasLatestMessage);
    EXPECT_FALSE(all.at(room)->hasLatestMessage);
    EXPECT_EQ(list.GetSessionList(MsgType::PeerToPeer)->size(), 2u) << "by the key's kind without a message";
    EXPECT_EQ(list.GetSessionList(MsgType::PeerToGroup)->size(), 1u);

    const std::pair<std::optional<std::string>, MsgType> kinds[] = {
        {std::nullopt, MsgType::Error},
        {std::string(" "), MsgType::Error},
        {room, MsgType::PeerToGroup},
        {std::string(kPeer), MsgType::PeerToPeer},
        {std::string("x@other"), MsgType::Invalid},
    };
    for (const auto& [key, kind] : kinds)
        EXPECT_EQ(SessionList::ConvertSessionType(key), kind) << key.value_or("-");

    EXPECT_FALSE(list.RemoveSessions({"unknown", ""}));
    EXPECT_EQ(handler->Count("OnSessionListUpdate"), 2u) << "nothing removed: no callback";
    EXPECT_TRUE(list.RemoveSessions({room}));
    EXPECT_EQ(handler->Count("OnSessionListUpdate"), 3u);
}

using SessionSync = ZelChatTest::WsChatCase;

TEST_F(SessionSync, TheListFollowsTheServerAndSurvivesARestart) {
    server.AddRecord(Json{{"chat_type", "chat"},
                          {"message_publish_time", 1000},
                          {"sender_jid", kPeer},
                          {"receiver_jid", kUser},
                          {"body", TextBody("old")}}
                         .dump());
    LoginAs(kUser);
    ASSERT_TRUE(Pump([&] { return handler->Count("OnSessionListInit") == 1; }));
    EXPECT_EQ(handler->Named("OnSessionListInit")[0].args, (std::vector<std::string>{"true", "初始化成功"}));
    ASSERT_TRUE(client->GetSessionList().contains(kPeer)) << "the server's partner";
    EXPECT_FALSE(client->GetSessionList().at(kPeer)->hasLatestMessage);
    EXPECT_EQ(SentOfType("private_session").at(0), (Json{{"session_type", "private_chat"}}));
    EXPECT_TRUE(SentOfType("sync_private_session").empty()) << "no file yet: nothing uploaded";

    const std::string other = "gateway2|g1|c3@zelchat";
    client->SendMessage(other, MsgType::PeerToPeer,
                        PayloadHelper::CreateTextPayloadValue(std::string("yo"), std::nullopt), std::nullopt);
    ASSERT_TRUE(Pump([&] { return handler->Count("OnSendMessageComplete") == 1; }));
    EXPECT_EQ(handler->Count("OnSessionListUpdate"), 1u);
    const std::string room = "hall@muc.zelchat";
    client->EnterMucRoom(room, std::nullopt);
    ASSERT_TRUE(Pump([&] { return handler->Count("OnEnterMucRoom") == 1; }));
    client->SendMessage(room, MsgType::PeerToGroup,
                        PayloadHelper::CreateTextPayloadValue(std::string("all"), std::nullopt),
                        std::nullopt);
    ASSERT_TRUE(Pump([&] { return handler->Count("OnSendMessageComplete") == 2; }));
    EXPECT_EQ(client->GetGroupSessionList().size(), 1u);
    EXPECT_EQ(client->GetPrivateSessionList().size(), 2u);

    // A message to the server's partner writes its entry; the server's listing did not.
    client->SendMessage(kPeer, MsgType::PeerToPeer,
                        PayloadHelper::CreateTextPayloadValue(std::string("back"), std::nullopt),
                        std::nullopt);
    ASSERT_TRUE(Pump([&] { return handler->Count("OnSendMessageComplete") == 3; }));
    EXPECT_EQ(handler->Named("OnSessionUpdate").back().args, std::vector<std::string>{kPeer});
    client->DeleteSession(std::vector<std::string>{other, "unknown"});
    ASSERT_TRUE(WaitSent("delete_private_session"));
    EXPECT_EQ(SentOfType("delete_private_session").at(0),
              (Json{{"delete_private_session", {other, "unknown"}}}));
    EXPECT_FALSE(client->GetSessionList().contains(other));
    EXPECT_EQ(handler->Count("OnSessionListUpdate"), 3u);
    client->DeleteSession(std::vector<std::string>{});  // still asks the server, with no keys
    client->DeleteSession(std::nullopt);                // no array: nothing is asked
    client->DeleteSession(std::vector<std::string>{"unknown"});
    ASSERT_TRUE(WaitSent("delete_private_session", 3));
    EXPECT_EQ(SentOfType("delete_private_session").at(1), (Json{{"delete_private_session", Json::array()}}));
    EXPECT_EQ(SentOfType("delete_private_session").at(2), (Json{{"delete_private_session", {"unknown"}}}));
    EXPECT_EQ(handler->Count("OnSessionListUpdate"), 3u);
    auto* parts = WsChatJsonParts::Current();
    ASSERT_TRUE(parts);
    const std::string file = parts->sessions.SessionFilePath();
    EXPECT_EQ(std::filesystem::path(file).filename(), "sessionList_gateway2_g1_c1");
    parts->Flush();
    const std::string lines = QvnTest::ReadFile(file);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 4) << lines;

    // A new process: the file brings the room back, and the private keys are uploaded once.
    client.reset();
    WsChatManager::Instance().ResetForTests();
    DemoPhone::ChatSocketLibrary::Uninstall();
    DemoPhone::ChatSocketLibrary::Install({ca.caCert.string()});
    handler->Clear();
    NewClient();
    LoginAs(kUser);
    ASSERT_TRUE(Pump([&] { return handler->Count("OnSessionListInit") == 1; }));
    ASSERT_TRUE(WaitSent("sync_private_session"));
    const auto sessions = client->GetSessionList();
    EXPECT_TRUE(sessions.contains(room));
    EXPECT_TRUE(sessions.contains(kPeer));
    EXPECT_FALSE(sessions.contains(other));
    EXPECT_EQ(SentOfType("sync_private_session").at(0), (Json{{"sync_private_session", {kPeer}}}));
    LoginAs(kUser);  // the same user again: the list stays, no second upload
    Pump([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(SentOfType("sync_private_session").size(), 1u);
    EXPECT_TRUE(client->GetSessionList().contains(room));
}

}  // namespace
