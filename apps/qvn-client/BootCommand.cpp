#include "apps/qvn-client/BootCommand.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apps/DemoPhone/JavaFakes.hpp"
#include "apps/DemoPhone/PlayBillingFakes.hpp"
#include "apps/DemoPhone/PushFakes.hpp"
#include "apps/ToolSupport/ToolFiles.hpp"
#include "apps/qvn-client/ClientPieces.hpp"
#include "apps/qvn-client/PlayHost.hpp"
#include "devtools/Noxum/Runtime/EvaluationService.hpp"
#include "engine/Audio/SoundEngine.hpp"
#include "engine/Bundle/BuiltinResources.hpp"
#include "engine/Component.hpp"
#include "engine/File/WriteFailures.hpp"
#include "engine/Http/HttpRequest.hpp"
#include "engine/Http/LastFailure.hpp"
#include "engine/Java/JavaBridge.hpp"
#include "engine/Scene.hpp"
#include "engine/SceneObject.hpp"
#include "engine/Text/Format.hpp"
#include "engine/Time.hpp"
#include "infrastructure/App/AppInfos.hpp"
#include "infrastructure/Boot/GameBoot.hpp"
#include "infrastructure/Boot/UI/CommonMsgUIProxy.hpp"
#include "infrastructure/Boot/UI/LoginUIProxy.hpp"
#include "infrastructure/GameState/GameStateManager.hpp"
#include "network/Common/TransportSettings.hpp"
#include "resources/Runtime/Asset/ResourceMgr.hpp"
#include "resources/Runtime/Streaming/DownloadCommit.hpp"
#include "sdk/core/Names/Names.hpp"
#include "sdk/core/SdkSettings.hpp"
#include "sdkhost/SDK/Entrance.hpp"
#include "sdkhost/Settings/NamesSettings.hpp"

