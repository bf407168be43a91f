// Download groups against the content tool's tree on nginx: one group's serial download
// with tries, cancellation and suspension, and the manager's scheduling, network switches,
// listeners and the saved queue.

#include "engine/Network.hpp"
#include "engine/Prefs.hpp"
#include "resources/Runtime/Asset/AssetManager.hpp"
#include "resources/Runtime/Asset/ResourceMgr.hpp"
#include "resources/Runtime/Streaming/StreamingGroup.hpp"
#include "resources/Runtime/Streaming/StreamingManager.hpp"
#include "tests/resources/bundlemanager/BundleManagerFixture.hpp"

using namespace QvnBundleTest;
using Engine::NetworkReachability;

namespace {

// Removes its handler when the test ends: the manager's events outlive each test.
template <class... A>
class Subscription {
public:
    // The event is held by reference and the handler is removed in the destructor, so the event
    // must outlive this object. Handlers here capture test locals by reference, so declare those
    // locals before the subscription: it is then destroyed first.
    Subscription(Engine::Event<A...>& e, std::function<void(A...)> f)
        : m_event(e), m_handle(e.Add(std::move(f))) {}
    ~Subscription() { m_event.Remove(m_handle); }

private:
    Engine::Event<A...>& m_event;
    Engine::EventHandle m_handle;
};

// Filled through references captured in Streaming::Retrieve's callbacks, so a Calls must stay
// alive until its retrieval has reported. Tests wait on completed + errors > 0, which stops the
// wait on failure as well as on success.
struct Calls {
    std::vector<std::pair<float, float>> progress;
    int completed = 0;
    int errors = 0;
};

class Streaming : public BundleManagerFixture {
protected:
    // Returning from the base SetUp does not stop this one, hence the check for a skip or fatal
    // failure before the bundle manager is used.
    void SetUp() override {
        BundleManagerFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        Engine::Prefs::DeleteAll();
        // The lambda reads m_threshold when the settings are loaded, not when it is registered. A
        // test can therefore still change the limit in its body, as long as it does so before
        // StreamingManager::Init().
        Engine::BuiltinResources::Register("StreamingSettings", [this] {
            auto s = std::make_shared<Qvn::StreamingSettings>();
            s->streamingThreshold = m_threshold;
            return s;
        });
        Await(BundleManager::Initialize());
        m_extra = CdnManifest("extra", "4");
        ASSERT_TRUE(m_extra);
    }
    // The manager is shut down first and given three frames to wind down while the fixture still
    // exists. Reachability, settings and prefs are global to the process, so they are put back
    // here, or the next test would start with this one's values.
    void TearDown() override {
        StreamingManager::DeInit();
        Frames(3);
        Engine::Network::SetReachability(NetworkReachability::ReachableViaLocalAreaNetwork);
        // The settings singleton is cached. Without unloading it, a threshold of 1 set by one test
        // would still be in force in the next, whatever that test's m_threshold says.
        Qvn::Settings::SerializedUtils::Unload(
            Qvn::Settings::ScriptableObjectSingleton<Qvn::StreamingSettings>::Instance());
        Engine::Prefs::DeleteAll();
        BundleManagerFixture::TearDown();
    }

