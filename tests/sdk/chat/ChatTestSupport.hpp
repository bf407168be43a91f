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
#include "engine/Loop.hpp"
#include "sdk/chat/IChatClientHandler.hpp"

namespace ZelChatTest {

struct Call {
    std::string name;
    std::vector<std::string> args;  // texts of the plain arguments
    Zel::Chat::ChatMessage message;
    std::vector<Zel::Chat::ChatMessage> messages;
    std::thread::id thread;  // where the callback ran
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
                                const std::string& message) override;
    void OnSetBlackListCallBack(bool success, const std::vector<std::string>& characterList,
                                const std::string& message) override;
    void OnGetStrangerSwitchCallBack(bool success, bool isOn, const std::string& message) override;
    void OnSetStrangerSwitchCallBack(bool success, bool isOn, const std::string& message) override;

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

void SetSwitches(const std::vector<std::pair<std::string, std::string>>& switches);
// Drains ThreadManager and ZelThreadMgr until pred holds (true) or the timeout passes.
bool Pump(const std::function<bool()>& pred, std::chrono::milliseconds timeout = std::chrono::seconds(10));
// Drains both queues a few times (answers already queued run).
void PumpOnce();
// The port a peer wrote (atomically) into the file, or 0 when none came within 10 s.
int WaitForPortFile(const std::filesystem::path& file);

}  // namespace ZelChatTest