namespace QvnClient {

namespace {

constexpr double kDefaultTimeoutSeconds = 120;

void Line(const std::string& text) {
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

std::string SourcesText(const Qvn::Entrance::Result& answer) {
    if (!answer.BundleSource || answer.BundleSource->empty()) return "none";
    std::string text;
    for (const auto& item : *answer.BundleSource) {
        if (!text.empty()) text += ", ";
        text += item.Name.value_or("?") + " " + item.Version.value_or("?");
    }
    return text;
}

// What the boot shows the player: printed, and the end of the run.
struct Outcome {
    std::optional<std::string> prompt;
};

void ReplacePrompts(const std::shared_ptr<Outcome>& outcome) {
    using Qvn::UI::CommonMsgUIProxy;
    auto shown = [outcome](const std::string& text) {
        Line("prompt: " + text);
        if (!outcome->prompt) outcome->prompt = text;
    };
    CommonMsgUIProxy::ShowNetworkError = [shown](auto) { shown("network error (retry restarts the boot)"); };
    CommonMsgUIProxy::ShowInternalErrorMessage = [shown](auto, std::string error) {
        shown("error: " + error);
    };
    CommonMsgUIProxy::ShowForceUpdateMessage = [shown] { shown("this version is too old: update the app"); };
    CommonMsgUIProxy::ShowCommonRetryMessage = [shown](auto, std::string message) {
        shown("retry: " + message);
    };
}

// "263 B", "51.4 KiB", "3.2 MiB".
std::string ReadableSize(uint64_t bytes) {
    if (bytes < 1024) return std::to_string(bytes) + " B";
    if (bytes < 1024 * 1024) return Engine::Format("{0:F1} KiB", static_cast<double>(bytes) / 1024);
    return Engine::Format("{0:F1} MiB", static_cast<double>(bytes) / (1024.0 * 1024.0));
}

// The files the boot downloaded, counted for the play verb's one line.
struct Downloads {
    size_t files = 0;
    uint64_t bytes = 0;
};

// The boot verb prints every host, download, manifest pull and progress change; the play verb
// (brief) only discovery, the entrance and what was downloaded, since the session's lines follow.
void FollowTheBoot(const std::string& names, bool brief, const std::shared_ptr<Downloads>& downloads) {
    Qvn::Entrance::OnEntrance().Add([names](const Qvn::Entrance::Result& answer) {
        // The entrance is asked through the gateway that service discovery named.
        const auto& services = Zel::Names::SharedInstance().ServicesDict();
        if (services && !Qvn::Entrance::IsLocal())
            Line(
                "discovery: " + std::to_string(services->size()) + " service(s) from " +
                Engine::Http::UrlForLog(names) + ", gateway " +
                Engine::Http::UrlForLog(Zel::Names::SharedInstance().GetServerUrl(Zel::ServerName::GateWay)));
        Line("entrance: answer from " +
             std::string(Qvn::Entrance::IsLocal() ? "the local file" : "the back end") + "; sources " +
             SourcesText(answer) + "; minimum version " + answer.MinCompatibleVersion.value_or("none"));
    });
    Qvn::Entrance::RequestEntranceFailedAfterRetries().Add(
        [] { Line("entrance: no answer yet, trying again"); });
    if (brief) {
        Qvn::ResourceMgr::AssetDownloaded().Add([downloads](const std::string&, float, uint64_t size) {
            ++downloads->files;
            downloads->bytes += size;
        });
        return;
    }
    Qvn::ResourceMgr::RootPathChanged().Add(
        [](const std::string& root) { Line("content: host " + Engine::Http::UrlForLog(root)); });
    Qvn::ResourceMgr::ManifestPulled().Add([](const auto& types) {
        Line("content: " + std::to_string(types.size()) + " kind(s) of manifest pulled");
    });
    // The loading screen's label counts mebibytes with two decimals ("0.00M/0.05M"), which
    // reads as nothing for small files: the lines count the bytes themselves.
    auto downloaded = std::make_shared<uint64_t>(0);
    Qvn::ResourceMgr::AssetDownloaded().Add([downloaded](const std::string& url, float, uint64_t size) {
        *downloaded += size;
        Line("content: downloaded " + Engine::Http::UrlForLog(url) + " (" + ReadableSize(size) + ")");
    });
    auto last = std::make_shared<std::string>();
    Qvn::UI::LoginUIProxy::OnShowProgress.Add(
        [last, downloaded](float progress, std::string label, std::string) {
            if (label.empty()) return;
            // The boot fills the bar at 90 % of the bytes (the loading screen's slider stops at
            // full); the line says what the bar shows.
            const std::string text = Engine::Format("{0:F0} %", std::min(progress, 100.0f)) + " (" +
                                     ReadableSize(*downloaded) + " downloaded)";
            if (text == *last) return;
            *last = text;
            Line("progress: " + text);
        });
}

// The headless client is an Android device (ClientPieces.hpp) with Google's API
// availability answered. With a store key the device also has the Play Store (selling the
// demo's "gem.a", purchases signed with that key) and Firebase push.
void InstallDevice(const std::string& caFile, const std::string& storeKey) {
    QvnClient::InstallPhone(caFile);
    DemoPhone::JavaFakes::InstallGoogleApiAvailability();
    if (!storeKey.empty()) {
        DemoPhone::PlayBillingFakes::Script store;
        store.signingKey = storeKey;
        store.products = {{"gem.a", "inapp", "$0.99", "USD"}};
        DemoPhone::PlayBillingFakes::Install(store);
        DemoPhone::PushFakes::InstallFirebase();
    }
}

// The phone's audio engine renders once a frame, after the game's updates: posted sounds play
// on its clock and their callbacks come from here.
class AudioRenderer : public Engine::Component {
protected:
    void LateUpdate() override { Engine::Audio::SoundEngine::RenderAudio(Engine::Time::UnscaledDeltaTime()); }
};

// A prompt, a file the boot could not write (its state would not survive the start), or the
// end of the pipeline run.
Engine::Task<bool> BootEnded(std::shared_ptr<Outcome> outcome) {
    const uint64_t failedWrites = Engine::WriteFailuresSoFar().count;
    // Named before the await: a copy-capturing lambda written inside a co_await
    // expression has its captures destroyed twice by this compiler.
    auto ended = [outcome, failedWrites] {
        if (outcome->prompt || Engine::WriteFailuresSoFar().count > failedWrites) return true;
        auto* boot = Qvn::GameBoot::Instance();
        return boot && boot->Awaked() && boot->StartRun().IsCompleted();
    };
    co_await Engine::WaitUntil(ended);
    co_return true;
}

// What a network-error prompt leaves out: the request that got no answer and why (the
// certificate problem above all), and that no --ca was given when none was.
std::string PromptCause(const std::string& prompt, const std::string& caFile) {
    std::string text = prompt;
    if (const std::string failure = Engine::Http::FailedRequestsSoFar().last; !failure.empty())
        text += "; the request to " + failure;
    if (caFile.empty() && text.find("SSL certificate problem") != std::string::npos)
        text += " (no --ca given: the certificate was checked against the system's CAs only)";
    return text;
}

}  // namespace

void DeclareBootVerb(Engine::CommandLine& commandLine) {
    // The play verb boots as the boot verb does; its time-out is per step.
    const auto boot = [](Engine::CommandLine& verb, const char* timeout) -> Engine::CommandLine& {
        return verb.Option("names", "URL", "the game service's name service (its HTTPS address)")
            .Option("ca", "FILE",
                    "the CA certificate the service's TLS is checked against (default: the system's)")
            .Option("client-keys", "FILE", "the client keys (default: client_keys.json in the package)")
            .Option("timeout", "S", timeout);
    };
    boot(commandLine.Verb("boot", "run the whole boot against a game service and its content hosts"),
         "give up after S seconds (default 120)");
    DeclarePlayOptions(boot(commandLine.Verb("play", "boot, then play a whole session as a phone would"),
                            "give up after S seconds per step (default 120)"));
}

namespace {

int Boot(const Args& args, bool play) {
    // The play verb's messages name it (the boot verb's keep their words).
    const std::string verb = play ? "play: " : "";
    const auto names = args.Value("names");
    if (!names || names->empty())
        return UsageError(std::string(play ? "play" : "boot") + " needs --names URL");
    // The session's game server is checked before any service is asked.
    if (play) {
        if (auto why = CheckGameServer(args.Value("game-server").value_or("")))
            return UsageError(verb + *why);
        if (auto shots = args.Value("shots"))
            if (auto why = CheckShotsFolder(*shots)) return UsageError(verb + *why);
    }
    int64_t timeout = static_cast<int64_t>(kDefaultTimeoutSeconds);
    std::string error;
    if (!args.Integer("timeout", 1, 3600, timeout, error)) return UsageError(verb + error);
    const std::string caFile = args.Value("ca").value_or("");
    // Files the command line names are its own: a bad one is a usage error, before the
    // package's files are read.
    std::string storeKey;
    if (auto keyFile = args.Value("store-key-file")) {
        if (auto why = QvnTools::ReadInputFile(*keyFile, 4096, storeKey); !why.empty())
            return UsageError(verb + "--store-key-file: " + why);
        while (!storeKey.empty() && (storeKey.back() == '\n' || storeKey.back() == '\r')) storeKey.pop_back();
        if (storeKey.empty()) return UsageError(verb + "--store-key-file: the file is empty");
    }

    ClientRuntime runtime;
    if (play) StartEngineLogTally();
    if (auto why = runtime.Start(args)) return UsageError(verb + *why);
    // One client at a time on a data folder: a second would sign in as another guest and
    // leave the first one's account behind.
    if (auto why = runtime.LockDataFolder()) return Failure(verb + *why);
    if (auto keys = args.Value("client-keys")) {
        if (auto why = Qvn::AppInfos::LoadClientKeys(*keys))
            return UsageError(verb + "--client-keys: " + *why);
    } else if (auto why = Qvn::AppInfos::LoadClientKeys()) {
        // The package's own keys: without them the entrance request could only time out.
        return Failure(verb + *why);
    }
    if (!caFile.empty()) {
        // The package's SDK settings (the guest password, ...) with the CA of this run.
        Zel::SdkSettings::Values values = Zel::SdkSettings::Current();
        values.caFile = caFile;
        if (auto bad = Zel::SdkSettings::Set(values)) return UsageError(verb + "--ca: " + *bad);
        // Every other HTTP path (content, web assets, analytics) checks against the same CA.
        Engine::Http::Defaults http = Engine::Http::GetDefaults();
        http.caFile = caFile;
        if (Engine::Http::SetDefaults(http) != Engine::Http::SettingResult::Applied)
            return UsageError(verb + "--ca: " + caFile + " is not a readable file");
    }
    // What the session's steps need beyond the command line, said before any service is asked.
    if (play && storeKey.empty())
        return Failure(verb +
                       "the step \"purchase\" needs the Play Store's signing key (--store-key-file FILE)");
    if (play && Net::Common::TransportSettings::DefaultRsaPub().empty())
        return Failure(verb +
                       "the step \"game server\" needs the transport key: no DefaultRsaPub in the file "
                       "QVN_TRANSPORT_SETTINGS names" +
                       (std::getenv("QVN_TRANSPORT_SETTINGS") ? "" : " (it is not set)"));
    InstallDevice(caFile, storeKey);
    UseNameService(*names);
    auto outcome = std::make_shared<Outcome>();
    ReplacePrompts(outcome);
    auto downloads = std::make_shared<Downloads>();
    FollowTheBoot(*names, play, downloads);
    Line("boot: " + Engine::Application::Identifier() + " " + Engine::Application::Version() + " on " +
         Engine::Application::Platform() + ", data folder " + Engine::Application::PersistentDataPath());

    Engine::SceneManager::RegisterScene("Boot", [](Engine::Scene&) {
        auto audio = Engine::SceneObject::Create("AudioEngine");
        audio->AddComponent<AudioRenderer>();
        Engine::DontDestroyOnLoad(audio.get());
        auto object = Engine::SceneObject::Create("GameBoot");
        object->SetActive(false);
        object->AddComponent<Qvn::GameBoot>()->SetLoadType(Qvn::AssetType::RemoteBundle);
        object->SetActive(true);
    });
    Engine::SceneManager::LoadScene("Boot");
    const uint64_t failedWrites = Engine::WriteFailuresSoFar().count;
    if (!runtime.Run(BootEnded(outcome), static_cast<double>(timeout)))
        return Failure(verb + runtime.FailureText());
    if (const auto writes = Engine::WriteFailuresSoFar(); writes.count > failedWrites)
        return Failure(verb + "the boot could not keep its state: " + Engine::WriteFailureText(writes));
    if (outcome->prompt)
        return Failure(verb + "the boot stopped at a prompt: " + PromptCause(*outcome->prompt, caFile));
    auto* boot = Qvn::GameBoot::Instance();
    try {
        boot->StartRun().Result();
    } catch (const std::exception& e) {
        return Failure(verb + "the boot failed: " + e.what());
    }
    if (!play) {
        if (auto* state = Qvn::GameState::GameStateManager::CurrentState()) Line("state: " + state->Name());
        Line("boot complete: resources ready, the hot-update state runs");
        return 0;
    }
    Line("boot complete: " +
         (downloads->files ? std::to_string(downloads->files) + " file(s) downloaded (" +
                                 ReadableSize(downloads->bytes) + ")"
                           : std::string("nothing downloaded (the data folder's content is current)")) +
         "; the hot-update state runs");
    return PlaySession(runtime, args, static_cast<double>(timeout));
}

}  // namespace

int RunBoot(const Args& args) {
    const int exitCode = Boot(args, args.Verb() == "play");
    // The game states hold handlers of events that are static too: past this point the
    // order in which statics go is not one they survive, so the process ends here, its
    // output flushed and the loop already gone.
    // What the download committer still holds is synced and recorded first (a normal exit
    // would do it at exit).
    if (const std::string failure = Qvn::ResourceManagement::DownloadCommit::Flush(); !failure.empty())
        std::fprintf(stderr, "qvn-client: syncing the downloads failed: %s\n", failure.c_str());
    std::fflush(nullptr);
    std::quick_exit(exitCode);
}

}  // namespace QvnClient
