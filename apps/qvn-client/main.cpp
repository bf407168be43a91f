// The headless client. Verbs:
//   run (the default)  loads the first scene and runs it for a number of frames
//   update, load       content update from a content server and asset loads (ContentCommands)
// Every option is "--name value" or "--name=value"; --help prints the verbs.
#include <cstdio>
#include <string>
#include <vector>

#include "BootComponent.hpp"
#include "apps/qvn-client/ClientArgs.hpp"
#include "apps/qvn-client/ClientRuntime.hpp"
#include "apps/qvn-client/ContentCommands.hpp"
#include "core/Runtime/Debug/LogConsole.hpp"
#include "engine/Application.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/Scene.hpp"
#include "engine/SceneObject.hpp"
#include "engine/Text/NumberParse.hpp"
#include "engine/Text/StrictNumber.hpp"

namespace {

const char kHelp[] =
    "usage: qvn-client [VERB] [OPTIONS]\n"
    "\n"
    "verbs:\n"
    "  run                 (default) load the first scene and run it\n"
    "      --frames N        frames to run (default 120)\n"
    "      --fps F           frames per second (default 60)\n"
    "      --fast            step frames without waiting\n"
    "  update              bring boot-time content up to date from a content server\n"
    "      --cdn URL         the content server's root (its <platform>/manifest and\n"
    "                        <platform>/content folders are read)\n"
    "      --source S        name=version[:type], repeatable; type 0-4 or Disabled,\n"
    "                        OnDemand, InLogo (default), InGame, InStore\n"
    "  load PATH...        load assets by path and print kind and size (texts: first line)\n"
    "      --cdn URL         where to fetch a bundle that is not on this machine\n"
    "\n"
    "app folders and identity (every verb):\n"
    "  --data DIR          persistent data: download cache, manifests (default ~/.local/share/qvn)\n"
    "  --package DIR       the package's content (default <executable folder>/package)\n"
    "  --temp DIR          temporary cache (default ~/.cache/qvn)\n"
    "  --platform NAME     default android\n"
    "  --version TEXT      app version (default 1.0.0)\n"
    "  --identifier ID     app identifier (default com.qvn.client)\n"
    "  --verbose           the engine log on standard error\n"
    "\n"
    "Options take \"--name value\" or \"--name=value\". Exit code 0 on success, 1 when the\n"
    "work failed, 2 for a bad command line.\n";

int Run(const QvnClient::Args& args) {
    if (!args.words.empty()) return QvnClient::UsageError("unexpected argument " + args.words.front());
    long long frames = 120;
    double fps = 60;
    if (auto text = args.Get("--frames")) {
        auto n = Engine::ParseStrictInt64(*text);
        if (!n || *n < 0) return QvnClient::UsageError("bad --frames " + *text);
        frames = *n;
    }
    if (auto text = args.Get("--fps")) {
        auto f = Engine::TryParseDouble(*text);
        if (!f || !(*f > 0)) return QvnClient::UsageError("bad --fps " + *text);
        fps = *f;
    }
    if (auto why = QvnClient::ApplyAppFolders(args)) return QvnClient::UsageError(*why);

    Engine::Loop::Options loopOptions;
    loopOptions.targetFrameRate = fps;
    loopOptions.fast = args.Has("--fast");
    Engine::Loop loop(loopOptions);
    Engine::Log::Info("qvn-client: starting");
    // Debug builds: the remote log console, when the debug settings ask for it.
    Qvn::LogConsole::StartFromSettings();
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
    const std::vector<std::string> all(argv, argv + argc);
    size_t from = 1;
    std::string verb = "run";
    if (all.size() > 1 && all[1].rfind("-", 0) != 0) {
        verb = all[1];
        from = 2;
    }
    QvnClient::ArgSpec spec;
    if (verb == "run") {
        spec = QvnClient::RuntimeArgSpec();
        spec.valued.insert({"--frames", "--fps"});
        spec.flags.insert("--fast");
    } else if (verb == "update" || verb == "load") {
        spec = QvnClient::ContentArgSpec();
    } else {
        return QvnClient::UsageError("unknown verb " + verb);
    }
    QvnClient::Args args;
    if (auto why = QvnClient::ParseArgs(all, from, spec, args)) return QvnClient::UsageError(*why);
    if (args.help) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (verb == "update") return QvnClient::RunUpdate(args);
    if (verb == "load") return QvnClient::RunLoad(args);
    return Run(args);
}
