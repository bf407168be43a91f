#pragma once
// Walks a "/"-separated path one segment at a time (empty segments kept), each segment
// resolved by step(current, segment) below the node found for the previous one.

#include <string_view>

#include "engine/SceneObject.hpp"

namespace Qvn::Scene {

template <class Step>
Engine::SceneObject* WalkPath(Engine::SceneObject* root, std::string_view path, const Step& step) {
    Engine::SceneObject* current = root;
    size_t start = 0;
    while (current) {
        const size_t slash = path.find('/', start);
        const size_t count = slash == std::string_view::npos ? std::string_view::npos : slash - start;
        current = step(current, path.substr(start, count));
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return current;
}

}  // namespace Qvn::Scene
