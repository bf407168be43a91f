// Materials that came from bundles take the engine's shader of the same name: one material
// through the facade, or every renderer's shared material under a scene object; and
// materials loaded through the facade from a bundle the content tool built and nginx serves.

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>

#include "engine/Loop.hpp"
#include "engine/SceneObject.hpp"
#include "engine/UI/Material.hpp"
#include "engine/UI/Renderer.hpp"
#include "resources/Runtime/Asset/AssetManager.hpp"
#include "resources/Runtime/Asset/ResourceMgr.hpp"
#include "tests/resources/assets/AssetFixture.hpp"

namespace {

using Engine::Material;
using Engine::Shader;

// A material whose shader object is not the engine's own (as one read from a bundle is).
std::shared_ptr<Material> BundleMaterial(const std::string& shaderName) {
    // The shader is created here and not looked up, so its pointer differs from the one
    // Shader::Register returns although both carry the same name.
    return std::make_shared<Material>(std::make_shared<Shader>(shaderName), shaderName + " material");
}

// Each call adds one more MeshRenderer, so calling it twice on an object leaves two renderers with
// a material each. The returned raw pointer is good only while the renderer holds the material,
// because the shared_ptr passed in is gone after the call.
Material* RendererMaterial(Engine::SceneObject& object, std::shared_ptr<Material> material) {
    object.AddComponent<Engine::MeshRenderer>()->SetSharedMaterial(material);
    return material.get();
}

TEST(MaterialShader, SharedMaterialsOfActiveRenderersTakeTheEnginesShaderByName) {
    Engine::Loop loop;
    // The checks below compare pointers with this object. Comparing names would prove nothing,
    // since the bundle materials' shaders are called Test/Water as well.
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
    // The child now has two renderers, one with a known shader name and one with an unknown name.
    // Both are checked after a single FixShader call, so an unknown name must not keep the other
    // renderer from being fixed.
    RendererMaterial(*child, unknown);

    Qvn::ResourceManagement::AssetManager::FixShader(root.get());
    EXPECT_EQ(onRoot->GetShader(), water);
    EXPECT_EQ(onChild->GetShader(), water);
    EXPECT_NE(onHidden->GetShader(), water) << "inactive objects are left alone";
    EXPECT_EQ(unknown->GetShader(), unknownShader) << "an unknown name keeps the shader it has";

    // The object asked about counts even when inactive.
    Material* onHiddenRoot = RendererMaterial(*hidden, BundleMaterial("Test/Water"));
    // The same object was skipped when the walk started at root; here it is the starting point
    // itself, and its own inactive state no longer matters.
    Qvn::ResourceManagement::AssetManager::FixShader(hidden.get());
    EXPECT_EQ(onHiddenRoot->GetShader(), water);

    // The shared_ptr stays set after the destruction, so the next call gets a non-null pointer to
    // a destroyed object, which is a different case from nullptr.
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
    // Test/Water is registered, so a fix would be able to replace this shader; the unchanged
    // pointer shows that the destroyed material was skipped.
    const auto before = dead->GetShader();
    Engine::DestroyImmediate(dead.get());
    Qvn::ResourceMgr::FixAssetInEditor(dead);
    EXPECT_EQ(dead->GetShader(), before);
    // Neither call has a result to check: an object of another type and a null must both simply
    // return.
    Qvn::ResourceMgr::FixAssetInEditor(Engine::SceneObject::Create("object"));
    Qvn::ResourceMgr::FixAssetInEditor(nullptr);
}

// The shared content plus a downloaded bundle holding a material and a text.
std::string ContentWithMaterials() {
    auto content = nlohmann::json::parse(QvnAssetTest::ContentJson());
    // The bundle goes into the second source by position, so reordering the sources in the shared
    // content would move mat.ab to another one.
    content["sources"][1]["bundles"].push_back(nlohmann::json::parse(R"({"name": "mat.ab", "assets": [
      {"path": "Assets/Res/Mat/Glow.mat", "type": "material", "shader": "Test/Glow",
       "keywords": ["GLOW_ON"], "floats": {"_Glow": 0.5}, "colors": {"_Color": [1, 0, 0, 1]},
       "textures": {"_MainTex": {"width": 2, "height": 3, "fill": [1, 2, 3, 4]}}},
      {"path": "Assets/Res/Mat/readme.txt", "type": "text", "text": "not a material"}]})"));
    return content.dump();
}

class MaterialLoad : public QvnAssetTest::AssetFixture {
protected:
    // gtest runs this once before the first test of the class, so both tests share one server and
    // its request counts.
    static void SetUpTestSuite() {
        s_suite = new QvnResTest::ServedSuite();
        s_suite->Start("materials", ContentWithMaterials());
        s_cdn = s_suite->Cdn();
    }
};

TEST_F(MaterialLoad, ComesFromTheContentServerWithItsValuesAndTakesThePlayersShaderWhenFixed) {
    const auto glow = Shader::Register("Test/Glow");
    auto material = Qvn::ResourceMgr::LoadMaterial("Assets/Res/Mat/Glow.mat");
    ASSERT_TRUE(material);
    EXPECT_EQ(BundleHits("mat.ab", 1), 1u);
    EXPECT_EQ(material->GetShader()->Name(), "Test/Glow");
    EXPECT_NE(material->GetShader(), glow) << "as the bundle has it until fixed";
    EXPECT_TRUE(material->IsKeywordEnabled("GLOW_ON"));
    EXPECT_FLOAT_EQ(material->GetFloat("_Glow"), 0.5f);
    EXPECT_EQ(material->GetColor("_Color"), (Engine::Color{1, 0, 0, 1}));
    // The content gives the texture width 2 and height 3, so a height of 3 also rules out swapped
    // dimensions.
    auto texture = std::dynamic_pointer_cast<Engine::Texture2D>(material->MainTexture());
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->Height(), 3);

    // One handle per path: the second load is the same object and a second reference.
    EXPECT_EQ(Qvn::ResourceMgr::LoadMaterial("assets/res/mat/glow.mat"), material);
    ASSERT_TRUE(Handle("Assets/Res/Mat/Glow.mat"));
    // Two LoadMaterial calls, two references: the lower-case path found the same handle, so paths
    // are matched without regard to case.
    EXPECT_EQ(Handle("Assets/Res/Mat/Glow.mat")->references, 2);

    // The fix changes the material in place. Both loads returned this one object, so whoever holds
    // it sees the new shader.
    Qvn::ResourceMgr::FixAssetInEditor(material);
    EXPECT_EQ(material->GetShader(), glow);
}

TEST_F(MaterialLoad, WhatIsNoMaterialGivesNothing) {
    Engine::LogCapture log;
    EXPECT_EQ(Qvn::ResourceMgr::LoadMaterial(""), nullptr);
    EXPECT_TRUE(log.Contains("Failed to load Material, empty path"));
    EXPECT_EQ(Qvn::ResourceMgr::LoadMaterial("Assets/Res/Mat/readme.txt"), nullptr) << "a text asset";
    EXPECT_EQ(Qvn::ResourceMgr::LoadMaterial("Assets/Res/UI/bg.png"), nullptr) << "a texture";
    EXPECT_EQ(Qvn::ResourceMgr::LoadMaterial("Assets/Res/Mat/none.mat"), nullptr) << "no bundle holds it";
}

}  // namespace
