/*
 * Passes received bodies from the receive thread to named hooks on the main thread through one
 * bounded queue. AddMsg appends under queueLock or refuses the body when a bound is reached;
 * FixedUpdate takes bodies out one at a time, runs the hooks without the lock and returns each
 * body to the stream pool. The hook list and the clock have no lock and belong to the main thread.
 * All state sits in one object that is never destroyed.
 */
#include "core/Runtime/Net/NetMsgMgr.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "common/Runtime/Debug/D.hpp"
#include "core/Runtime/Debug/DebugServices.hpp"
#include "core/Runtime/Net/NetUtils.hpp"
#include "engine/Backtrace.hpp"
#include "engine/Log.hpp"
#include "engine/Text/Format.hpp"

namespace Qvn {

using Net::Common::MemoryStreamPool;
using Net::Common::PooledStreamPtr;

namespace {

// The callable sits behind a shared_ptr so that InvokeRecvHook can keep it alive while it runs,
// even if the hook removes or replaces itself.
struct HookEntry {
    std::string name;
    std::shared_ptr<const NetMsgMgr::Hook> hook;
};

struct State {
    std::mutex queueLock;
    std::deque<PooledStreamPtr> queue;               // guarded by queueLock
    size_t queuedBytes = 0;                          // guarded by queueLock
    size_t maxBytes = NetMsgMgr::MAX_PENDING_BYTES;  // guarded by queueLock
    size_t maxCount = NetMsgMgr::MAX_PENDING_COUNT;  // guarded by queueLock
    std::vector<HookEntry> hooks;                    // main thread
    NetMsgMgr::TickSource tick;                      // main thread
    std::atomic<bool> debugMsg{false};
    State() { hooks.reserve(128); }
};

State& S() {
    static auto* s = new State();  // transport threads may still queue during exit
    return *s;
}

// The cast keeps the low 32 bits, so the value wraps about every 49.7 days; callers may only
// compare ticks by unsigned subtraction.
uint32_t Tick() {
    auto& s = S();
    if (s.tick) return s.tick();
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

#if QVN_DEBUG_SERVICES
void LogBody(const Net::Common::MemoryStream& data) {
    auto bytes = data.Bytes();
    uint32_t id = 0;
    // Reads the first four bytes as a little-endian number: 2A 01 00 00 gives 298. Bytes absent
    // from a shorter body count as 0.
    for (size_t i = 0; i < 4 && i < bytes.size(); ++i) id |= uint32_t(bytes[i]) << (8 * i);
    const std::string inner =
        Engine::Format("\nMsgID = {0}\nBuff = \n{1}", id,
                       NetUtils::ByteArray2String(bytes.data(), static_cast<int>(bytes.size()), 16));
    QVN_D_LOG(Engine::Format("---------- Receive new msg ----------\n{0}\n", inner));
}
#endif

}  // namespace

void NetMsgMgr::Init() {}

bool NetMsgMgr::AddMsg(PooledStreamPtr data) {
    if (!data) return true;
    auto& s = S();
#if QVN_DEBUG_SERVICES
    if (s.debugMsg.load(std::memory_order_relaxed)) LogBody(*data);
#endif
    const size_t size = data->Length();
    {
        std::lock_guard lock(s.queueLock);
        // Both bounds are needed: an empty body adds nothing to queuedBytes, so only the count
        // limits a stream of those. A body that brings the total to exactly maxBytes is still
        // accepted.
        if (s.queue.size() < s.maxCount && s.queuedBytes + size <= s.maxBytes) {
            s.queuedBytes += size;
            s.queue.push_back(std::move(data));
            return true;
        }
    }
    MemoryStreamPool::Release(data);
    return false;
}

void NetMsgMgr::FixedUpdate() {
    auto& s = S();
    const uint32_t start = Tick();
    int remaining = MAX_INVOKE_COUNT;
    for (;;) {
        // Unsigned subtraction stays right across the wrap: from 4294967290 to 10 gives 16, within
        // the 25 allowed. The check comes before a body is taken, so nothing is lost on return,
        // but a slow hook is not interrupted and can make the run longer.
        if (static_cast<uint32_t>(Tick() - start) > static_cast<uint32_t>(MAX_INVOKE_TICK)) return;
        PooledStreamPtr body;
        {
            std::lock_guard lock(s.queueLock);
            if (s.queue.empty()) return;
            body = std::move(s.queue.front());
            s.queue.pop_front();
            // Takes off what AddMsg added; the min keeps the unsigned total from wrapping below
            // zero.
            s.queuedBytes -= std::min(s.queuedBytes, body->Length());
        }
        // Runs outside queueLock, so the receive thread can go on appending and a hook can call
        // PendingCount or AddMsg without a deadlock.
        InvokeRecvHook(body);
        MemoryStreamPool::Release(body);
        if (--remaining == 0) return;
    }
}

// An empty callback is stored under its name all the same; InvokeRecvHook skips it.
void NetMsgMgr::AddListener(const std::string& name, Hook callback) {
    auto& hooks = S().hooks;
    auto hook = std::make_shared<const Hook>(std::move(callback));
    for (auto& e : hooks) {
        if (e.name == name) {
            e.hook = std::move(hook);
            return;
        }
    }
    hooks.push_back({name, std::move(hook)});
}

void NetMsgMgr::RemoveListener(const std::string& name) {
    auto& hooks = S().hooks;
    for (auto it = hooks.begin(); it != hooks.end(); ++it) {
        if (it->name == name) {
            hooks.erase(it);
            return;
        }
    }
}

void NetMsgMgr::InvokeRecvHook(const PooledStreamPtr& data) {
    auto& hooks = S().hooks;
    // By index: a hook may add or remove hooks while it runs.
    for (size_t i = 0; i < hooks.size(); ++i) {
        // The copy keeps the callable alive if the hook erases its own entry or makes the vector
        // reallocate. The size is read again on each pass, so a hook added during the run also
        // gets this body.
        std::shared_ptr<const Hook> hook = hooks[i].hook;
        if (!hook || !*hook) continue;
        try {
            (*hook)(data);
        } catch (...) {
            // The hook may have shortened the list before it threw, so the index is checked again
            // before the name is read.
            const std::string name = i < hooks.size() ? hooks[i].name : std::string();
            Engine::Log::Error(Engine::Format("[NetMgsMgr] Msg 回调异常，hook = {0}\n, error = {1}", name,
                                              Engine::DescribeException(std::current_exception())));
        }
    }
}

bool NetMsgMgr::DebugMsg() { return S().debugMsg.load(std::memory_order_relaxed); }

void NetMsgMgr::SetDebugMsg(bool on) {
#if QVN_DEBUG_SERVICES
    S().debugMsg.store(on, std::memory_order_relaxed);
#else
    (void)on;
#endif
}

size_t NetMsgMgr::PendingCount() {
    auto& s = S();
    std::lock_guard lock(s.queueLock);
    return s.queue.size();
}

size_t NetMsgMgr::PendingBytes() {
    auto& s = S();
    std::lock_guard lock(s.queueLock);
    return s.queuedBytes;
}

// Bodies already queued stay even when they exceed the new bounds; only later AddMsg calls are
// refused.
void NetMsgMgr::SetPendingLimitsForTests(size_t maxBytes, size_t maxCount) {
    auto& s = S();
    std::lock_guard lock(s.queueLock);
    s.maxBytes = maxBytes ? maxBytes : MAX_PENDING_BYTES;
    s.maxCount = maxCount ? maxCount : MAX_PENDING_COUNT;
}

void NetMsgMgr::SetTickSourceForTests(TickSource source) { S().tick = std::move(source); }

}  // namespace Qvn
