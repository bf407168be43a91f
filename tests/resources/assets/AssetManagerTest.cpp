// The asset manager, the sweeping proxy and the owner tables over a recording
// implementation whose handles finish when the test says so.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/SceneObject.hpp"
#include "resources/Runtime/Asset/AssetManager.hpp"
#include "resources/Runtime/Asset/AssetMgrProxy.hpp"
#include "resources/Runtime/Asset/ResourceMgr.hpp"
#include "resources/Runtime/Bundle/BundleManager.hpp"
#include "support/AssetContentStub.hpp"

using namespace Qvn::ResourceManagement;
using Qvn::AssetOwner;
using Qvn::ResourceMgr;

namespace {

// A handle that is done once `done` is set; WaitForComplete finishes it.
struct FakeAsset : Asset {
    using Asset::Asset;
    // Handles start out done, so a test that needs a pending one has to ask for it through
    // startDone.
    bool done = true;
    // Counts forced completions, which lets a test tell a synchronous finish from one that came
    // about by stepping frames.
    int waits = 0;
    bool isDone() override { return done; }
    void WaitForComplete() override {
        ++waits;
        done = true;
    }
};

// Stands in for bundles and files: it makes a FakeAsset for any path and records each creation, so
// `created` shows when a load was answered from the handle table instead.
struct RecordingImpl : QvnTest::AssetContentStub {
    std::vector<std::string> created;
    // Read when a handle is created; changing it later does not affect handles that already exist.
    bool startDone = true;
    // rfind with position 0 is a test for a prefix, and it is case-sensitive: "Assets/a" exists
    // here, "assets/a" does not.
    bool Exists(const std::string& path, bool) override { return path.rfind("Assets/", 0) == 0; }
    std::shared_ptr<Asset> CreateAsset(const std::string& path, const AssetTypeInfo& type, bool) override {
        created.push_back(path);
        auto a = std::make_shared<FakeAsset>(path, "b.ab", type);
        a->done = startDone;
        // Creating a handle marks a change, so tests about the sweep set the flag back themselves
        // after loading.
        AssetCollectUtility::SetAssetModified(true);
        return a;
    }
    std::shared_ptr<Asset> CreateSceneAsset(const std::string& path, Engine::LoadSceneMode) override {
        return CreateAsset(path, {}, true);
    }
};

class AssetManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::Loop::Options options;
        m_loop = std::make_unique<Engine::Loop>(options);
        // Static state may remain from other suites, so it is cleared before the recording
        // implementation goes in.
        BundleManager::ReleaseForTests();
        ResourceMgr::Release();
        m_impl = std::make_shared<RecordingImpl>();
        AssetManager::SetImplForTests(m_impl);
        // Asking for the proxy also creates it, so its timers run from the first frame a test
        // steps.
        ASSERT_NE(AssetManager::Proxy(), nullptr);
        AssetCollectUtility::SetAssetModified(false);
    }
    void TearDown() override {
        // Handles and owners are let go while the loop still exists; the implementation is taken
        // out last.
        AssetManager::UnloadAll();
        ResourceMgr::Release();
        m_loop.reset();
        AssetManager::SetImplForTests(nullptr);
        AssetCollectUtility::SetAssetModified(false);
    }
    // Frames of 1/8 s: exact in binary, so gathered times hit their thresholds exactly.
    void Frames(int n, double dt = 0.125) {
        for (int i = 0; i < n; ++i) m_loop->Step(dt);
    }
    static std::shared_ptr<FakeAsset> Fake(const std::shared_ptr<Asset>& a) {
        return std::dynamic_pointer_cast<FakeAsset>(a);
    }
    // A synchronous load of an untyped asset without a callback. Each call adds one reference, so
    // tests count their Load calls to know the expected number.
    static std::shared_ptr<Asset> Load(const std::string& path) {
        return AssetManager::LoadAsset(path, AssetTypeInfo{}, {}, false, true);
    }

    std::unique_ptr<Engine::Loop> m_loop;
    std::shared_ptr<RecordingImpl> m_impl;
};

