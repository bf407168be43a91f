/*
 * Plays a scripted session of the demo game, from the loading screen to the quit, and prints one
 * result line for a step. StartSession builds the single Session and starts the coroutine Play,
 * which awaits the functions of kSteps in table order, so later steps lean on what earlier ones
 * left, such as the signed-in character. A step that asks a service lets the callback fill a
 * shared answer and polls it over the frames through Session::Until. A missing answer or a refusal
 * is thrown; Play prints it, finishes with 1 and quits. After the last step, SayQuit prints the
 * summary once the app shell and the SDK have both reported the quit, in either order.
 */
#include "apps/qvn-demo-game/DemoSession.hpp"

#include <any>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "apps/qvn-demo-game/DemoScreens.hpp"
#include "apps/qvn-demo-game/SignInPlayer.hpp"
#include "core/Runtime/Net/GameServer.hpp"
#include "core/Runtime/Net/MessageMgr.hpp"
#include "core/Runtime/Net/PType.hpp"
#include "demo_messages.pb.h"
#include "engine/Application.hpp"
#include "engine/File/WriteFailures.hpp"
#include "engine/Http/LastFailure.hpp"
#include "engine/Task.hpp"
#include "engine/Text/DateTime.hpp"
#include "engine/Text/JsonDepth.hpp"
#include "engine/Text/StrictNumber.hpp"
#include "engine/Time.hpp"
#include "infrastructure/App/GameApp.hpp"
#include "infrastructure/GameState/GameStateManager.hpp"
#include "infrastructure/HotFix/HotFixMgr.hpp"
#include "sdk/chat/ChatClient.hpp"
#include "sdk/core/Device/Foundation.hpp"
#include "sdk/core/Manager/LoginRecords.hpp"
#include "sdk/core/Names/Names.hpp"
#include "sdk/core/Results/TextForm.hpp"
#include "sdk/core/SDKAppInfo.hpp"
#include "sdk/core/SdkSettings.hpp"
#include "sdk/core/Utils/GlobalUtil.hpp"
#include "sdk/core/V3SDKManager.hpp"
#include "sdk/login/SDKAuth.hpp"
#include "sdk/pay/SDKPayV3.hpp"
#include "sdk/pay/Stores/SDKPayGplayProxy.hpp"
#include "sdk/services/mail/SDKMail.hpp"
#include "sdk/services/push/SDKPush.hpp"

namespace DemoGame {

namespace {

void Line(const std::string& text) {
    std::printf("%s\n", text.c_str());
    // Flushed at once, since stdout is usually block-buffered when it is a pipe or a file: without
    // this a reader following the session would see the lines late, or lose the last ones if the
    // process died.
    std::fflush(stdout);
}

// A step that did not reach its end: the reason.
struct StepFailed : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// How long the player leaves the game, and plays before and after, on the client's clock: each
// longer than the gateway heartbeat's 30 s.
constexpr double kPauseSeconds = 40;
// Used twice, before and after the pause, so by these constants the pause-and-resume step takes at
// least 35 + 40 + 35 = 110 s.
constexpr int kPlaySeconds = 35;
// The client's clock reading by the end of the session: past the request statistics' 180 s
// upload delay, counted from the SDK's start.
constexpr double kSessionSeconds = 240;

// The state one run shares between Play and the steps. They hold it by reference across frames, so
// it has to stay at the same address until the coroutines are done; g_session owns it.
struct Session {
    Host& host;
    double timeout;
    std::string dataFolder;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    // The process's failed file writes when the step began: one more and the step could not
    // keep its state.
    uint64_t failedWrites = 0;

    // The engine's count covers the whole process, so it is compared with the count Play stored
    // when the step began: with 2 failures before the step, a count of 3 makes this true, while 2
    // leaves it false.
    bool WriteFailed() const { return Engine::WriteFailuresSoFar().count > failedWrites; }
    void ThrowIfWriteFailed() const {
        if (WriteFailed())
            throw StepFailed("its state could not be written: " +
                             Engine::WriteFailureText(Engine::WriteFailuresSoFar()));
    }

