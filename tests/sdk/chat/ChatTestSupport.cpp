/*
 * Turns chat callbacks into comparable Call records and lets a test drive the SDK's main-thread
 * queues by hand while it waits for them. A ChatScope resets the shared singletons before and
 * after a test; within it, WsChatCase starts a local TLS server, installs the socket library and
 * builds a client. Client callbacks land in RecordingHandler under a mutex, and Pump alternates
 * between running the queues and testing a predicate over those records or over the texts the
 * server received. Queued callbacks do not run while a test merely sleeps, so waiting has to go
 * through Pump or PumpOnce.
 */
#include "ChatTestSupport.hpp"

#include <thread>

#include "apps/DemoPhone/ChatSocketLibrary.hpp"
#include "engine/Java/JavaBridge.hpp"
#include "sdk/chat/ChatClient.hpp"
#include "sdk/chat/ChatMsgMgr.hpp"
#include "sdk/chat/ChatTimer.hpp"
#include "sdk/chat/ConnectionMgr.hpp"
#include "sdk/chat/WebSocket/WsChatManager.hpp"
#include "sdk/chat/Xmpp/XmppTransport.hpp"
#include "sdk/core/Names/Names.hpp"
#include "sdk/core/Names/ZelSwitch.hpp"
#include "sdk/core/Threading/ThreadManager.hpp"
#include "sdk/core/Threading/ZelThreadMgr.hpp"
#include "sdk/core/Utils/GlobalUtil.hpp"
#include "sdk/core/V3SDKManager.hpp"

