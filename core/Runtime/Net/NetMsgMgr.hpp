#pragma once
// The receive queue of the game-server connection: the connector appends bodies on the
// receive thread; the pump on the main thread hands them to the receive hooks, at most
// MAX_INVOKE_COUNT per run and no new one after MAX_INVOKE_TICK milliseconds.
//
// The pump gives each body back to the stream pool after the last hook, so every hook
// may read it; a hook must not keep it after it returns.

#include <cstdint>
#include <functional>
#include <string>

#include "network/Common/MemoryStream.hpp"

namespace Qvn {

class NetMsgMgr {
public:
    static constexpr int MAX_INVOKE_COUNT = 50;
    static constexpr int MAX_INVOKE_TICK = 25;
    // Bound on what a peer can make us hold while the main thread is behind. Far above
    // any legitimate burst; reaching it means the connection is dropped, not the memory.
    static constexpr size_t MAX_PENDING_BYTES = size_t{64} << 20;
    static constexpr size_t MAX_PENDING_COUNT = 200000;

    using Hook = std::function<void(const Net::Common::PooledStreamPtr&)>;
    // Milliseconds, wrapping at 2^32.
    using TickSource = std::function<uint32_t()>;

    // Nothing to do: the state is ready on first use.
    static void Init();
    // Any thread. Takes the stream over. False (and the stream given back to the pool)
    // when the queue is at its bound; the caller then drops the connection.
    static bool AddMsg(Net::Common::PooledStreamPtr data);
    // The receive pump; main thread, once per frame.
    static void FixedUpdate();
    // Registers or replaces a hook; a replaced hook keeps its place in the order.
    static void AddListener(const std::string& name, Hook callback);
    static void RemoveListener(const std::string& name);
    // Runs every hook on one body, in registration order; a failing hook is logged and
    // the next one runs.
    static void InvokeRecvHook(const Net::Common::PooledStreamPtr& data);

    // Hex dump of every received body (off by default; compiled out of release builds).
    static bool DebugMsg();
    static void SetDebugMsg(bool on);

    static size_t PendingCount();
    static size_t PendingBytes();
    // Lowers the bounds for tests; 0 restores the defaults.
    static void SetPendingLimitsForTests(size_t maxBytes, size_t maxCount);
    // The pump's clock (a steady millisecond clock when empty); tests drive it.
    static void SetTickSourceForTests(TickSource source);
};

}  // namespace Qvn
