// The chat facade: the service check and its refusals, routing by the transport flag
// (a recording XMPP transport stands in for the one not built here), the checks of the
// login with the SDK's own credentials, and the internal handler's events.

#include <gtest/gtest.h>

#include <any>

#include "ChatTestSupport.hpp"
#include "sdk/chat/ChatClient.hpp"
#include "sdk/chat/ConnectionMgr.hpp"
#include "sdk/chat/InternalChatHandler.hpp"
#include "sdk/core/Manager/LoginRecords.hpp"
#include "sdk/core/Names/Names.hpp"
#include "sdk/core/SDKAppInfo.hpp"
#include "sdk/core/Utils/GlobalUtil.hpp"
#include "sdk/core/V3SDKManager.hpp"

namespace {

using namespace Zel::Chat;
using ZelChatTest::RecordingHandler;

// Records every call the facade makes on the XMPP transport.
class RecordingXmpp : public IChatImplement {
public:
    // Names in call order. Tests compare the whole list, so an extra, absent or misplaced call
    // fails them as well.
    std::vector<std::string> calls;
    // The arguments of the latest login, with the port as text. The last integer argument is not
    // kept.
    std::vector<std::string> loginArgs;
    void Init(std::shared_ptr<IChatClientHandler> handler, const std::string&, int, int, bool) override {
        calls.push_back("Init");
        GlobalValues::externalChatHandler = std::move(handler);
    }
    void Login(const std::string& userID, const std::string& password, const std::string& serverUrl,
               int serverPort, int) override {
        calls.push_back("Login");
        loginArgs = {userID, password, serverUrl, std::to_string(serverPort)};
    }
    // The entry carries the enumeration's number, then "a" for an automatic reconnect: a type of
    // value 0 with the flag set is recorded as "Connect0a".
    void Connect(ReconnectType type, bool autoReconnect) override {
        calls.push_back("Connect" + std::to_string(static_cast<int>(type)) + (autoReconnect ? "a" : ""));
    }
    void Disconnect() override { calls.push_back("Disconnect"); }
    void SendPing(const std::string&) override { calls.push_back("SendPing"); }
    std::string SendMessage(const std::string&, MsgType, const std::shared_ptr<PayloadValueBase>&,
                            const std::optional<std::string>&, const std::optional<ChatMessage>&,
                            const std::optional<std::string>&) override {
        calls.push_back("SendMessage");
        // A fixed id, so that a test can tell that the facade returns the transport's own id.
        return "xmpp-id";
    }
    void EnterMucRoom(const std::string&, const std::optional<std::string>&, bool) override {
        calls.push_back("EnterMucRoom");
    }
    void LeaveMucRoom(const std::string&) override { calls.push_back("LeaveMucRoom"); }
    void EnterRoom(const std::string&, const std::optional<std::string>&) override {
        calls.push_back("EnterRoom");
    }
    void LeaveRoom(const std::string&) override { calls.push_back("LeaveRoom"); }
    void GetHistoryMessage(const std::string&, const Engine::DateTime&, bool, int) override {
        calls.push_back("GetHistoryMessage");
    }
    void GetReferenceMessage(const std::string&, const std::string&, const std::string&, int, int) override {
        calls.push_back("GetReferenceMessage");
    }
    void GetStickyAnnouncementMessage(const std::string&) override { calls.push_back("GetSticky"); }
    void GetStrangerSwitch() override { calls.push_back("GetStrangerSwitch"); }
    void SetStrangerSwitch(bool) override { calls.push_back("SetStrangerSwitch"); }
    void SetSessionCacheEnable(bool) override { calls.push_back("SetSessionCacheEnable"); }
    // The type's number is appended, or -1 when no type is given, so the private and the group
    // query can be told apart in the list.
    SessionMap GetSessionList(std::optional<MsgType> type) override {
        calls.push_back("GetSessionList" + std::to_string(type ? static_cast<int>(*type) : -1));
        return {};
    }
    void DeleteSession(const std::vector<std::string>&) override { calls.push_back("DeleteSession"); }
    void GetBlackListItem() override { calls.push_back("GetBlackListItem"); }
    void AddBlacklist(const std::string&, const std::vector<std::string>&) override {
        calls.push_back("AddBlacklist");
    }
    using Texts = std::vector<std::string>;
    // Shared answer of the calls that return user ids. The task is already completed, so tests
    // read the result without pumping, and every such call is recorded as the same "list".
    Engine::Task<Zel::Reply<UserIds>> Answer() {
        calls.push_back("list");
        return Engine::FromResult(Zel::Reply<UserIds>(true, 2000, "ok").SetData(Texts{"u1"}));
    }
    Engine::Task<Zel::Reply<UserIds>> GetBlackedUsersAsync() override { return Answer(); }
    Engine::Task<Zel::Reply<UserIds>> AddBlackUsersAsync(UserIds) override { return Answer(); }
    Engine::Task<Zel::Reply<UserIds>> DeleteBlackUsersAsync(UserIds) override { return Answer(); }
    // Like CleanFriendsAsync and GetSessionsListAsync below, this answers with success and no data
    // and leaves no entry in the list of calls.
    Engine::Task<Zel::Reply<std::optional<std::string>>> CleanBlackUsersAsync() override {
        return Engine::FromResult(Zel::Reply<std::optional<std::string>>(true, 2000, "ok"));
    }
    Engine::Task<Zel::Reply<UserIds>> GetFriendsAsync() override { return Answer(); }
    Engine::Task<Zel::Reply<UserIds>> AddFriendsAsync(UserIds) override { return Answer(); }
    Engine::Task<Zel::Reply<UserIds>> DeleteFriendsAsync(UserIds) override { return Answer(); }
    Engine::Task<Zel::Reply<std::optional<std::string>>> CleanFriendsAsync() override {
        return Engine::FromResult(Zel::Reply<std::optional<std::string>>(true, 2000, "ok"));
    }
    Engine::Task<Zel::Reply<ChatSessions>> GetSessionsListAsync() override {
        return Engine::FromResult(Zel::Reply<ChatSessions>(true, 2000, "ok"));
    }
    Engine::Task<Zel::Reply<UserIds>> DeleteSessionAsync(UserIds) override { return Answer(); }
};

// Puts the recording transport in place and listens to the login event, so a test can follow one
// outcome on three paths: the transport's calls, the game handler's calls and the SDK event's
// arguments.
struct ChatFacade : testing::Test {
    ZelChatTest::ChatScope scope;
    std::shared_ptr<RecordingHandler> handler = std::make_shared<RecordingHandler>();
    std::shared_ptr<RecordingXmpp> xmpp = std::make_shared<RecordingXmpp>();
    // One entry for each login event: the success flag at index 0 and the error text at index 1.
    std::vector<Zel::EventArgs> loginEvents;
    // Only its address is used, as the key under which the listener is registered and later
    // removed.
    int listener = 0;

