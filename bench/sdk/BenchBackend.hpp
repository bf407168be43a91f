#pragma once
// The local back end for the SDK benchmarks: plain HTTP on loopback, one game "bench",
// started by the benchmark and stopped by its pid.

#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>

extern char** environ;

#include "engine/Application.hpp"
#include "engine/MainThreadQueue.hpp"

namespace ZelBench {

namespace fs = std::filesystem;

// Between frames of a host loop stepped back to back: with no main-thread work queued the
// thread sleeps up to 100 us (a 10 kHz frame rate) instead of spinning, and work queued for
// it from another thread wakes it at once, as the libcurl floor asleep in poll is woken by
// its answer. A spinning or fast-polling main thread would take the two pinned cores from
// the back end and the SDK's own threads, which the floor never does; a sleep that work
// cannot cut short would charge ours a wait the floor never has.
inline void IdleBetweenFrames() {
    static const bool slack = [] { return ::prctl(PR_SET_TIMERSLACK, 1000UL) == 0; }();  // 1 us
    (void)slack;
    Engine::MainThreadQueue::WaitForWork(std::chrono::microseconds(100));
}

// Discards a libcurl body.
inline size_t Discard(char*, size_t size, size_t count, void*) { return size * count; }

struct Backend {
    pid_t pid = -1;
    int port = 0;
    fs::path dir;
    // A fresh data folder under the temporary folder, named after the benchmark.
    bool Start(const std::string& name) {
        dir = fs::temp_directory_path() / (name + "_" + std::to_string(::getpid()));
        fs::create_directories(dir / "data");
        std::ofstream(dir / "seed.json") << R"({"games":[{"id":"bench","schema":"http"}]})";
        const std::string bin = QVN_BACKEND_BIN, data = (dir / "data").string(),
                          seed = (dir / "seed.json").string(), ports = (dir / "ports.json").string();
        const char* argv[] = {bin.c_str(),  "--data",       data.c_str(),  "--seed",
                              seed.c_str(), "--ports-file", ports.c_str(), nullptr};
        if (posix_spawn(&pid, bin.c_str(), nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0)
            return false;
        for (int i = 0; i < 200; ++i) {
            std::ifstream in(ports);
            std::stringstream text;
            text << in.rdbuf();
            auto doc = nlohmann::json::parse(text.str(), nullptr, false);
            if (doc.is_object() && doc.contains("http")) {
                port = doc["http"][0].get<int>();
                // The app's folders inside the benchmark's own, an Android device.
                Engine::ApplicationSettings settings;
                settings.persistentDataPath = (dir / "app").string();
                settings.temporaryCachePath = (dir / "tmp").string();
                settings.platform = "android";
                Engine::Application::Apply(settings);
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return false;
    }
    ~Backend() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

}  // namespace ZelBench
