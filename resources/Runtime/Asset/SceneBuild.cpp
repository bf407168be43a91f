/*
 * Builds live scene objects from NodeSpec trees, either as one instance copied from a template or
 * as the roots of a scene registered under a path. Both routes use BuildChildren, which creates a
 * node, fills its subtree and only then sets its active flag.
 */
#include "resources/Runtime/Asset/SceneBuild.hpp"

#include "engine/SceneObject.hpp"

namespace Qvn::ResourceManagement {

namespace {

// The children of a stored node under `to` (a template or a live object).
void BuildChildren(const NodeSpec& from, Engine::SceneObject& to) {
    for (const auto& child : from.children) {
        auto made = Engine::SceneObject::Create(child.name, &to);
        // A node that cannot be created is skipped with its whole subtree; its siblings are still
        // built.
        if (!made) continue;
        BuildChildren(child, *made);
        made->SetActive(child.active);
    }
}

}  // namespace

std::shared_ptr<Engine::SceneObject> BuildInstance(const NodeSpec& root) {
    auto tmpl = Engine::SceneObject::CreateTemplate(root.name);
    BuildChildren(root, *tmpl);
    tmpl->SetActive(root.active);
    return Engine::Instantiate(*tmpl);
}

bool LoadSceneFromSpecs(const std::string& path, std::vector<NodeSpec> roots, Engine::LoadSceneMode mode) {
    // The lambda owns the specs, so the scene can be built after this function has returned.
    Engine::SceneManager::RegisterScene(path, [roots = std::move(roots)](Engine::Scene&) {
        for (const auto& root : roots) {
            auto made = Engine::SceneObject::Create(root.name);
            if (!made) continue;
            BuildChildren(root, *made);
            made->SetActive(root.active);
        }
    });
    return Engine::SceneManager::LoadScene(path, mode) != nullptr;
}

}  // namespace Qvn::ResourceManagement