    void SetUp() override {
        // Must come before a test builds its ChatClient, because the constructor already calls
        // Init on the installed transport.
        ChatImplement::Install(xmpp);
        Zel::V3SDKManager::Instance().RegisterEvent(
            std::string(InternalChatHandler::ChatHandlerOnLogin),
            [this](const Zel::EventArgs& args) { loginEvents.push_back(args); }, &listener);
    }
    void TearDown() override {
        // The listener captures this fixture, while the manager is a singleton that outlives it.
        // Left registered, it would write to a destroyed object at the next login event.
        Zel::V3SDKManager::Instance().UnregisterEvent(std::string(InternalChatHandler::ChatHandlerOnLogin),
                                                      &listener);
    }
    // Closes the service for the calls that follow. Tests use it before or after building the
    // client, with different results: a client built while the service is closed stores no
    // handler.
    static void CloseService() { Zel::V3SDKManager::Instance().ServiceStatus()->ChatServiceOpened = false; }
    // App information with a game id, a character and the discovery table.
    static void SetIdentity(const std::string& gameId, const std::string& characterId,
                            const std::string& token, bool withPort = true) {
        Zel::SDKAppInfo info;
        info.GameId = gameId;
        info.GameVersion = "1.2";
        info.NameAddress = "https://127.0.0.1:1/zel/name";
        Zel::V3SDKManager::Instance().Init(info, nullptr, nullptr);
        Zel::V3SDKManager::Instance().CharacterInfo()->CharacterId = characterId;
        // The facade's own login sends this token as the password; an empty one leads to "password
        // error".
        Zel::Utils::GlobalUtil::sCharacterJwtToken.Set(token);
        nlohmann::json e = nlohmann::json::object();
        // Writes three sets of keys, such as host, host2 and host3, with the same values, so the
        // expected address does not depend on which set is chosen.
        for (const char* suffix : {"", "2", "3"}) {
            e[std::string("host") + suffix] = "chat.example";
            // Without a port the entry's "https_port" holds no number.
            e[std::string("https_port") + suffix] = withPort ? "443" : "";
            e[std::string("port") + suffix] = "80";
            e[std::string("path") + suffix] = "/c";
            e[std::string("schema") + suffix] = "wss";
        }
        // The same entry stands under both service names, so either lookup leads to chat.example.
        nlohmann::json answer = {{"servers", {{"cproxyws", e}, {"chat2server_zelchat", e}}}};
        // A failed assertion here leaves only this helper; the calling test goes on, already
        // marked as failed.
        ASSERT_TRUE(Zel::Names::SharedInstance().ParseServers(answer.dump()));
    }
};

TEST_F(ChatFacade, ClosedServiceRefusesCheckedOperationsAndStillReachesTheUncheckedOnes) {
    // Built while the service is still open, so that Init runs and the game handler is stored.
    // Without that handler the refusals below would reach nobody.
    ChatClient client(handler, "/tmp", false, false, 15, 0);
    CloseService();
    // A refused send returns an empty id, and the reason arrives through OnSendMessageFailed.
    EXPECT_EQ(client.SendMessage("b@d", MsgType::PeerToPeer,
                                 PayloadHelper::CreateTextPayloadValue(std::string("x"), std::nullopt),
                                 std::nullopt),
              "");
    client.EnterMucRoom("r", std::nullopt);
    client.LeaveMucRoom("r");
    client.GetHistoryMessageByTimeStamp("w", Engine::DateTime::UnixEpoch(), true, 5);
    client.GetReferenceMessage("o", "w", "1", 0, 5);
    client.GetStickyAnnouncementMessage("w");
    client.GetBlackList();
    client.SetBlackList("g:1", {"c"});
    client.ReConnect();
    // These two are static and need no client object, yet their refusals reach the same handler,
    // under the names of the Muc room callbacks.
    ChatClient::EnterRoom("m", std::nullopt);
    ChatClient::LeaveRoom("m");
    // One row for each of the eleven calls above, in the same order. Rows are compared by
    // position, so a call added above needs its row at the matching place.
    const std::vector<std::pair<std::string, std::vector<std::string>>> refusals = {
        {"OnSendMessageFailed", {"sdk chat service isn't opened"}},
        {"OnEnterMucRoom", {"r", "false", "sdk chat service isn't opened"}},
        {"OnLeaveMucRoom", {"r", "false", "sdk chat service isn't opened"}},
        {"OnHistoryMessage", {"w", "false", "sdk chat service isn't opened"}},
        {"OnReferenceMessage", {"w", "false", "sdk chat service isn't opened"}},
        {"OnStickyAnnouncementMessage", {"w", "false", "sdk chat service isn't opened"}},
        {"OnGetBlackListCallBack", {"false", "sdk chat service isn't opened"}},
        {"OnSetBlackListCallBack", {"false", "sdk chat service isn't opened"}},
        {"OnReLogin", {"false", "sdk chat service isn't opened"}},
        {"OnEnterMucRoom", {"m", "false", "sdk chat service isn't opened"}},
        {"OnLeaveMucRoom", {"m", "false", "sdk chat service isn't opened"}},
    };
    const auto calls = handler->Calls();
    // Must stop the test on a difference, since the loop uses one index for both lists.
    ASSERT_EQ(calls.size(), refusals.size());
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].name, refusals[i].first) << i;
        EXPECT_EQ(calls[i].args, refusals[i].second) << i;
    }
    EXPECT_TRUE(!calls[0].message.id && !calls[0].message.to) << "an empty message with the refusal";
    EXPECT_EQ(xmpp->calls, std::vector<std::string>{"Init"}) << "no checked operation reached the transport";

    // These calls skip the service check, so with the service still closed they reach the
    // transport. The session queries arrive there as types 1 and 2.
    client.GetStrangerSwitch();
    client.SetStrangerSwitch(true);
    client.DeleteSession(std::vector<std::string>{"s"});
    client.GetPrivateSessionList();
    client.GetGroupSessionList();
    client.Disconnect();
    EXPECT_EQ(xmpp->calls,
              (std::vector<std::string>{"Init", "GetStrangerSwitch", "SetStrangerSwitch", "DeleteSession",
                                        "GetSessionList1", "GetSessionList2", "Disconnect"}));
}