    // A copy of the CDN manifest's record, so that a test may spoil it.
    std::shared_ptr<BundleData> Record(const std::string& name) const {
        // The name must exist in the manifest, since the lookup result is dereferenced at once.
        // Each call makes a new object, so two records of one bundle are equal in content but not
        // in identity.
        return std::make_shared<BundleData>(*m_extra->GetBundleData(name));
    }
    std::shared_ptr<StreamingGroup> Group(const std::string& name,
                                          const std::vector<std::string>& bundles) const {
        auto g = StreamingGroup::Create(name);
        for (const auto& b : bundles) g->AddBundleData(Record(b));
        return g;
    }
    // The three callbacks keep a reference to c and may run many frames after this call returns.
    // Pass a fresh Calls to tell one retrieval's reports from another's.
    static void Retrieve(const std::shared_ptr<StreamingGroup>& g, Calls& c,
                         RetrieveTiming timing = RetrieveTiming::AnyTime) {
        g->Retrieve(
            timing, [&c](float done, float total) { c.progress.emplace_back(done, total); },
            [&c] { ++c.completed; }, [&c] { ++c.errors; });
    }
    // Bundles lie in a folder named after the first two characters of their hash: a hash starting
    // "ab12" is requested as /content/ab/ab12... Tests take a count before the action and compare
    // differences.
    static size_t BundleHits(const std::string& hash) {
        return Hits("/content/" + hash.substr(0, 2) + "/" + hash);
    }
    // In-game source extra 4 pulled: its bundles form the hot-update group.
    void AnnounceInGame() {
        // The remote list has to be set before the pull that reads it, and both must come before
        // StreamingManager::Init(), which builds its groups from the merged manifest.
        BundleSourceMgr::SetRemote(Sources({Source("extra", "4", UpdateType::UpdateInGame)}));
        Await(BundleManager::PullAndMergeBundleManifest({UpdateType::UpdateInGame}));
    }

    // Copied into streamingThreshold, which the manager reports as RetrieveMax(): how many groups
    // may run at a time.
    int m_threshold = 4;
    std::shared_ptr<BundleManifest> m_extra;
};

}  // namespace

// Covers three starting points: everything present, one of three bundles present, and a group that
// is already ready. Only the second one needs the network.
TEST_F(Streaming, GroupDownloadsMissingBundlesAndCountsPresentBytesAsDone) {
    // Packaged bundles are present: such a group completes at once, without a request.
    auto local = StreamingGroup::Create("local");
    for (const auto& name : {"common.ab", "ui.ab"})
        local->AddBundleData(BundleManager::Datas().Find(name)[0]);
    // The same record as the loop's second one, so the set must stay at two entries.
    local->AddBundleData(BundleManager::Datas().Find("ui.ab")[0]);
    EXPECT_EQ(local->BundleDatas().size(), 2u) << "a record already in the set is not added twice";
    const size_t before = s_cdn->Log().size();
    Calls lc;
    // No frame runs between this call and the checks, so completion has to be reported from inside
    // Retrieve() when nothing is missing.
    Retrieve(local, lc);
    EXPECT_EQ(lc.completed, 1);
    EXPECT_EQ(local->Status(), RetrieveStatus::Completed);
    EXPECT_FLOAT_EQ(local->Progress(), 1.f);
    EXPECT_TRUE(local->IsReady());
    EXPECT_EQ(s_cdn->Log().size(), before);

    // One bundle of three already cached: progress counts it as done, reports cover the rest.
    auto cyc = Record("cyc.a.ab");
    Calls pre;
    // A real download puts cyc.a.ab into the cache, so that the next group finds one of its three
    // bundles present.
    auto first = Group("pre", {"cyc.a.ab"});
    Retrieve(first, pre);
    ASSERT_TRUE(RunUntil([&] { return pre.completed + pre.errors > 0; }));
    ASSERT_EQ(pre.completed, 1);

    auto g = Group("late", {"cyc.a.ab", "remote.ab", "cyc.b.ab"});
    const int64_t total = g->GetSize();
    EXPECT_EQ(total, cyc->bundleSize + Record("remote.ab")->bundleSize + Record("cyc.b.ab")->bundleSize);
    EXPECT_EQ(g->ChangedCount(), 2u);
    // Brings Progress() up to date before any retrieval. With sizes of 100, 300 and 100 and the
    // first one cached, it would give 100 / 500 = 0.2, while the progress callbacks later count up
    // to a total of 400.
    g->Refresh();
    EXPECT_NEAR(g->Progress(), static_cast<double>(cyc->bundleSize) / total, 1e-6);
    EXPECT_FALSE(g->IsReady());
    Calls c;
    Retrieve(g, c);
    EXPECT_TRUE(g->IsRetrieving());
    EXPECT_EQ(g->Status(), RetrieveStatus::Retrieving);
    Calls ignored;
    // The second set of callbacks is dropped rather than added to the running retrieval, which is
    // why ignored must still be zero after g has completed.
    Retrieve(g, ignored);  // already retrieving: nothing
    ASSERT_TRUE(RunUntil([&] { return c.completed + c.errors > 0; }));
    EXPECT_EQ(c.completed, 1);
    EXPECT_EQ(c.errors, 0);
    EXPECT_EQ(g->Status(), RetrieveStatus::Completed);
    EXPECT_EQ(g->Result().Code, ErrorCode::Success);
    EXPECT_FALSE(g->IsRetrieving());
    EXPECT_TRUE(g->BundleDatas().empty()) << "a ready group keeps no bundle list";
    EXPECT_FLOAT_EQ(g->Progress(), 1.f);
    // Total for the callbacks: the bytes still to fetch, without the cached bundle. It is
    // converted to float once, so the exact comparisons below are made between equal conversions.
    const float missing = static_cast<float>(total - cyc->bundleSize);
    ASSERT_FALSE(c.progress.empty());
    for (const auto& [done, all] : c.progress) {
        EXPECT_EQ(all, missing);
        EXPECT_LE(done, all);
    }
    EXPECT_EQ(c.progress.back().first, missing);
    EXPECT_EQ(ignored.completed + ignored.errors, 0);
    for (const auto& name : {"remote.ab", "cyc.b.ab"})
        EXPECT_EQ(QvnTest::ReadFile(CacheData(Record(name)->bundleHash)),
                  QvnTest::ReadFile(CdnBundle(Record(name)->bundleHash)));
    // Unlike the packaged group above, which reported completion on its first retrieval, a group
    // whose status is already Completed does not call back again.
    Retrieve(g, ignored);
    Frames(3);
    EXPECT_EQ(ignored.completed + ignored.errors, 0) << "a ready group retrieves nothing";
}