TEST_F(AssetManagerTest, OneHandlePerPathWhateverTheCaseAndTheLoadHookRunsOncePerHandle) {
    std::vector<std::string> hooked;
    // Writes down the path and the `available` argument, giving entries such as
    // "Assets/K5/Res/UI/icon.png:1". The second load finds the existing handle, so there is only
    // one entry.
    AssetManager::GenericLoad() = [&](const std::string& path, const AssetTypeInfo&, bool,
                                      int32_t available) {
        hooked.push_back(path + ":" + std::to_string(available));
    };
    EXPECT_EQ(AssetManager::FindAsset("Assets/K5/Res/UI/icon.png"), nullptr);
    EXPECT_EQ(AssetManager::AssetCount(), 0) << "FindAsset creates nothing";

    auto a = Load("Assets/K5/Res/UI/icon.png");
    auto b = Load("assets/k5/res/ui/Icon.png");
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->references, 2);
    EXPECT_EQ(AssetManager::FindAsset("ASSETS/K5/RES/UI/ICON.PNG"), a);
    EXPECT_EQ(m_impl->created.size(), 1u);
    EXPECT_EQ(hooked, std::vector<std::string>{"Assets/K5/Res/UI/icon.png:1"});
}

TEST_F(AssetManagerTest, CallbacksOfAsynchronousAndSynchronousLoads) {
    std::vector<std::string> order;
    AssetManager::GenericOnLoaded().Add([&](const std::string& path) { order.push_back("generic " + path); });
    // The returned callback refers to `order` but copies the tag pointer, which is fine for the
    // string literals used here.
    auto cb = [&](const char* tag) {
        return [&order, tag](const std::shared_ptr<Asset>&) { order.push_back(tag); };
    };

    // A done handle calls back before the load returns, whatever returnOnCacheHit says.
    for (bool returnOnCacheHit : {true, false}) {
        order.clear();
        AssetManager::LoadAsset("Assets/done.png", {}, cb("cb"), true, returnOnCacheHit);
        order.push_back("returned");
        EXPECT_EQ(order, (std::vector<std::string>{"cb", "generic Assets/done.png", "returned"}))
            << returnOnCacheHit;
    }

    // A pending handle returns first and calls back in the frame that finds it done; a
    // synchronous load meanwhile completes it at once, and the pending wait still calls back.
    m_impl->startDone = false;
    order.clear();
    auto pending = AssetManager::LoadAsset("Assets/slow.png", {}, cb("async"), true, false);
    order.push_back("returned");
    // The handle does not finish by itself, so three frames must bring no callback at all.
    Frames(3);
    EXPECT_EQ(order, std::vector<std::string>{"returned"});
    AssetManager::LoadAsset("Assets/slow.png", {}, cb("sync"), false, true);
    // The synchronous load forced the shared handle to finish with one WaitForComplete instead of
    // making a second handle.
    EXPECT_EQ(Fake(pending)->waits, 1);
    EXPECT_EQ(order, (std::vector<std::string>{"returned", "sync", "generic Assets/slow.png"}));
    Frames(1);
    // The general event fires once per load, after that load's own callback, so the slow path is
    // reported a second time here.
    EXPECT_EQ(order.back(), "generic Assets/slow.png");
    EXPECT_EQ(order[order.size() - 2], "async");
    // One reference for each of the two loads, although both used the same handle.
    EXPECT_EQ(pending->references, 2);
}