TEST_F(ChatFacade, ConstructedWhileClosedStoresNoHandlerButTheEventsStillFire) {
    // Closed before construction this time, so the transport's Init is not called and no game
    // handler is stored.
    CloseService();
    ChatClient client(handler, "/tmp", false, false, 15, 0);
    // Set to true beforehand, so that the final check shows the failed login clearing it.
    InternalChatHandler::isLogin = true;
    client.Login(0);
    EXPECT_EQ(handler->Calls().size(), 0u);
    EXPECT_TRUE(xmpp->calls.empty());
    ASSERT_EQ(loginEvents.size(), 1u);
    // any_cast throws when the held type differs, so these lines also fix the event's argument
    // types: a bool and a std::string, not a character pointer.
    EXPECT_EQ(std::any_cast<bool>(loginEvents[0][0]), false);
    EXPECT_EQ(std::any_cast<std::string>(loginEvents[0][1]), "sdk chat service isn't opened");
    EXPECT_FALSE(InternalChatHandler::isLogin) << "a failed login callback clears the login state";
}

TEST_F(ChatFacade, LoginWithTheSdkCredentialsChecksInOrder) {
    ChatClient client(handler, "/tmp", false, false, 15, 0);
    struct Case {
        std::string gameId, characterId, token;
        bool withPort;
        std::string expected;
    };
    // Each row spoils the input for one check. The second leaves both the game id and the
    // character id empty, and its expected text shows that the game id is looked at first.
    const Case cases[] = {
        {"g1", "c1", "tok", false, "serverurl error"},
        {"", "", "tok", true, "gameid error"},
        {"g1", "", "tok", true, "characterId error"},
        {"g1", "c1", "", true, "password error"},
    };
    for (const auto& c : cases) {
        // Emptied for each row, so that a count of 1 means this row's login and not an earlier
        // one.
        handler->Clear();
        SetIdentity(c.gameId, c.characterId, c.token, c.withPort);
        client.Login(30);
        ASSERT_EQ(handler->Count("OnLogin"), 1u) << c.expected;
        EXPECT_EQ(handler->Named("OnLogin")[0].args, (std::vector<std::string>{"false", c.expected}));
    }
    EXPECT_EQ(xmpp->calls, std::vector<std::string>{"Init"});

    SetIdentity("g1", "c1", "tok-secret");
    // The login flag and the connection manager are set by hand to look like a live session,
    // because the recording transport never reports a login. This state is what brings the
    // "Disconnect" in front of "Login".
    InternalChatHandler::isLogin = true;
    Zel::Chat::ConnectionMgr::Instance().OnLoginSuccess(ReconnectType::Login);
    client.Login(30);
    EXPECT_EQ(xmpp->calls, (std::vector<std::string>{"Init", "Disconnect", "Login"}))
        << "an XMPP login drops a live session first";
    // The user id is put together from the game id and the character id, here g1 and c1. The port
    // is the text "443" in the discovery table, reaches the transport as a number and is turned
    // back into text by the recorder.
    EXPECT_EQ(xmpp->loginArgs, (std::vector<std::string>{"gateway2|g1|c1@" + ChatClient::ChatDomain(),
                                                         "tok-secret", "chat.example", "443"}));
}