TEST_F(Streaming, BundleGivenUpAfterThreeTriesIsTheGroupsFailureAndTheNextBundleStillComes) {
    auto bad = Record("broken.dep.ab");
    // Flipping the lowest bit guarantees a checksum that differs from the true one. The hash is
    // untouched, so the request still finds the file and the failure comes from checking the
    // received data. Record() returned a copy, so the manifest keeps the right value.
    bad->bundleCrc ^= 1;  // every download of it is refused
    auto g = StreamingGroup::Create("g");
    g->AddBundleData(bad);
    g->AddBundleData(Record("needs.broken.ab"));
    const size_t before = BundleHits(bad->bundleHash);
    Calls c;
    Retrieve(g, c);
    ASSERT_TRUE(RunUntil([&] { return c.completed + c.errors > 0; }));
    EXPECT_EQ(c.errors, 1);
    EXPECT_EQ(BundleHits(bad->bundleHash), before + 3);
    // Back to None, not to a failed state, so the same group can be retrieved again, as the second
    // half of this test does.
    EXPECT_EQ(g->Status(), RetrieveStatus::None);
    EXPECT_NE(g->Result().Code, ErrorCode::Success) << "the given-up bundle, not the later success";
    EXPECT_EQ(g->Result().Target, std::optional<std::string>("broken.dep.ab"));
    EXPECT_TRUE(fs::exists(CacheData(Record("needs.broken.ab")->bundleHash)));
    EXPECT_FALSE(fs::exists(CacheData(bad->bundleHash)));

    // A try that fails while the network is down does not use up the bundle.
    Calls again;
    const size_t start = BundleHits(bad->bundleHash);
    // Started after the first retrieval, so its three failures are not counted. In the second one
    // needs.broken.ab is already cached and only the spoiled bundle is still missing.
    Engine::LogCapture log;
    auto failures = [&log] {
        size_t n = 0;
        for (const auto& e : log.Entries())
            n += e.message.find("Failed to download bundle: broken.dep.ab") != std::string::npos;
        return n;
    };
    Retrieve(g, again);
    // The third failure is logged before its 500 ms pause; the network goes down in it.
    ASSERT_TRUE(RunUntil([&] { return failures() == 3; }));
    // With the network down when the pause ends, the third failure is not charged against the
    // bundle, so the group must neither report an error nor give up yet.
    Engine::Network::SetReachability(NetworkReachability::NotReachable);
    Frames(200);  // past the 500 ms pause
    EXPECT_EQ(again.errors, 0) << "waits for the network instead of giving up";
    Engine::Network::SetReachability(NetworkReachability::ReachableViaLocalAreaNetwork);
    ASSERT_TRUE(RunUntil([&] { return again.errors > 0; }));
    // Three tries count and one does not: failures one and two, the third excused by the outage,
    // then the fourth as the last allowed. That makes four log entries and four requests after
    // start.
    EXPECT_EQ(failures(), 4u);
    ASSERT_TRUE(RunUntil([&] { return BundleHits(bad->bundleHash) == start + 4; }, 5));
}

