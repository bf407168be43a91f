/*
 * Runs the session that the downloaded gameplay drives. PlaySession keeps a PlayHost on its stack,
 * publishes it through g_host for qvn_demo_host, and runs frames until the gameplay has asked for
 * something. The gameplay's requests are only stored in the host; the loop in PlaySession carries
 * them out between runs of frames, serving a pause and going on, or ending on a quit. Separately,
 * a process-wide tally counts log errors and warnings from whichever thread writes them, so
 * StartEngineLogTally has to be called before the entries that should count.
 */
#include "apps/qvn-client/PlayHost.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "apps/DemoPhone/PushFakes.hpp"
#include "apps/qvn-demo-game/DemoHost.hpp"
#include "engine/Log.hpp"
#include "engine/Module/ModuleAbi.hpp"
#include "engine/Text/StrictNumber.hpp"
#include "engine/Time.hpp"
#include "infrastructure/App/GameApp.hpp"
#include "sdk/core/Utils/LogUtil.hpp"

namespace QvnClient {

namespace {

// The mutex guards both counters: the log listener is a threaded one, while EngineLogCounts reads
// from the gameplay's call. Take it before touching either number.
struct EngineLogTally {
    std::mutex mutex;
    int errors = 0, warnings = 0;
};
// A function-local static is built once, on first use, even when two threads arrive together, so
// the listener and the host share one object.
EngineLogTally& Tally() {
    static EngineLogTally tally;
    return tally;
}

// Only a count of exactly 1 goes without the "s": 0 gives "0 errors", 1 gives "1 error", 2 gives
// "2 errors".
std::string Plural(int count, const char* what) {
    return std::to_string(count) + " " + what + (count == 1 ? "" : "s");
}

// The settings are copied in and stay fixed for the session. The request fields have no lock,
// unlike the tally, so the gameplay has to make its calls on the thread that runs the frames.
class PlayHost final : public DemoGame::Host {
public:
    PlayHost(std::string gameServer, double timeout, std::string shots)
        : m_gameServer(std::move(gameServer)), m_timeout(timeout), m_shots(std::move(shots)) {}

    std::string GameServer() const override { return m_gameServer; }
    double StepTimeoutSeconds() const override { return m_timeout; }
    std::string ShotsFolder() const override { return m_shots; }
    void PauseFor(double seconds) override { pause = seconds; }
    void Quit() override { quit = true; }
    void Finish(int code) override { exitCode = code; }
    std::string EngineLogCounts() const override {
        EngineLogTally& t = Tally();
        // Held over both reads, so that the two numbers belong to the same moment.
        std::lock_guard lock(t.mutex);
        return "engine log: " + Plural(t.errors, "error") + ", " + Plural(t.warnings, "warning");
    }

    // Seconds of the pause asked for, empty when there is none. A second request made before
    // PlaySession takes the first replaces it.
    std::optional<double> pause;
    bool quit = false;
    // Stays empty until Finish is called, which keeps "never said" apart from a code of 0. Setting
    // it does not end the loop; that takes Quit.
    std::optional<int> exitCode;

private:
    std::string m_gameServer;
    double m_timeout;
    std::string m_shots;
};

// Borrowed, not owned: it points at the local host of PlaySession, and is null before that
// function sets it.
PlayHost* g_host = nullptr;

// The device's push token, the same on every start with this data folder, as a phone's is.
std::string DeviceToken() {
    // Only the data path goes into the token, so a client on another data folder reports itself as
    // another device.
    return "demo-device-token-" +
           std::to_string(std::hash<std::string>{}(Engine::Application::PersistentDataPath()));
}

}  // namespace

// The once flag makes repeated calls harmless: a second listener would count each entry twice.
void StartEngineLogTally() {
    static std::once_flag once;
    std::call_once(once, [] {
        Engine::Log::AddThreadedListener([](const Engine::LogEntry& entry) {
            const bool error = entry.type == Engine::LogType::Error ||
                               entry.type == Engine::LogType::Assert ||
                               entry.type == Engine::LogType::Exception;
            // Other entry types leave before the lock is taken, so ordinary logging does not wait
            // on the tally.
            if (!error && entry.type != Engine::LogType::Warning) return;
            EngineLogTally& t = Tally();
            std::lock_guard lock(t.mutex);
            // The conditional yields the chosen counter itself, not a copy, so the increment lands
            // in the tally.
            ++(error ? t.errors : t.warnings);
        });
    });
}

std::optional<std::string> CheckShotsFolder(const std::string& folder) {
    // create_directories also answers false for a folder that already exists, so its result is
    // ignored and the error code decides, together with the check that the path really is a
    // folder.
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec || !std::filesystem::is_directory(folder)) return "--shots: cannot make the folder " + folder;
    return std::nullopt;
}

// "localhost:7000" passes; "localhost" (no colon), ":7000" (no host), "localhost:0" and
// "localhost:65536" are refused.
std::optional<std::string> CheckGameServer(const std::string& address) {
    if (address.empty()) return "the session needs --game-server HOST:PORT";
    const auto colon = address.rfind(':');
    const auto port =
        colon == std::string::npos ? std::nullopt : Engine::ParseStrictUInt32(address.substr(colon + 1));
    if (colon == 0 || !port || *port == 0 || *port > 65535)
        return "--game-server must be HOST:PORT with a port from 1 to 65535, not \"" + address + "\"";
    return std::nullopt;
}