TEST_F(ChatFacade, TheFlagChoosesTheTransportAtEachCallAndInitialisesItOnFirstUse) {
    ChatClient client(handler, "/tmp", false, false, 15, 0);
    EXPECT_EQ(client.SendMessage("b@d", MsgType::PeerToPeer,
                                 PayloadHelper::CreateTextPayloadValue(std::string("x"), std::nullopt),
                                 std::nullopt),
              "xmpp-id");
    // The flag changes while the same client stays in use; the next call has to follow it, with no
    // new client.
    Zel::Utils::GlobalUtil::sIsWebsocketChat = true;
    // Removes the handler stored by the XMPP Init. Otherwise the refusal would reach the game even
    // if the WebSocket transport had not been initialised.
    GlobalValues::externalChatHandler.reset();
    // The WebSocket transport was not set up at construction; its first use does it, so
    // the login refusal of a malformed user id still reaches the game.
    client.Login("no-at-sign", "pw", "127.0.0.1", 1, 5);
    ASSERT_TRUE(ZelChatTest::Pump([&] { return handler->Count("OnLogin") == 1; }));
    EXPECT_EQ(handler->Named("OnLogin")[0].args, (std::vector<std::string>{"false", "连接至聊天服失败!!!"}));
    // No "Login" in the list: that call went by the WebSocket transport.
    EXPECT_EQ(xmpp->calls, (std::vector<std::string>{"Init", "SendMessage"}));

    // The user lists are not offered on the WebSocket route, and the refusal is an already
    // completed task with code 2001, so nothing has to be pumped.
    auto reply = client.GetBlackedUsersAsync();
    ASSERT_TRUE(reply.IsCompleted());
    EXPECT_FALSE(reply.Result().Replied);
    EXPECT_EQ(reply.Result().ErrorCode, 2001);
    EXPECT_EQ(reply.Result().ErrorMsg, "websocket chat not support this method");
    Zel::Utils::GlobalUtil::sIsWebsocketChat = false;
    auto passed = client.GetFriendsAsync();
    ASSERT_TRUE(passed.IsCompleted());
    EXPECT_EQ(passed.Result().Data, UserIds(std::vector<std::string>{"u1"}))
        << "the XMPP reply passes through unchanged";
}