TEST_F(Streaming, CancelDuringTransferEndsWithUserCancelAndSuspendHoldsTheLoop) {
    // The crawl root keeps a transfer running long enough to be cancelled in the middle. Waiting
    // for the first progress report proves that it has begun.
    SetRoot(s_cdn->Nginx().BaseUrl() + "/crawl");
    auto g = Group("slow", {"slow.ab", "cyc.a.ab"});
    Calls c;
    Retrieve(g, c);
    ASSERT_TRUE(RunUntil([&] { return !c.progress.empty(); }));
    // Status changes inside the call, but the error callback comes only after further frames,
    // hence the immediate checks followed by a wait.
    g->CancelRetrieve();
    EXPECT_EQ(g->Status(), RetrieveStatus::None);
    EXPECT_FALSE(g->IsRetrieving());
    ASSERT_TRUE(RunUntil([&] { return c.errors > 0; }, 10));
    EXPECT_EQ(c.completed, 0);
    EXPECT_EQ(g->Result().Code, ErrorCode::UserCancel);
    EXPECT_EQ(g->Result().Error, "Player Cancelled.");

    // Suspended before its next bundle, the loop waits; resumed, it finishes.
    SetRoot(s_cdn->Nginx().BaseUrl());
    // A new Calls for the second run, so that c can show whether the cancelled retrieval reports a
    // second time.
    Calls d;
    Retrieve(g, d, RetrieveTiming::WifiAvailable);
    // Called before another frame has run, so the loop is held at its start. The thirty frames
    // below would let it report if the suspension did not hold.
    g->SuspendRetrieve();
    EXPECT_EQ(g->Status(), RetrieveStatus::Suspended);
    Frames(30);
    EXPECT_EQ(d.completed + d.errors, 0);
    EXPECT_EQ(c.errors, 1) << "the cancelled retrieval reports once";
    // Resuming also replaces the timing given to Retrieve(): this run began as WifiAvailable and
    // goes on as AnyTime.
    g->ResumeRetrieve(RetrieveTiming::AnyTime);
    EXPECT_EQ(g->RetrieveTiming(), RetrieveTiming::AnyTime);
    ASSERT_TRUE(RunUntil([&] { return d.completed + d.errors > 0; }));
    EXPECT_EQ(d.completed, 1);
}

