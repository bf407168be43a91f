// The headless client. Verbs:
//   run (the default)  loads the first scene and runs it for a number of frames
//   update, load       content update from a content server and asset loads (ContentCommands)
//   connect            messages to a game server and what it answers (ConnectCommand)
//   boot               the whole boot against a game service and its content hosts (BootCommand)
//   play               the boot, then the downloaded gameplay plays a session (PlayHost)
// Options are "--name value" or "--name=value"; --help prints the verbs, "<verb> --help" one.
#include <signal.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "BootComponent.hpp"
#include "apps/ToolSupport/TemplateJson.hpp"
#include "apps/ToolSupport/ToolFiles.hpp"
#include "apps/qvn-client/BootCommand.hpp"
#include "apps/qvn-client/ClientRuntime.hpp"
#include "apps/qvn-client/ConnectCommand.hpp"
#include "apps/qvn-client/ContentCommands.hpp"
#include "apps/qvn-client/PlayHost.hpp"
#include "core/Runtime/Debug/LogConsole.hpp"
#include "devtools/Noxum/Runtime/EvaluationService.hpp"
#include "engine/Application.hpp"
#include "engine/CommandLine.hpp"
#include "engine/ComponentFields.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/Scene.hpp"
#include "engine/SceneObject.hpp"
#include "engine/Text/NumberParse.hpp"
#include "engine/Text/StrictNumber.hpp"
#include "engine/UI/EventSystem.hpp"
#include "engine/UI/ImageCodec.hpp"
#include "engine/UI/Renderer.hpp"
#include "engine/UI/Screen.hpp"

