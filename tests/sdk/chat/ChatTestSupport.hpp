#pragma once
// What the chat suites share: a handler that records every callback, a scope that puts
// the chat singletons, switches and the SDK's queues back to their start, and a pump that
// drains the SDK's two main-thread queues until a condition holds.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../SdkTestSupport.hpp"
#include "apps/DemoPhone/ChatSocketLibrary.hpp"
#include "apps/DemoPhone/JavaFakes.hpp"
#include "engine/Loop.hpp"
#include "sdk/chat/ChatClient.hpp"
#include "sdk/chat/IChatClientHandler.hpp"
#include "sdk/core/Utils/GlobalUtil.hpp"
#include "sdk/core/V3SDKManager.hpp"
#include "support/Nginx.hpp"
#include "support/WsChatServer.hpp"

namespace ZelChatTest {

struct Call {
    std::string name;
    std::vector<std::string> args;  // texts of the plain arguments
    Zel::Chat::ChatMessage message;
    std::vector<Zel::Chat::ChatMessage> messages;
    std::vector<std::string> list;  // ids of a black list; "from|to|text" of sticky notices
    std::thread::id thread;         // where the callback ran
};

class RecordingHandler : public Zel::Chat::IChatClientHandler {
public:
    std::vector<Call> Calls() const;
    std::vector<Call> Named(const std::string& name) const;
    size_t Count(const std::string& name) const { return Named(name).size(); }
    void Clear();

    void OnLogin(bool success, const std::string& message) override;
    void OnReLogin(bool success, const std::string& message) override;
    void OnDisconnect() override;
    void OnSendMessageFailed(const Zel::Chat::ChatMessage& message, const std::string& errorMsg) override;
    void OnSendMessageComplete(const Zel::Chat::ChatMessage& message) override;
    void OnReceiveMessage(const Zel::Chat::ChatMessage& message) override;
    void OnEnterMucRoom(const std::string& roomID, bool success, const std::string& errorMsg) override;
    void OnReEnterMucRoom(const std::string& roomID, bool success, const std::string& errorMsg) override;
    void OnLeaveMucRoom(const std::string& roomID, bool success, const std::string& errorMsg) override;
    void OnGetMucRoomMember(const std::string& roomID, const std::vector<Zel::Chat::MucRoomMemberInfo>&,
                            bool success, const std::string& errorMsg) override;
    void OnHistoryMessage(const std::string& with, const std::vector<Zel::Chat::ChatMessage>& messageList,
                          bool success, const std::string& errorMsg) override;
    void OnReferenceMessage(const std::string& with, const std::vector<Zel::Chat::ChatMessage>& messageList,
                            bool success, const std::string& errorMsg) override;
    void OnStickyAnnouncementMessage(const std::string& with,
                                     const std::vector<Zel::Chat::StickyAnnounceMsg>&, bool success,
                                     const std::string& errorMsg) override;
    void OnSessionUpdate(const std::vector<std::string>& sessionIDs) override;
    void OnSessionListUpdate() override;
    void OnSessionListInit(bool success, const std::string& message) override;
    void OnSendMessageFailedWithError(const Zel::Chat::ChatMessage& message,
                                      const std::optional<Zel::Chat::XmppStanzaError>& error) override;
    void OnSendMessageFailedWithMute(const Zel::Chat::ChatMessage& message, const std::string& errorMessage,
                                     const std::optional<Zel::Chat::XmppStanzaError>& error) override;
    void OnActiveBlackList(bool hasBlackList, bool activedBlackList, const std::string& message) override;
    void OnGetBlackListCallBack(bool hasBlackList, const std::vector<std::string>& characterList,
                                const std::optional<std::string>& message) override;
    void OnSetBlackListCallBack(bool success, const std::optional<std::vector<std::string>>& characterList,
                                const std::string& message) override;
    void OnGetStrangerSwitchCallBack(bool success, bool isOn,
                                     const std::optional<std::string>& message) override;
    void OnSetStrangerSwitchCallBack(bool success, bool isOn,
                                     const std::optional<std::string>& message) override;

private:
    void Add(Call call);
    mutable std::mutex m_mutex;
    std::vector<Call> m_calls;
};

// Chat state back to a fresh process; the JSON envelopes on when `json`.
class ChatScope {
public:
    explicit ChatScope(bool json = true);
    ~ChatScope();
    ZelTest::SdkScope sdk;
    Engine::Loop loop;
};

// Records the SDK's mail events (by their number) and "Zel.ChatUI.Notification" (as -1)
// while it lives.
struct ChatEventRecorder {
    ChatEventRecorder();
    ~ChatEventRecorder();
    ChatEventRecorder(const ChatEventRecorder&) = delete;
    ChatEventRecorder& operator=(const ChatEventRecorder&) = delete;
    std::vector<std::pair<int, Zel::EventArgs>> events;
    std::vector<int> Order() const;
};

void SetSwitches(const std::vector<std::pair<std::string, std::string>>& switches);
// Drains ThreadManager and ZelThreadMgr until pred holds (true) or the timeout passes,
// stepping the live loop by the real time that passed (so timers tick as they would).
bool Pump(const std::function<bool()>& pred, std::chrono::milliseconds timeout = std::chrono::seconds(10));
// Drains both queues a few times (answers already queued run).
void PumpOnce();
// The port a peer wrote (atomically) into the file, or 0 when none came within 10 s.
int WaitForPortFile(const std::filesystem::path& file);

constexpr const char* kToken = "tok-Sekr3t-4711";
constexpr const char* kUser = "gateway2|g1|c1@zelchat";
constexpr const char* kPeer = "gateway2|g1|c2@zelchat";

std::string Envelope(const std::string& type, const std::string& msgId, const nlohmann::ordered_json& result,
                     bool success, int errCode = 0, const nlohmann::ordered_json& errMsg = nullptr);
std::string TextBody(const std::string& text);
// Text of a payload's text value, "" when it has none.
std::string TextOf(const std::shared_ptr<Zel::Chat::Payload>& payload);

// A chat client on the WebSocket transport against the local wss chat server.
struct WsChatCase : testing::Test {
    ChatScope scope;
    QvnTest::TempDir dir{"wschat"};
    QvnTest::TestCa ca;
    QvnTest::WsChatServer server;
    std::shared_ptr<RecordingHandler> handler = std::make_shared<RecordingHandler>();
    std::unique_ptr<Zel::Chat::ChatClient> client;

    void SetUp() override;
    void TearDown() override { DemoPhone::ChatSocketLibrary::Uninstall(); }
    void NewClient();
    void LoginAs(const std::string& user, const std::string& token = kToken);
    std::vector<std::string> LastLogin() const { return handler->Named("OnLogin").back().args; }
    // The records of the chat envelopes the server received.
    std::vector<nlohmann::ordered_json> SentChats() const { return SentOfType("chat"); }
    // The contents (parsed when JSON) of the envelopes of one kind the server received.
    std::vector<nlohmann::ordered_json> SentOfType(const std::string& type) const;
    // Waits until the server got `count` envelopes of the kind.
    bool WaitSent(const std::string& type, size_t count = 1) const;
};

}  // namespace ZelChatTest