TEST_F(Streaming, ManagerBuildsGroupsQueuesByLimitAndSavesTheHotfixSources) {
    // Must be set before Init() loads the settings. With a limit of 1 the finishing order is the
    // queue order, which the comparisons below depend on.
    m_threshold = 1;
    AnnounceInGame();
    std::vector<std::string> completed;
    // Subscribed before Init(), because Init() itself queues the hot-update group and its
    // completion has to be recorded too.
    Subscription<const std::string&> sub(StreamingManager::OnGroupRetrieveCompleted(),
                                         [&](const std::string& g) { completed.push_back(g); });
    int initialized = 0;
    auto handle = StreamingManager::Initialized().Add([&] { ++initialized; });
    EXPECT_EQ(StreamingManager::GetChangedCount(), 0u) << "before the groups are built";
    Await(StreamingManager::Init());
    // The event outlives the test while the handler refers to a local counter, so it is removed as
    // soon as Init() has finished.
    StreamingManager::Initialized().Remove(handle);
    EXPECT_EQ(initialized, 1);
    EXPECT_EQ(StreamingManager::RetrieveMax(), 1);
    ASSERT_TRUE(StreamingManager::IsGroupsInit());
    EXPECT_TRUE(StreamingManager::IsGroupReady("ui")) << "packaged group from the merged manifest";
    EXPECT_TRUE(StreamingManager::IsGroupReady("no such group")) << "unknown groups hold nothing back";
    auto hotfix = StreamingManager::GetGroup("__Auto_Streaming__");
    ASSERT_TRUE(hotfix);
    EXPECT_EQ(hotfix->BundleDatas().size(), m_extra->Datas().size());
    EXPECT_EQ(StreamingManager::GetChangedCount(), m_extra->Datas().size());
    // Nobody asked for this group: Init() put it in the queue, ahead of the two added below.
    EXPECT_TRUE(StreamingManager::IsGroupWaiting("__Auto_Streaming__"));

    // Two more groups queued behind the hot-update group; limit 1 runs them one by one.
    std::vector<std::shared_ptr<BundleData>> a{Record("cyc.a.ab")}, b{Record("remote.ab")};
    StreamingManager::AddGroup("a", &a);
    StreamingManager::AddGroup("b", &b);
    StreamingManager::RetrieveGroup("a", RetrieveTiming::AnyTime, RetrieveType::Background);
    StreamingManager::RetrieveGroup("b", RetrieveTiming::AnyTime, RetrieveType::Background);
    EXPECT_EQ(StreamingManager::GetGroup("b")->Status(), RetrieveStatus::Waiting);
    std::vector<std::string> groupNames;
    for (const auto& [name, group] : StreamingManager::AllGroups()) groupNames.push_back(name);
    EXPECT_EQ(groupNames, (std::vector<std::string>{"ui", "boot", "__Auto_Streaming__", "a", "b"}))
        << "in the order they were made";
    std::vector<std::string> order;
    for (const auto& name : {"__Auto_Streaming__", "a", "b"})
        StreamingManager::RegisterGroupRetrieveEvent(
            "order", name, nullptr, [&order, n = std::string(name)] { order.push_back(n); }, nullptr);
    // Listeners of one group run in registration order, whatever their keys.
    for (const auto& key : {"z", "m", "a"})
        StreamingManager::RegisterGroupRetrieveEvent(
            key, "b", nullptr, [&order, k = std::string(key)] { order.push_back("b:" + k); }, nullptr);
    // Six entries: one for each of the three groups, then z, m and a on group b. The keys are
    // deliberately not alphabetical, so sorting by key would give a, m, z and fail.
    ASSERT_TRUE(RunUntil([&] { return order.size() == 6; }, 60));
    EXPECT_EQ(order, (std::vector<std::string>{"__Auto_Streaming__", "a", "b", "b:z", "b:m", "b:a"}));
    // Drops the three "b:" entries, leaving the group names in finishing order to compare with
    // what the manager's own event announced.
    order.resize(3);
    EXPECT_EQ(completed, order);
    // The hot-update group's completion saved the remote source list.
    ASSERT_TRUE(RunUntil([&] { return fs::exists(ManifestCache()) && !fs::is_empty(ManifestCache()); }));
    EXPECT_FALSE(StreamingManager::IsGroupRetrieving("b"));
}

