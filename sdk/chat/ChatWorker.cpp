/*
 * Post queues a job and starts the thread on first use, Run takes jobs from the front, and m_mutex
 * guards the queue and both flags.
 */
#include "sdk/chat/ChatWorker.hpp"

namespace Zel::Chat {

ChatWorker::~ChatWorker() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

void ChatWorker::Post(std::function<void()> job) {
    std::lock_guard lock(m_mutex);
    m_jobs.push_back(std::move(job));
    if (!m_thread.joinable()) m_thread = std::thread([this] { Run(); });
    m_wake.notify_one();
}

void ChatWorker::Drain() {
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_jobs.empty() && !m_busy; });
}

void ChatWorker::Run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
        if (m_jobs.empty()) return;  // stopping, nothing left
        auto job = std::move(m_jobs.front());
        m_jobs.pop_front();
        m_busy = true;
        // Unlocked while the job runs, so a job may itself call Post. m_busy keeps Drain waiting
        // although the queue may already be empty.
        lock.unlock();
        try {
            job();
        } catch (...) {
        }
        lock.lock();
        m_busy = false;
        if (m_jobs.empty()) m_idle.notify_all();
    }
}

}  // namespace Zel::Chat