TEST_F(AssetManagerTest, CountsBelowZeroAreLoggedAndKept) {
    auto a = Load("Assets/a.txt");
    Load("Assets/a.txt");
    // Creating the handle set the flag; it is cleared so that the next checks see only what Unload
    // does.
    AssetCollectUtility::SetAssetModified(false);
    // The count goes from 2 to 1, which is not a change that a sweep could act on.
    a->Unload();
    EXPECT_FALSE(AssetCollectUtility::AssetModified());
    a->Unload();
    EXPECT_TRUE(AssetCollectUtility::AssetModified()) << "a count reaching 0 marks a change";
    EXPECT_EQ(AssetManager::UnusedAssetCount(), 1);
    Engine::LogCapture log;
    // Unloading by path ignores case as loading does. The count goes from 0 to -1 and is neither
    // clamped nor rejected.
    AssetManager::Unload("assets/A.txt");
    EXPECT_EQ(a->references, -1);
    EXPECT_TRUE(log.Contains("[Asset] Asset Assets/a.txt ref count less than 0"));
}

TEST_F(AssetManagerTest, UnreferencedHandlesGoOnlyAfterTwoSecondsOfFrameTimeOnceSomethingChanged) {
    auto a = Load("Assets/a.png");
    a->Unload();
    // Nothing changed as far as the proxy knows: no release, however long the game runs.
    AssetCollectUtility::SetAssetModified(false);
    // 12.5 s of frame time, far more than the 2 s a release needs.
    Frames(100);
    EXPECT_EQ(AssetManager::AssetCount(), 1);
    EXPECT_EQ(AssetManager::Proxy()->MarkSweepTimer(), 0.f) << "the timer does not run while nothing changed";

    AssetCollectUtility::SetAssetModified(true);
    Frames(15);  // 1.875 s gathered
    EXPECT_EQ(AssetManager::AssetCount(), 1);
    // The sixteenth frame brings the time to exactly 2 s and the sweep runs, so reaching the
    // threshold is enough.
    Frames(1);
    EXPECT_EQ(AssetManager::AssetCount(), 0);
    EXPECT_TRUE(a->disposed);
    // Disposal empties the path, so code that needs it has to read it before then.
    EXPECT_TRUE(a->assetPath.empty());
    EXPECT_FALSE(AssetCollectUtility::AssetModified()) << "a completed sweep clears the flag";

    // Loading again makes a new handle; Collect releases at once.
    auto b = Load("Assets/a.png");
    EXPECT_NE(a, b);
    b->Unload();
    AssetManager::Collect();
    EXPECT_EQ(AssetManager::AssetCount(), 0);
}

TEST_F(AssetManagerTest, APendingLoadKeepsTheBundleSweepBackButNotTheRelease) {
    auto unused = Load("Assets/unused.png");
    unused->Unload();
    m_impl->startDone = false;
    // The asynchronous load returns at once and holds one reference on a handle that is not done.
    auto loading = AssetManager::LoadAsset("Assets/loading.png", AssetTypeInfo{}, {}, true, false);
    AssetManager::Collect();
    EXPECT_EQ(AssetManager::FindAsset("Assets/unused.png"), nullptr) << "released even while another loads";
    EXPECT_EQ(AssetManager::FindAsset("Assets/loading.png"), loading);
    // Collect released the unused handle but left the flag set, so the bundle sweep is still owed
    // and can follow later.
    EXPECT_TRUE(AssetCollectUtility::AssetModified()) << "no bundle sweep ran";
    Fake(loading)->done = true;
    AssetManager::Collect();
    EXPECT_FALSE(AssetCollectUtility::AssetModified());
    EXPECT_EQ(AssetManager::AssetCount(), 1) << "a referenced handle stays";
    // A disposed handle ends its wait even though it never finished.
    Fake(loading)->done = false;
    loading->Dispose();
    // Without this rule a routine waiting on a disposed handle would wait for good, because its
    // `done` stays false.
    EXPECT_FALSE(loading->MoveNext());
}