namespace {

int Run(const QvnClient::Args& args) {
    int64_t frames = 120;
    std::string error;
    if (!args.Integer("frames", 0, INT64_MAX, frames, error)) return QvnClient::UsageError(error);
    double fps = 60;
    if (auto text = args.Value("fps")) {
        auto f = Engine::TryParseDouble(*text);
        if (!f || !Engine::Loop::IsValidFrameRate(*f))
            return QvnClient::UsageError("option --fps must be a number from 1 to 1000");
        fps = *f;
    }
    // The deep-link argument "remote-debug": the boot then asks for the remote evaluation
    // service on port 9999 with discovery; whom it admits is the service's settings' business.
    bool remoteDebug = false;
    if (auto text = args.Value("remote-debug")) {
        if (*text != "true" && *text != "false")
            return QvnClient::UsageError("option --remote-debug must be true or false");
        remoteDebug = *text == "true";
    }
    int64_t evalPort = 9999;
    if (!args.Integer("eval-port", 0, 65535, evalPort, error)) return QvnClient::UsageError(error);
    Qvn::Noxum::EvaluationSettings evalSettings;
    if (auto file = args.Value("eval-settings")) {
        if (auto why = Qvn::Noxum::EvaluationSettings::LoadFile(*file, evalSettings))
            return QvnClient::UsageError(*why);
    }
    // The UI: screen size, screen shots at chosen frames, a pointer script to replay.
    std::optional<std::pair<int, int>> screen;
    if (auto text = args.Value("screen")) {
        screen = Engine::Screen::ParseSize(*text);
        if (!screen)
            return QvnClient::UsageError("option --screen must be WIDTHxHEIGHT, each side 1 to 16384");
    }
    std::set<int64_t> shotFrames;
    const auto shotDir = args.Value("ui-shot");
    if (auto text = args.Value("ui-shot-frames")) {
        if (!shotDir) return QvnClient::UsageError("option --ui-shot-frames needs --ui-shot DIR");
        std::string_view rest = *text;
        while (!rest.empty()) {
            const auto comma = rest.find(',');
            auto frame = Engine::ParseStrictUInt64(rest.substr(0, comma));
            if (!frame || *frame == 0 || *frame > static_cast<uint64_t>(frames))
                return QvnClient::UsageError(
                    "option --ui-shot-frames must list frame numbers from 1 to --frames");
            shotFrames.insert(static_cast<int64_t>(*frame));
            rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        }
    } else if (shotDir) {
        shotFrames.insert(std::min<int64_t>(frames, 1));
    }
    std::string pointerScript;
    if (auto file = args.Value("ui-script")) {
        if (auto why = QvnTools::ReadInputFile(*file, 1 << 20, pointerScript); !why.empty())
            return QvnClient::UsageError("option --ui-script: " + why);
    }
    // A screen to show in the first scene (a template in its JSON form), so that a pointer
    // script has something to act on.
    std::optional<Engine::ObjectTemplate> uiTemplate;
    if (auto file = args.Value("ui-template")) {
        std::string text;
        if (auto why = QvnTools::ReadInputFile(*file, 16 << 20, text); !why.empty())
            return QvnClient::UsageError("option --ui-template: " + why);
        uiTemplate.emplace();
        if (auto why = QvnTools::ParseTemplateJson(text, *uiTemplate); !why.empty())
            return QvnClient::UsageError("option --ui-template: " + *file + ": " + why);
    }
    if (auto why = QvnClient::ApplyAppFolders(args)) return QvnClient::UsageError(*why);
    if (screen) Engine::Screen::SetSize(screen->first, screen->second);

    Engine::Loop::Options loopOptions;
    loopOptions.targetFrameRate = fps;
    loopOptions.fast = args.Has("fast");
    Engine::Loop loop(loopOptions);
    Engine::Log::Info("qvn-client: starting");
    // Debug builds: the remote log console, when the debug settings ask for it.
    Qvn::LogConsole::StartFromSettings();
    if (remoteDebug) {
        Qvn::Noxum::EvaluationService::SetSettings(evalSettings);
        Qvn::Noxum::EvaluationService::Run(static_cast<int>(evalPort), true);
        if (Qvn::Noxum::EvaluationService::Initialized())
            std::printf("evaluation service listening on %s:%d\n", evalSettings.listenAddress.c_str(),
                        Qvn::Noxum::EvaluationService::Port());
        std::fflush(stdout);
    }
    Engine::SceneManager::RegisterScene("Boot", [](Engine::Scene&) {
        Engine::SceneObject::Create("GameBoot")->AddComponent<QvnClient::BootComponent>();
    });
    Engine::SceneManager::LoadScene("Boot");
    if (uiTemplate) {
        // Mistakes in a hand-written template are said, one line each, rather than drawn as nothing.
        std::vector<std::string> mistakes;
        QvnTools::CheckTemplate(*uiTemplate, uiTemplate->name, nullptr, mistakes);
        for (const auto& mistake : mistakes)
            std::fprintf(stderr, "qvn-client: warning: %s\n", mistake.c_str());
        auto built = Engine::ComponentFields::Build(*uiTemplate);
        if (!built) return QvnClient::UsageError("option --ui-template: the template does not build");
        Engine::Instantiate(*built);
        // Pointer input needs an event system; a template may bring its own.
        if (!Engine::EventSystem::Current())
            Engine::SceneObject::Create("EventSystem")->AddComponent<Engine::EventSystem>();
    }
    if (!pointerScript.empty()) {
        std::string why;
        if (!Engine::PointerDriver::RunScript(pointerScript, &why))
            return QvnClient::UsageError("option --ui-script: " + why);
    }
    int64_t ran = 0;
    if (shotFrames.empty()) {
        ran = loop.Run(frames);
    } else {
        std::error_code ec;
        std::filesystem::create_directories(*shotDir, ec);
        if (ec) {
            std::fprintf(stderr, "qvn-client: cannot make %s: %s\n", shotDir->c_str(), ec.message().c_str());
            return 1;
        }
        // Frame by frame, so that the screen can be written after the chosen ones.
        while (ran < frames && loop.Run(1) == 1) {
            ++ran;
            if (!shotFrames.count(ran)) continue;
            const auto path = std::filesystem::path(*shotDir) / ("frame_" + std::to_string(ran) + ".png");
            if (auto why = Engine::ImageCodec::WritePng(path, Engine::UIRenderer::ScreenImage());
                !why.empty()) {
                std::fprintf(stderr, "qvn-client: %s\n", why.c_str());
                return 1;
            }
            std::printf("screen of frame %lld written to %s\n", static_cast<long long>(ran), path.c_str());
        }
    }
    Engine::Log::Info("qvn-client: ran " + std::to_string(ran) + " frames");
    return 0;
}

}  // namespace

// Levenshtein distance, for the option a mistyped one was meant to be.
size_t Distance(const std::string& a, const std::string& b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[b.size()];
}

