#pragma once
// The login and payment harnesses' data folder: a new folder under TMPDIR (else /tmp) made
// the persistent data folder of the app, removed when the fuzzer exits.

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/Application.hpp"

namespace LoginPayScratch {

inline std::string& Folder() {
    static std::string folder;
    return folder;
}

inline void Remove() {
    std::error_code ec;
    if (!Folder().empty()) std::filesystem::remove_all(Folder(), ec);
}

inline void Use(const std::string& name) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qvn-fuzz-" + name + "-XXXXXX";
    if (!::mkdtemp(pattern.data())) std::abort();
    Folder() = pattern;
    std::atexit(Remove);
    Engine::ApplicationSettings settings;
    settings.persistentDataPath = pattern;
    settings.temporaryCachePath = pattern + "/tmp";
    Engine::Application::Apply(settings);
}

}  // namespace LoginPayScratch
