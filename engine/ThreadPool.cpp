/*
 * Runs queued jobs on a fixed set of threads, first in, first out. Enqueue and the workers meet at
 * m_jobs and m_stopping, both guarded by m_mutex, with m_wake signalling a change. Shutdown is
 * final for a pool: it discards jobs not yet started. A shared default pool is created on first
 * use.
 */
#include "engine/ThreadPool.hpp"

#include <pthread.h>

#include <algorithm>

#include "engine/World.hpp"

namespace Engine {

ThreadPool::ThreadPool(std::size_t threads, std::string name) : m_name(std::move(name)) {
    // With no thread at all, Enqueue would accept jobs that never run.
    threads = std::max<std::size_t>(threads, 1);
    m_threads.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i) m_threads.emplace_back([this, i] { WorkerMain(i); });
}

ThreadPool::~ThreadPool() { Shutdown(); }

bool ThreadPool::Enqueue(std::function<void()> job) {
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping) return false;
        m_jobs.push_back(std::move(job));
    }
    // Signalled after the lock is released, so the woken worker does not block on m_mutex at once.
    m_wake.notify_one();
    return true;
}

void ThreadPool::Shutdown() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        // Taken out under the lock but destroyed outside it: destroying a job runs the destructors
        // of its captures, which would deadlock if they called Enqueue.
        dropped.swap(m_jobs);
    }
    m_wake.notify_all();
    dropped.clear();
    const auto self = std::this_thread::get_id();
    for (auto& t : m_threads) {
        if (!t.joinable()) continue;
        if (t.get_id() == self) {
            t.detach();  // the last owner let go from inside a job: it returns right after
        } else {
            t.join();
        }
    }
}

bool ThreadPool::IsWorkerThread() const {
    const auto self = std::this_thread::get_id();
    return std::any_of(m_threads.begin(), m_threads.end(),
                       [&](const std::thread& t) { return t.get_id() == self; });
}

std::size_t ThreadPool::PendingCount() const {
    std::lock_guard lock(m_mutex);
    return m_jobs.size();
}

void ThreadPool::WorkerMain(std::size_t index) {
    // Linux limits a thread name to 15 characters plus the terminator and rejects longer ones.
    const std::string threadName = (m_name + "_" + std::to_string(index)).substr(0, 15);
    pthread_setname_np(pthread_self(), threadName.c_str());
    for (;;) {
        // Declared inside the loop so that a finished job's captures are released before the next
        // wait.
        std::function<void()> job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            // Tested before the queue is read, so stopping wins over waiting jobs.
            if (m_stopping) return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        try {
            job();
        } catch (...) {
            // An exception leaving the thread function would terminate the process.
            detail::LogCaught("Thread pool job", std::current_exception());
        }
    }
}

namespace {
std::mutex g_defaultMutex;
std::shared_ptr<ThreadPool> g_default;  // guarded by g_defaultMutex
}  // namespace

std::shared_ptr<ThreadPool> ThreadPool::Default() {
    std::lock_guard lock(g_defaultMutex);
    if (!g_default) {
        // hardware_concurrency may return 0, which becomes 2; 16 becomes 8.
        const auto hw = std::max(2u, std::min(8u, std::thread::hardware_concurrency()));
        g_default = std::make_shared<ThreadPool>(hw, "TaskPool");
    }
    return g_default;
}

void ThreadPool::ShutdownDefault() {
    std::shared_ptr<ThreadPool> pool;
    {
        std::lock_guard lock(g_defaultMutex);
        // Detached under the lock but shut down outside it, so a running job that calls Default()
        // cannot deadlock with the join; that call creates a new pool.
        pool.swap(g_default);
    }
    if (pool) pool->Shutdown();
}

}  // namespace Engine