TEST_F(AssetManagerTest, ManagedCollectionStepsOnceAMinute) {
    // The counter is static and goes on across tests, so only its increase is compared.
    const int64_t before = AssetMgrProxy::ManagedCollectCount();
    int64_t slice = 0;
    AssetMgrProxy::ManagedCollect() = [&](int64_t ns) { slice = ns; };
    Frames(480);  // exactly 60 s: not yet (strictly above)
    EXPECT_EQ(AssetMgrProxy::ManagedCollectCount(), before);
    // Frame 481 brings the gathered time to 60.125 s, the first value above 60.
    Frames(1);
    EXPECT_EQ(AssetMgrProxy::ManagedCollectCount(), before + 1);
    // In nanoseconds, so each step is given a slice of 50 ms.
    EXPECT_EQ(slice, 50'000'000);
    // The hook refers to the local `slice` and is stored in a static, so it must be removed before
    // the test returns.
    AssetMgrProxy::ManagedCollect() = nullptr;
}

TEST_F(AssetManagerTest, DestroyingTheProxyForgetsTheTable) {
    auto a = Load("Assets/a.png");
    // The handle table lives with the proxy, so destroying its object drops the table without
    // going through disposal.
    Engine::DestroyImmediate(AssetManager::Proxy()->GetSceneObject());
    EXPECT_EQ(AssetManager::AssetCount(), 0);
    EXPECT_FALSE(a->disposed) << "forgotten, not disposed";
    EXPECT_NE(AssetManager::Proxy(), nullptr) << "the next use makes a new one";
}

// ---- owners -------------------------------------------------------------------------------

TEST_F(AssetManagerTest, PlainOwnersAreReleasedAtTheFirstSweepAfterTheyAreGone) {
    struct Plain {
        int x = 0;
    };
    auto owner = std::make_shared<Plain>();
    auto a = Load("Assets/a.png");
    ResourceMgr::BindAsset(AssetOwner(owner), a);
    Load("Assets/a.png");
    ResourceMgr::BindAsset(AssetOwner(owner), "assets/a.png");
    // Binding by path only looks a handle up; this one was not loaded, so nothing is bound and the
    // count below stays 2.
    ResourceMgr::BindAsset(AssetOwner(owner), "Assets/never-loaded.png");
    EXPECT_EQ(ResourceMgr::BoundCount(AssetOwner(owner), a), 2);
    // Two bindings of the same owner share one entry.
    EXPECT_EQ(ResourceMgr::WeakOwnerCount(), 1u);

    auto named = ResourceMgr::GetOwner("ui");
    EXPECT_EQ(ResourceMgr::GetOwner("ui"), named);
    // The third load of the same handle, so the count before the sweep is 3: two for the plain
    // owner, one for "ui".
    ResourceMgr::BindAsset(AssetOwner(named), Load("Assets/a.png"));

    owner.reset();
    // The sweep comes on the first frame whose gathered time before it reached 5 s.
    Frames(40);
    EXPECT_EQ(a->references, 3);
    Frames(1);
    EXPECT_EQ(a->references, 1) << "both references of the collected owner came back";
    EXPECT_EQ(ResourceMgr::WeakOwnerCount(), 1u) << "the named owner survives sweeps";
    // Another 7.5 s, enough for a further sweep, which must leave the named owner alone.
    Frames(60);
    EXPECT_EQ(a->references, 1);

    ResourceMgr::DestroyOwner("ui");
    EXPECT_EQ(a->references, 0);
    // Passing false only looks the owner up; without it, GetOwner would create "ui" again and hide
    // the result.
    EXPECT_EQ(ResourceMgr::GetOwner("ui", false), nullptr);
    EXPECT_EQ(ResourceMgr::WeakOwnerCount(), 0u);
}

