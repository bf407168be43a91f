// The headless client. Verbs:
//   run (the default)  loads the first scene and runs it for a number of frames
//   update, load       content update from a content server and asset loads (ContentCommands)
//   connect            messages to a game server and what it answers (ConnectCommand)
// Options are "--name value" or "--name=value"; --help prints the verbs, "<verb> --help" one.
#include <cstdio>
#include <string>
#include <vector>

#include "BootComponent.hpp"
#include "apps/qvn-client/ClientRuntime.hpp"
#include "apps/qvn-client/ConnectCommand.hpp"
#include "apps/qvn-client/ContentCommands.hpp"
#include "core/Runtime/Debug/LogConsole.hpp"
#include "devtools/Noxum/Runtime/EvaluationService.hpp"
#include "engine/Application.hpp"
#include "engine/CommandLine.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/Scene.hpp"
#include "engine/SceneObject.hpp"
#include "engine/Text/NumberParse.hpp"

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
    if (auto why = QvnClient::ApplyAppFolders(args)) return QvnClient::UsageError(*why);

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
    const auto ran = loop.Run(frames);
    Engine::Log::Info("qvn-client: ran " + std::to_string(ran) + " frames");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Engine::CommandLine commandLine("qvn-client",
                                    "The headless game client. Exit code 0 on success, 1 when the work "
                                    "failed, 2 for a bad command line.");
    QvnClient::DeclareRuntimeOptions(commandLine);
    commandLine.Verb("run", "(the default) load the first scene and run it")
        .Option("frames", "N", "frames to run (default 120)")
        .Option("fps", "F", "frames per second, 1 to 1000 (default 60)")
        .Flag("fast", "step frames without waiting")
        .Option("remote-debug", "true|false",
                "start the remote evaluation service (debug builds only; default false)")
        .Option("eval-port", "P", "the evaluation service's port (default 9999, 0: any free port)")
        .Option("eval-settings", "FILE", "the evaluation service's settings (JSON: KeyPair, ...)");
    QvnClient::DeclareContentVerbs(commandLine);
    QvnClient::DeclareConnectVerb(commandLine);

    // Without a verb the client runs its first scene, as it always did.
    std::vector<std::string> all(argv + 1, argv + argc);
    if (all.empty() || (all[0].rfind("-", 0) == 0 && all[0] != "-h" && all[0] != "--help"))
        all.insert(all.begin(), "run");
    std::vector<const char*> line{argv[0]};
    for (const auto& a : all) line.push_back(a.c_str());
    int exitCode = 0;
    auto args = commandLine.ParseMain(static_cast<int>(line.size()), line.data(), exitCode);
    if (!args) return exitCode;
    if (args->Verb() == "update") return QvnClient::RunUpdate(*args);
    if (args->Verb() == "load") return QvnClient::RunLoad(*args);
    if (args->Verb() == "connect") return QvnClient::RunConnect(*args);
    return Run(*args);
}