// Uses the default limit of 4, so a group that waits here is held by the network rule or by an
// immediate retrieval, not by a lack of room.
TEST_F(Streaming, ManagerHoldsWifiOnlyWorkOnCarrierDataAndImmediateRetrievalsHoldTheQueue) {
    Await(StreamingManager::Init());
    std::vector<std::shared_ptr<BundleData>> w{Record("slow.ab")}, any{Record("cyc.a.ab")},
        now{Record("cyc.b.ab")};
    StreamingManager::AddGroup("wifi", &w);
    StreamingManager::AddGroup("any", &any);
    StreamingManager::AddGroup("now", &now);

    // Set before the subscription, yet the switch is still heard: the manager notices a change in
    // its per-frame step, not inside SetReachability().
    Engine::Network::SetReachability(NetworkReachability::ReachableViaCarrierDataNetwork);
    std::vector<std::pair<NetworkReachability, NetworkReachability>> switches;
    Subscription<NetworkReachability, NetworkReachability> sub(
        StreamingManager::OnNetworkReachabilityChanged(),
        [&](NetworkReachability a, NetworkReachability b) { switches.emplace_back(a, b); });
    // Queued ahead of "any" on purpose. An entry that may not run on carrier data must be passed
    // over without blocking those behind it or losing its place.
    StreamingManager::RetrieveGroup("wifi", RetrieveTiming::WifiAvailable, RetrieveType::Background);
    StreamingManager::RetrieveGroup("any", RetrieveTiming::AnyTime, RetrieveType::Background);
    ASSERT_TRUE(RunUntil([&] { return StreamingManager::IsGroupReady("any"); }));
    EXPECT_TRUE(StreamingManager::IsGroupWaiting("wifi"))
        << "Wi-Fi-only entry keeps its place on carrier data";
    ASSERT_EQ(switches.size(), 1u);
    EXPECT_EQ(switches[0].second, NetworkReachability::ReachableViaCarrierDataNetwork);

    // On Wi-Fi it starts (slowly); back on carrier data it is suspended, and resumed on Wi-Fi.
    SetRoot(s_cdn->Nginx().BaseUrl() + "/crawl");
    Engine::Network::SetReachability(NetworkReachability::ReachableViaLocalAreaNetwork);
    ASSERT_TRUE(RunUntil([&] { return StreamingManager::GetGroup("wifi")->IsRetrieving(); }));
    Engine::Network::SetReachability(NetworkReachability::ReachableViaCarrierDataNetwork);
    // Gives the manager's step a chance to see the new reachability and suspend the group.
    Frames(3);
    EXPECT_TRUE(StreamingManager::IsGroupSuspended("wifi"));

    // An immediate retrieval runs while the background one is held; the queue waits for it.
    SetRoot(s_cdn->Nginx().BaseUrl());
    // An immediate retrieval starts inside this call, as the check made before the next frame
    // shows, while the background entry added after it stays in the queue.
    StreamingManager::RetrieveGroup("now", RetrieveTiming::AnyTime, RetrieveType::Immediately);
    std::vector<std::shared_ptr<BundleData>> q{Record("remote.ab")};
    StreamingManager::AddGroup("queued", &q);
    StreamingManager::RetrieveGroup("queued", RetrieveTiming::AnyTime, RetrieveType::Background);
    EXPECT_TRUE(StreamingManager::IsGroupRetrieving("now"));
    // Checked on every frame the immediate retrieval runs, however soon it ends.
    int heldFrames = 0;
    ASSERT_TRUE(RunUntil([&] {
        if (StreamingManager::IsGroupRetrieving("now")) {
            ++heldFrames;
            EXPECT_TRUE(StreamingManager::IsGroupWaiting("queued")) << "held back by the immediate retrieval";
        }
        return StreamingManager::IsGroupReady("now");
    }));
    // Without this, the check in the loop could pass simply because "now" was never seen running.
    EXPECT_GT(heldFrames, 0);
    Engine::Network::SetReachability(NetworkReachability::ReachableViaLocalAreaNetwork);
    Frames(3);
    EXPECT_FALSE(StreamingManager::IsGroupSuspended("wifi"));

    // Quitting saves the work (running, queued) and cancels it; the next start restores it.
    StreamingManager::OnApplicationQuit();
    const std::string saved = Engine::Prefs::GetString(StreamingManager::RetrieveTaskPrefKey);
    // Each saved entry is name, timing and type joined by commas and closed by a bar. The find
    // leaves room for other entries, such as "queued", around this one.
    EXPECT_NE(saved.find("wifi,WifiAvailable,Background|"), std::string::npos) << saved;
    EXPECT_FALSE(StreamingManager::IsGroupRetrieving("wifi"));
}

