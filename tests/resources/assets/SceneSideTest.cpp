// The facade's scene-object side against the same content: template instances and their
// references, binding components, UI images where the last request wins, and scene loads
// that wait for an unload of the same scene.

#include <string>
#include <vector>

#include "engine/Log.hpp"
#include "engine/SceneObject.hpp"
#include "resources/Runtime/Asset/AssetMgrProxy.hpp"
#include "resources/Runtime/Asset/ImageLoadSession.hpp"
#include "resources/Runtime/Asset/UIImage.hpp"
#include "tests/resources/assets/AssetFixture.hpp"

using namespace QvnAssetTest;
using Qvn::AssetOwner;

namespace {

class SceneSide : public AssetFixture {};

constexpr const char* kHero = "Assets/Res/Prefabs/Hero.prefab";
constexpr const char* kWorld = "Assets/Res/Scenes/World.unity";

TEST_F(SceneSide, TemplatesGiveAFreshInstanceThatHoldsTheReference) {
    auto first = ResourceMgr::LoadSceneObject(kHero);
    auto second = ResourceMgr::LoadSceneObject(kHero);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->Name(), "Hero(Clone)");
    ASSERT_EQ(first->ChildCount(), 2u);
    EXPECT_EQ(first->GetChild(0)->Name(), "Body");
    EXPECT_TRUE(first->GetChild(0)->ActiveSelf());
    EXPECT_FALSE(first->GetChild(1)->ActiveSelf());
    EXPECT_NE(first->GetScene(), nullptr) << "a live object, not the template";
    EXPECT_TRUE(BundleManager::FindBundle("ui.ab")) << "the template's dependency came along";

    auto handle = Handle(kHero);
    ASSERT_TRUE(handle);
    EXPECT_EQ(handle->references, 2);
    EXPECT_EQ(ResourceMgr::BoundCount(AssetOwner(first), handle), 1);

    std::shared_ptr<Engine::SceneObject> third;
    ResourceMgr::LoadSceneObjectAsync(kHero,
                                      [&](const std::string& path, std::shared_ptr<Engine::SceneObject> o) {
                                          EXPECT_EQ(path, kHero);
                                          third = std::move(o);
                                      });
    ASSERT_TRUE(RunUntil([&] { return third != nullptr; }));
    EXPECT_EQ(handle->references, 3);

    // Destroying an instance gives its reference back at the next owner sweep.
    ResourceMgr::Unload(first.get());
    first.reset();
    Frames(42, 0.125);
    EXPECT_EQ(handle->references, 2);
}

TEST_F(SceneSide, ABindingChildHoldsTheReferencesUntilItsParentIsDestroyed) {
    auto owner = Engine::SceneObject::Create("Window");
    ResourceMgr::SetBindSceneObjectByComponent(true);
    ResourceMgr::LoadSprite(AssetOwner(owner), "Assets/Res/UI/icon.png");
    ResourceMgr::LoadSprite(AssetOwner(owner), "Assets/Res/UI/icon.png");
    ResourceMgr::SetBindSceneObjectByComponent(false);
    auto icon = Handle("Assets/Res/UI/icon.png");
    ASSERT_EQ(owner->ChildCount(), 1u);
    auto* binding = owner->GetChild(0)->GetComponent<AssetBinding>();
    ASSERT_NE(binding, nullptr);
    EXPECT_EQ(binding->Count(icon), 2);

    ResourceMgr::Unload(owner.get());
    Frames(1);
    EXPECT_EQ(icon->references, 0);
    ResourceMgr::Collect();
    EXPECT_EQ(ResourceMgr::AssetCount(), 0);
    EXPECT_FALSE(BundleManager::FindBundle("ui.ab"));
}

TEST_F(SceneSide, TheLastImageRequestWinsWhicheverLoadFinishesLast) {
    auto holder = Engine::SceneObject::Create("Icon");
    auto* image = holder->AddComponent<UIImage>();
    // The first request waits for its download; the second completes at once (its bundle
    // arrives synchronously) and must not be replaced when the first one ends.
    ResourceMgr::LoadImage(image, "Assets/Res/UI/icon.png", true, false);
    ResourceMgr::LoadImage(image, "Assets/Res/UI/icon2.png", false, true);
    auto second = ResourceMgr::LoadSprite("Assets/Res/UI/icon2.png");
    ASSERT_TRUE(RunUntil([&] { return image->sprite() != nullptr; }));
    Frames(10, 0.01);
    ASSERT_TRUE(Handle("Assets/Res/UI/icon.png")->isDone());
    EXPECT_EQ(image->sprite(), second);

    Engine::LogCapture log;
    ResourceMgr::LoadImage(nullptr, "Assets/Res/UI/icon.png");
    ResourceMgr::LoadImage(image, "");
    EXPECT_TRUE(log.Contains("Null target image."));
    EXPECT_TRUE(log.Contains("[LoadImage]: Asset path is null or empty."));

    // An image destroyed meanwhile gets nothing, and its session goes at the next sweep.
    ResourceMgr::LoadImage(image, "Assets/Res/UI/icon3.png", true, false);
    Engine::DestroyImmediate(holder.get());
    ASSERT_TRUE(
        RunUntil([&] { return log.Contains("Null target image. when LoadAsset :Assets/Res/UI/icon3.png"); }));
    ResourceMgr::UpdateImmediate();
    EXPECT_EQ(ImageLoadSessionManager::Count(), 0u);
}

TEST_F(SceneSide, AScenesLoadWaitsForItsUnloadAndTheSceneHoldsItsReference) {
    Await(ResourceMgr::LoadSceneAsync(kWorld, Engine::LoadSceneMode::Additive));
    auto* scene = Engine::SceneManager::GetSceneByName(kWorld);
    ASSERT_NE(scene, nullptr);
    ASSERT_EQ(scene->RootCount(), 2u);
    EXPECT_EQ(scene->GetRootObjects()[0]->Name(), "Cam");
    auto handle = Handle(kWorld);
    ASSERT_TRUE(handle);
    EXPECT_EQ(handle->references, 1);
    EXPECT_FALSE(handle->asset) << "a scene handle holds no object";

    ResourceMgr::UnloadScene(kWorld);
    ASSERT_TRUE(AssetManager::IsUnloadingScene(kWorld));
    bool unloadedFirst = false;
    auto reload = ResourceMgr::LoadSceneAsync(kWorld, Engine::LoadSceneMode::Additive);
    ASSERT_TRUE(RunUntil([&] {
        if (!AssetManager::IsUnloadingScene(kWorld) && !reload.IsCompleted()) unloadedFirst = true;
        return reload.IsCompleted();
    }));
    reload.Result();
    EXPECT_TRUE(unloadedFirst) << "the load began only after the unload had finished";
    auto* again = Engine::SceneManager::GetSceneByName(kWorld);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->IsLoaded());
    ASSERT_TRUE(Handle(kWorld));
    EXPECT_EQ(Handle(kWorld)->references, 1);

    // Unloading a scene that is not loaded gives nothing back.
    Await(ResourceMgr::UnloadSceneAsync("Assets/Res/Scenes/None.unity"));
    bool done = false;
    ResourceMgr::LoadSceneAsync("Assets/Res/Scenes/None.unity", Engine::LoadSceneMode::Additive,
                                [&] { done = true; });
    ASSERT_TRUE(RunUntil([&] { return done; }));
}

}  // namespace
