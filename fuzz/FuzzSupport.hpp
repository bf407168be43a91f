#pragma once
// Small helpers shared by the fuzz targets.

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "engine/Log.hpp"

namespace FuzzSupport {

// Targets that refuse most inputs would otherwise log each refusal to the console.
inline void QuietLog() { Engine::Log::SetConsole(false); }

// A new folder under TMPDIR (else /tmp), for targets whose decoder reads files; removed with
// everything in it when the fuzzer exits.
inline std::string ScratchFolder(const std::string& name) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qvn-fuzz-" + name + "-XXXXXX";
    if (!::mkdtemp(pattern.data())) std::abort();
    static std::vector<std::string>* made = [] {
        auto* list = new std::vector<std::string>();
        std::atexit([] {
            for (const auto& folder : *made) {
                std::error_code ignored;
                std::filesystem::remove_all(folder, ignored);
            }
        });
        return list;
    }();
    made->push_back(pattern);
    return pattern;
}

}  // namespace FuzzSupport