// The app shell's pause and quit (the loop's, heard by the asset manager's persistent
// object): pausing saves the queue and the downloads go on; quitting saves and cancels.
TEST_F(Streaming, PerFrameStepRidesTheFacadeHookOnceAndOutlivesDeInit) {
    int earlier = 0;
    // Installed before Init(), which must chain to an existing hook instead of replacing it. The
    // second Init() must not add a second step.
    Qvn::ResourceMgr::OnUpdate() = [&earlier] { ++earlier; };
    Await(StreamingManager::Init());
    Await(StreamingManager::Init());
    int changes = 0;
    {
        Subscription<NetworkReachability, NetworkReachability> sub(
            StreamingManager::OnNetworkReachabilityChanged(),
            [&changes](NetworkReachability, NetworkReachability) { ++changes; });
        // DeInit() comes before the switch, so the one change counted below can only be announced
        // by a step that is still running afterwards.
        StreamingManager::DeInit();
        Engine::Network::SetReachability(NetworkReachability::ReachableViaCarrierDataNetwork);
        Frames(3);
    }
    // The hook refers to the local counter and would otherwise be called after this test has
    // returned.
    Qvn::ResourceMgr::OnUpdate() = nullptr;
    EXPECT_EQ(changes, 1) << "one step per frame, still running after DeInit";
    EXPECT_GT(earlier, 0) << "the hook that was there runs too";
}

TEST_F(Streaming, AppPauseSavesTheQueueAndQuitCancelsTheGroups) {
    // The pause and quit notices reach the streaming manager through this object, so the rest of
    // the test has no meaning without it.
    ASSERT_TRUE(AssetManager::Proxy());
    Await(StreamingManager::Init());
    SetRoot(s_cdn->Nginx().BaseUrl() + "/crawl");
    std::vector<std::shared_ptr<BundleData>> slow{Record("slow.ab")};
    StreamingManager::AddGroup("slow", &slow);
    StreamingManager::RetrieveGroup("slow", RetrieveTiming::AnyTime, RetrieveType::Background);
    ASSERT_TRUE(RunUntil([] { return StreamingManager::IsGroupRetrieving("slow"); }));
    EXPECT_FALSE(Engine::Prefs::HasKey(StreamingManager::RetrieveTaskPrefKey));

    // Saving happens within the call: the pref is read straight after it, with no frame in
    // between.
    m_loop->SetPaused(true);
    EXPECT_NE(
        Engine::Prefs::GetString(StreamingManager::RetrieveTaskPrefKey).find("slow,AnyTime,Background|"),
        std::string::npos);
    EXPECT_TRUE(StreamingManager::IsGroupRetrieving("slow")) << "a pause stops nothing";
    m_loop->SetPaused(false);

    // Clears what the pause saved, so the entry found after quitting can only have been written by
    // the quit.
    Engine::Prefs::DeleteAll();
    m_loop->Quit();
    // The condition is never true, so the loop runs until the quit or the time limit ends it.
    m_loop->RunUntil([] { return false; }, 1);
    EXPECT_NE(
        Engine::Prefs::GetString(StreamingManager::RetrieveTaskPrefKey).find("slow,AnyTime,Background|"),
        std::string::npos);
    EXPECT_FALSE(StreamingManager::IsGroupRetrieving("slow"));
}

