#pragma once
// One background thread that runs jobs in the order they were posted: the chat's file and
// database work leaves the main thread without racing itself. A job that throws is
// caught and dropped. The destructor finishes what is queued, then joins.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace Zel::Chat {

class ChatWorker {
public:
    ChatWorker() = default;
    ~ChatWorker();
    ChatWorker(const ChatWorker&) = delete;
    ChatWorker& operator=(const ChatWorker&) = delete;

    void Post(std::function<void()> job);
    // Blocks until every job posted before the call has run (tests, shutdown).
    void Drain();

private:
    void Run();

    std::mutex m_mutex;
    std::condition_variable m_wake, m_idle;
    std::deque<std::function<void()>> m_jobs;
    bool m_busy = false;
    bool m_stop = false;
    std::thread m_thread;
};

}  // namespace Zel::Chat
