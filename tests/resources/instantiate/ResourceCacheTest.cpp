// The path-keyed object cache (alone, then over the real facade and nginx-served bundles)
// and the answer to atlas requests.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/Runtime/Timer/FrameUpdateRegistry.hpp"
#include "common/Runtime/Timer/TimerManager.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/Scene.hpp"
#include "engine/SceneObject.hpp"
#include "resources/Runtime/Asset/ResourceCache.hpp"
#include "resources/Runtime/Asset/SpriteAtlasLoader.hpp"
#include "tests/resources/assets/AssetFixture.hpp"

namespace {

using Qvn::ResourceCache;
using Qvn::ResourceMgr;
using SceneObjectPtr = std::shared_ptr<Engine::SceneObject>;

// Counts the hooks and the order they ran in against the callbacks.
class CountingCache : public ResourceCache {
public:
    using ResourceCache::ResourceCache;
    // Counts loads that missed the pool, failed ones included; a hit leaves it unchanged.
    // Successful loads are therefore created minus createdEmpty.
    int created = 0;
    int createdEmpty = 0;  // hook calls for a failed load
    // Counts objects the pool accepted; a refused Unload doesn't raise it.
    int released = 0;
    // Optional and not owned: the vector has to outlive the loads that may still write to it.
    std::vector<std::string>* trace = nullptr;

protected:
    void OnCreateObject(const std::shared_ptr<Engine::Object>& obj) override {
        ++created;
        if (!obj) ++createdEmpty;
        if (trace) trace->push_back("create");
    }
    void OnReleaseObject(const std::shared_ptr<Engine::Object>&) override { ++released; }
};

// Runs n frames in the order update, loop step, late update, with the same dt throughout, so n *
// dt seconds pass for the timers.
void TimerFrames(Engine::Loop& loop, int n, float dt) {
    for (int i = 0; i < n; ++i) {
        Qvn::FrameUpdateRegistry::Update(dt);
        loop.Step(dt);
        Qvn::FrameUpdateRegistry::LateUpdate(dt);
    }
}

// Runs the cache with only a loop and the timer manager. Nothing here can load an asset, so these
// tests stay with objects they pooled themselves. TearDown undoes the set-up in reverse, stopping
// the timers while the loop still exists.
class ResourceCacheAlone : public ::testing::Test {
protected:
    void SetUp() override {
        m_loop = std::make_unique<Engine::Loop>();
        Qvn::TimerManager::Init();
    }
    void TearDown() override {
        Qvn::TimerManager::DeInit();
        m_loop.reset();
    }
    std::unique_ptr<Engine::Loop> m_loop;
};

TEST_F(ResourceCacheAlone, RootIsHiddenAwayAndKeptAcrossScenes) {
    ResourceCache named(2, "Bullets"), unnamed(2);
    ASSERT_TRUE(named.Root() && unnamed.Root());
    EXPECT_EQ(named.Root()->Name(), "Bullets");
    EXPECT_EQ(unnamed.Root()->Name(), "ResourceCache");
    const auto p = named.Root()->Position();
    EXPECT_EQ(p.x, ResourceCache::OffsetPos);
    EXPECT_EQ(p.y, ResourceCache::OffsetPos);
    EXPECT_EQ(p.z, ResourceCache::OffsetPos);
    auto* scene = named.Root()->GetScene();
    ASSERT_TRUE(scene);
    // The probe is created without a parent and so lands in the active scene; a root in another
    // scene is not taken along when that one is unloaded.
    EXPECT_NE(scene, Engine::SceneObject::Create("probe")->GetScene()) << "not in the active scene";
}

TEST_F(ResourceCacheAlone, UnloadPoolsUnderThePathOrHandsTheObjectBack) {
    CountingCache cache(0, "Pool");  // capacity 0: the pool takes one object per path
    auto holder = Engine::SceneObject::Create("Holder");
    auto first = Engine::SceneObject::Create("First", holder.get());
    // Uneven values under a root that sits at OffsetPos: keeping the world position instead would
    // have changed the local one when the parent changed.
    first->SetLocalPosition({1, 2, 3});
    ASSERT_TRUE(cache.Unload("fx/boom", first));
    EXPECT_EQ(first->Parent(), cache.Root());
    EXPECT_EQ(first->LocalPosition().x, 1) << "the local position is kept, not the world one";
    EXPECT_EQ(cache.released, 1);

    auto second = Engine::SceneObject::Create("Second", holder.get());
    struct Case {
        const char* name;
        std::string path;
        SceneObjectPtr object;
    };
    // The last row relies on `first` still being pooled under fx/boom, so these cases must run
    // before the Load below takes it out.
    const Case refused[] = {
        {"empty path", "", second},
        {"no object", "fx/other", nullptr},
        {"that path's stack is full", "fx/boom", second},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(cache.Unload(c.path, c.object));
        EXPECT_EQ(second->Parent(), holder.get()) << "left where it was";
    }
    // Still 1 from the accepted object: the release hook doesn't run for a refusal, and the caller
    // keeps responsibility for the object.
    EXPECT_EQ(cache.released, 1);

    // A hit hands back the pooled object itself and empties the path.
    EXPECT_EQ(cache.Load<Engine::SceneObject>("fx/boom"), first);
    EXPECT_EQ(cache.Count("fx/boom"), 0);
    // The create hook belongs to real loads, so a pooled hit doesn't trigger it.
    EXPECT_EQ(cache.created, 0);
}

TEST_F(ResourceCacheAlone, ClearAndDestroyTakeThePooledObjectsAndTheRoot) {
    ResourceCache cache(4);
    auto a = Engine::SceneObject::Create("A");
    auto b = Engine::SceneObject::Create("B");
    // A texture is no scene object and can't be parented under the root; the cache can only hold a
    // pointer to it, which others may share.
    auto texture = std::make_shared<Engine::Texture2D>("shared", 1, 1, "RGBA32", std::vector<uint8_t>(4, 0));
    ASSERT_TRUE(cache.Unload("x", a));
    ASSERT_TRUE(cache.Unload("x", b));
    ASSERT_TRUE(cache.Unload("t", texture));
    cache.Clear();
    EXPECT_EQ(cache.Count("x"), 0);
    // Destruction takes effect during a frame, so one has to run before the objects are checked.
    // The test's own pointers stay non-null; IsAlive asks whether the engine object still exists.
    TimerFrames(*m_loop, 1, 0.016f);
    EXPECT_FALSE(Engine::IsAlive(a));
    EXPECT_FALSE(Engine::IsAlive(b));
    EXPECT_TRUE(Engine::IsAlive(texture)) << "a shared asset is let go, not destroyed";

    // Taken before Destroy, because Root() returns null afterwards, and held weakly so the test
    // itself doesn't keep the root.
    std::weak_ptr<Engine::SceneObject> root = Engine::Weak(cache.Root());
    cache.Destroy();
    TimerFrames(*m_loop, 1, 0.016f);
    EXPECT_FALSE(Engine::IsAlive(root));
    EXPECT_EQ(cache.Root(), nullptr);
}

TEST_F(ResourceCacheAlone, AsyncHitAnswersLaterThroughTheTimer) {
    ResourceCache cache(2);
    auto pooled = Engine::SceneObject::Create("P");
    ASSERT_TRUE(cache.Unload("p", pooled));
    SceneObjectPtr got;
    int calls = 0;
    cache.LoadAsync<Engine::SceneObject>("p", [&](SceneObjectPtr o) {
        got = o;
        ++calls;
    });
    EXPECT_EQ(calls, 0) << "never inside the call";
    // Removing the object during the call keeps a second request made before the callback from
    // receiving the same one.
    EXPECT_EQ(cache.Count("p"), 0) << "taken at once";
    // One frame of 0.004 s stays below the 0.01 s delay. The four further frames bring the total
    // to 0.020 s, well past it, and a count of exactly 1 shows that the timer doesn't repeat.
    TimerFrames(*m_loop, 1, 0.004f);
    EXPECT_EQ(calls, 0) << "0.01 s have not passed";
    TimerFrames(*m_loop, 4, 0.004f);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(got, pooled);
}

// ---- over the facade ------------------------------------------------------------------------

class ResourceCacheLoads : public QvnAssetTest::AssetFixture {};

// Serves both as the asset path to load and as the key the pool files the object under.
constexpr const char* kHero = "Assets/Res/Prefabs/Hero.prefab";

TEST_F(ResourceCacheLoads, MissLoadsThroughTheFacadeAndBindsTheCopy) {
    CountingCache cache(2, "Heroes");
    auto hero = cache.Load<Engine::SceneObject>(kHero);
    ASSERT_TRUE(hero);
    EXPECT_EQ(hero->Name(), "Hero(Clone)");
    EXPECT_EQ(cache.created, 1);
    auto handle = Handle(kHero);
    ASSERT_TRUE(handle);
    // The copy is the owner of the reference, so the asset stays in use as long as this binding
    // does, without the caller releasing anything.
    EXPECT_EQ(ResourceMgr::BoundCount(Qvn::AssetOwner(hero), handle), 1)
        << "the copy holds the path's reference";

    ASSERT_TRUE(cache.Unload(kHero, hero));
    EXPECT_EQ(cache.Load<Engine::SceneObject>(kHero), hero) << "reused, not loaded again";
    EXPECT_EQ(cache.created, 1);

    // A pooled object asked for as another type is dropped and the path loaded instead.
    auto texture = ResourceMgr::LoadTexture("Assets/Res/UI/bg.png");
    ASSERT_TRUE(texture);
    auto stranger = Engine::SceneObject::Create("Stranger");
    ASSERT_TRUE(cache.Unload("Assets/Res/UI/bg.png", stranger));
    // The same pointer comes back because a texture is shared, not copied as a prefab is. The
    // mismatched object has left the pool too, as the zero count below shows.
    EXPECT_EQ(cache.Load<Engine::Texture2D>("Assets/Res/UI/bg.png"), texture);
    EXPECT_EQ(cache.Count("Assets/Res/UI/bg.png"), 0);
    // Up from 1: the type mismatch counts as a miss and goes through a real load with its hook.
    EXPECT_EQ(cache.created, 2);

    // A pooled object destroyed meanwhile is not handed out.
    ASSERT_TRUE(cache.Unload(kHero, hero));
    // `hero` still points at the dead object, so a null check alone would not reveal it; the cache
    // has to ask whether the object is alive.
    Engine::DestroyImmediate(hero.get());
    auto fresh = cache.Load<Engine::SceneObject>(kHero);
    ASSERT_TRUE(fresh);
    // Since `hero` keeps the old memory occupied, the new copy can't reuse its address and the
    // comparison is reliable.
    EXPECT_NE(fresh, hero);

    // A failed load still reaches the hook, with nothing.
    const int before = cache.created;
    EXPECT_EQ(cache.Load<Engine::SceneObject>("Assets/Res/Prefabs/Missing.prefab"), nullptr);
    // Measured from `before`, since the reload of the destroyed hero has raised the counter as
    // well.
    EXPECT_EQ(cache.created, before + 1);
    EXPECT_EQ(cache.createdEmpty, 1);
    cache.Destroy();
}

TEST_F(ResourceCacheLoads, AsyncMissCallsTheHookThenTheCallerThenBinds) {
    std::vector<std::string> trace;
    CountingCache cache(2);
    // The vector is declared before the cache and so is destroyed after it, which keeps this
    // pointer valid for the cache's whole life.
    cache.trace = &trace;
    SceneObjectPtr got;
    cache.LoadAsync<Engine::SceneObject>(kHero, [&](SceneObjectPtr o) {
        trace.push_back("over");
        got = o;
    });
    // The load needs loop steps to finish, so the test runs until the callback has delivered an
    // object.
    ASSERT_TRUE(RunUntil([&] { return got != nullptr; }));
    EXPECT_EQ(trace, (std::vector<std::string>{"create", "over"}));
    EXPECT_EQ(got->Name(), "Hero(Clone)");
    // The binding leaves no entry in the trace, so it is checked by its result once the callback
    // has run.
    EXPECT_EQ(ResourceMgr::BoundCount(Qvn::AssetOwner(got), Handle(kHero)), 1);
}

TEST_F(ResourceCacheLoads, AtlasRequestAnsweredOnceFromItsBundle) {
    using Qvn::SpriteAtlasLoader;
    EXPECT_EQ(SpriteAtlasLoader::AtlasRequested().Count(), 1u)
        << "the asset manager's start-up registered it";
    // Registering again must not add a second handler, or one atlas request would be answered
    // twice.
    SpriteAtlasLoader::Init();
    SpriteAtlasLoader::Init();
    EXPECT_EQ(SpriteAtlasLoader::AtlasRequested().Count(), 1u);

    // The engine asks for the atlas of a sprite it cannot resolve.
    std::vector<std::shared_ptr<Engine::SpriteAtlas>> answers;
    Engine::SpriteAtlasManager::RequestAtlas(
        "Main", [&](std::shared_ptr<Engine::SpriteAtlas> a) { answers.push_back(a); });
    // Checked without running a frame: the answer arrives inside RequestAtlas.
    ASSERT_EQ(answers.size(), 1u);
    ASSERT_TRUE(answers[0]);
    ASSERT_TRUE(answers[0]->GetSprite("ok"));
    auto handle = Handle("Assets/Res/UI/Atlas/Main.spriteatlas");
    ASSERT_TRUE(handle);
    EXPECT_EQ(handle->references, 0) << "the load's reference is given back at once";

    // Capturing starts after the successful request, so the lines found below come from the
    // failing one.
    Engine::LogCapture log;
    Engine::SpriteAtlasManager::RequestAtlas(
        "Nope", [&](std::shared_ptr<Engine::SpriteAtlas> a) { answers.push_back(a); });
    // The list still holds only the answer for Main; the callback isn't even called with null.
    EXPECT_EQ(answers.size(), 1u) << "a missing atlas is not answered";
    EXPECT_TRUE(log.Contains("Failed to load SpriteAtlas, empty path")) << "the facade's own line first";
    EXPECT_TRUE(log.Contains("[SpriteAtlasLoader] Failed to load atlas = Nope, atlasPath = "));

    // One DeInit is enough although Init ran more than once, because there was only ever one
    // registration.
    SpriteAtlasLoader::DeInit();
    EXPECT_EQ(SpriteAtlasLoader::AtlasRequested().Count(), 0u);
}

}  // namespace