TEST_F(ChatFacade, WithoutAnXmppTransportTheCallsFailClearly) {
    // Takes out the transport that SetUp installed, before the client is built.
    ChatImplement::Install(nullptr);
    ChatClient client(handler, "/tmp", false, false, 15, 0);
    client.EnterMucRoom("r", std::string("p"));
    client.Login("u@d", "pw", "h", 1, 0);
    // Both failures are reported during the calls themselves, without pumping. The room answer
    // starts with the room name, while the login answer has only the flag and the text.
    ASSERT_EQ(handler->Calls().size(), 2u);
    EXPECT_EQ(handler->Calls()[0].args,
              (std::vector<std::string>{"r", "false", ChatImplement::NotAvailable}));
    EXPECT_EQ(handler->Calls()[1].args, (std::vector<std::string>{"false", ChatImplement::NotAvailable}));
    auto reply = client.CleanFriendsAsync();
    EXPECT_EQ(reply.Result().ErrorMsg, ChatImplement::NotAvailable);
}

TEST_F(ChatFacade, InternalHandlerKeepsTheLoginStateAndFiresItsEvents) {
    // Pairs each event name with its number of arguments, in firing order.
    std::vector<std::pair<std::string, size_t>> fired;
    for (const char* name :
         {InternalChatHandler::ChatHandlerOnReLogin, InternalChatHandler::ChatHandlerOnDisconnect,
          InternalChatHandler::ChatHandlerOnEnterMucRoom, InternalChatHandler::ChatHandlerOnLeaveMucRoom,
          InternalChatHandler::ChatHandlerOnReEnterMucRoom}) {
        // The name is captured by value because it changes with each turn of the loop. The list is
        // captured by reference, and its address is also the key for removing the listeners.
        Zel::V3SDKManager::Instance().RegisterEvent(
            std::string(name),
            [&fired, name](const Zel::EventArgs& args) { fired.emplace_back(name, args.size()); }, &fired);
    }
    // The callbacks are invoked directly on the internal handler, so no transport has to produce
    // them.
    auto& internal = *GlobalValues::chatClientHandler();
    // Comes before the client exists, so no game handler is stored yet. That is why OnReLogin
    // appears among the fired events but not among the handler's calls at the end.
    internal.OnReLogin(true, "");
    EXPECT_TRUE(InternalChatHandler::isLogin) << "no game handler: the state still follows";
    ChatClient client(handler, "/tmp", false, false, 15, 0);
    internal.OnDisconnect();
    EXPECT_FALSE(InternalChatHandler::isLogin);
    internal.OnEnterMucRoom("r", true, "");
    internal.OnLeaveMucRoom("r", true, "");
    internal.OnReEnterMucRoom("r", false, "e");
    // None of the events registered above belongs to this callback, so it shows up only in the
    // handler's calls.
    internal.OnSessionListUpdate();
    EXPECT_EQ(fired, (std::vector<std::pair<std::string, size_t>>{{"ChatHandlerOnReLogin", 2},
                                                                  {"ChatHandlerOnDisconnect", 0},
                                                                  {"ChatHandlerOnEnterMucRoom", 3},
                                                                  {"ChatHandlerOnLeaveMucRoom", 3},
                                                                  {"ChatHandlerOnReEnterMucRoom", 3}}));
    std::vector<std::string> names;
    for (const auto& c : handler->Calls()) names.push_back(c.name);
    EXPECT_EQ(names, (std::vector<std::string>{"OnDisconnect", "OnEnterMucRoom", "OnLeaveMucRoom",
                                               "OnReEnterMucRoom", "OnSessionListUpdate"}));
    // The listeners refer to a local variable and must go before the test returns. Keep the checks
    // above as EXPECT: an ASSERT would return early and skip this loop.
    for (const char* name :
         {InternalChatHandler::ChatHandlerOnReLogin, InternalChatHandler::ChatHandlerOnDisconnect,
          InternalChatHandler::ChatHandlerOnEnterMucRoom, InternalChatHandler::ChatHandlerOnLeaveMucRoom,
          InternalChatHandler::ChatHandlerOnReEnterMucRoom}) {
        Zel::V3SDKManager::Instance().UnregisterEvent(std::string(name), &fired);
    }
}

TEST_F(ChatFacade, CreateChatMessageFillsAnEmptyIdOnly) {
    auto made = ChatClient::CreateChatMessage("", "a", "b", nullptr, MsgType::PeerToPeer, 1, std::nullopt,
                                              "0", nullptr);
    // An empty id is replaced by a generated one of 22 characters.
    EXPECT_EQ(made.id.value_or("").size(), 22u);
    // The dbid is present but empty. Comparing an absent optional with "" would fail.
    EXPECT_EQ(made.dbid, "");
    EXPECT_FALSE(made.messageSubType);
    EXPECT_EQ(ChatClient::CreateChatMessage("given", "a", "b", nullptr, MsgType::PeerToPeer, 1, std::nullopt,
                                            "0", nullptr)
                  .id,
              "given");
}

}  // namespace
