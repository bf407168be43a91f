#pragma once
// Parts of asset paths as the managed runtime's path helpers give them; both '/' and '\' end
// a folder.

#include <string>
#include <string_view>

namespace Engine {

// "a/b/Atlas.spriteatlas" -> "Atlas"; the last '.' starts the extension.
inline std::string FileNameWithoutExtension(std::string_view path) {
    const auto slash = path.find_last_of("/\\");
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (const auto dot = name.rfind('.'); dot != std::string_view::npos) name = name.substr(0, dot);
    return std::string(name);
}

}  // namespace Engine
