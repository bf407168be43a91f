// The back end's chat socket against the SDK's own WebSocket transport and the phone's chat
// socket library: the upgrade checks the character token, and a room message is acknowledged,
// found again in the room's history and kept in the back end's chat records.

#include <gtest/gtest.h>

#include "ChatTestSupport.hpp"
#include "apps/DemoPhone/ChatSocketLibrary.hpp"
#include "apps/DemoPhone/JavaFakes.hpp"
#include "apps/backend/BackendFixture.hpp"
#include "sdk/chat/ChatClient.hpp"
#include "sdk/chat/WebSocket/WsChatManager.hpp"
#include "sdk/core/Utils/GlobalUtil.hpp"

namespace {

using namespace Zel::Chat;
using ZelChatTest::Pump;
using ZelChatTest::TextOf;

constexpr const char* kRoom = "world@muc.zelchat";

// Members are destroyed in reverse order, so the client goes first, then the handler, the back end
// and its directory, and the scope last. Keep the client declared after whatever it uses.
struct BackendWsChat : testing::Test {
    ZelChatTest::ChatScope scope;
    QvnTest::TempDir dir{"backendwschat"};
    QvnTest::BackendProcess backend;
    std::shared_ptr<ZelChatTest::RecordingHandler> handler =
        std::make_shared<ZelChatTest::RecordingHandler>();
    std::unique_ptr<ChatClient> client;

    void SetUp() override {
        std::string error;
        // The back end starts first because the socket library below is given the path of its CA
        // certificate. A failed start leaves SetUp here, and googletest then skips the test body.
        ASSERT_TRUE(backend.Start(dir.Path() / "backend", {.seed = QvnTest::DemoSeed()}, &error)) << error;
        DemoPhone::JavaFakes::InstallPlayer();
        DemoPhone::ChatSocketLibrary::Install({backend.Ca().caCert.string()});
        WsChatManager::Instance().ResetForTests();
        // Set before the client is built, so that construction and the calls after it go by the
        // WebSocket transport.
        Zel::Utils::GlobalUtil::sIsWebsocketChat = true;
        client = std::make_unique<ChatClient>(handler, dir.Path().string(), false, false, 15, 0);
    }
    void TearDown() override { DemoPhone::ChatSocketLibrary::Uninstall(); }

    // Logs in and returns the arguments of the newest OnLogin, "true" or "false" first. The count
    // taken beforehand keeps an earlier outcome from ending the wait: with two outcomes recorded,
    // Pump waits for a third.
    std::vector<std::string> LoginAs(const std::string& user, const std::string& token) {
        const size_t before = handler->Count("OnLogin");
        client->Login(user, token, "localhost", backend.HttpsPort(), 5);
        EXPECT_TRUE(Pump([&] { return handler->Count("OnLogin") > before; })) << "no login outcome";
        return handler->Named("OnLogin").back().args;
    }
};

TEST_F(BackendWsChat, TheCharacterTokenOpensTheSocketAndRoomMessagesAreKept) {
    const auto player = QvnTest::SignInCharacter(backend, "demo", "facebook:ws-1");
    const auto other = QvnTest::SignInCharacter(backend, "demo", "facebook:ws-2");
    ASSERT_FALSE(player.characterToken.empty()) << backend.Stderr();
    const std::string user = "gateway2|demo|" + player.characterId + "@zelchat";

    // Another character's token, and an account token, are refused at the upgrade.
    EXPECT_EQ(LoginAs(user, other.characterToken).at(0), "false");
    EXPECT_EQ(LoginAs(user, player.accountToken).at(0), "false");
    auto upgrades = backend.RequestLog();
    // Keeps the status of requests for "/" only, which is where the socket upgrade goes. The log
    // is read before the good login, so just the two refusals are expected.
    std::vector<int> statuses;
    for (const auto& row : upgrades)
        if (row["path"] == "/") statuses.push_back(row["status"].get<int>());
    EXPECT_EQ(statuses, (std::vector<int>{401, 401}));

    EXPECT_EQ(LoginAs(user, player.characterToken).at(0), "true");
    client->EnterMucRoom(kRoom, std::nullopt);
    // The room must be entered before the message is sent, so the test waits for the answer.
    ASSERT_TRUE(Pump([&] { return handler->Count("OnEnterMucRoom") == 1; }));
    EXPECT_EQ(handler->Named("OnEnterMucRoom")[0].args.at(1), "true");

    client->SendMessage(kRoom, MsgType::PeerToGroup,
                        PayloadHelper::CreateTextPayloadValue(std::string("hello world"), std::nullopt),
                        std::nullopt);
    ASSERT_TRUE(Pump([&] { return handler->Count("OnSendMessageComplete") == 1; }));

    // One hour (3600000 ms) past the present, so the message just sent lies before the requested
    // time.
    const auto later = Engine::DateTime::UnixEpoch().AddMilliseconds(
        static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count() +
                            3600000));
    client->GetHistoryMessageByTimeStamp(kRoom, later, false, 10);
    ASSERT_TRUE(Pump([&] { return handler->Count("OnHistoryMessage") == 1; }));
    const auto history = handler->Named("OnHistoryMessage")[0];
    ASSERT_EQ(history.messages.size(), 1u);
    EXPECT_EQ(TextOf(history.messages[0].payload), "hello world");
    EXPECT_EQ(history.messages[0].dbid, "1");

    // The service's own record: the connection, each envelope received, the stored message.
    const auto records = backend.Admin("GET", "/admin/chat").Json();
    // One connection, although three logins were made: the two refused upgrades leave none. The
    // records are read before Disconnect, while the session is still open.
    ASSERT_EQ(records["connections"].size(), 1u);
    EXPECT_EQ(records["connections"][0]["user"], user);
    std::vector<std::string> kinds;
    for (const auto& r : records["received"]) kinds.push_back(r["type"]);
    // Only the presence of these kinds is checked; their order, their number and other kinds do
    // not matter.
    for (const char* kind : {"presence", "chat", "muc_history"})
        EXPECT_NE(std::find(kinds.begin(), kinds.end(), kind), kinds.end()) << kind;
    ASSERT_EQ(records["messages"].size(), 1u);
    const auto& stored = records["messages"][0];
    EXPECT_EQ(stored["receiver_jid"], kRoom);
    EXPECT_EQ(stored["sender_jid"], user);
    // The text is searched for inside the stored body instead of being compared with the whole of
    // it.
    EXPECT_NE(stored["body"].get<std::string>().find("hello world"), std::string::npos);
    client->Disconnect();
}

}  // namespace
