// The facade's scene-object side against the same content: template instances and their
// references, binding components, UI images where the last request wins, and scene loads
// that wait for an unload of the same scene.

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "common/Runtime/Timer/FrameUpdateRegistry.hpp"
#include "engine/Log.hpp"
#include "engine/SceneObject.hpp"
#include "resources/Runtime/Asset/AssetMgrProxy.hpp"
#include "resources/Runtime/Asset/ImageLoadSession.hpp"
#include "resources/Runtime/Asset/InstantiateMgr.hpp"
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

// Asynchronous template loads are copied by the instantiation queue: with frame spreading
// on, copies that cost more than the frame's budget come one frame after the other; without
// framing they all come in the frame the template is loaded.
TEST_F(SceneSide, AsynchronousTemplateCopiesKeepToTheFrameBudget) {
    auto mgr = Qvn::InstantiateMgr::Instance();
    const auto saved = std::make_pair(mgr->Settings().frameInstantiate, mgr->Settings().instantiateTime);
    double nowMs = 0;
    mgr->SetStopwatchForTests([&] { return nowMs; });
    mgr->Settings().frameInstantiate = true;
    mgr->Settings().instantiateTime = 5;
    int frame = 0;
    auto run = [&](bool framing) {
        std::vector<int> frames;
        for (int i = 0; i < 3; ++i)
            ResourceMgr::LoadSceneObjectAsync(
                kHero,
                [&](const std::string&, std::shared_ptr<Engine::SceneObject> copy) {
                    EXPECT_TRUE(copy && copy->GetScene());
                    nowMs += 10;  // each copy costs twice the budget
                    frames.push_back(frame);
                },
                framing);
        // The bundle comes from nginx: frames go on in real time until the copies are made.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (frames.size() < 3 && std::chrono::steady_clock::now() < deadline) {
            Qvn::FrameUpdateRegistry::Update(0.01f);
            m_loop->Step(0.01);
            ++frame;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return frames;
    };
    const auto spread = run(true);
    const auto atOnce = run(false);
    mgr->Settings().frameInstantiate = saved.first;
    mgr->Settings().instantiateTime = saved.second;
    mgr->SetStopwatchForTests({});
    ASSERT_EQ(spread.size(), 3u);
    EXPECT_EQ(spread[1], spread[0] + 1);
    EXPECT_EQ(spread[2], spread[1] + 1);
    ASSERT_EQ(atOnce.size(), 3u);
    EXPECT_EQ(atOnce[0], atOnce[2]);
    EXPECT_EQ(Handle(kHero)->references, 6) << "every copy holds its template's reference";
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
    // The first download ends whenever nginx answers: wait for it (in real time), then a few frames.
    ASSERT_TRUE(RunUntil([&] { return Handle("Assets/Res/UI/icon.png")->isDone(); }));
    Frames(10, 0.01);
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
