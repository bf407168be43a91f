// The private-history synchronisation killed at random points: a child process logs in to
// the local wss chat server (kept by this process across the kills, pages listed newest
// first) and is killed while it stores pages. After 30 kills a last run finds every
// record the server holds: no page is ever skipped.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <random>
#include <set>
#include <thread>

#include "../SdkTestSupport.hpp"
#include "ChatTestSupport.hpp"
#include "sdk/chat/WebSocket/WsChatJsonParts.hpp"
#include "sdk/core/Names/ZelSwitch.hpp"
#include "sdk/core/Realm/RealmManager.hpp"
#include "sdk/core/Utils/GlobalUtil.hpp"

namespace {

using namespace Zel::Chat;
using Json = nlohmann::ordered_json;
using ZelChatTest::kPeer;
using ZelChatTest::kToken;
using ZelChatTest::kUser;
using ZelChatTest::Pump;

// The kill count is at most 60 rows, so 29 earlier runs store at most 29 * 60 = 1740 records. The
// thirtieth still has at least 260 to fetch, enough to reach its own kill. Raising the runs or the
// row range means raising this too.
constexpr int kRecords = 2000;  // 100 pages: every run is killed before the end
// "<port>|<ca file>|<files dir>|<rows written before the kill>"
constexpr const char* kChildEnv = "ZEL_CHAT_HISTORY_CHILD";

// Keeps empty pieces, so "a||b" gives "a", "", "b". A path containing '|' would yield extra parts
// and fail the child's check for four.
std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t bar; (bar = text.find('|', start)) != std::string::npos; start = bar + 1)
        parts.push_back(text.substr(start, bar - start));
    parts.push_back(text.substr(start));
    return parts;
}

// Used by the child and by the final run, so both open the same store: same files directory, same
// user id. It must follow the ChatScope constructor, which clears the switches and the WebSocket
// flag, and precede the login.
void Prepare(const std::string& filesDir) {
    Zel::ZelSwitch::ResetForTests();
    ZelChatTest::SetSwitches({{"enable_chat_json", "true"}, {"enable_sync_private_history", "true"}});
    Zel::Utils::GlobalUtil::sIsWebsocketChat = true;
    DemoPhone::JavaFakes::SetFilesDir(filesDir);
    Zel::RealmManager::Instance().ResetForTests();
    Zel::RealmManager::Instance().SetUserId("c1");
}

// A set folds rows with the same id together, so its size counts distinct records.
std::set<std::string> StoredDbids() {
    std::set<std::string> out;
    for (const auto& row : WsChatJsonParts::Current()->history.GetPrivateMessageWithTimeDesc())
        out.insert(row.Dbid);
    return out;
}

// The child: logs in and synchronises until it dies at its row (or, short of it, until done).
TEST(PrivateHistoryChild, DISABLED_SyncUntilKilled) {
    const char* env = std::getenv(kChildEnv);
    if (!env) GTEST_SKIP() << "run by the kill test only";
    const auto parts = Split(env);
    ASSERT_EQ(parts.size(), 4u);
    // Dies, as a kill would strike it, after this many rows were written.
    static std::atomic<int> left;
    // The counter is static because the hook below captures nothing, and atomic because rows may
    // be written off the test's thread. With 3, the third row written triggers the kill.
    left = std::stoi(parts[3]);
    PrivateChatHistory::SetAfterRowForTests([] {
        // SIGKILL cannot be caught, so no destructor, flush or exit handler runs and the store
        // stays as the last write left it.
        if (--left == 0) ::kill(::getpid(), SIGKILL);
    });
    ZelChatTest::ChatScope scope;
    DemoPhone::JavaFakes::InstallPlayer();
    DemoPhone::ChatSocketLibrary::Install({parts[1]});
    Prepare(parts[2]);
    auto handler = std::make_shared<ZelChatTest::RecordingHandler>();
    QvnTest::TempDir dir{"historychild"};
    ChatClient client(handler, dir.Path().string(), false, false, 15, 0);
    client.Login(kUser, kToken, "127.0.0.1", std::stoi(parts[0]), 5);
    Pump(
        [] {
            // Current() is checked for null because polling may begin before the parts exist.
            auto* now = WsChatJsonParts::Current();
            return now && now->history._IsSyncPrivateHistoryOver;
        },
        std::chrono::seconds(60));
    if (auto* now = WsChatJsonParts::Current()) now->Flush();
    DemoPhone::ChatSocketLibrary::Uninstall();
}

