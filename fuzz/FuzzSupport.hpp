#pragma once
// Small helpers shared by the fuzz targets.

#include <stdlib.h>

#include <cstdlib>
#include <string>

#include "engine/Log.hpp"

namespace FuzzSupport {

// Targets that refuse most inputs would otherwise log each refusal to the console.
inline void QuietLog() { Engine::Log::SetConsole(false); }

// A new folder in memory-backed storage, for targets whose decoder reads files.
inline std::string ScratchFolder(const std::string& name) {
    std::string pattern = "/dev/shm/qvn-fuzz-" + name + "-XXXXXX";
    if (!::mkdtemp(pattern.data())) std::abort();
    return pattern;
}

}  // namespace FuzzSupport
