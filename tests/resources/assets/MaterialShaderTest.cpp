// Materials that came from bundles take the engine's shader of the same name: one material
// through the facade, or every renderer's shared material under a scene object.

#include <gtest/gtest.h>

#include <memory>

#include "engine/Loop.hpp"
#include "engine/SceneObject.hpp"
#include "engine/UI/Material.hpp"
#include "engine/UI/Renderer.hpp"
#include "resources/Runtime/Asset/AssetManager.hpp"
#include "resources/Runtime/Asset/ResourceMgr.hpp"

namespace {

using Engine::Material;
using Engine::Shader;

// A material whose shader object is not the engine's own (as one read from a bundle is).
std::shared_ptr<Material> BundleMaterial(const std::string& shaderName) {
    return std::make_shared<Material>(std::make_shared<Shader>(shaderName), shaderName + " material");
}

Material* RendererMaterial(Engine::SceneObject& object, std::shared_ptr<Material> material) {
    object.AddComponent<Engine::MeshRenderer>()->SetSharedMaterial(material);
    return material.get();
}

TEST(MaterialShader, SharedMaterialsOfActiveRenderersTakeTheEnginesShaderByName) {
    Engine::Loop loop;
    const auto water = Shader::Register("Test/Water");
    auto root = Engine::SceneObject::Create("root");
    auto child = Engine::SceneObject::Create("child", root.get());
    auto hidden = Engine::SceneObject::Create("hidden", root.get());
    hidden->SetActive(false);
    Material* onRoot = RendererMaterial(*root, BundleMaterial("Test/Water"));
    Material* onChild = RendererMaterial(*child, BundleMaterial("Test/Water"));
    Material* onHidden = RendererMaterial(*hidden, BundleMaterial("Test/Water"));
    auto unknown = BundleMaterial("Test/NotInThePlayer");
    const auto unknownShader = unknown->GetShader();
    RendererMaterial(*child, unknown);

    Qvn::ResourceManagement::AssetManager::FixShader(root.get());
    EXPECT_EQ(onRoot->GetShader(), water);
    EXPECT_EQ(onChild->GetShader(), water);
    EXPECT_NE(onHidden->GetShader(), water) << "inactive objects are left alone";
    EXPECT_EQ(unknown->GetShader(), unknownShader) << "an unknown name keeps the shader it has";

    // The object asked about counts even when inactive.
    Material* onHiddenRoot = RendererMaterial(*hidden, BundleMaterial("Test/Water"));
    Qvn::ResourceManagement::AssetManager::FixShader(hidden.get());
    EXPECT_EQ(onHiddenRoot->GetShader(), water);

    Engine::DestroyImmediate(root.get());
    Qvn::ResourceManagement::AssetManager::FixShader(root.get());  // a dead object: nothing
}

TEST(MaterialShader, TheFacadeFixesMaterialsOnly) {
    Engine::Loop loop;
    const auto water = Shader::Register("Test/Water");
    auto material = BundleMaterial("Test/Water");
    Qvn::ResourceMgr::FixAssetInEditor(material);
    EXPECT_EQ(material->GetShader(), water);

    auto dead = BundleMaterial("Test/Water");
    const auto before = dead->GetShader();
    Engine::DestroyImmediate(dead.get());
    Qvn::ResourceMgr::FixAssetInEditor(dead);
    EXPECT_EQ(dead->GetShader(), before);
    Qvn::ResourceMgr::FixAssetInEditor(Engine::SceneObject::Create("object"));
    Qvn::ResourceMgr::FixAssetInEditor(nullptr);
}

}  // namespace
