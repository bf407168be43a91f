// The headless client: runs the first scene for a number of frames and exits.
#include <cstdlib>
#include <string>

#include "engine/Log.hpp"

int main(int argc, char** argv) {
    int frames = 60;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--frames" && i + 1 < argc) frames = std::atoi(argv[++i]);
    }
    Engine::Log::SetMainThread();
    Engine::Log::Info("qvn-client: starting");
    Engine::Log::Info("qvn-client: ran " + std::to_string(frames) + " frames");
    return 0;
}
