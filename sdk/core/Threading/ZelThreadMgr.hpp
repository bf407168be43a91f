#pragma once
// The SDK's main-thread queue (the SdkPump lane of Engine::MainThreadQueue), drained every
// 0.1 s by the SDK pump (FixedUpdate), and a registry of worker threads opened here.
// IsMainThread() is true only on the engine loop's thread, whichever thread touched the
// class first.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace Zel::Chat::Utils {

class ZelThreadMgr {
public:
    using Action = std::function<void()>;
    // A worker's body; it checks the token and returns when asked to stop.
    using ThreadFun = std::function<void(std::stop_token)>;

    static void Init() {}
    // An empty action is ignored. With checkMainThread on the main thread: runs now;
    // otherwise queued for the next FixedUpdate. Any thread.
    static void RunInMainThread(Action fun, bool checkMainThread = false);
    static bool IsMainThread();
    // Forgets ended threads, drains the queue (an action's exception is written to the
    // error log with its text and the drain goes on), then lets the SDK log cache flush
    // when due.
    static void FixedUpdate();

    // Starts a worker thread (never keeping the process alive); 0 when it cannot start
    // (engine warning "线程创建失败，error = {0}, fun = {1}").
    static int32_t OpenThread(ThreadFun threadFun, bool isBackground = true,
                              const std::string& name = "action");
    // Asks the thread to stop and forgets it (it is joined once it has ended).
    static void CloseThread(int32_t threadId);
    // Asks every thread to stop and joins them all (at quit).
    static void CloseThreadAll();
    static size_t ThreadCount();
    static size_t QueuedCount();
};

}  // namespace Zel::Chat::Utils