namespace ZelChatTest {

using Zel::Chat::ChatMessage;

namespace {
const char* B(bool v) { return v ? "true" : "false"; }
}  // namespace

// Stamps the thread before taking the lock, so the id is that of the callback's own thread. The
// mutex lets callbacks arrive on one thread while the test reads on another.
void RecordingHandler::Add(Call call) {
    call.thread = std::this_thread::get_id();
    std::lock_guard lock(m_mutex);
    m_calls.push_back(std::move(call));
}

// Returns a copy made under the lock, so a caller can iterate while further callbacks are
// appended.
std::vector<Call> RecordingHandler::Calls() const {
    std::lock_guard lock(m_mutex);
    return m_calls;
}

// Filters the snapshot from Calls() and takes no lock itself: m_mutex is not recursive, so holding
// it here would deadlock inside Calls(). Records keep their order of arrival.
std::vector<Call> RecordingHandler::Named(const std::string& name) const {
    std::vector<Call> out;
    for (auto& c : Calls()) {
        if (c.name == name) out.push_back(c);
    }
    return out;
}

void RecordingHandler::Clear() {
    std::lock_guard lock(m_mutex);
    m_calls.clear();
}

void RecordingHandler::OnLogin(bool success, const std::string& message) {
    Add({"OnLogin", {B(success), message}});
}
void RecordingHandler::OnReLogin(bool success, const std::string& message) {
    Add({"OnReLogin", {B(success), message}});
}
void RecordingHandler::OnDisconnect() { Add({"OnDisconnect", {}}); }
void RecordingHandler::OnSendMessageFailed(const ChatMessage& message, const std::string& errorMsg) {
    // Call is an aggregate filled by position: name, args, message, messages, list. Reordering its
    // fields would silently break or misplace these initialisers.
    Add({"OnSendMessageFailed", {errorMsg}, message});
}
void RecordingHandler::OnSendMessageComplete(const ChatMessage& message) {
    Add({"OnSendMessageComplete", {}, message});
}
void RecordingHandler::OnReceiveMessage(const ChatMessage& message) {
    Add({"OnReceiveMessage", {}, message});
}
void RecordingHandler::OnEnterMucRoom(const std::string& roomID, bool success, const std::string& errorMsg) {
    Add({"OnEnterMucRoom", {roomID, B(success), errorMsg}});
}
void RecordingHandler::OnReEnterMucRoom(const std::string& roomID, bool success,
                                        const std::string& errorMsg) {
    Add({"OnReEnterMucRoom", {roomID, B(success), errorMsg}});
}
void RecordingHandler::OnLeaveMucRoom(const std::string& roomID, bool success, const std::string& errorMsg) {
    Add({"OnLeaveMucRoom", {roomID, B(success), errorMsg}});
}
void RecordingHandler::OnGetMucRoomMember(const std::string& roomID,
                                          const std::vector<Zel::Chat::MucRoomMemberInfo>&, bool success,
                                          const std::string& errorMsg) {
    // The member list is dropped; a test sees just the room, the outcome and the error text.
    Add({"OnGetMucRoomMember", {roomID, B(success), errorMsg}});
}
void RecordingHandler::OnHistoryMessage(const std::string& with, const std::vector<ChatMessage>& messageList,
                                        bool success, const std::string& errorMsg) {
    // The empty braces fill the single-message slot so that messageList lands in `messages`.
    Add({"OnHistoryMessage", {with, B(success), errorMsg}, {}, messageList});
}
void RecordingHandler::OnReferenceMessage(const std::string& with,
                                          const std::vector<ChatMessage>& messageList, bool success,
                                          const std::string& errorMsg) {
    Add({"OnReferenceMessage", {with, B(success), errorMsg}, {}, messageList});
}
void RecordingHandler::OnStickyAnnouncementMessage(const std::string& with,
                                                   const std::vector<Zel::Chat::StickyAnnounceMsg>& notices,
                                                   bool success, const std::string& errorMsg) {
    Call call{"OnStickyAnnouncementMessage", {with, B(success), errorMsg}};
    // Flattens a notice into one string, with "-" for an absent sender or receiver: no From, To
    // "c2" and text "hi" give "-|c2|hi".
    for (const auto& n : notices)
        call.list.push_back(n.From.value_or("-") + "|" + n.To.value_or("-") + "|" + TextOf(n.AnnounceInfo));
    Add(std::move(call));
}
void RecordingHandler::OnSessionUpdate(const std::vector<std::string>& sessionIDs) {
    Add({"OnSessionUpdate", sessionIDs});
}
void RecordingHandler::OnSessionListUpdate() { Add({"OnSessionListUpdate", {}}); }
void RecordingHandler::OnSessionListInit(bool success, const std::string& message) {
    Add({"OnSessionListInit", {B(success), message}});
}
void RecordingHandler::OnSendMessageFailedWithError(const ChatMessage& message,
                                                    const std::optional<Zel::Chat::XmppStanzaError>& error) {
    // Keeps the stanza error's condition, whereas the mute variant below records just whether an
    // error was present.
    Add({"OnSendMessageFailedWithError", {error ? error->condition : "no error"}, message});
}
void RecordingHandler::OnSendMessageFailedWithMute(const ChatMessage& message,
                                                   const std::string& errorMessage,
                                                   const std::optional<Zel::Chat::XmppStanzaError>& error) {
    Add({"OnSendMessageFailedWithMute", {errorMessage, error ? "error" : "no error"}, message});
}
void RecordingHandler::OnActiveBlackList(bool hasBlackList, bool activedBlackList,
                                         const std::string& message) {
    Add({"OnActiveBlackList", {B(hasBlackList), B(activedBlackList), message}});
}
void RecordingHandler::OnGetBlackListCallBack(bool hasBlackList, const std::vector<std::string>& ids,
                                              const std::optional<std::string>& message) {
    // "(absent)" keeps a missing message distinguishable from an empty one, which is recorded as
    // "".
    Call call{"OnGetBlackListCallBack", {B(hasBlackList), message.value_or("(absent)")}};
    call.list = ids;
    Add(std::move(call));
}
void RecordingHandler::OnSetBlackListCallBack(bool success,
                                              const std::optional<std::vector<std::string>>& ids,
                                              const std::string& message) {
    Call call{"OnSetBlackListCallBack", {B(success), message}};
    // An absent list adds a third argument, "(no list)", while a present but empty list leaves two
    // arguments and an empty `list`. A test can therefore tell the two apart.
    if (ids) {
        call.list = *ids;
    } else {
        call.args.push_back("(no list)");
    }
    Add(std::move(call));
}
void RecordingHandler::OnGetStrangerSwitchCallBack(bool success, bool isOn,
                                                   const std::optional<std::string>& message) {
    Add({"OnGetStrangerSwitchCallBack", {B(success), B(isOn), message.value_or("(absent)")}});
}
void RecordingHandler::OnSetStrangerSwitchCallBack(bool success, bool isOn,
                                                   const std::optional<std::string>& message) {
    Add({"OnSetStrangerSwitchCallBack", {B(success), B(isOn), message.value_or("(absent)")}});
}

namespace {

// Shared by the constructor and destructor of ChatScope, so a test starts clean even if the code
// before it left state behind. A new chat singleton or global flag that tests alter needs its
// reset here, or its value leaks into the next test.
void ResetChat() {
    DemoPhone::ChatSocketLibrary::Uninstall();
    Zel::Chat::ConnectionMgr::Instance().ResetForTests();
    Zel::Chat::HeartBeat::Instance().ResetForTests();
    Zel::Chat::ChatMsgMgr::ResetForTests();
    Zel::Chat::WsChatManager::Instance().ResetForTests();
    Zel::Chat::ChatClient::ResetForTests();
    Zel::Chat::XmppTransport::Instance()->ResetForTests();
    Zel::Chat::ChatImplement::Install(nullptr);
    Zel::ZelSwitch::ResetForTests();
    Zel::Names::SharedInstance().ResetForTests();
    Zel::Utils::GlobalUtil::sIsWebsocketChat = false;
    Zel::Utils::GlobalUtil::sCharacterJwtToken.Set("");
    Zel::V3SDKManager::Instance().SetServiceStatus(nullptr);
    Zel::V3SDKManager::Instance().SetCharacterInfo(nullptr);
    // Runs work still queued from earlier, so it does not surface in the next test. A leftover
    // task may throw, and since this also runs from a destructor, an escaping exception would end
    // the process.
    try {
        Zel::Chat::Utils::ZelThreadMgr::FixedUpdate();
    } catch (...) {
    }
    Zel::ThreadManager::Update();
}

}  // namespace

// The members `sdk` and `loop` are built before this body runs and destroyed after the
// destructor's body, so both resets happen while they are alive.
ChatScope::ChatScope(bool json) {
    Engine::JavaBridge::Clear();
    ResetChat();
    if (json) SetSwitches({{"enable_chat_json", "true"}});
    // Applying a switch answer chooses the WebSocket transport; each test picks its own.
    Zel::Utils::GlobalUtil::sIsWebsocketChat = false;
}

ChatScope::~ChatScope() {
    ResetChat();
    Engine::JavaBridge::Clear();
}

namespace {
// One list drives both registration and removal, so an event type added here is also unregistered.
constexpr Zel::V3EventType kMailEvents[] = {
    Zel::V3EventType::RefreshMail, Zel::V3EventType::NewMailToGroup, Zel::V3EventType::MailStatusChange,
    Zel::V3EventType::GroupMemberLeave, Zel::V3EventType::GroupMemberAdd};
}  // namespace

// The handlers capture `this`, and `this` is also the key for unregistering. The recorder must
// stay at one address, which is why its copy operations are deleted.
ChatEventRecorder::ChatEventRecorder() {
    auto& sdk = Zel::V3SDKManager::Instance();
    for (auto type : kMailEvents) {
        sdk.RegisterEvent(
            type, [this, type](const Zel::EventArgs& a) { events.emplace_back(static_cast<int>(type), a); },
            this);
    }
    // This event is identified by a string and has no enum number, so -1 stands for it in
    // `events`.
    sdk.RegisterEvent(
        std::string("Zel.ChatUI.Notification"),
        [this](const Zel::EventArgs& a) { events.emplace_back(-1, a); }, this);
}

// Removes the handlers before `events` is destroyed; a later event would otherwise write through a
// dangling pointer.
ChatEventRecorder::~ChatEventRecorder() {
    auto& sdk = Zel::V3SDKManager::Instance();
    for (auto type : kMailEvents) sdk.UnregisterEvent(type, this);
    sdk.UnregisterEvent(std::string("Zel.ChatUI.Notification"), this);
}

// Strips the arguments so a test can compare the sequence alone: a mail event followed by a chat
// notification gives {its number, -1}.
std::vector<int> ChatEventRecorder::Order() const {
    std::vector<int> order;
    for (const auto& e : events) order.push_back(e.first);
    return order;
}

void SetSwitches(const std::vector<std::pair<std::string, std::string>>& switches) {
    Zel::ObjectMap map;
    for (const auto& [k, v] : switches) map.InsertOrAssign(k, Zel::Object(v));
    Zel::ZelSwitch::UpdateSwitchFromServer(&map);
}

// Three rounds let short chains of work finish. A ThreadManager task that queues on ZelThreadMgr
// is served in the same round, but the reverse hop waits for the next round's Update.
void PumpOnce() {
    for (int i = 0; i < 3; ++i) {
        Zel::ThreadManager::Update();
        Zel::Chat::Utils::ZelThreadMgr::FixedUpdate();
    }
}

// The predicate is tested before the deadline, so it runs at least once even with a zero timeout,
// and a condition met in the last round still counts as success.
bool Pump(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    auto last = std::chrono::steady_clock::now();
    for (;;) {
        // While the test waits, the engine clock (and the timers on it) follows real time, as
        // a running loop's would.
        if (auto* loop = Engine::Loop::Current()) {
            const auto now = std::chrono::steady_clock::now();
            // Steps by the time since the previous pass, about 0.002 s after one sleep, so the
            // steps add up to the real time waited and slow passes lose nothing.
            loop->Step(std::chrono::duration<double>(now - last).count());
            last = now;
        }
        PumpOnce();
        if (pred()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        // Gives the socket and server threads time to run instead of spinning on the queues.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Builds a server answer with its fields in the order written, since ordered_json keeps insertion
// order. `result` is embedded as JSON, not as a quoted string, and an omitted errMsg becomes null.
std::string Envelope(const std::string& type, const std::string& msgId, const nlohmann::ordered_json& result,
                     bool success, int errCode, const nlohmann::ordered_json& errMsg) {
    return nlohmann::ordered_json{{"game_id", "g1"},     {"type", type},     {"msg_id", msgId},
                                  {"content", nullptr},  {"result", result}, {"success", success},
                                  {"err_code", errCode}, {"err_msg", errMsg}}
        .dump();
}

// Goes through the SDK's own payload helper, so test bodies follow its serialised format without a
// second copy of it here.
std::string TextBody(const std::string& text) {
    using Zel::Chat::PayloadHelper;
    return PayloadHelper::CreatePayload(PayloadHelper::CreateTextPayloadValue(text, std::nullopt),
                                        std::nullopt)
        ->ToJson();
}

// A null payload, a payload without a text value and a text without content all give "", so this
// cannot tell them apart.
std::string TextOf(const std::shared_ptr<Zel::Chat::Payload>& payload) {
    if (!payload || !payload->textPayloadValue) return "";
    return payload->textPayloadValue->content.value_or("");
}

// The order matters: the CA files must exist before the server loads its certificate and the
// socket library gets the CA. The WebSocket flag is set here because ChatScope left it false. If
// the CA cannot be made, the test is skipped, not failed.
void WsChatCase::SetUp() {
    std::string error;
    if (!ca.Create(dir.Path() / "ca", &error)) GTEST_SKIP() << "no test CA: " << error;
    ASSERT_TRUE(server.Start({ca.serverCert.string(), ca.serverKey.string(), kToken}, &error)) << error;
    DemoPhone::JavaFakes::InstallPlayer();
    DemoPhone::ChatSocketLibrary::Install({ca.caCert.string()});
    Zel::Utils::GlobalUtil::sIsWebsocketChat = true;
    NewClient();
}

void WsChatCase::NewClient() {
    // The new client is fully constructed before the old one is destroyed. Both share `handler`,
    // so earlier records stay unless the test calls Clear().
    client = std::make_unique<Zel::Chat::ChatClient>(handler, dir.Path().string(), false, false, 15, 0);
}

void WsChatCase::LoginAs(const std::string& user, const std::string& token) {
    // Counting first makes a second login wait for its own callback rather than match an old one.
    // Failed logins count too; LastLogin() tells which it was. A timeout's ASSERT leaves just this
    // helper, and the calling test goes on.
    const size_t before = handler->Count("OnLogin");
    client->Login(user, token, "127.0.0.1", server.Port(), 5);
    ASSERT_TRUE(Pump([&] { return handler->Count("OnLogin") > before; })) << "no login outcome";
}

std::vector<nlohmann::ordered_json> WsChatCase::SentOfType(const std::string& type) const {
    std::vector<nlohmann::ordered_json> out;
    for (const auto& r : server.ReceivedTexts()) {
        // The `false` argument makes a parse failure return a discarded value instead of throwing,
        // so texts that are not JSON are skipped.
        auto j = nlohmann::ordered_json::parse(r.text, nullptr, false);
        if (j.is_discarded() || j.value("type", "") != type) continue;
        // The content is itself JSON text inside a string, hence the second parse. A null or
        // missing content becomes "", fails that parse and is returned as an empty JSON string, so
        // the envelope still counts.
        const std::string content = j["content"].is_string() ? j["content"].get<std::string>() : "";
        auto parsed = nlohmann::ordered_json::parse(content, nullptr, false);
        out.push_back(parsed.is_discarded() ? nlohmann::ordered_json(content) : parsed);
    }
    return out;
}

// Counts from the server's whole record, so envelopes sent earlier are included and more than
// `count` also passes.
bool WsChatCase::WaitSent(const std::string& type, size_t count) const {
    return Pump([&] { return SentOfType(type).size() >= count; });
}

int WaitForPortFile(const std::filesystem::path& file) {
    for (int i = 0; i < 1000; ++i) {
        // The number is read as soon as the file exists, so the writer must make it appear
        // complete, for instance by renaming; stoi throws on an empty file. The limit is 1000
        // tries of 10 ms.
        if (std::filesystem::exists(file)) return std::stoi(QvnTest::ReadFile(file));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}

}  // namespace ZelChatTest