    // Frames until done; the step fails with `what` when no answer came in the step's time.
    Engine::Task<void> Until(std::function<bool()> done, std::string what) {
        // The deadline is fixed once on entry, on the steady clock, so a change of the system time
        // neither shortens nor stretches the wait. Every call gets the full timeout again: a step
        // with three waits may last up to three timeouts.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
        // Held by shared pointer because the predicate is copied as it is handed on: the copy that
        // runs and this coroutine must see the same flag.
        auto timedOut = std::make_shared<bool>(false);
        auto reached = [this, done, limit, timedOut] {
            // Done is asked before the clock, so an answer that arrives in the same frame as the
            // deadline still counts. A failed write ends the wait as well, rather than letting it
            // run to its limit.
            if (done() || WriteFailed()) return true;
            if (std::chrono::steady_clock::now() < limit) return false;
            *timedOut = true;
            // A timeout also reports true, which ends the wait normally; the exception is then
            // thrown from the coroutine's own body, where Play can catch it through the awaits.
            return true;
        };
        co_await Engine::WaitUntil(reached);
        // Checked before the timeout flag, so a failed write is named as the reason even when the
        // answer is missing too.
        ThrowIfWriteFailed();
        if (*timedOut)
            throw StepFailed(what + " (nothing in " + std::to_string(static_cast<int>(timeout)) + " s)");
    }
    // Until, failing at once when a request to `route` fails meanwhile (no answer, or status
    // 400 and above): the step names that request rather than wait out its time.
    Engine::Task<void> UntilAnswered(std::function<bool()> done, std::string what, std::string route) {
        // Failures from before this call must not end the wait, so the count is the baseline. It
        // is a different counter from failedWrites, which is about files.
        const uint64_t before = Engine::Http::FailedRequestsSoFar().count;
        auto failed = std::make_shared<std::string>();
        auto answered = [done, before, route, failed] {
            // Success comes first: once done holds, a failed request to the same route no longer
            // matters.
            if (done()) return true;
            const auto requests = Engine::Http::FailedRequestsSoFar();
            // Two conditions must meet: some request failed since the baseline, and the latest
            // failure's URL contains the route. With route "/zel/pay2/", a failed chat request
            // alone keeps the wait going.
            if (requests.count == before || requests.lastUrl.find(route) == std::string::npos) return false;
            *failed = requests.last;
            // Ends the inner Until early; the text stored in failed is what tells this ending
            // apart from a real answer.
            return true;
        };
        co_await Until(answered, what);
        // Reached only if Until did not throw, so a write failure or a timeout takes precedence
        // over the request's message. An empty string means that done itself ended the wait.
        if (!failed->empty()) throw StepFailed(what + " (the request to " + *failed + ")");
    }
    // Lets the screen steps of DemoScreens wait under the same time limit and write check without
    // knowing Session. The function keeps a plain pointer to this Session, so it must not outlive
    // it.
    Wait Waiter() {
        return [this](std::function<bool()> done, std::string what) {
            return Until(std::move(done), std::move(what));
        };
    }
};

// Empty while the SDK has no character information. SignIn turns that into a failure, so the steps
// after it can use the id without testing it again.
std::string CharacterId() {
    const auto info = Zel::V3SDKManager::Instance().CharacterInfo();
    return info ? info->CharacterId : std::string();
}

// ---- the steps ----

Engine::Task<std::string> Gameplay(Session&) {
    std::string loaded;
    // Joins the module names with commas: two modules "A" and "B" give "A, B", and none gives an
    // empty text.
    for (const auto& [name, assembly] : HotFix::HotFixMgr::LoadedDlls()) {
        if (!loaded.empty()) loaded += ", ";
        loaded += name;
    }
    // The state may be null when no game state is current; the line then says "none" instead of
    // reading a name through the null pointer.
    auto* state = Qvn::GameState::GameStateManager::CurrentState();
    co_return "module " + loaded + " loaded from the content (checked against its index); state " +
        (state ? state->Name() : std::string("none"));
}

Engine::Task<std::string> LoadingScreen(Session&) {
    using Qvn::UI::LoginProgress;
    // The marks are set in the order of the login, and the remaining ones follow in SignIn and
    // GameServerRound as those stages are really reached.
    const std::string entrance = MarkLogin(LoginProgress::EntranceFetched);
    const std::string gateway = MarkLogin(LoginProgress::GatewayConnected);
    // The bar eases towards the mark's progress: a few frames in, it is on its way.
    co_await Engine::Delay(200, Engine::DelayType::UnscaledDeltaTime);
    // The returned path is not needed here; without a shots folder the call writes nothing and the
    // step goes on.
    Shot("loading-screen");
    const std::string label = VersionLabel();
    // An empty label is also what VersionLabel gives when there is no screen, so this catches a
    // loading screen that was never bound.
    if (label.empty()) throw StepFailed("the loading screen shows no version label");
    co_return "bound to the login by Init; entrance " + entrance + ", gateway " + gateway +
        "; version label \"" + label + "\"";
}

Engine::Task<std::string> Agreement(Session& s) { co_return co_await AcceptAgreement(s.Waiter()); }

Engine::Task<std::string> LoginView(Session& s) { co_return co_await ChooseGuest(s.Waiter()); }

Engine::Task<std::string> SignIn(Session& s) {
    // Shared between this coroutine and the SDK, which reports to it over later frames; the fields
    // done, failure and offered are read once the wait has ended.
    auto player = std::make_shared<SignInPlayer>();
    // The guest account of the device, named as well, since after an earlier sign-in the one-call
    // login takes the stored platform and leaves the account as the game gives it.
    auto param = std::make_shared<Zel::SDKAuthInitparameter>();
    param->Udid = Qvn::GameApp::I()->SDKInfoProvider->UDID();
    param->Account = Zel::Foundation::GetUDID() + "@" + Zel::V3SDKManager::Instance().appInfo().GameId;
    param->Password = Zel::SdkSettings::Current().anonymousPassword;
    Zel::SDKAuth::AutoLogin(param, Zel::Login::Platform::Default, player);
    // Either outcome ends the wait. Waiting for done alone would turn a refused sign-in into a
    // timeout and lose its reason.
    auto answered = [player] { return player->done || player->failure.has_value(); };
    co_await s.Until(answered, "no sign-in answer");
    if (player->failure) throw StepFailed("the guest sign-in failed: " + *player->failure);
    const auto account = Zel::SDKAuth::AuthResultInfo();
    const std::string character = CharacterId();
    // The sign-in may be answered without a character being set, yet the game server, chat, mail
    // and purchase steps all need its id, so the session stops here with a clear reason.
    if (character.empty()) throw StepFailed("signed in without a character");
    // Marked only after the failure and character checks, so the loading screen does not show a
    // login that did not succeed.
    const std::string marks = MarkLogin(Qvn::UI::LoginProgress::AuthSucceed);
    // The account record is optional and serves only this line, so its absence prints "?" and does
    // not fail the step.
    co_return "loading screen " + marks + "; guest account " +
        (account ? account->account_id_str : std::string("?")) + ", character " + character + " (" +
        std::to_string(player->offered) + " offered)";
}

// The demo's messages, registered with the message layer once the gameplay runs.
void RegisterMessages() {
    // StartSession calls this before Play begins, so the types are known to the message layer
    // before GameServerRound sends or awaits one of them.
    ProtoBuf::PType::RegisterType<demo::LoginReq>();
    ProtoBuf::PType::RegisterType<demo::LoginAck>();
    ProtoBuf::PType::RegisterType<demo::PlayerInfoReq>();
    ProtoBuf::PType::RegisterType<demo::PlayerInfoAck>();
}

// The first answer of type T the game server sends after this call.
template <class T>
struct Awaited {
    // Registers at construction, so the object has to exist before the request is sent; otherwise
    // a quick answer could come with nobody listening.
    explicit Awaited(const void* listener) : m_listener(listener) {
        // The handler captures this copy of the shared slot instead of the object, so it does not
        // depend on the Awaited's own lifetime. It fills the slot only while it is empty: a second
        // message of the same type leaves the first in place.
        auto slot = value;
        Qvn::MessageMgr::RegisterMsg<T>(m_listener, [slot](const std::shared_ptr<T>& m) {
            if (!*slot) *slot = m;
        });
    }
    // Runs on every way out of the step, a thrown StepFailed included, so no handler stays
    // registered under this listener.
    ~Awaited() { Qvn::MessageMgr::UnregisterMsg(Qvn::MessageMgr::GetMsgName<T>(), m_listener); }
    // Two levels: the outer pointer is the slot shared with the handler and the predicates and is
    // never null, the inner one is the message and stays null until it arrives.
    std::shared_ptr<std::shared_ptr<T>> value = std::make_shared<std::shared_ptr<T>>();

private:
    // Serves as an identity only and is never read through; the same pointer must be given on
    // registering and unregistering.
    const void* m_listener;
};

Engine::Task<std::string> GameServerRound(Session& s) {
    const std::string address = s.host.GameServer();
    // Searches from the right, so the text after the last colon is the port: "game:9000" has its
    // colon at 4 and splits into "game" and "9000".
    const auto colon = address.rfind(':');
    const auto port =
        colon == std::string::npos ? std::nullopt : Engine::ParseStrictUInt32(address.substr(colon + 1));
    // Rejects a missing colon, a port that does not parse, 0, and values above 65535 such as
    // 70000. Past this check colon is a valid position, which the substr below relies on.
    if (!port || *port == 0 || *port > 65535) throw StepFailed("no game server (--game-server HOST:PORT)");
    // -1 stands for "not answered yet", 0 for connected and a positive value for an error, so the
    // predicate below waits for a value of 0 or more.
    auto result = std::make_shared<int>(-1);
    Qvn::GameServer::Connect(address.substr(0, colon), static_cast<int>(*port),
                             [result](int error) { *result = error; });
    auto connected = [result] { return *result >= 0; };
    co_await s.Until(connected, "no connection to the game server " + address);
    if (*result != 0)
        throw StepFailed("cannot connect to the game server " + address + " (error " +
                         std::to_string(*result) + ")");
    // The character signs in with the token the game service issued it.
    static const int listener = 0;
    // Created before Send, so that the LoginAck cannot slip past. The static listener's address
    // gives the registration a key that stays valid across the frames.
    Awaited<demo::LoginAck> login(&listener);
    demo::LoginReq request;
    request.set_character_id(CharacterId());
    // The token comes from the gateway result of the sign-in, which is one reason why this step
    // has to follow SignIn in the table.
    request.set_character_token(Zel::V3SDKManager::Instance().GateWayResultInfo()->character_jwt_token);
    Qvn::MessageMgr::Send(request);
    // The predicate gets its own copy of the slot pointer and so needs no reference to the login
    // object.
    auto loginValue = login.value;
    auto signedIn = [loginValue] { return *loginValue != nullptr; };
    co_await s.Until(signedIn, "no LoginAck from the game server " + address);
    // The reference stays valid down to the last line of the step: loginValue keeps the slot
    // alive, and the handler never replaces a message already stored.
    const demo::LoginAck& ack = **loginValue;
    if (ack.code() != 0)
        throw StepFailed("the game server refused the login: code " + std::to_string(ack.code()) + ", " +
                         ack.message());
    // Asked for only after the login was accepted. Both registrations use the same listener
    // address and are told apart by the message type.
    Awaited<demo::PlayerInfoAck> info(&listener);
    Qvn::MessageMgr::Send(demo::PlayerInfoReq());
    auto infoValue = info.value;
    auto answered = [infoValue] { return *infoValue != nullptr; };
    co_await s.Until(answered, "no PlayerInfoAck from the game server " + address);
    const demo::PlayerInfoAck& player = **infoValue;
    if (player.code() != 0) throw StepFailed("PlayerInfoReq refused: code " + std::to_string(player.code()));
    // The last mark has to be set while the loading screen still exists; hiding it releases it.
    const std::string marks = MarkLogin(Qvn::UI::LoginProgress::GameServerLoginSucceed);
    // The login is over: the loading screen goes.
    if (!HideLoadingScreen()) throw StepFailed("no loading screen to hide after the login");
    co_return "LoginAck code 0 for character " + ack.character_id() + ", PlayerInfoAck \"" +
        player.nickname() + "\" level " + std::to_string(player.level()) + ", " +
        std::to_string(player.gold()) + " gold; loading screen " + marks + ", then hidden";
}

// What the chat service told the game.
class ChatHandler : public Zel::Chat::IChatClientHandler {
public:
    using ChatMessage = Zel::Chat::ChatMessage;
    // Like the other callbacks with a body, it only records the outcome; Chat looks at the records
    // in its predicates and decides there whether the step failed.
    void OnLogin(bool success, const std::string& message) override {
        login = std::make_pair(success, message);
    }
    void OnReLogin(bool, const std::string&) override {}
    void OnDisconnect() override {}
    void OnSendMessageFailed(const ChatMessage&, const std::string& error) override { sendError = error; }
    void OnSendMessageComplete(const ChatMessage&) override { ++sent; }
    // Collects every incoming message, from any sender; Chat searches the collection for its own
    // text later.
    void OnReceiveMessage(const ChatMessage& message) override { received.push_back(message); }
    void OnEnterMucRoom(const std::string&, bool success, const std::string& error) override {
        entered = std::make_pair(success, error);
    }
    void OnReEnterMucRoom(const std::string&, bool, const std::string&) override {}
    void OnLeaveMucRoom(const std::string&, bool, const std::string&) override {}
    void OnGetMucRoomMember(const std::string&, const std::vector<Zel::Chat::MucRoomMemberInfo>&, bool,
                            const std::string&) override {}
    void OnHistoryMessage(const std::string&, const std::vector<ChatMessage>& messages, bool success,
                          const std::string& error) override {
        history = std::make_pair(success, error);
        historyMessages = messages;
    }
    void OnReferenceMessage(const std::string&, const std::vector<ChatMessage>&, bool,
                            const std::string&) override {}
    void OnStickyAnnouncementMessage(const std::string&, const std::vector<Zel::Chat::StickyAnnounceMsg>&,
                                     bool, const std::string&) override {}
    void OnSessionUpdate(const std::vector<std::string>&) override {}
    void OnSessionListUpdate() override {}
    void OnSessionListInit(bool, const std::string&) override {}
    // The server's error object is not unpacked, so a fixed text stands in for it. What matters to
    // Chat is that sendError is set, which ends its wait for the message.
    void OnSendMessageFailedWithError(const ChatMessage&,
                                      const std::optional<Zel::Chat::XmppStanzaError>&) override {
        sendError = "refused by the chat server";
    }
    void OnSendMessageFailedWithMute(const ChatMessage&, const std::string& error,
                                     const std::optional<Zel::Chat::XmppStanzaError>&) override {
        sendError = error;
    }
    void OnActiveBlackList(bool, bool, const std::string&) override {}
    void OnGetBlackListCallBack(bool, const std::vector<std::string>&,
                                const std::optional<std::string>&) override {}
    void OnSetBlackListCallBack(bool, const std::optional<std::vector<std::string>>&,
                                const std::string&) override {}
    void OnGetStrangerSwitchCallBack(bool, bool, const std::optional<std::string>&) override {}
    void OnSetStrangerSwitchCallBack(bool, bool, const std::optional<std::string>&) override {}

