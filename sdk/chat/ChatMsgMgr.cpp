/*
 * Moves received stanzas from the threads that call AddMsg to the receiver. FixedUpdate and the
 * timer started by OnApplicationPause both take stanzas through TakeOne and pass them to
 * OnReceiveStanza. One process-wide State holds the queue, the timer and the receiver, each under
 * its own mutex, and no function here locks two of them at once. The receiver has to be set before
 * draining starts, since a stanza taken without one is dropped.
 */
#include "sdk/chat/ChatMsgMgr.hpp"

#include <chrono>
#include <optional>

#include "sdk/core/Threading/ThreadManager.hpp"
#include "sdk/core/Utils/LogUtil.hpp"

namespace Zel::Chat {
namespace {

struct State {
    std::mutex mutex;  // mNetMsgQueue
    std::deque<ChatStanza> mNetMsgQueue;
    std::mutex timerMutex;
    std::shared_ptr<ChatTimer> mBackgroundCheckTimer;
    std::mutex receiverMutex;
    ChatMsgMgr::Receiver receiver;
};

State& Get() {
    // Never deleted, so a thread still adding stanzas while statics are destroyed at exit finds a
    // live queue.
    static State* s = new State();
    return *s;
}

std::optional<ChatStanza> TakeOne() {
    auto& s = Get();
    std::lock_guard lock(s.mutex);
    if (s.mNetMsgQueue.empty()) return std::nullopt;
    // Moved out under the lock, which ends on return; the receiver then runs unlocked and may call
    // AddMsg.
    ChatStanza stanza = std::move(s.mNetMsgQueue.front());
    s.mNetMsgQueue.pop_front();
    return stanza;
}

int64_t TickMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

void ChatMsgMgr::AddMsg(ChatStanza stanza) {
    auto& s = Get();
    std::lock_guard lock(s.mutex);
    s.mNetMsgQueue.push_back(std::move(stanza));
}

void ChatMsgMgr::FixedUpdate() {
    const int64_t start = TickMs();
    int handed = 0;
    // With 120 quick stanzas queued, three calls hand over 50, 50 and 20. A stanza that takes 40
    // ms is finished, and the next time test ends the slice.
    while (TickMs() - start <= MAX_INVOKE_TICK) {
        auto stanza = TakeOne();
        if (!stanza) break;
        OnReceiveStanza(*stanza);
        if (++handed >= MAX_INVOKE_COUNT) break;
    }
}

void ChatMsgMgr::OnApplicationPause(bool focus) {
    auto& s = Get();
    try {
        std::lock_guard lock(s.timerMutex);
        // True means paused and starts the background timer; false stops it. A second true keeps
        // the running timer.
        if (focus) {
            if (!s.mBackgroundCheckTimer) {
                s.mBackgroundCheckTimer = ChatTimer::Create(mBackgroundCheckInterval, [] {
                    ThreadManager::RunInMainThread([] {
                        if (auto stanza = TakeOne()) OnReceiveStanza(*stanza);
                    });
                });
                s.mBackgroundCheckTimer->Start();
            }
        } else if (s.mBackgroundCheckTimer) {
            s.mBackgroundCheckTimer->Stop();
            s.mBackgroundCheckTimer.reset();
        }
    } catch (...) {
    }
}

void ChatMsgMgr::OnReceiveStanza(const ChatStanza& stanza) {
    Receiver receiver;
    {
        auto& s = Get();
        std::lock_guard lock(s.receiverMutex);
        // Copied so that the lock is released before the call: std::mutex is not recursive, and a
        // receiver that calls SetReceiver would otherwise lock it twice.
        receiver = s.receiver;
    }
    if (!receiver) return;
    // One stanza's failure must not end the drain (nor leave the main thread).
    try {
        receiver(stanza);
    } catch (const std::exception& e) {
        if (auto* log = Zel::Utils::LogUtil::I())
            log->LogError(std::string("ChatMsgMgr OnReceiveStanza error ") + e.what());
    }
}

void ChatMsgMgr::SetReceiver(Receiver receiver) {
    auto& s = Get();
    std::lock_guard lock(s.receiverMutex);
    s.receiver = std::move(receiver);
}

size_t ChatMsgMgr::QueuedCount() {
    auto& s = Get();
    std::lock_guard lock(s.mutex);
    return s.mNetMsgQueue.size();
}

bool ChatMsgMgr::BackgroundTimerRunning() {
    auto& s = Get();
    std::lock_guard lock(s.timerMutex);
    return s.mBackgroundCheckTimer != nullptr;
}

void ChatMsgMgr::ResetForTests() {
    OnApplicationPause(false);
    SetReceiver(nullptr);
    auto& s = Get();
    std::lock_guard lock(s.mutex);
    s.mNetMsgQueue.clear();
}

}  // namespace Zel::Chat
