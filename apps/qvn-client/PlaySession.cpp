/*
 * Plays a fixed session of ten steps and prints one line for each. PlaySession runs the step
 * functions in table order over one shared Session; a step returns the text of its success line or
 * throws, and the first failure ends the session. Most steps start a request whose callback fills
 * a shared answer, then run frames through Session::Until until that answer is there. The order
 * matters: sign-in provides the character that later steps read without a null test, uploads sends
 * what the session has logged so far, and quit shuts the runtime down.
 */
#include "apps/qvn-client/PlaySession.hpp"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "apps/DemoPhone/PushFakes.hpp"
#include "apps/qvn-client/ClientPieces.hpp"
#include "core/Runtime/Net/GameServer.hpp"
#include "core/Runtime/Net/NetMsgMgr.hpp"
#include "engine/Java/JavaBridge.hpp"
#include "engine/Prefs.hpp"
#include "engine/Text/StrictNumber.hpp"
#include "infrastructure/App/GameApp.hpp"
#include "infrastructure/GameState/GameStateManager.hpp"
#include "infrastructure/HotFix/HotFixMgr.hpp"
#include "sdk/chat/ChatClient.hpp"
#include "sdk/core/Collector/UploadLogUtil.hpp"
#include "sdk/core/Device/Foundation.hpp"
#include "sdk/core/Manager/LoginRecords.hpp"
#include "sdk/core/SDKAppInfo.hpp"
#include "sdk/core/SdkSettings.hpp"
#include "sdk/core/Utils/CommonUtil.hpp"
#include "sdk/core/Utils/GlobalUtil.hpp"
#include "sdk/core/Utils/LogUtil.hpp"
#include "sdk/core/V3SDKManager.hpp"
#include "sdk/login/SDKAuth.hpp"
#include "sdk/pay/SDKPayV3.hpp"
#include "sdk/pay/Stores/SDKPayGplayProxy.hpp"
#include "sdk/services/mail/SDKMail.hpp"
#include "sdk/services/push/SDKPush.hpp"

