#pragma once
// The login and payment harnesses' data folder: a scratch folder under TMPDIR (removed when
// the fuzzer exits) made the persistent data folder of the app.

#include <cstdlib>
#include <string>

#include "engine/Application.hpp"
#include "fuzz/FuzzSupport.hpp"

namespace LoginPayScratch {

inline std::string& Folder() {
    static std::string folder;
    return folder;
}

inline void Use(const std::string& name) {
    Folder() = FuzzSupport::ScratchFolder(name);
    Engine::ApplicationSettings settings;
    settings.persistentDataPath = Folder();
    settings.temporaryCachePath = Folder() + "/tmp";
    Engine::Application::Apply(settings);
}

}  // namespace LoginPayScratch
