#pragma once
// A registry of named worker threads, the one behind the framework's and the SDK's thread
// managers. Each worker gets an id (> 0) and a stop token; a worker that has ended leaves
// the registry at the next ForgetEnded. A closed worker is asked to stop and forgotten: it
// is joined at once when it has ended or is a foreground thread, else kept aside and joined
// once it ends, so no thread is detached while it may still run. Any thread.

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

namespace Engine {

class WorkerThreads {
public:
    using Body = std::function<void(std::stop_token)>;

    struct Rules {
        // Threads are named prefix + id ("" keeps the system's name).
        std::string namePrefix;
        // False: every thread is a background thread, whatever Open is told.
        bool foregroundThreads = true;
        // Called on the worker with what its body threw; none: the failure ends it silently.
        std::function<void(std::exception_ptr)> onBodyError;
    };

    explicit WorkerThreads(Rules rules);
    // Registries live as long as the process: threads still running are left to it.
    ~WorkerThreads();
    WorkerThreads(const WorkerThreads&) = delete;
    WorkerThreads& operator=(const WorkerThreads&) = delete;

    // Starts `body` (an empty one ends at once) and answers its id; throws what starting a
    // thread throws.
    int32_t Open(Body body, bool isBackground);
    // Forgets the workers that have ended, joining them.
    void ForgetEnded();
    // Asks the worker to stop and forgets it; an unknown id does nothing.
    void Close(int32_t id);
    // Asks every worker to stop and forgets them all; with `waitForRunning` joins each,
    // otherwise only those that have ended or run in the foreground.
    void CloseAll(bool waitForRunning);
    // Forgets every worker without asking anything: those still running go on by themselves.
    void ForgetAll();
    size_t Count() const;

private:
    struct Worker;
    void Retire(std::unique_ptr<Worker> worker, bool waitForRunning);

    const Rules m_rules;
    mutable std::mutex m_mutex;
    std::map<int32_t, std::unique_ptr<Worker>> m_workers;
    std::vector<std::unique_ptr<Worker>> m_closing;  // asked to stop, still running
    int32_t m_lastId = 0;
};

}  // namespace Engine
