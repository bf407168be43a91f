#pragma once
// The locked queue between the XMPP client's network thread and the main thread, drained
// in bounded slices: at most MAX_INVOKE_COUNT stanzas and MAX_INVOKE_TICK milliseconds per
// FixedUpdate (the time test comes before each dequeue). While the application is paused
// a background timer hands over one stanza per 100 ms through the main-thread queue.
// Stanzas are handed, outside the lock, to the receiver the XMPP transport sets.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "sdk/chat/ChatTimer.hpp"

namespace Zel::Chat {

// One received XMPP stanza as XML text.
using ChatStanza = std::string;

class ChatMsgMgr {
public:
    static constexpr int MAX_INVOKE_COUNT = 50;
    static constexpr int64_t MAX_INVOKE_TICK = 25;
    static constexpr int64_t mBackgroundCheckInterval = 100;

    static void Init() {}
    // Any thread.
    static void AddMsg(ChatStanza stanza);
    // Main thread.
    static void FixedUpdate();
    static void OnApplicationPause(bool focus);
    static void OnReceiveStanza(const ChatStanza& stanza);

    using Receiver = std::function<void(const ChatStanza&)>;
    static void SetReceiver(Receiver receiver);
    static size_t QueuedCount();
    static bool BackgroundTimerRunning();
    static void ResetForTests();
};

}  // namespace Zel::Chat