struct PrivateHistoryKill : ZelChatTest::WsChatCase {};

TEST_F(PrivateHistoryKill, EveryRecordIsFoundAfterThirtyKillsWithPagesNewestFirst) {
    server.SetSyncPagesNewestFirst(true);
    // Starts one hour back with records 10 ms apart: the last lies 1999 * 10 ms, about 20 s, after
    // the first, so none is dated in the future.
    const int64_t base = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count() -
                         3600 * 1000;
    std::set<std::string> all;
    for (int i = 0; i < kRecords; ++i) {
        const auto record = Json{{"chat_type", "chat"},
                                 {"message_publish_time", base + i * 10},
                                 {"tid", 0},
                                 {"sender_jid", i % 2 ? kPeer : kUser},
                                 {"receiver_jid", i % 2 ? kUser : kPeer},
                                 {"body", ZelChatTest::TextBody("n" + std::to_string(i))}};
        // Collects the ids the server assigned, as decimal text, to match the Dbid strings read
        // back from the store.
        all.insert(std::to_string(server.AddRecord(record.dump())));
    }
    // Lives in the fixture's directory, outside any child's own temporary one, so what a killed
    // child stored is there for the next.
    const std::string filesDir = (dir.Path() / "files").string();
    char exe[4096];
    // readlink writes no terminating zero; the size leaves one byte free for it.
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    exe[n] = '\0';
    // A fixed seed repeats the same kill rows on every execution with the same library.
    std::mt19937 random(4711);
    int kills = 0;
    for (int run = 0; run < 30; ++run) {
        const int row = std::uniform_int_distribution<int>(1, 60)(random);
        ::setenv(kChildEnv,
                 (std::to_string(server.Port()) + "|" + ca.caCert.string() + "|" + filesDir + "|" +
                  std::to_string(row))
                     .c_str(),
                 1);
        QvnTest::ChildProcess child;
        const bool started = child.Start({exe, "--gtest_filter=PrivateHistoryChild.DISABLED_SyncUntilKilled",
                                          "--gtest_also_run_disabled_tests"},
                                         dir.Path() / "child.out", dir.Path() / "child.err");
        ::unsetenv(kChildEnv);
        // Checked after the variable is removed, so a failed start does not leave it set in this
        // process.
        ASSERT_TRUE(started);
        const int status = child.Wait(std::chrono::seconds(60));
        if (status == -SIGKILL) ++kills;
        // A child that ends normally is tolerated here so the loop can go on, but the count of 30
        // below still fails the test. Other statuses, such as a failed assertion in the child,
        // stop it at once and print its output.
        ASSERT_TRUE(status == -SIGKILL || status == 0)
            << status << QvnTest::ReadFile(dir.Path() / "child.out");
    }
    EXPECT_EQ(kills, 30) << "every run was killed mid-way";

    // A last run without a kill finds every record.
    Prepare(filesDir);
    // This process has not logged in before, so the earlier rows it finds come from the killed
    // children.
    LoginAs(kUser);
    ASSERT_TRUE(Pump([] { return WsChatJsonParts::Current()->history._IsSyncPrivateHistoryOver; },
                     std::chrono::seconds(30)));
    WsChatJsonParts::Current()->Flush();
    const auto stored = StoredDbids();
    std::vector<std::string> missing;
    for (const auto& dbid : all)
        if (!stored.contains(dbid)) missing.push_back(dbid);
    // The streamed text is evaluated just on failure, so front() is not called on an empty vector.
    EXPECT_TRUE(missing.empty()) << missing.size() << " records never fetched, first " << missing.front();
    // With nothing missing, equal sizes also prove that the store holds no ids unknown to the
    // server.
    EXPECT_EQ(stored.size(), all.size());
    // ResetChat does not touch RealmManager, so the user id and store set by Prepare are dropped
    // here.
    Zel::RealmManager::Instance().ResetForTests();
}

}  // namespace
