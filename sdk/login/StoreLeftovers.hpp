#pragma once
// The temporary copies a crash left beside a store file (the atomic writer's names: "." +
// the file's name + ".tmp." + six characters) hold whole old contents, secrets included:
// each store removes its own the first time it opens the file.

#include <filesystem>
#include <string>

#include "engine/File/AtomicFile.hpp"

namespace Zel {

inline void RemoveLeftoverCopies(const std::string& path) {
    const std::filesystem::path file(path);
    const std::string own = "." + file.filename().string();
    std::error_code ec;
    for (std::filesystem::directory_iterator it(file.parent_path(), ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(own, 0) == 0 && Engine::IsAtomicTempName(name))
            std::filesystem::remove(it->path(), ec);
    }
}

}  // namespace Zel