TEST_F(AssetManagerTest, TheOwnerSweepTimerRunsOnlyWhileThereIsSomethingToSweep) {
    EXPECT_EQ(ResourceMgr::GetOwner(""), nullptr);
    EXPECT_EQ(ResourceMgr::GetOwner("nobody", false), nullptr);
    // 10 s without an owner, twice the sweep interval, and yet the timer has not moved.
    Frames(80);
    EXPECT_EQ(ResourceMgr::IntervalTimer(), 0.f);
    auto keep = ResourceMgr::GetOwner("keep");
    ResourceMgr::BindAsset(AssetOwner(keep), Load("Assets/a.png"));
    Frames(3);
    // Three frames of 0.125 s: counting starts with the first binding and not earlier.
    EXPECT_EQ(ResourceMgr::IntervalTimer(), 0.375f);
}

TEST_F(AssetManagerTest, EngineObjectOwnersAreReleasedWhenDestroyed) {
    auto a = Load("Assets/a.png");
    auto owner = Engine::SceneObject::Create("owner");
    ResourceMgr::BindAsset(AssetOwner(owner), a);
    // An owner given by raw pointer is the same owner as one given by shared pointer, so both
    // bindings add up.
    ResourceMgr::BindAsset(AssetOwner(owner.get()), Load("Assets/a.png"));
    EXPECT_EQ(ResourceMgr::BoundCount(AssetOwner(owner), a), 2);
    // Already destroyed: binds nothing, the load keeps its reference.
    auto gone = Engine::SceneObject::Create("gone");
    Engine::DestroyImmediate(gone.get());
    // The pointer is still held, but the engine object behind it is destroyed. The table gains no
    // entry, and nobody will give this third reference back.
    ResourceMgr::BindAsset(AssetOwner(gone), Load("Assets/a.png"));
    EXPECT_EQ(ResourceMgr::EngineOwnerCount(), 1u);

    Engine::Destroy(owner.get());
    owner.reset();
    // 42 frames are 5.25 s, past the owner sweep on frame 41. Two of the three references come
    // back; the one left over belongs to the load for "gone".
    Frames(42);
    EXPECT_EQ(a->references, 1);
    EXPECT_EQ(ResourceMgr::EngineOwnerCount(), 0u);
}

TEST_F(AssetManagerTest, BindingComponentsHoldReferencesUntilTheirObjectGoes) {
    auto a = Load("Assets/a.png");
    Load("Assets/a.png");
    auto owner = Engine::SceneObject::Create("owner");
    // The last argument chooses a binding component instead of the owner table. Both bindings
    // below end up in the same "AssetBinding" child.
    ResourceMgr::BindAsset(AssetOwner(owner), a, true);
    ResourceMgr::BindAsset(AssetOwner(owner), "Assets/a.png", true);
    ASSERT_EQ(owner->ChildCount(), 1u);
    EXPECT_EQ(owner->GetChild(0)->Name(), "AssetBinding");
    auto* binding = owner->GetChild(0)->GetComponent<AssetBinding>();
    ASSERT_NE(binding, nullptr);
    EXPECT_EQ(binding->Count(a), 2);
    EXPECT_EQ(ResourceMgr::EngineOwnerCount(), 0u) << "the component holds them, not the table";

    // A copy of the owner copies no references.
    auto copy = Engine::Instantiate(*owner);
    Engine::DestroyImmediate(copy.get());
    EXPECT_EQ(a->references, 2);

    // The references come back during the destruction itself; no frame or owner sweep is needed.
    Engine::DestroyImmediate(owner.get());
    EXPECT_EQ(a->references, 0);
}

TEST_F(AssetManagerTest, BindingComponentsOfObjectsThatNeverBecameActiveStillGiveBack) {
    auto a = Load("Assets/a.png");
    auto owner = Engine::SceneObject::Create("owner");
    // Switched off before the binding is added, so the binding component does not become active at
    // any time.
    owner->SetActive(false);
    ResourceMgr::BindAsset(AssetOwner(owner), a, true);
    Engine::DestroyImmediate(owner.get());
    // Drops the test's own pointer, so that it does not keep the object's memory beyond the next
    // frame.
    owner.reset();
    Frames(1);  // memory goes at the end of the frame
    EXPECT_EQ(a->references, 0);
}

}  // namespace
