#pragma once
// Live scene objects from stored templates: the asset side turns a stored template into
// this plain form, SceneBuild.cpp builds scene objects from it.

#include <memory>
#include <string>
#include <vector>

#include "engine/Scene.hpp"

namespace Engine {
class SceneObject;
}

namespace Qvn::ResourceManagement {

struct NodeSpec {
    std::string name;
    bool active = true;
    std::vector<NodeSpec> children;
};

// A live copy of the template in the active scene, named "<name>(Clone)" as the engine's
// instantiate names copies.
std::shared_ptr<Engine::SceneObject> BuildInstance(const NodeSpec& root);
// Makes the scene loadable by `path` (its roots built when it loads) and loads it; false
// when the engine refused.
bool LoadSceneFromSpecs(const std::string& path, std::vector<NodeSpec> roots, Engine::LoadSceneMode mode);

}  // namespace Qvn::ResourceManagement