namespace QvnClient {

namespace {

// Flushed at once, so that progress shows while a later step still waits, even when the output
// goes to a pipe or a file and would otherwise be buffered.
void Line(const std::string& text) {
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

// A step that did not reach its end: the reason.
struct StepFailed : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// State handed from step to step. The runtime is borrowed from the caller. The time-out applies to
// each wait and not to a whole step: at 30 s, a step with three waits may take about 90 s.
struct Session {
    ClientRuntime& runtime;
    double timeout;
    std::string gameServer;
    std::string dataFolder;

    // Frames until done, or the step fails with `what` and the runtime's reason.
    void Until(const std::function<bool()>& done, const std::string& what) {
        // A false answer becomes an exception, so the code after a wait can rely on its condition
        // having been met.
        if (!runtime.RunUntil(done, timeout)) throw StepFailed(what + ": " + runtime.FailureText());
    }
};

// ---- the steps ----

std::string Gameplay(Session& s) {
    // The current state can still be null while the gameplay starts, so the pointer is tested
    // before its name is read. The app shell and the lobby state must both be there.
    s.Until(
        [] {
            auto* state = Qvn::GameState::GameStateManager::CurrentState();
            return Qvn::GameApp::I()->App() && state && state->Name() == "GSLobby";
        },
        "the downloaded gameplay did not take over");
    std::string loaded;
    for (const auto& [name, assembly] : HotFix::HotFixMgr::LoadedDlls()) {
        if (!loaded.empty()) loaded += ", ";
        loaded += name;
    }
    // The state is read without a null test because the wait has just seen it and no frames have
    // run since.
    return "module " + loaded + " loaded from the content (checked against its index); state " +
           Qvn::GameState::GameStateManager::CurrentState()->Name();
}

// Signs in as the device's guest and makes sure a character is selected. The player object is
// shared with the login, which reports progress and failure through it while the frames run.
std::string SignIn(Session& s) {
    auto player = std::make_shared<SignInPlayer>();
    // The guest account of the device, named as well, since after an earlier sign-in the one-call
    // login takes the stored platform and leaves the account as the game gives it.
    auto param = std::make_shared<Zel::SDKAuthInitparameter>();
    param->Udid = Qvn::GameApp::I()->SDKInfoProvider->UDID();
    // The account name joins the device id and the game id: device "abc" in game "7" signs in as
    // "abc@7".
    param->Account = Zel::Foundation::GetUDID() + "@" + Zel::V3SDKManager::Instance().appInfo().GameId;
    param->Password = Zel::SdkSettings::Current().anonymousPassword;
    Zel::SDKAuth::AutoLogin(param, Zel::Login::Platform::Default, player);
    // A failure ends the wait too, so a refusal is reported at once with its reason and not as a
    // time-out.
    s.Until([player] { return player->done || player->failure; }, "no sign-in answer");
    if (player->failure) throw StepFailed("the guest sign-in failed: " + *player->failure);
    auto& sdk = Zel::V3SDKManager::Instance();
    const auto account = Zel::SDKAuth::AuthResultInfo();
    // Later steps dereference CharacterInfo() directly. An absent or empty character therefore has
    // to stop the session here.
    const std::string character = sdk.CharacterInfo() ? sdk.CharacterInfo()->CharacterId : "";
    if (character.empty()) throw StepFailed("signed in without a character");
    // The account only serves the printed line, so a missing one shows as "?" and does not fail
    // the step.
    return "guest account " + (account ? account->account_id_str : std::string("?")) + ", character " +
           character + " (" + std::to_string(player->offered) + " offered)";
}

// Sends one message to the game server and waits for one back. Any message that reaches the
// listener ends the wait; its id and size are only reported.
std::string GameServerRound(Session& s) {
    // A --game-server that was not given arrives here as an empty string, has no colon, and fails
    // this step. Past the port check the colon is known to exist, so cutting the host off in front
    // of it is valid.
    const auto colon = s.gameServer.rfind(':');
    const auto port =
        colon == std::string::npos ? std::nullopt : Engine::ParseStrictUInt32(s.gameServer.substr(colon + 1));
    if (!port || *port == 0 || *port > 65535) throw StepFailed("no game server (--game-server HOST:PORT)");
    const std::string host = s.gameServer.substr(0, colon);
    // Shared with the callbacks, which hold their own references: an answer that comes after a
    // time-out has ended the step still writes to live memory.
    auto answer = std::make_shared<std::vector<uint8_t>>();
    auto received = std::make_shared<bool>(false);
    // Registered before connecting, so that no early message is missed. The name is the key by
    // which the listener is removed again.
    Qvn::NetMsgMgr::AddListener("qvn-client play",
                                [answer, received](const Net::Common::PooledStreamPtr& body) {
                                    *answer = body->ToArray();
                                    *received = true;
                                });
    // -1 means no answer yet, 0 means connected, and a positive value is an error, so the wait
    // below looks for anything from 0 up.
    auto result = std::make_shared<int>(-1);
    Qvn::GameServer::Connect(host, static_cast<int>(*port), [result](int error) { *result = error; });
    s.Until([result] { return *result >= 0; }, "no connection to the game server " + s.gameServer);
    if (*result != 0) {
        // Taken out before the throw, so that a refused connection leaves no listener behind.
        Qvn::NetMsgMgr::RemoveListener("qvn-client play");
        throw StepFailed("cannot connect to the game server " + s.gameServer);
    }
    // A message of the demo: id 1001 (little-endian) and the character id as the body.
    const std::string character = Zel::V3SDKManager::Instance().CharacterInfo()->CharacterId;
    // Four bytes of id, then the character id without a terminator. For character "42" the message
    // is E9 03 00 00 34 32, six bytes. The copy uses the machine's own byte order, so it is
    // little-endian only on a little-endian machine.
    std::vector<uint8_t> message(4);
    const uint32_t id = 1001;
    std::memcpy(message.data(), &id, 4);
    message.insert(message.end(), character.begin(), character.end());
    Qvn::GameServer::Send(message.data(), static_cast<int>(message.size()), nullptr);
    s.Until([received] { return *received; }, "no answer from the game server");
    Qvn::NetMsgMgr::RemoveListener("qvn-client play");
    uint32_t answerId = 0;
    // An answer shorter than four bytes holds no id; it is reported as 0 and nothing is read past
    // its end.
    if (answer->size() >= 4) std::memcpy(&answerId, answer->data(), 4);
    return "connected to " + s.gameServer + ", sent message " + std::to_string(id) + " (" +
           std::to_string(message.size()) + " bytes), answer " + std::to_string(answerId) + " (" +
           std::to_string(answer->size()) + " bytes)";
}

// What the chat service told the game.
class ChatHandler : public Zel::Chat::IChatClientHandler {
public:
    using ChatMessage = Zel::Chat::ChatMessage;
    void OnLogin(bool success, const std::string& message) override {
        login = std::make_pair(success, message);
    }
    // Callbacks the chat step does not wait for have empty bodies, here and below.
    void OnReLogin(bool, const std::string&) override {}
    void OnDisconnect() override {}
    // The three ways a send can fail all end in sendError, so the chat step has a single field to
    // test.
    void OnSendMessageFailed(const ChatMessage&, const std::string& error) override { sendError = error; }
    void OnSendMessageComplete(const ChatMessage&) override { ++sent; }
    void OnReceiveMessage(const ChatMessage& message) override { received.push_back(message); }
    void OnEnterMucRoom(const std::string&, bool success, const std::string& error) override {
        entered = std::make_pair(success, error);
    }
    void OnReEnterMucRoom(const std::string&, bool, const std::string&) override {}
    void OnLeaveMucRoom(const std::string&, bool, const std::string&) override {}
    void OnGetMucRoomMember(const std::string&, const std::vector<Zel::Chat::MucRoomMemberInfo>&, bool,
                            const std::string&) override {}
    // The query's outcome and its messages are stored in the same call, so once history has a
    // value, historyMessages belongs to it.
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
    void OnSendMessageFailedWithError(const ChatMessage&,
                                      const std::optional<Zel::Chat::XmppStanzaError>&) override {
        // This variant brings no text of its own, so a fixed reason is stored; without one the
        // step would wait on until its time-out.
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
    void OnGetStrangerSwitchCallBack(bool, bool, const std::string&) override {}
    void OnSetStrangerSwitchCallBack(bool, bool, const std::string&) override {}

    // Empty means no answer yet. Once set, first is the success flag and second is the service's
    // text, used as the reason when the step fails.
    std::optional<std::pair<bool, std::string>> login, entered, history;
    std::optional<std::string> sendError;
    int sent = 0;
    std::vector<ChatMessage> received, historyMessages;
};

std::string Chat(Session& s) {
    // The demo chats over XMPP against prosody, though a successful switch answer selects
    // the WebSocket transport: the flag goes back before the chat step.
    Zel::Utils::GlobalUtil::sIsWebsocketChat = false;
    // The handler is shared by the client and by the waits' conditions, which read its fields
    // after each update.
    auto handler = std::make_shared<ChatHandler>();
    auto client =
        std::make_shared<Zel::Chat::ChatClient>(handler, s.dataFolder + "/chat", false, false, 30, 0);
    // Wraps a condition so that each check updates the chat client first and then looks at the
    // handler. Every wait on the chat has to go through it, or nothing in this step would update
    // the client.
    const auto pump = [client](const std::function<bool()>& done) {
        return [client, done] {
            client->Update();
            return done();
        };
    };
    client->Login(15);
    s.Until(pump([handler] { return handler->login.has_value(); }), "no chat sign-in answer");
    if (!handler->login->first) throw StepFailed("the chat sign-in failed: " + handler->login->second);
    const std::string room = "world@muc." + Zel::Chat::ChatClient::ChatDomain();
    client->EnterMucRoom(room, std::nullopt);
    s.Until(pump([handler] { return handler->entered.has_value(); }), "no answer to entering " + room);
    if (!handler->entered->first) throw StepFailed("cannot enter " + room + ": " + handler->entered->second);
    // The character id shows whose greeting this is. The same text is what the room's echo and the
    // history are searched for below, so it must not change in between.
    const std::string text =
        "hello from the demo's character " + Zel::V3SDKManager::Instance().CharacterInfo()->CharacterId;
    client->SendMessage(room, Zel::Chat::MsgType::PeerToGroup,
                        Zel::Chat::ChatClient::CreateTextPayloadValue(text, std::nullopt), std::nullopt);
    // Looks for the text in what the room sent back, and not for a completed send: only the echo
    // shows that the message went through the room. Messages without a payload are skipped.
    const auto arrived = [handler, text] {
        for (const auto& m : handler->received)
            if (m.payload && m.ToJson().find(text) != std::string::npos) return true;
        return false;
    };
    // A refusal ends the wait as well and is tested first afterwards, so its reason is reported in
    // place of a time-out.
    s.Until(pump([handler, arrived] { return handler->sendError || arrived(); }),
            "the room never passed the message back");
    if (handler->sendError) throw StepFailed("the message was refused: " + *handler->sendError);
    // The time given lies an hour ahead, which leaves room for a message stamped by a server whose
    // clock runs ahead of the client's.
    client->GetHistoryMessageByTimeStamp(room, Engine::DateTime::UtcNow().AddHours(1), false, 10);
    s.Until(pump([handler] { return handler->history.has_value(); }), "no answer to the history query");
    if (!handler->history->first) throw StepFailed("the room's history failed: " + handler->history->second);
    // An answered query is not enough: the message just sent has to be among those returned.
    bool inHistory = false;
    for (const auto& m : handler->historyMessages)
        if (m.ToJson().find(text) != std::string::npos) inHistory = true;
    if (!inHistory) throw StepFailed("the room's history lacks the message sent");
    const size_t count = handler->historyMessages.size();
    client->Disconnect();
    return "signed in to the chat server, joined " + room + ", sent and received \"" + text +
           "\", history holds it (" + std::to_string(count) + " message(s))";
}

// Sends a gift to the player's own character, then synchronises the mail box, lists it, and reads
// and claims one mail. Each request waits for the answer to the one before it.
std::string Mail(Session& s) {
    struct Answer {
        std::optional<std::pair<bool, std::string>> value;
    };
    // Builds a callback that stores success and text in the given answer and drops the object map.
    // It holds the answer by shared pointer, so it stays valid after the step has ended.
    const auto into = [](std::shared_ptr<Answer> a) {
        return [a](bool success, const std::string& message, const std::optional<Zel::ObjectMap>&) {
            a->value = std::make_pair(success, message);
        };
    };
    auto& sdk = Zel::V3SDKManager::Instance();
    const std::string character = sdk.CharacterInfo()->CharacterId;
    // A gift mail to the own character, as the game's server would send one while the
    // player is away.
    Zel::MailStruct gift;
    Zel::MailUserInfo to;
    to.toUserName = character;
    to.gameID = sdk.appInfo().GameId;
    gift.receivrInfoList = std::vector<Zel::MailUserInfo>{to};
    gift.mailInfo.Base.Header.Subject = "Welcome";
    gift.mailInfo.Base.Header.From = "the demo";
    gift.mailInfo.Title = "Welcome gift";
    gift.mailInfo.Body = "Welcome to the demo: 100 gems enclosed.";
    // JSON text inside a string. It repeats the 100 gems that the body promises, so the two have
    // to be changed together.
    gift.mailInfo.Attachments = "{\"gems\":100}";
    auto sent = std::make_shared<Answer>();
    Zel::SDKMail::SendMail(gift, into(sent), std::nullopt);
    // The gift must be acknowledged before the mail service starts below, so that its
    // synchronisation can already find a mail.
    s.Until([sent] { return sent->value.has_value(); }, "no answer to sending the gift");
    if (!sent->value->first) throw StepFailed("the gift was not sent: " + sent->value->second);
    auto synced = std::make_shared<bool>(false);
    auto arrived = std::make_shared<std::vector<Zel::MailData>>();
    auto init = std::make_shared<Answer>();
    Zel::SDKMail::Init(
        sdk.appInfo().ClientId(), into(init), std::nullopt, true,
        [arrived](bool, const std::string&, const std::optional<std::vector<Zel::MailData>>& mails) {
            if (mails) arrived->insert(arrived->end(), mails->begin(), mails->end());
        },
        [synced] { *synced = true; }, nullptr);
    // Starting and synchronising are awaited apart, start first: a refusal then shows the
    // service's own message and not a synchronisation that never came.
    s.Until([init] { return init->value.has_value(); }, "no answer from the mail service");
    if (!init->value->first) throw StepFailed("the mail service refused: " + init->value->second);
    s.Until([synced] { return *synced; }, "the mail box never synchronised");
    auto list = std::make_shared<std::optional<std::vector<Zel::MailData>>>();
    // A flag separate from the list, because the callback may bring no list at all; this keeps "no
    // answer" apart from "answered without mails".
    auto listed = std::make_shared<bool>(false);
    Zel::SDKMail::GetMailListNew(
        0, 20, 0,
        [list, listed](bool, const std::string&, const std::optional<std::vector<Zel::MailData>>& mails) {
            *list = mails;
            *listed = true;
        });
    s.Until([listed] { return *listed; }, "no mail list");
    // Also guards the next line: back() on an empty list is undefined behaviour.
    if (!*list || (*list)->empty()) throw StepFailed("the mail box is empty after synchronising");
    // A copy of the list's last entry. Reading and claiming both use its id, and the claim goes
    // out only after the read has been acknowledged.
    const Zel::MailData mail = (*list)->back();
    const std::string id = std::to_string(mail.MailId());
    auto read = std::make_shared<Answer>();
    Zel::SDKMail::ReadMail(id, into(read), true, std::nullopt);
    s.Until([read] { return read->value.has_value(); }, "no answer to reading the mail");
    if (!read->value->first) throw StepFailed("the mail was not read: " + read->value->second);
    auto claimed = std::make_shared<Answer>();
    Zel::SDKMail::CollectionMail(id, std::string("1"), into(claimed), std::nullopt);
    s.Until([claimed] { return claimed->value.has_value(); }, "no answer to claiming the mail");
    if (!claimed->value->first) throw StepFailed("the attachment was not claimed: " + claimed->value->second);
    return "synchronised " + std::to_string((*list)->size()) + " mail(s), read and claimed mail " + id;
}

// Starts the store, lists its prices, buys one item and then waits until the store's record of the
// purchase is gone. The first three calls each report a code and a text into an answer of their
// own.
std::string Purchase(Session& s) {
    using C = Zel::SDKPayV3ErrorCode;
    auto& sdk = Zel::V3SDKManager::Instance();
    const std::string character = sdk.CharacterInfo()->CharacterId;
    struct Answer {
        std::optional<std::pair<C, std::string>> value;
    };
    auto init = std::make_shared<Answer>();
    Zel::SDKPayV3::Init(
        sdk.appInfo().ClientId(), std::string("gplay"), character,
        [init](C code, const std::string& message, const std::any&) {
            init->value = std::make_pair(code, message);
        },
        std::any());
    s.Until(
        [init] {
            // Gives the Java side's threads up to 20 ms to finish their work before the answer is
            // looked at. The other waits on the store and the push channel do the same.
            Engine::JavaThreads::WaitIdle(std::chrono::milliseconds(20));
            return init->value.has_value();
        },
        "no answer from the store");
    // The wait ends on any answer, good or bad; whether it was a success is decided only here.
    if (init->value->first != C::IAS_SUCCESS)
        throw StepFailed("the store did not start: " + init->value->second);
    // The shop shows the store's prices first.
    auto priced = std::make_shared<Answer>();
    // Stays 0 when the answer carries no list. It only feeds the printed line and does not decide
    // whether the step passes.
    auto offers = std::make_shared<size_t>(0);
    Zel::SDKPayV3::GetProductList(
        std::string("gplay"),
        [priced, offers](C code, const std::string& message, const std::optional<Zel::ObjectList>& list) {
            priced->value = std::make_pair(code, message);
            if (list) *offers = list->size();
        },
        std::string(), std::any(), std::string());
    s.Until(
        [priced] {
            Engine::JavaThreads::WaitIdle(std::chrono::milliseconds(20));
            return priced->value.has_value();
        },
        "no price list");
    if (priced->value->first != C::IAS_SUCCESS) throw StepFailed("no price list: " + priced->value->second);
    // BuyItem gets a pointer to this local, which stays alive through the waits that follow, up to
    // the end of the step.
    Zel::BuyItemInfo item{"gem.a"};
    item.ClientID = sdk.appInfo().ClientId();
    item.AccountID = sdk.AccountId();
    item.ServerID = "1";
    item.Provider = "gplay";
    item.Quantity = "1";
    item.CPProduct = "gem.a";
    item.CharacterID = character;
    auto bought = std::make_shared<Answer>();
    Zel::SDKPayV3::BuyItem(
        &item,
        [bought](C code, const std::string& message, const std::any&) {
            bought->value = std::make_pair(code, message);
        },
        std::string(), std::string("demo"));
    s.Until(
        [bought] {
            Engine::JavaThreads::WaitIdle(std::chrono::milliseconds(20));
            return bought->value.has_value();
        },
        "no answer to the purchase");
    if (bought->value->first != C::IAS_SUCCESS)
        throw StepFailed("the purchase failed: " + bought->value->second);
    // The store's purchase record is kept until the back end verified and honoured it.
    s.Until(
        [] {
            Engine::JavaThreads::WaitIdle(std::chrono::milliseconds(20));
            // A channel that is not there and records that cannot be had both count as not
            // confirmed yet: the condition holds only for a record list that is present and empty.
            auto channel = Zel::SDKPayGplayProxy::Instance();
            auto records = channel ? channel->DeserializeObject() : std::nullopt;
            return records && records->empty();
        },
        "the back end never confirmed the purchase");
    return "bought gem.a (" + std::to_string(*offers) +
           " offer(s) listed) through the Play Store stand-in; " + "the back end verified it";
}

// Starts the push channel, then hands it a device token, then waits for the upload. The token
// comes second because the channel has to be running to take it.
std::string PushToken(Session& s) {
    auto started = std::make_shared<std::optional<Zel::SDKPush::ResultCode>>();
    Zel::SDKPush::Init(
        Zel::SDKPush::Mode::FCM, nullptr,
        [started](Zel::SDKPush::ResultCode code, const std::string&, const std::string*) { *started = code; },
        std::nullopt, std::nullopt, true);
    s.Until(
        [started] {
            Engine::JavaThreads::WaitIdle(std::chrono::milliseconds(20));
            return started->has_value();
        },
        "the push channel did not start");
    // The first star goes through the shared pointer and the second through the optional, which
    // the wait above has just seen filled.
    if (**started != Zel::SDKPush::ResultCode::OK) throw StepFailed("the push channel refused to start");
    // The phone's push service hands the app its device token.
    if (!DemoPhone::PushFakes::ReportFirebaseToken(
            "demo-device-token-" + Zel::V3SDKManager::Instance().CharacterInfo()->CharacterId))
        throw StepFailed("the push channel took no token");
    s.Until(
        [] {
            Engine::JavaThreads::WaitIdle(std::chrono::milliseconds(20));
            // The stored preference is the sign that the upload went through; an empty string
            // means it has not been written yet.
            return !Engine::Prefs::GetString("uploadedPushToken").empty();
        },
        "the token was never registered with the message service");
    return "device token registered with the message service";
}

std::string Uploads(Session& s) {
    // What the session recorded in the SDK's batch log goes to the collector.
    auto& log = Zel::UploadLogUtil::Instance();
    // Counted before the upload starts, since records that the collector takes leave the store.
    const size_t recorded = log.StoredBatchLogs().size();
    // An empty log fails the step: with nothing to send, the check for zero records left would
    // pass without any upload having taken place.
    if (recorded == 0) throw StepFailed("the session left no batch log records to upload");
    log.UploadBatchLog();
    s.Until([&log] { return !log.BatchUploadRunning(); }, "the batch log upload never ended");
    // The end of the upload does not say whether it worked; the records still stored do. With 12
    // recorded and 5 left the step fails with "5 of 12 records left".
    const size_t left = log.StoredBatchLogs().size();
    if (left != 0)
        throw StepFailed("the collector did not take the batch log (" + std::to_string(left) + " of " +
                         std::to_string(recorded) + " records left)");
    return std::to_string(recorded) + " batch log record(s) of the session taken by the collector";
}

// Uses the character heartbeat to see that pausing reaches the SDK: it must run at first, stop
// when paused, stay stopped for a while, and run again after the resume.
std::string PauseAndResume(Session& s) {
    auto& heartbeat = Zel::Utils::CommonUtil::Instance();
    // Checked first because the wait for a stopped heartbeat would otherwise be met at once by one
    // that never ran.
    if (!heartbeat.LogHeartBeatRunning()) throw StepFailed("the character heartbeat is not running");
    s.runtime.SetPaused(true);
    s.Until([&heartbeat] { return !heartbeat.LogHeartBeatRunning(); },
            "the heartbeat went on in the background");
    // A while in the background.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    // Frames go on for half a second while paused, so that a heartbeat wrongly started again would
    // show. The answer is ignored, since only the time spent matters.
    s.runtime.RunUntil([until] { return std::chrono::steady_clock::now() >= until; }, s.timeout);
    if (heartbeat.LogHeartBeatRunning()) throw StepFailed("the heartbeat started again while paused");
    s.runtime.SetPaused(false);
    s.Until([&heartbeat] { return heartbeat.LogHeartBeatRunning(); }, "the heartbeat did not come back");
    return "paused (the character heartbeat stopped) and resumed (it runs again)";
}

std::string Quit(Session& s) {
    int quits = 0;
    // Only its address is used, as the key under which the listener is registered and later
    // removed; the value means nothing.
    const int quitListener = 0;
    Zel::V3SDKManager::Instance().RegisterEvent(
        Zel::V3EventType::OnApplicationQuit, [&quits](const Zel::EventArgs&) { ++quits; }, &quitListener);
    // No frames run after this call, so the listener must have been called by the time it returns
    // for the count to be above 0.
    s.runtime.Quit();
    if (quits == 0) throw StepFailed("the SDK never heard of the quit");
    Zel::V3SDKManager::Instance().UnregisterEvent(Zel::V3EventType::OnApplicationQuit, &quitListener);
    std::error_code ec;
    // With the error code given, a missing file is reported through ec and does not throw, so the
    // step can fail with its own reason.
    const auto size = std::filesystem::file_size(Engine::Prefs::FilePath(), ec);
    if (ec) throw StepFailed("the preferences were not written at quit");
    return "the SDK heard the quit; preferences written (" + std::to_string(size) + " bytes)";
}

}  // namespace

void DeclarePlayOptions(Engine::CommandLine& play) {
    play.Option("game-server", "HOST:PORT", "the game server the demo's gameplay talks to")
        .Option("store-key-file", "FILE",
                "a file holding the key the device's Play Store signs purchases with (the back end's); "
                "a file, so that the key shows in no process list");
}

int PlaySession(ClientRuntime& runtime, const Args& args, double stepTimeoutSeconds) {
    // The SDK's own log joins the engine's with --verbose.
    if (args.Has("verbose")) Zel::Utils::LogUtil::SetInternalLogEnable(true);
    // Filled in the order of the fields. A missing --game-server becomes an empty string and is
    // refused only in the game server step, so the steps before that one still run.
    Session session{runtime, stepTimeoutSeconds, args.Value("game-server").value_or(""),
                    Engine::Application::PersistentDataPath()};
    // A name for the printed lines and a plain function pointer. Whatever a step needs reaches it
    // through the Session or the SDK's own state.
    struct Step {
        const char* name;
        std::string (*run)(Session&);
    };
    // Runs from top to bottom. A new step that uses the character belongs after sign-in, one whose
    // log records should be uploaded belongs before uploads, and quit stays last.
    const Step steps[] = {
        {"gameplay", Gameplay},
        {"sign-in", SignIn},
        {"game server", GameServerRound},
        {"chat", Chat},
        {"mail", Mail},
        {"purchase", Purchase},
        {"push token", PushToken},
        {"uploads", Uploads},
        {"pause and resume", PauseAndResume},
        {"quit", Quit},
    };
    // Taken from the table, so that labels such as "[3/10] game server" follow when steps are
    // added or removed.
    const size_t count = std::size(steps);
    const auto started = std::chrono::steady_clock::now();
    for (size_t i = 0; i < count; ++i) {
        const std::string label =
            "[" + std::to_string(i + 1) + "/" + std::to_string(count) + "] " + steps[i].name;
        try {
            // The step runs before anything is printed, so a throw leaves no half-finished line
            // and the step gets only its FAILED line.
            Line(label + ": " + steps[i].run(session));
        } catch (const std::exception& e) {
            Line(label + ": FAILED: " + e.what());
            // The remaining steps, quit among them, are not run. The catch takes any standard
            // exception, so one thrown by a library also ends as a failed step with its name.
            return Failure("the session failed at step \"" + std::string(steps[i].name) + "\"");
        }
    }
    // Whole milliseconds divided by 1000.0 keep the fraction: 12345 ms become 12.345 and print as
    // "12.3 s".
    const auto seconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
            .count() /
        1000.0;
    char summary[160];
    // Reached only when no step failed, so passed and total are the same count. The size given to
    // snprintf cuts an overlong text short and keeps it inside the buffer.
    std::snprintf(summary, sizeof summary, "session complete: %zu of %zu steps passed in %.1f s", count,
                  count, seconds);
    Line(summary);
    return 0;
}

}  // namespace QvnClient