TEST(StreamingSavedQueue, PieceReadsOnlyTheSavedForm) {
    using Task = StreamingManager::RetrieveTask;
    // Names are free text and may even be empty, but timing and type must match in exact case,
    // with exactly three fields. A trailing comma or space makes the whole piece invalid rather
    // than being trimmed.
    const std::pair<std::string, std::optional<Task>> cases[] = {
        {"a,AnyTime,Background", Task{"a", RetrieveTiming::AnyTime, RetrieveType::Background}},
        {"g.x,WifiAvailable,Immediately",
         Task{"g.x", RetrieveTiming::WifiAvailable, RetrieveType::Immediately}},
        {",AnyTime,Background", Task{"", RetrieveTiming::AnyTime, RetrieveType::Background}},
        {"a,anytime,Background", std::nullopt},
        {"a,AnyTime", std::nullopt},
        {"a,AnyTime,Background,", std::nullopt},
        {"a,AnyTime,Background ", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [piece, expected] : cases)
        EXPECT_EQ(StreamingManager::ParseRetrieveTask(piece), expected) << piece;
}

TEST_F(Streaming, SavedQueueRestoresGoodEntriesAndLogsBadOnes) {
    Await(StreamingManager::Init());
    std::vector<std::shared_ptr<BundleData>> a{Record("cyc.a.ab")}, b{Record("remote.ab")};
    StreamingManager::AddGroup("a", &a);
    StreamingManager::AddGroup("b", &b);
    Engine::LogCapture log;
    // Split at the bars, this gives a good entry for a, one for b with the timing in the wrong
    // case, an empty piece, x with two fields, and a good entry for b. Two tasks survive, and the
    // bad b does not block the later good one.
    Engine::Prefs::SetString(
        StreamingManager::RetrieveTaskPrefKey,
        "a,AnyTime,Background|b,wifiavailable,Background||x,AnyTime|b,WifiAvailable,Background|");
    StreamingManager::RestoreWaitAndRetrievingTasks();
    // The key is removed on restoring, so the same queue cannot be restored twice.
    EXPECT_FALSE(Engine::Prefs::HasKey(StreamingManager::RetrieveTaskPrefKey));
    EXPECT_TRUE(StreamingManager::IsGroupWaiting("a"));
    EXPECT_TRUE(StreamingManager::IsGroupWaiting("b"));
    EXPECT_TRUE(log.Contains("Failed to restore streaming task: b,wifiavailable,Background"));
    EXPECT_TRUE(log.Contains("Failed to restore streaming task: x,AnyTime"));

    std::vector<StreamingManager::RetrieveTask> tasks;
    StreamingManager::GetWaitAndRetrievingTasks(tasks);
    EXPECT_EQ(tasks, (std::vector<StreamingManager::RetrieveTask>{
                         {"a", RetrieveTiming::AnyTime, RetrieveType::Background},
                         {"b", RetrieveTiming::WifiAvailable, RetrieveType::Background}}));
    // Writes the queue as it now stands, so the rejected pieces are gone and the text is in the
    // form that restoring accepts.
    StreamingManager::SaveWaitAndRetrievingTasks();
    EXPECT_EQ(Engine::Prefs::GetString(StreamingManager::RetrieveTaskPrefKey),
              "a,AnyTime,Background|b,WifiAvailable,Background|");

    // Same listener key twice: the error, and the second callbacks win.
    int first = 0, second = 0;
    // No frame has run since the restore, so group a is still waiting and both registrations are
    // in place before it can complete.
    StreamingManager::RegisterGroupRetrieveEvent(
        "k", "a", nullptr, [&] { ++first; }, nullptr);
    StreamingManager::RegisterGroupRetrieveEvent(
        "k", "a", nullptr, [&] { ++second; }, nullptr);
    EXPECT_TRUE(log.Contains("Group event listener k on group a exist, overwrite it"));
    std::vector<std::string> completed;
    Subscription<const std::string&> sub(StreamingManager::OnGroupRetrieveCompleted(),
                                         [&](const std::string& g) { completed.push_back(g); });
    ASSERT_TRUE(RunUntil([&] { return completed.size() == 2; }));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    // A ready group asked again only logs.
    completed.clear();
    StreamingManager::RetrieveGroup("a", RetrieveTiming::AnyTime, RetrieveType::Immediately);
    Frames(3);
    EXPECT_TRUE(completed.empty());
}
