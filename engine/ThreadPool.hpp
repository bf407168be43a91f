#pragma once
// A fixed set of worker threads taking jobs from one FIFO queue.
//
// Jobs run on any worker, in queue order as workers free up. An exception leaving a job
// is logged and the worker goes on. Shutdown() stops taking jobs, drops the queued ones
// (their function objects are destroyed on the calling thread) and joins the workers
// after their running jobs end.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Engine {

class ThreadPool {
public:
    // `threads` of at least 1; workers are named "<name>_<index>".
    explicit ThreadPool(std::size_t threads, std::string name = "Worker");
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // Queues a job; false (job dropped) once the pool is shut down. Any thread.
    bool Enqueue(std::function<void()> job);
    // Idempotent. Must not be called from one of this pool's workers.
    void Shutdown();
    std::size_t ThreadCount() const { return m_threads.size(); }
    // Whether the calling thread is one of this pool's workers.
    bool IsWorkerThread() const;
    // Jobs queued and not yet started.
    std::size_t PendingCount() const;

    // The shared pool for task hops and short jobs: hardware threads clamped to [2, 8],
    // made on first use. The loop shuts it down when it is destroyed (so that no task
    // frame is running while the loop tears the frames down); the next use makes a new one.
    static std::shared_ptr<ThreadPool> Default();
    static void ShutdownDefault();

private:
    void WorkerMain(std::size_t index);

    std::string m_name;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

}  // namespace Engine