// ParseMain, with the near option named when an unknown one was given.
std::optional<QvnClient::Args> ParseWithSuggestion(const Engine::CommandLine& commandLine, int argc,
                                                   char** argv, int& exitCode) {
    std::string error;
    if (auto parsed = commandLine.Parse(argc, argv, error)) {
        if (parsed->HelpRequested() && parsed->Verb() == "play") {
            std::fputs((commandLine.Help("play") + QvnClient::PlaySteps()).c_str(), stdout);
            exitCode = 0;
            return std::nullopt;
        }
        return commandLine.ParseMain(argc, argv, exitCode);
    }
    if (error.rfind("unknown option --", 0) != 0) return commandLine.ParseMain(argc, argv, exitCode);
    const std::string given = error.substr(std::string("unknown option --").size());
    // The verb given (the first word that is one), and its options as its help lists them.
    std::string verb;
    for (int i = 1; i < argc && verb.empty(); ++i)
        if (argv[i] && argv[i][0] != '-' && commandLine.Help(argv[i]) != commandLine.Help()) verb = argv[i];
    const std::string help = commandLine.Help(verb);
    std::string best;
    size_t bestDistance = 3;
    for (size_t at = help.find("--"); at != std::string::npos; at = help.find("--", at + 2)) {
        size_t end = at + 2;
        while (end < help.size() && (std::isalnum(static_cast<unsigned char>(help[end])) || help[end] == '-'))
            ++end;
        const std::string name = help.substr(at + 2, end - at - 2);
        if (name.empty()) continue;
        const size_t d = Distance(given, name);
        if (d < bestDistance) {
            bestDistance = d;
            best = name;
        }
    }
    std::fprintf(stderr, "qvn-client: %s%s\n%s\nRun 'qvn-client%s --help' for more.\n", error.c_str(),
                 best.empty() ? "" : (" (did you mean --" + best + "?)").c_str(),
                 commandLine.Usage(verb).c_str(), verb.empty() ? "" : (" " + verb).c_str());
    exitCode = 2;
    return std::nullopt;
}

int main(int argc, char** argv) {
    // Past a file-size limit a write then fails with EFBIG, which the step that wrote names,
    // instead of the signal ending the process with no step named.
    ::signal(SIGXFSZ, SIG_IGN);
    Engine::CommandLine commandLine("qvn-client",
                                    "The headless game client. Exit code 0 on success, 1 when the work "
                                    "failed, 2 for a bad command line.");
    QvnClient::DeclareRuntimeOptions(commandLine);
    commandLine.Verb("run", "load the first scene and run it")
        .Option("frames", "N", "frames to run (default 120)")
        .Option("fps", "F", "frames per second, 1 to 1000 (default 60)")
        .Flag("fast", "step frames without waiting")
        .Option("remote-debug", "true|false",
                "start the remote evaluation service (debug builds only; default false)")
        .Option("eval-port", "P", "the evaluation service's port (default 9999, 0: any free port)")
        .Option("eval-settings", "FILE", "the evaluation service's settings (JSON: KeyPair, ...)")
        .Option("screen", "WxH", "screen size in pixels (default 1920x1080)")
        .Option("ui-shot", "DIR", "write the screen as PNG files into DIR")
        .Option("ui-shot-frames", "N,M,...", "the frames whose screen --ui-shot writes (default 1)")
        .Option("ui-script", "FILE", "replay pointer lines (press, move, release, wait, tap, drag)")
        .Option("ui-template", "FILE", "show a UI template (its JSON form) in the first scene");
    QvnClient::DeclareContentVerbs(commandLine);
    QvnClient::DeclareConnectVerb(commandLine);
    QvnClient::DeclareBootVerb(commandLine);

    // A verb is required: without one the client would make its folders and run for nothing.
    int exitCode = 0;
    auto args = ParseWithSuggestion(commandLine, argc, argv, exitCode);
    if (!args) return exitCode;
    if (args->Verb() == "update") return QvnClient::RunUpdate(*args);
    if (args->Verb() == "load") return QvnClient::RunLoad(*args);
    if (args->Verb() == "connect") return QvnClient::RunConnect(*args);
    if (args->Verb() == "boot" || args->Verb() == "play") return QvnClient::RunBoot(*args);
    return Run(*args);
}
