/*
 * Logs loaded asset paths to a file by hooking the resource system's load event. Start opens the
 * file and then adds the load and quit handlers, LogAsset writes through the shared State, and
 * Finish closes the file and removes both handlers. An open file is what marks logging as on.
 */
#include "core/Runtime/Debug/AssetLogger.hpp"

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "engine/Application.hpp"
#include "engine/Log.hpp"
#include "engine/MainThread.hpp"
#include "engine/Text/DateTime.hpp"
#include "engine/Text/Format.hpp"
#include "resources/Runtime/Asset/ResourceMgr.hpp"

namespace {

struct State {
    std::FILE* file = nullptr;
    Engine::EventHandle loaded = 0;
    Engine::EventHandle quitting = 0;
};
State& S() {
    static State s;
    return s;
}

// A zero handle means not hooked, so repeated calls do nothing more.
void Unhook() {
    auto& s = S();
    if (s.loaded) Qvn::ResourceMgr::GenericOnLoaded().Remove(s.loaded);
    s.loaded = 0;
    if (s.quitting) Engine::Application::Quitting().Remove(s.quitting);
    s.quitting = 0;
}

}  // namespace

std::string AssetLogger::LogFileDirectory() {
    return Engine::Application::PersistentDataPath() + "/log/asset";
}

void AssetLogger::Start() {
    QVN_ASSERT_MAIN_THREAD();
    auto& s = S();
    try {
        const std::string dir = LogFileDirectory();
        std::filesystem::create_directories(dir);
        // Thrown before anything is changed, so the catch below only logs and the running log
        // keeps its file and handlers.
        if (s.file) throw std::logic_error("AssetLogger already start");
        std::string path = dir + "/" + Engine::Format("log-{0:yyyyMMddHHmmss}.txt", Engine::DateTime::Now());
        for (char& c : path)
            if (c == '\\') c = '/';
        s.file = std::fopen(path.c_str(), "wb");
        // Failing here leaves no handler added, since hooking comes last.
        if (!s.file) throw std::runtime_error("cannot create " + path);
        // Removed first, then added: never hooked twice.
        Unhook();
        s.loaded = Qvn::ResourceMgr::GenericOnLoaded().Add(&LogAsset);
        s.quitting = Engine::Application::Quitting().Add([] { Finish(); });
    } catch (const std::exception& e) {
        Engine::Log::Error(e.what());
    }
}

void AssetLogger::LogAsset(const std::string& assetPath) {
    auto* file = S().file;
    if (!file) return;
    std::fputs((assetPath + "\n").c_str(), file);
    // Flushed per line, so paths already logged are not lost in stdio's buffer if the process
    // crashes.
    std::fflush(file);
}

void AssetLogger::Finish() {
    QVN_ASSERT_MAIN_THREAD();
    auto& s = S();
    if (s.file) std::fclose(s.file);
    // Cleared so that LogAsset returns early and a later Start can open a new file.
    s.file = nullptr;
    Unhook();
}

bool AssetLogger::IsLogging() { return S().file != nullptr; }
