#pragma once
// What every verb of the client runs on: the app folders from the command line, the engine
// loop, the resource settings' defaults and the content-server root, and a bounded run of
// one task on the loop.

#include <memory>
#include <optional>
#include <string>

#include "engine/Application.hpp"
#include "engine/CommandLine.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/Task.hpp"

namespace QvnClient {

using Args = Engine::CommandLineArgs;

// Declares the options of the app folders and identity (--data, --package, --temp,
// --platform, --version, --identifier) and the flag --verbose (the engine log on standard
// error), which every verb takes.
void DeclareRuntimeOptions(Engine::CommandLine& commandLine);

// Applies the app folders and identity given (creating the folders); the reason when a
// value is bad, and nothing changes then.
std::optional<std::string> ApplyAppFolders(const Args& args);

// "qvn-client: <why>" and the pointer to --help on standard error; exit code 2.
int UsageError(const std::string& why);
// "qvn-client: <why>" on standard error; exit code 1.
int Failure(const std::string& why);

class ClientRuntime {
public:
    ClientRuntime();
    ~ClientRuntime();
    ClientRuntime(const ClientRuntime&) = delete;
    ClientRuntime& operator=(const ClientRuntime&) = delete;

    // Applies the folders (creating them), the content-server root (--cdn, when the verb
    // has it) and starts the loop; the reason when a value is bad.
    std::optional<std::string> Start(const Args& args);

    // Runs the task on the loop until it ends; nothing when it faulted or ran out of time
    // (FailureText says which).
    template <class T>
    std::optional<T> Run(Engine::Task<T> task, double timeoutSeconds) {
        if (!Await([&] { return task.IsCompleted(); }, timeoutSeconds)) return std::nullopt;
        try {
            return task.Result();
        } catch (const std::exception& e) {
            m_failure = e.what();
            return std::nullopt;
        }
    }
    std::string FailureText() const;
    // Takes the data folder's lock for the rest of the process; the reason when another client
    // holds it.
    std::optional<std::string> LockDataFolder();

    // Runs frames until done answers true; false (FailureText says so) after the timeout.
    bool RunUntil(const std::function<bool()>& done, double timeoutSeconds) {
        return Await(done, timeoutSeconds);
    }
    // The engine's pause and resume (OnApplicationPause to every component), with the focus
    // lost before the pause and regained after the resume, as on a phone.
    void SetPaused(bool paused);
    // The engine's quit: OnApplicationQuit to every component, then a few last frames; no
    // frames run after it.
    void Quit();

private:
    bool Await(const std::function<bool()>& done, double timeoutSeconds);

    std::unique_ptr<Engine::Loop> m_loop;
    // How much faster than the wall clock the client's clock runs (--clock-rate).
    double m_clockRate = 1;
    std::string m_failure;
    int m_lockFd = -1;
};

}  // namespace QvnClient
