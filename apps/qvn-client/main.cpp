// The headless client: loads the first scene and runs it for a number of frames.
#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>

#include "BootComponent.hpp"
#include "engine/Application.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/Scene.hpp"
#include "engine/SceneObject.hpp"

namespace {

struct Options {
    long long frames = 120;
    double fps = 60;
    bool fast = false;
};

int Usage(const char* why) {
    std::fprintf(stderr,
                 "qvn-client: %s\nusage: qvn-client [--frames N] [--fps F] [--fast] [--data DIR] "
                 "[--package DIR] [--temp DIR] [--platform NAME] [--version TEXT] [--identifier ID]\n",
                 why);
    return 2;
}

template <class T>
bool ParseNumber(std::string_view text, T& out) {
    const auto* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end;
}

}  // namespace

int main(int argc, char** argv) {
    // The app folders and identity come first: everything after may read them.
    if (auto error = Engine::Application::Configure(argc, argv)) return Usage(error->c_str());
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        const bool hasValue = i + 1 < argc;
        if ((a == "--data" || a == "--package" || a == "--temp" || a == "--platform" || a == "--version" ||
             a == "--identifier") &&
            hasValue) {
            ++i;  // taken by Application::Configure
            continue;
        }
        if (a == "--frames" && hasValue) {
            if (!ParseNumber(argv[++i], options.frames) || options.frames < 0) return Usage("bad --frames");
        } else if (a == "--fps" && hasValue) {
            if (!ParseNumber(argv[++i], options.fps) || !(options.fps > 0)) return Usage("bad --fps");
        } else if (a == "--fast") {
            options.fast = true;
        } else {
            return Usage(("unknown argument " + std::string(a)).c_str());
        }
    }

    Engine::Loop::Options loopOptions;
    loopOptions.targetFrameRate = options.fps;
    loopOptions.fast = options.fast;
    Engine::Loop loop(loopOptions);
    Engine::Log::Info("qvn-client: starting");
    Engine::SceneManager::RegisterScene("Boot", [](Engine::Scene&) {
        Engine::SceneObject::Create("GameBoot")->AddComponent<QvnClient::BootComponent>();
    });
    Engine::SceneManager::LoadScene("Boot");
    const auto ran = loop.Run(options.frames);
    Engine::Log::Info("qvn-client: ran " + std::to_string(ran) + " frames");
    return 0;
}