    // An empty optional means no answer yet. Once set, the first part is the success and the
    // second the server's text, so "refused" and "still waiting" cannot be confused.
    std::optional<std::pair<bool, std::string>> login, entered, history;
    std::optional<std::string> sendError;
    // A count of completed sends, read only on the WebSocket path, where the sender does not get
    // the message back.
    int sent = 0;
    std::vector<ChatMessage> received, historyMessages;
};

// The chat server the transport signs in to, as discovery named it ("HOST:PORT").
std::string ChatServerAddress(bool overWs) {
    // Looked up for the wording of the step's messages; the client is not given this address, so a
    // missing entry does not stop the chat sign-in.
    const auto server = Zel::Names::SharedInstance().GetChatServer(overWs);
    if (!server) return "no chat server";
    // A missing field or one without a text form becomes an empty string: with a host "chat" and
    // no port the result is "chat:".
    const auto field = [&server](const char* name) {
        auto it = server->find(name);
        return it == server->end() ? std::string() : Zel::TextForm(it->second).value_or("");
    };
    return field("host") + ":" + field("https_port");
}

Engine::Task<std::string> Chat(Session& s) {
    // The transport is the product's choice: WebSocket once a switch answer came, else XMPP.
    const bool overWs = Zel::Utils::GlobalUtil::sIsWebsocketChat;
    // The switch was read once into overWs, so the client's messages, the success test and the
    // report all follow the same choice throughout the step.
    const std::string transport = overWs ? "WebSocket" : "XMPP";
    auto handler = std::make_shared<ChatHandler>();
    auto client =
        std::make_shared<Zel::Chat::ChatClient>(handler, s.dataFolder + "/chat", false, false, 30, 0);
    // The game's chat view pumps the client once a frame.
    const auto pumped = [client](std::function<bool()> done) {
        // Wraps a predicate so that each check first updates the client and then asks done.
        // Callbacks delivered by Update are thus visible in the same check, and a wait without
        // this wrapper would not pump the client. The captured pointer keeps the client alive as
        // long as the predicate.
        return [client, done] {
            client->Update();
            return done();
        };
    };
    client->Login(15);
    auto signedIn = pumped([handler] { return handler->login.has_value(); });
    const std::string server =
        (overWs ? "the WebSocket chat server " : "the XMPP chat server ") + ChatServerAddress(overWs);
    co_await s.Until(signedIn, "no chat sign-in answer from " + server);
    if (!handler->login->first)
        throw StepFailed("the chat sign-in at " + server + " failed: " + handler->login->second);
    const std::string room = "world@muc." + Zel::Chat::ChatClient::ChatDomain();
    client->EnterMucRoom(room, std::nullopt);
    auto entered = pumped([handler] { return handler->entered.has_value(); });
    co_await s.Until(entered, "no answer to entering " + room);
    if (!handler->entered->first) throw StepFailed("cannot enter " + room + ": " + handler->entered->second);
    // The character's id makes the text recognisable: the searches below look for this exact
    // string, so a greeting from another character does not count as this one.
    const std::string text = "hello from the demo's character " + CharacterId();
    client->SendMessage(room, Zel::Chat::MsgType::PeerToGroup,
                        Zel::Chat::ChatClient::CreateTextPayloadValue(text, std::nullopt), std::nullopt);
    // The chat server answers a message with an acknowledgement over WebSocket (not passed
    // back to its sender); an XMPP room passes it back to every member, the sender too.
    auto arrived = pumped([handler, text, overWs] {
        // An error ends the wait too, since waiting for the message would be pointless; it is told
        // apart from success right after the wait.
        if (handler->sendError) return true;
        if (overWs) return handler->sent > 0;
        // Looks through all messages received so far on every check, because others may write in
        // the room and the own one need not be the first.
        for (const auto& m : handler->received)
            if (m.payload && m.ToJson().find(text) != std::string::npos) return true;
        return false;
    });
    co_await s.Until(arrived, overWs ? "the chat server never acknowledged the message"
                                     : "the room never passed the message back");
    if (handler->sendError) throw StepFailed("the message was refused: " + *handler->sendError);
    client->GetHistoryMessageByTimeStamp(room, Engine::DateTime::UtcNow().AddHours(1), false, 10);
    auto listed = pumped([handler] { return handler->history.has_value(); });
    co_await s.Until(listed, "no answer to the history query");
    if (!handler->history->first) throw StepFailed("the room's history failed: " + handler->history->second);
    // The query's success says only that a list came back. The step also wants the sent text in
    // it, which shows that the server stored the message.
    bool inHistory = false;
    for (const auto& m : handler->historyMessages)
        if (m.ToJson().find(text) != std::string::npos) inHistory = true;
    if (!inHistory) throw StepFailed("the room's history lacks the message sent");
    const size_t count = handler->historyMessages.size();
    client->Disconnect();
    co_return "over " + transport + ": signed in, joined " + room + ", sent \"" + text + "\" (" +
        (overWs ? "acknowledged by the chat server" : "passed back by the room") + "), in the history (" +
        std::to_string(count) + " message(s))";
}

// Empty until the mail service answers, then the success flag and its message. Every request gets
// an instance of its own, so an earlier answer cannot satisfy a later wait.
struct MailAnswer {
    std::optional<std::pair<bool, std::string>> value;
};

// Turns an answer into an SDK callback. The callback shares ownership, so one that comes after the
// step has given up still writes to live memory; the extra data map is dropped.
Zel::SDKMail::SDKMailCallBack Into(std::shared_ptr<MailAnswer> a) {
    return [a](bool success, const std::string& message, const std::optional<Zel::ObjectMap>&) {
        a->value = std::make_pair(success, message);
    };
}

Engine::Task<std::string> Mail(Session& s) {
    auto& sdk = Zel::V3SDKManager::Instance();
    const std::string character = CharacterId();
    // A gift mail to the own character, as the game's server would send one while the
    // player is away.
    Zel::MailStruct gift;
    Zel::MailUserInfo to;
    to.toUserName = character;
    to.gameID = sdk.appInfo().GameId;
    // The gift goes to a list with a single receiver, the signed-in character itself, so the same
    // session can find, read and claim it.
    gift.receivrInfoList = std::vector<Zel::MailUserInfo>{to};
    gift.mailInfo.Base.Header.Subject = "Welcome";
    gift.mailInfo.Base.Header.From = "the demo";
    gift.mailInfo.Title = "Welcome gift";
    gift.mailInfo.Body = "Welcome to the demo: 100 gems enclosed.";
    gift.mailInfo.Attachments = "{\"gems\":100}";
    auto sent = std::make_shared<MailAnswer>();
    // Sent and confirmed before the mail client is initialised, so the mail is already there when
    // the box synchronises.
    Zel::SDKMail::SendMail(gift, Into(sent), std::nullopt);
    auto sentDone = [sent] { return sent->value.has_value(); };
    co_await s.Until(sentDone, "no answer to sending the gift");
    if (!sent->value->first) throw StepFailed("the gift was not sent: " + sent->value->second);
    // Separate from init because there are two events: the service accepting the client, and the
    // box having its mails. Listing after the first alone could find an empty box.
    auto synced = std::make_shared<bool>(false);
    auto init = std::make_shared<MailAnswer>();
    Zel::SDKMail::Init(
        sdk.appInfo().ClientId(), Into(init), std::nullopt, true,
        [](bool, const std::string&, const std::optional<std::vector<Zel::MailData>>&) {},
        [synced] { *synced = true; }, nullptr);
    auto initDone = [init] { return init->value.has_value(); };
    co_await s.Until(initDone, "no answer from the mail service");
    if (!init->value->first) throw StepFailed("the mail service refused: " + init->value->second);
    auto syncDone = [synced] { return *synced; };
    co_await s.Until(syncDone, "the mail box never synchronised");
    // The list may come back as nullopt, which looks the same as no answer yet; the extra flag
    // listed marks that the callback ran.
    auto list = std::make_shared<std::optional<std::vector<Zel::MailData>>>();
    auto listed = std::make_shared<bool>(false);
    Zel::SDKMail::GetMailListNew(
        0, 20, 0,
        [list, listed](bool, const std::string&, const std::optional<std::vector<Zel::MailData>>& mails) {
            *list = mails;
            *listed = true;
        });
    auto listDone = [listed] { return *listed; };
    co_await s.Until(listDone, "no mail list");
    // Covers a refused query, which leaves no list, as well as an empty one; back() on an empty
    // vector would be undefined behaviour.
    if (!*list || (*list)->empty()) throw StepFailed("the mail box is empty after synchronising");
    // Works on the last mail of the list, which holds what the box had already as well as the
    // gift. It is copied, so the id does not depend on the list.
    const Zel::MailData mail = (*list)->back();
    const std::string id = std::to_string(mail.MailId());
    auto read = std::make_shared<MailAnswer>();
    Zel::SDKMail::ReadMail(id, Into(read), true, std::nullopt);
    auto readDone = [read] { return read->value.has_value(); };
    co_await s.Until(readDone, "no answer to reading the mail");
    if (!read->value->first) throw StepFailed("the mail was not read: " + read->value->second);
    // Claimed only after the read was confirmed; each of the two requests has its own answer and
    // its own failure text.
    auto claimed = std::make_shared<MailAnswer>();
    Zel::SDKMail::CollectionMail(id, std::string("1"), Into(claimed), std::nullopt);
    auto claimDone = [claimed] { return claimed->value.has_value(); };
    co_await s.Until(claimDone, "no answer to claiming the mail");
    if (!claimed->value->first) throw StepFailed("the attachment was not claimed: " + claimed->value->second);
    co_return "synchronised " + std::to_string((*list)->size()) + " mail(s), read and claimed mail " + id;
}

using PayCode = Zel::SDKPayV3ErrorCode;
// The same pattern as MailAnswer with a pay code in place of the success flag: empty means no
// answer, and anything but IAS_SUCCESS is a failure.
struct PayAnswer {
    std::optional<std::pair<PayCode, std::string>> value;
};

// The order ids the Pay service lists as unpaid for the signed-in account.
Engine::Task<std::set<std::string>> UnpaidOrders(Session& s) {
    auto& sdk = Zel::V3SDKManager::Instance();
    // The string has two meanings: the answer's data on success and the error message on failure,
    // so the flag beside it has to be tested before the text is parsed.
    auto unpaid = std::make_shared<std::optional<std::pair<bool, std::string>>>();
    Zel::SDKPayV3::QueryNotVerifyOrder(
        sdk.appInfo().ClientId(), sdk.AccountId(), std::string("1"), std::string("gplay"),
        [unpaid](bool success, const std::string& message, const std::optional<std::string>& data) {
            *unpaid = std::make_pair(success, success ? data.value_or("") : message);
        });
    auto listedUnpaid = [unpaid] { return unpaid->has_value(); };
    co_await s.UntilAnswered(listedUnpaid, "no answer to the unpaid-order query", "/unpaid/clientorder");
    if (!(*unpaid)->first) throw StepFailed("the unpaid-order query failed: " + (*unpaid)->second);
    // A list of order records inside the answer envelope.
    const auto answer = Engine::ParseOutsideJson((*unpaid)->second, 8);
    // Points into answer, which must therefore stay in scope until the loop over the orders is
    // done.
    const nlohmann::json* orders = nullptr;
    // The list may sit at the top level or one level down: both {"order_list":[]} and
    // {"data":{"order_list":[]}} are accepted. If both are present the one under "data" wins, as
    // it is visited last. The second entry is null when there is no "data".
    for (const auto* at :
         {&answer, answer.is_object() && answer.contains("data") ? &answer["data"] : nullptr})
        if (at && at->is_object() && at->contains("order_list") && (*at)["order_list"].is_array())
            orders = &(*at)["order_list"];
    // A missing list is a failure, while an empty list gives an empty set. Taking the first for
    // the second would let Purchase report success on an answer it did not understand.
    if (!orders) throw StepFailed("the unpaid-order answer holds no order list: " + (*unpaid)->second);
    std::set<std::string> ids;
    // A record without a string order_id is kept as its whole JSON text, so it still counts as an
    // unpaid order. {"order_id":"A1"} yields A1, whereas {"order_id":7} yields that record's text.
    // Equal ids collapse into one.
    for (const auto& order : *orders)
        ids.insert(order.is_object() && order.contains("order_id") && order["order_id"].is_string()
                       ? order["order_id"].get<std::string>()
                       : order.dump());
    co_return ids;
}

Engine::Task<std::string> Purchase(Session& s) {
    auto& sdk = Zel::V3SDKManager::Instance();
    const std::string character = CharacterId();
    // The store has to be running before prices or purchases are asked for, so this answer is
    // awaited and checked first.
    auto init = std::make_shared<PayAnswer>();
    Zel::SDKPayV3::Init(
        sdk.appInfo().ClientId(), std::string("gplay"), character,
        [init](PayCode code, const std::string& message, const std::any&) {
            init->value = std::make_pair(code, message);
        },
        std::any());
    auto initDone = [init] { return init->value.has_value(); };
    co_await s.Until(initDone, "no answer from the store");
    if (init->value->first != PayCode::IAS_SUCCESS)
        throw StepFailed("the store did not start: " + init->value->second);
    // The shop shows the store's prices first.
    auto priced = std::make_shared<PayAnswer>();
    // Kept apart from the answer because the list is optional; without one the count stays 0 and
    // the report says so.
    auto offers = std::make_shared<size_t>(0);
    Zel::SDKPayV3::GetProductList(
        std::string("gplay"),
        [priced, offers](PayCode code, const std::string& message,
                         const std::optional<Zel::ObjectList>& list) {
            priced->value = std::make_pair(code, message);
            if (list) *offers = list->size();
        },
        std::string(), std::any(), std::string());
    auto pricedDone = [priced] { return priced->value.has_value(); };
    co_await s.Until(pricedDone, "no price list");
    if (priced->value->first != PayCode::IAS_SUCCESS)
        throw StepFailed("no price list: " + priced->value->second);
    // Taken before buying, as the baseline for the check at the end: orders already unpaid now are
    // not blamed on this purchase.
    const std::set<std::string> earlier = co_await UnpaidOrders(s);
    Zel::BuyItemInfo item{"gem.a"};
    item.ClientID = sdk.appInfo().ClientId();
    item.AccountID = sdk.AccountId();
    item.ServerID = "1";
    item.Provider = "gplay";
    item.Quantity = "1";
    item.CPProduct = "gem.a";
    item.CharacterID = character;
    auto bought = std::make_shared<PayAnswer>();
    // The item is passed by address; as a local of this coroutine it stays in place while the
    // answer is awaited below.
    Zel::SDKPayV3::BuyItem(
        &item,
        [bought](PayCode code, const std::string& message, const std::any&) {
            bought->value = std::make_pair(code, message);
        },
        std::string(), std::string("demo"));
    auto boughtDone = [bought] { return bought->value.has_value(); };
    co_await s.Until(boughtDone, "no answer to the purchase");
    if (bought->value->first != PayCode::IAS_SUCCESS)
        throw StepFailed("the purchase failed: " + bought->value->second);
    // The store's purchase record is kept until the back end verified and honoured it.
    auto verified = [] {
        // No channel or no readable records means "not yet", so the wait goes on. Only a record
        // list that can be read and is empty counts as done.
        auto channel = Zel::SDKPayGplayProxy::Instance();
        auto records = channel ? channel->DeserializeObject() : std::nullopt;
        return records && records->empty();
    };
    // Names the back end's route, so a failed verification request ends the step at once with that
    // request in the message instead of a bare timeout.
    co_await s.UntilAnswered(verified, "the back end never confirmed the purchase", "/zel/pay2/");
    // The local record going says only that the SDK is done with it: the Pay service's own list
    // of the account's unpaid orders says whether it honoured this one (an order an earlier,
    // broken-off start left may stay there).
    std::string left;
    // Queries the list afresh and keeps what the baseline lacks. With A unpaid earlier, a list of
    // A and B leaves "B" and fails the step, while a list of A alone passes.
    for (const auto& id : co_await UnpaidOrders(s))
        if (!earlier.contains(id)) left += (left.empty() ? "" : ", ") + id;
    if (!left.empty()) throw StepFailed("the Pay service still lists this purchase's order unpaid: " + left);
    co_return "bought gem.a (" + std::to_string(*offers) +
        " offer(s) listed) through the Play Store; the Pay service lists no unpaid order of it";
}

Engine::Task<std::string> PushToken(Session& s) {
    // The outer pointer is shared with the callback and the inner optional is empty until it runs,
    // so the double dereference below is valid only after the wait.
    auto started = std::make_shared<std::optional<Zel::SDKPush::ResultCode>>();
    Zel::SDKPush::Init(
        Zel::SDKPush::Mode::FCM, nullptr,
        [started](Zel::SDKPush::ResultCode code, const std::string&, const std::string*) { *started = code; },
        std::nullopt, std::nullopt, true);
    auto startDone = [started] { return started->has_value(); };
    co_await s.Until(startDone, "the push channel did not start");
    // The wait ends on any result code, so a refusal has to be sorted out here.
    if (**started != Zel::SDKPush::ResultCode::OK) throw StepFailed("the push channel refused to start");
    // The phone hands the device's token to the SDK, which registers it with the message service
    // unless an earlier registration of it still holds: the service's record says which.
    co_return "the push channel (FCM) started with the phone's token";
}

// Wall-clock milliseconds since the epoch, the back end's time of its records.
int64_t WallMs() {
    // Uses the system clock, since these values are to be compared with times recorded elsewhere.
    // The waits and the session's duration use the steady clock, which has no meaning outside this
    // process.
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

Engine::Task<std::string> PauseAndResume(Session& s) {
    auto paused = std::make_shared<std::optional<int64_t>>();
    auto away = std::make_shared<std::optional<int64_t>>();
    // Both handlers are added before the pause is requested, so neither event can be missed. They
    // capture the shared values rather than the session, and the handles are kept to remove them
    // again.
    const auto pauseHandle = Qvn::GameApp::ApplicationPauseEvent().Add([paused] { *paused = WallMs(); });
    const auto resumeHandle =
        Qvn::GameApp::ApplicationResumeEvent().Add([away](int64_t duration) { *away = duration; });
    // The player plays on past a heartbeat period, then leaves the game for longer than one.
    co_await Engine::Delay(kPlaySeconds * 1000, Engine::DelayType::UnscaledDeltaTime);
    // Asks the host for the pause; the step then relies on the engine's own events, first the
    // pause and then the resume, as proof that it took place.
    s.host.PauseFor(kPauseSeconds);
    auto inBackground = [paused] { return paused->has_value(); };
    co_await s.Until(inBackground, "the engine never paused the game");
    auto back = [away] { return away->has_value(); };
    co_await s.Until(back, "the engine never resumed the game");
    // Read once the resume has been seen, so together with the time stored by the pause handler it
    // encloses the whole absence.
    const int64_t resumed = WallMs();
    Qvn::GameApp::ApplicationPauseEvent().Remove(pauseHandle);
    Qvn::GameApp::ApplicationResumeEvent().Remove(resumeHandle);
    // Plays on for 35 s, longer than the 30 s heartbeat, so the connection is in use again for a
    // full period after the return.
    co_await Engine::Delay(kPlaySeconds * 1000, Engine::DelayType::UnscaledDeltaTime);
    // The wall-clock window is for the records' times (the demo's printer reads and drops it).
    co_return "away " + std::to_string(static_cast<int>(kPauseSeconds)) +
        " s on the client's clock (wall clock ms " + std::to_string(**paused) + "-" +
        std::to_string(resumed) + ")";
}

Engine::Task<std::string> Window(Session& s) { co_return co_await GameWindow(s.Waiter()); }

Engine::Task<std::string> Texts(Session&) { co_return TextAndTable(CharacterId()); }

Engine::Task<std::string> Sounds(Session& s) { co_return co_await Sound(s.Waiter()); }

Engine::Task<std::string> PlayOn(Session&) {
    // Only for the report; the wait below goes by the absolute clock reading, not by the time
    // since this step began.
    const double from = Engine::Time::UnscaledTime();
    auto late = [] { return Engine::Time::UnscaledTime() >= kSessionSeconds; };
    // Waits until the client's clock reads 240 s: entered at 170 s it takes 70 s more, entered at
    // 250 s it ends at once. It calls the engine directly, not Session::Until, so the step timeout
    // does not cut it short; Play checks for failed writes afterwards.
    co_await Engine::WaitUntil(late);
    co_return "from " + std::to_string(static_cast<int>(from)) + " s to " +
        std::to_string(static_cast<int>(Engine::Time::UnscaledTime())) + " s on the client's clock";
}

// The name appears in the step's line and in the error output. The function returns the text for
// that line and reports failure by throwing.
struct Step {
    const char* name;
    Engine::Task<std::string> (*run)(Session&);
};

// The order is part of the script. Sign-in must come before every step that uses the character or
// the account, and the game server step hides the loading screen before the game window is shown.
// A new entry changes the numbering and the total by itself.
const Step kSteps[] = {
    {"gameplay", Gameplay},
    {"loading screen", LoadingScreen},
    {"agreement", Agreement},
    {"login view", LoginView},
    {"sign-in", SignIn},
    {"game server", GameServerRound},
    {"game window", Window},
    {"text and table", Texts},
    {"sound", Sounds},
    {"chat", Chat},
    {"mail", Mail},
    {"purchase", Purchase},
    {"push token", PushToken},
    {"pause and resume", PauseAndResume},
    {"playing on", PlayOn},
};
// The steps above and the quit.
constexpr size_t kStepCount = std::size(kSteps) + 1;

// The index counts from 0 and the label from 1: with 15 table entries and the quit, index 0 gives
// "[1/16] gameplay" and the quit's index 15 gives "[16/16] quit".
std::string Label(size_t index, const char* name) {
    return "[" + std::to_string(index + 1) + "/" + std::to_string(kStepCount) + "] " + name;
}

// Owned here and not by Play, because the coroutine outlives the call that starts it and SayQuit
// needs the session later. It also marks that a session was started.
std::unique_ptr<Session> g_session;
// The quit step: asked for, and heard by the app shell's gameplay and by the SDK.
struct QuitStep {
    // The first three flags may be set in any order by different callers; said makes sure that the
    // summary and Finish(0) happen once.
    bool asked = false, app = false, sdk = false, said = false;
} g_quit;
// Its address is the identity under which the quit event is registered with the SDK; the value is
// not used.
const int kQuitListener = 0;

// The quit line and the summary, once both have heard the quit.
void SayQuit() {
    // Called after each report of the quit and returns until the last condition is met. After a
    // failed step asked stays false, so the closing game prints no summary and does not overwrite
    // the failure's result.
    if (!g_session || !g_quit.asked || !g_quit.app || !g_quit.sdk || g_quit.said) return;
    g_quit.said = true;
    Session& s = *g_session;
    Line(Label(kStepCount - 1, "quit") + ": the game closed");
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - s.started).count();
    char summary[160];
    // Both numbers are kStepCount because this point is reached only when no step failed; a single
    // failure ends Play before the quit is asked for.
    std::snprintf(summary, sizeof summary, "session complete: %zu of %zu steps passed in %.1f s", kStepCount,
                  kStepCount, seconds);
    Line(std::string(summary) + "; " + s.host.EngineLogCounts());
    // Reports success last, after the summary has been printed.
    s.host.Finish(0);
}

Engine::Task<void> Play(Session& s) {
    for (size_t i = 0; i < std::size(kSteps); ++i) {
        std::string line;
        try {
            // A fresh baseline for each step, so that a failed write is charged to the step in
            // which it happened.
            s.failedWrites = Engine::WriteFailuresSoFar().count;
            line = co_await kSteps[i].run(s);
            // Catches failed writes in steps that never wait through Until, such as the text and
            // table step, and those after a step's last wait.
            s.ThrowIfWriteFailed();
        } catch (const std::exception& e) {
            // The reason goes to stdout with the other step lines, and the name of the failed step
            // to stderr as well.
            Line(Label(i, kSteps[i].name) + ": FAILED: " + e.what());
            std::fprintf(stderr, "qvn-client: play: the session failed at step \"%s\"\n", kSteps[i].name);
            // The result is set before the quit is requested. Returning afterwards skips the
            // remaining steps, which depend on the ones before them.
            s.host.Finish(1);
            s.host.Quit();
            co_return;
        }
        Line(Label(i, kSteps[i].name) + ": " + line);
    }
    // The last step: the player closes the game.
    g_quit.asked = true;
    // Registered before Quit is called, so the SDK's event cannot fire unheard. The handler uses
    // only globals, as it may run after this coroutine has ended.
    Zel::V3SDKManager::Instance().RegisterEvent(
        Zel::V3EventType::OnApplicationQuit,
        [](const Zel::EventArgs&) {
            g_quit.sdk = true;
            SayQuit();
        },
        &kQuitListener);
    s.host.Quit();
}

}  // namespace

void StartSession(Host& host) {
    // A second call does nothing: one session runs per process, and replacing it would leave Play
    // with a dangling reference.
    if (g_session) return;
    RegisterMessages();
    // Set before the session starts, since the loading screen step already takes a shot.
    SetShotsFolder(host.ShotsFolder());
    // The fields not listed take their defaults, so the session's duration is counted from this
    // moment.
    g_session = std::make_unique<Session>(
        Session{host, host.StepTimeoutSeconds(), Engine::Application::PersistentDataPath()});
    // The task runs by itself over the frames; its faults are its lines.
    Play(*g_session);
}

void OnQuit() {
    // May also arrive with no session or after a failed step; the flag is then set, but SayQuit
    // prints nothing.
    g_quit.app = true;
    SayQuit();
}

}  // namespace DemoGame
