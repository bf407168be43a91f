#include "apps/qvn-client/ClientRuntime.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "engine/Bundle/BuiltinResources.hpp"
#include "engine/Prefs.hpp"
#include "resources/Runtime/Asset/ResourceMgr.hpp"
#include "resources/Runtime/Settings/ResourceSettings.hpp"

namespace QvnClient {

void DeclareRuntimeOptions(Engine::CommandLine& commandLine) {
    commandLine
        .Option("data", "DIR", "persistent data: download cache, manifests (default ~/.local/share/qvn)")
        .Option("package", "DIR", "the package's content (default <executable folder>/package)")
        .Option("temp", "DIR", "temporary cache (default ~/.cache/qvn)")
        .Option("platform", "NAME", "default android")
        .Option("version", "TEXT", "app version (default 1.0.0)")
        .Option("identifier", "ID", "app identifier (default com.qvn.client)")
        .Flag("verbose", "the engine log on standard error");
}

int UsageError(const std::string& why) {
    std::fprintf(stderr, "qvn-client: %s\n(qvn-client --help lists the verbs and their options)\n",
                 why.c_str());
    return 2;
}

int Failure(const std::string& why) {
    std::fprintf(stderr, "qvn-client: %s\n", why.c_str());
    return 1;
}

ClientRuntime::ClientRuntime() = default;

ClientRuntime::~ClientRuntime() {
    if (m_loop) {
        Qvn::ResourceMgr::Release();
        m_loop->Quit();
    }
    if (m_lockFd >= 0) ::close(m_lockFd);
}

std::optional<std::string> ApplyAppFolders(const Args& args) {
    Engine::ApplicationSettings app;
    app.persistentDataPath = args.Value("data").value_or("");
    app.streamingAssetsPath = args.Value("package").value_or("");
    app.temporaryCachePath = args.Value("temp").value_or("");
    app.platform = args.Value("platform").value_or("");
    app.version = args.Value("version").value_or("");
    app.identifier = args.Value("identifier").value_or("");
    return Engine::Application::Apply(app);
}

std::optional<std::string> ClientRuntime::Start(const Args& args) {
    if (auto why = ApplyAppFolders(args)) return why;

    Engine::Log::SetConsole(args.Has("verbose"));
    // No settings asset ships with the headless package: the defaults.
    Engine::BuiltinResources::Register(
        "ResourceSettings", [] { return std::make_shared<Qvn::ResourceManagement::ResourceSettings>(); });
    if (auto cdn = args.Value("cdn")) {
        std::string root = *cdn;
        while (!root.empty() && root.back() == '/') root.pop_back();
        Qvn::ResourceMgr::SetRootPath(root);
    }
    // Short frames: an update looks at its download once a frame, so the frame length bounds
    // how soon the next bundle starts; frames sleep, so an idle wait costs no CPU.
    Engine::Loop::Options options;
    options.targetFrameRate = 1000;
    // The play verb's clock may run ahead of the wall clock, so that the session's timers (the
    // gateway heartbeat, the request statistics) come due within it. Frames stay as often in
    // wall time.
    if (args.Value("clock-rate")) {
        int64_t rate = 1;
        std::string error;
        if (!args.Integer("clock-rate", 1, 100, rate, error)) return error;
        if (rate > 1) {
            const auto start = std::chrono::steady_clock::now();
            options.realClock = [start, rate] {
                return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() *
                       static_cast<double>(rate);
            };
            m_clockRate = static_cast<double>(rate);
        }
    }
    m_loop = std::make_unique<Engine::Loop>(options);
    return std::nullopt;
}

bool ClientRuntime::Await(const std::function<bool()>& done, double timeoutSeconds) {
    if (m_clockRate > 1) {
        // A frame a millisecond of wall time, each as long as the client's clock went on.
        using Clock = std::chrono::steady_clock;
        const auto deadline =
            Clock::now() + std::chrono::duration_cast<Clock::duration>(
                               std::chrono::duration<double>(std::max(0.0, timeoutSeconds)));
        auto last = Clock::now();
        if (done()) return true;
        while (!m_loop->IsQuitting()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const auto now = Clock::now();
            const double wall = std::min(std::chrono::duration<double>(now - last).count(), 1.0 / 3.0);
            last = now;
            m_loop->Step(wall * m_clockRate);
            if (done()) return true;
            if (now >= deadline) break;
        }
        if (done()) return true;
        m_failure = "timed out after " + std::to_string(static_cast<int>(timeoutSeconds)) + " s";
        return false;
    }
    if (m_loop->RunUntil(done, timeoutSeconds)) return true;
    m_failure = "timed out after " + std::to_string(static_cast<int>(timeoutSeconds)) + " s";
    return false;
}

// A phone leaving the app loses focus before it pauses and regains it after it resumes.
void ClientRuntime::SetPaused(bool paused) {
    if (paused) m_loop->SetFocused(false);
    m_loop->SetPaused(paused);
    if (!paused) m_loop->SetFocused(true);
}

void ClientRuntime::Quit() {
    m_loop->Quit();
    // What the quit handlers hand to the next frames still runs, as a phone's last frames.
    for (int i = 0; i < 5; ++i) m_loop->Step(1.0 / 60);
    // The engine writes the preferences when the application quits; one that cannot is said,
    // with the OS's error, rather than lost in silence.
    if (std::string why; !Engine::Prefs::Save(why))
        std::fprintf(stderr, "qvn-client: the preferences could not be written at the quit: %s\n",
                     why.c_str());
}

std::string ClientRuntime::FailureText() const { return m_failure; }

std::optional<std::string> ClientRuntime::LockDataFolder() {
    const std::string path = Engine::Application::PersistentDataPath() + "/.qvn-client.lock";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return "cannot open the data folder's lock " + path + ": " + std::strerror(errno);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return "another client is running on the data folder " + Engine::Application::PersistentDataPath() +
               " (its lock " + path + " is held); wait for it to end or give another --data";
    }
    // Held until the process ends.
    m_lockFd = fd;
    return std::nullopt;
}

}  // namespace QvnClient