const char* PlaySteps() {
    return "\nthe session (the downloaded gameplay's steps, one line each) and what each needs:\n"
           "  boot              --names, --ca (the back end's and content host's CA), --client-keys; the\n"
           "                    package (--package) and the content host the entrance answer names\n"
           "  gameplay          the gameplay module in the hot-update source, checked against its index\n"
           "  loading screen    the loading screen's templates in the content\n"
           "  agreement         the agreement window and the text LC_MENU_agreement_content\n"
           "  login view        the SDK's login view templates\n"
           "  sign-in           the back end (guest sign-in, or the login saved in --data)\n"
           "  game server       --game-server HOST:PORT (qvn-gameserver in demo mode); the transport key\n"
           "                    in the file QVN_TRANSPORT_SETTINGS names\n"
           "  game window       the window template Demo/UIDemoWindow and the blurred background\n"
           "  text and table    the localization tables and the DemoItem config table\n"
           "  sound             the sound tables and banks\n"
           "  chat              the chat servers discovery names, trusted by --ca: WebSocket after a\n"
           "                    switch answer (cproxyws), else XMPP (chat2server_zelchat)\n"
           "  mail, purchase    the back end; the purchase --store-key-file (the Play Store's key)\n"
           "  push token        --store-key-file too (the device then has Firebase push)\n"
           "  (all steps)       the data stream's deployment settings in the file QVN_KINESIS_SETTINGS\n"
           "                    names (pool id, region, endpoints), for the analytics' uploads\n"
           "  pause and resume, playing on, quit\n"
           "                    nothing more; --clock-rate N lets the heartbeat and the request\n"
           "                    statistics come due within a short session\n"
           "the summary counts the engine log's errors and warnings\n"
           "exit code 0 when every step passed, 1 after the line of the step that failed, 2 for a bad\n"
           "command line; one client at a time on a data folder.\n";
}

void DeclarePlayOptions(Engine::CommandLine& play) {
    play.Option("game-server", "HOST:PORT", "the game server the demo's gameplay talks to")
        .Option("store-key-file", "FILE",
                "a file holding the key the device's Play Store signs purchases with (the back end's); "
                "a file, so that the key shows in no process list")
        .Option("shots", "DIR",
                "write PNG pictures of the loading screen, the agreement, the login view and the game "
                "window into DIR (made when missing)")
        .Option("clock-rate", "N",
                "the client's clock runs N times the wall clock, 1 to 100 (default 1), so that the "
                "session's timers come due within it");
}

int PlaySession(ClientRuntime& runtime, const Args& args, double stepTimeoutSeconds) {
    // The SDK's own log joins the engine's with --verbose.
    if (args.Has("verbose")) Zel::Utils::LogUtil::SetInternalLogEnable(true);
    PlayHost host(args.Value("game-server").value_or(""), stepTimeoutSeconds,
                  args.Value("shots").value_or(""));
    // Set before any frames run, so that gameplay loaded during them finds the host.
    g_host = &host;
    const auto registered = [] { return Qvn::GameApp::I()->App() != nullptr; };
    if (!runtime.RunUntil(registered, stepTimeoutSeconds))
        return Failure("play: the downloaded gameplay never registered with the app shell");
    // The phone's push service hands the app the device's token once the app listens for it.
    bool tokenGiven = false;
    const std::string token = DeviceToken();
    // Checked by RunUntil. It offers the token again on each check until the push service takes
    // it, then never again.
    const auto asked = [&] {
        if (!tokenGiven) tokenGiven = DemoPhone::PushFakes::ReportFirebaseToken(token);
        return host.quit || host.pause.has_value();
    };
    // Each step of the gameplay has its own time-out: this one only bounds a gameplay that
    // neither goes on nor ends.
    const double bound = stepTimeoutSeconds * 4;
    // With a step time-out of 30 s the bound is 120 s, and each pass hands it to a new wait.
    while (!host.quit) {
        if (!runtime.RunUntil(asked, bound))
            return Failure("play: the gameplay asked for nothing in " +
                           std::to_string(static_cast<int>(bound)) + " s and did not end");
        if (!host.pause) continue;
        // The player leaves the game for a while (on the client's clock) and comes back.
        const double until = Engine::Time::RealtimeSinceStartup() + *host.pause;
        // Cleared before frames run again: left set, it would start the same pause over, and
        // clearing it later would lose a request made while away.
        host.pause.reset();
        runtime.SetPaused(true);
        const auto away = [until] { return Engine::Time::RealtimeSinceStartup() >= until; };
        // The answer is not looked at: if the time-out comes before the pause is over, the game
        // resumes all the same.
        runtime.RunUntil(away, stepTimeoutSeconds);
        runtime.SetPaused(false);
    }
    // The host stays published during the shutdown, and the exit code is read only afterwards, so
    // the gameplay may still call Finish while it is being quit.
    runtime.Quit();
    g_host = nullptr;
    if (!host.exitCode) return Failure("play: the gameplay never said how the session ended");
    return *host.exitCode;
}

}  // namespace QvnClient

// C linkage keeps the plain name, by which a separately loaded module can look the function up.
// The caller gets a borrowed pointer and must not delete it.
extern "C" QVN_MODULE_EXPORT DemoGame::Host* qvn_demo_host() { return QvnClient::g_host; }
