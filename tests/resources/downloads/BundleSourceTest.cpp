/*
 * Checks how bundle source lists are parsed, pulled, validated, stored and cleared, without a
 * content server. The tests build sources by hand, install them as the remote or cached list of
 * the static BundleSourceMgr, and answer its manifest requests and completeness questions with
 * lambdas passed to SetServices. Files go to a temporary folder that serves as the manifest cache.
 * Because that manager is shared by the whole process, the fixture points it at a new folder
 * before a test and empties it afterwards. Asynchronous calls are driven by the fixture's loop,
 * and their results are taken through Await.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "engine/Application.hpp"
#include "engine/Bundle/Zip.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "resources/Runtime/Bundle/BundleManifest.hpp"
#include "resources/Runtime/Bundle/BundleSource.hpp"
#include "support/TestSupport.hpp"

using namespace Qvn::ResourceManagement;
namespace fs = std::filesystem;

namespace {

// autoLoad is off unless a test asks for it. The round-trip test sets it on one source, so that
// losing the flag in the file would show up in Equals.
std::shared_ptr<BundleSource> Source(std::string name, std::string version, UpdateType type,
                                     bool autoLoad = false) {
    auto s = std::make_shared<BundleSource>();
    s->name = std::move(name);
    s->version = std::move(version);
    s->update_type = type;
    s->autoLoad = autoLoad;
    return s;
}

std::shared_ptr<BundleSourceManifest> List(std::vector<std::shared_ptr<BundleSource>> sources) {
    auto m = std::make_shared<BundleSourceManifest>();
    m->sources = std::move(sources);
    return m;
}

class BundleSources : public ::testing::Test {
protected:
    void SetUp() override {
        BundleSourceMgr::SetManifestCachePathForTests(m_dir.Path().string());
        m_loop = std::make_unique<Engine::Loop>();
    }
    void TearDown() override {
        // The loop goes before the services and lists are cleared, so it can't step any work
        // against a half-cleared manager.
        m_loop.reset();
        // The lambdas installed by the tests capture locals of the test body by reference. Those
        // locals are gone by now, so the services must not outlive the test.
        BundleSourceMgr::SetServices({});
        BundleSourceMgr::SetManifestCachePathForTests("");
        BundleSourceMgr::SetRemote(nullptr);
        BundleSourceMgr::SetCached(nullptr);
        BundleSourceMgr::SetLocal(nullptr);
    }
    template <class T>
    T Await(Engine::Task<T> task) {
        // EXPECT instead of ASSERT, because the fatal form needs a function that returns void and
        // this one returns T.
        EXPECT_TRUE(m_loop->RunUntil([&] { return task.IsCompleted(); }, 10));
        return task.Result();
    }
    QvnTest::TempDir m_dir{"sources"};
    std::unique_ptr<Engine::Loop> m_loop;
};

// Versions compare as numbers, not as text: "12;9, 10" gives 12, where a text comparison would
// pick 9. Both ';' and ',' separate, and the pieces are trimmed, yet a lone " 5 " comes back from
// LatestVersion with its spaces.
TEST(BundleSourceVersions, SplitAndLatest) {
    struct Case {
        std::string version;
        std::vector<std::string> pieces;
        std::string latest;  // "!" = format error
    };
    const Case cases[] = {
        {"7", {"7"}, "7"},
        {"12;9, 10", {"12", "9", "10"}, "12"},
        {" 5 ", {"5"}, " 5 "},
        {"1;;2", {"1", "", "2"}, "!"},
        {"3;x", {"3", "x"}, "!"},
        {"03,3", {"03", "3"}, "3"},  // equal values: the last one
        {"-1;-5", {"-1", "-5"}, "-1"},
    };
    for (const auto& c : cases) {
        BundleSource s;
        s.version = c.version;
        EXPECT_EQ(s.SplitVersions(), c.pieces) << c.version;
        // One bad piece spoils the whole string: "3;x" throws although 3 alone would parse, and
        // "1;;2" throws for its empty middle piece.
        if (c.latest == "!")
            EXPECT_THROW(s.LatestVersion(), std::invalid_argument) << c.version;
        else
            EXPECT_EQ(s.LatestVersion(), c.latest) << c.version;
    }
    // Equality goes by field values, so two separate objects match until autoLoad differs. A null
    // argument is allowed and compares unequal.
    BundleSource a, b;
    a.name = b.name = "main";
    a.version = b.version = "3";
    EXPECT_TRUE(a.Equals(&b));
    b.autoLoad = true;
    EXPECT_FALSE(a.Equals(&b));
    EXPECT_FALSE(a.Equals(nullptr));
}

// Two overlapping pulls share one set of requests, sent in rising numeric order whatever the order
// in the version string.
TEST_F(BundleSources, PullsInVersionOrderOnceAndWaitsForThePullInFlight) {
    std::vector<std::string> asked;
    // The test answers these by hand, which lets it hold the requests open and choose how each one
    // ends.
    std::vector<Engine::TaskCompletionSource<std::shared_ptr<BundleManifest>>> pending;
    BundleSourceMgr::SetServices({.requestManifest = [&](const std::string& name, const std::string& v) {
        asked.push_back(name + "/" + v);
        pending.emplace_back();
        return pending.back().Task();
    }});
    auto s = Source("hotfix", "12;9, 10", UpdateType::UpdateInGame);
    auto first = s->PullBundleManifest();
    auto second = s->PullBundleManifest();
    // The loop has not run yet, so the requests must go out within the PullBundleManifest call
    // itself, and the second call must add none.
    EXPECT_EQ(asked, (std::vector<std::string>{"hotfix/9", "hotfix/10", "hotfix/12"}));
    m_loop->Run(2);
    EXPECT_FALSE(second.IsCompleted());  // not done while requests are out
    // The manifests are marked with the request index, not the source version: 0 answers version
    // 9, 1 answers version 10 with null, 2 answers version 12. The failed one is left out, so the
    // marks 0 and 2 remain, in request order.
    for (size_t i = 0; i < pending.size(); ++i) {
        auto m = i == 1 ? nullptr : std::make_shared<BundleManifest>();  // version 10 fails
        if (m) m->SetVersion(static_cast<int64_t>(i));
        pending[i].TrySetResult(m);
    }
    Await(second);
    ASSERT_EQ(s->manifests->size(), 2u);
    EXPECT_EQ((*s->manifests)[0]->Version(), 0);
    EXPECT_EQ((*s->manifests)[1]->Version(), 2);
    // A later pull asks for nothing, not even for version 10, which failed: the count stays at
    // three.
    Await(s->PullBundleManifest());
    EXPECT_EQ(asked.size(), 3u);
}

// The objects read back are new, so they are compared with Equals and not by pointer. The file
// itself is a zip archive with a single entry.
TEST_F(BundleSources, FileRoundTripAndDamagedFiles) {
    auto list = List({Source("main", "3", UpdateType::UpdateInLogo, true),
                      Source("hotfix", "4;5", UpdateType::UpdateInGame)});
    auto path = m_dir.Path() / "sourceManifest_x";
    BundleSourceManifest::Serialize(path, *list);
    auto back = BundleSourceManifest::Deserialize(path);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->sources.size(), 2u);
    for (size_t i = 0; i < 2; ++i) EXPECT_TRUE(back->sources[i]->Equals(list->sources[i].get()));
    auto bytes = QvnTest::ReadFile(path);
    auto reader = Engine::Zip::Reader::Open({bytes.begin(), bytes.end()});
    ASSERT_EQ(reader->EntryCount(), 1u);
    EXPECT_EQ(reader->EntryName(0), "BundleDatas");

    // Capturing starts after the good read, so the failure message can only come from the reads
    // below.
    Engine::LogCapture log;
    QvnTest::WriteFile(m_dir.Path() / "empty", std::string());
    EXPECT_EQ(BundleSourceManifest::Deserialize(m_dir.Path() / "empty"), nullptr);
    EXPECT_EQ(BundleSourceManifest::Deserialize(m_dir.Path() / "missing"), nullptr);
    EXPECT_TRUE(log.Contains("Deserialize BundleSourceManifest failed: "));
    std::vector<uint8_t> garbage{1, 2, 3};
    // The ways in differ on bad bytes: the span overload throws, while DeserializeNative returns
    // null. A caller of the first must be ready to catch.
    EXPECT_THROW(BundleSourceManifest::Deserialize(std::span<const uint8_t>(garbage)), std::exception);
    EXPECT_EQ(BundleSourceManifest::DeserializeNative(garbage), nullptr);
}

TEST_F(BundleSources, ValidRemoteList) {
    // "complete" sources: every pulled manifest present. The fake says yes for names in `ok`.
    std::vector<std::string> ok;
    // Requests succeed at once with an empty manifest, so whether a source counts as complete
    // depends on the fake predicate alone.
    BundleSourceMgr::SetServices({
        .requestManifest =
            [](const std::string&, const std::string&) {
                return Engine::FromResult(std::make_shared<BundleManifest>());
            },
        .isAllBundlesInPackOrCached =
            [&](const BundleSource& s) {
                return std::find(ok.begin(), ok.end(), s.name + "@" + s.version) != ok.end();
            },
    });
    BundleSourceMgr::SetRemote(List({
        Source("off", "1", UpdateType::UpdateDisabled),
        Source("demand", "1", UpdateType::UpdateOnDemand),
        Source("game", "2", UpdateType::UpdateInGame),      // complete remotely
        Source("fallback", "3", UpdateType::UpdateInGame),  // incomplete; cached one complete
        Source("lost", "3", UpdateType::UpdateInGame),      // cached one is on demand
        Source("../evil", "1", UpdateType::UpdateInLogo),   // refused on assignment
        Source("badver", "1;../2", UpdateType::UpdateInLogo),
    }));
    BundleSourceMgr::SetCached(List({Source("fallback", "2", UpdateType::UpdateInGame),
                                     Source("lost", "2", UpdateType::UpdateOnDemand)}));
    // The predicate holds the vector by reference, so filling it now still takes effect. lost@2 is
    // listed on purpose: it is complete, so its on-demand type must be what keeps it from
    // replacing lost@3. demand@1 is not listed and is kept all the same.
    ok = {"game@2", "fallback@2", "lost@2"};
    auto valid = Await(BundleSourceMgr::GetValidRemoteBundleSourceManifest());
    std::vector<std::string> got;
    for (const auto& s : valid->sources) got.push_back(s->name + "@" + s->version);
    EXPECT_EQ(got, (std::vector<std::string>{"demand@1", "game@2", "fallback@2"}));
    // Because the pointer is the cached list's own, a change made to this source through the
    // result also changes the cached list.
    EXPECT_EQ(valid->Get("fallback"), BundleSourceMgr::Cached()->Get("fallback"));  // shared, not copied
}

// Clearing measures the cache against the remote list. Remote main is "4;5", so main/3 goes and
// main/4 stays; gone has no remote source, and off is disabled there although its cached entry is
// not.
TEST_F(BundleSources, ClearAndSaveKeepTheCurrentFileUntilReplaced) {
    const auto root = m_dir.Path();
    for (const char* f : {"main/3", "main/4", "gone/1", "off/1"}) {
        fs::create_directories((root / f).parent_path());
        QvnTest::WriteFile(root / f, "m");
    }
    const std::string current = BundleSourceMgr::GetCachedSourceManifestPath();
    std::string version = Engine::Application::Version();
    // The application version is part of the file name with dots turned into underscores, so 1.2
    // would give sourceManifest_1_2.
    std::replace(version.begin(), version.end(), '.', '_');
    EXPECT_EQ(fs::path(current).filename().string(), "sourceManifest_" + version);
    // Acts as the list of another application version; the test relies on the running version not
    // being 0.9.
    QvnTest::WriteFile(root / "sourceManifest_0_9", "old");
    BundleSourceManifest::Serialize(current, *List({Source("main", "3;4", UpdateType::UpdateInLogo)}));

    BundleSourceMgr::SetRemote(List(
        {Source("main", "4;5", UpdateType::UpdateInLogo), Source("off", "1", UpdateType::UpdateDisabled)}));
    BundleSourceMgr::SetCached(
        List({Source("main", "3;4", UpdateType::UpdateInLogo), Source("gone", "1", UpdateType::UpdateInLogo),
              Source("off", "1", UpdateType::UpdateInLogo)}));
    Await(BundleSourceMgr::ClearExpiredCacheFiles());
    EXPECT_FALSE(fs::exists(root / "main/3"));
    EXPECT_TRUE(fs::exists(root / "main/4"));
    EXPECT_FALSE(fs::exists(root / "gone"));
    EXPECT_FALSE(fs::exists(root / "off"));
    EXPECT_FALSE(fs::exists(root / "sourceManifest_0_9"));
    EXPECT_TRUE(fs::exists(current));

    // Saving puts the remote list in place of the old file and of the cached list in memory. The
    // disabled source is not written, which leaves one entry.
    Await(BundleSourceMgr::SaveRemoteSourceManifestToCache(true));
    auto saved = BundleSourceManifest::Deserialize(fs::path(current));
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->sources.size(), 1u);
    EXPECT_EQ(saved->sources[0]->version, "4;5");
    EXPECT_EQ(BundleSourceMgr::Cached()->sources[0]->version, "4;5");
    EXPECT_TRUE(BundleSourceMgr::Cached()->sources[0]->manifests);  // pulled after the refresh
}

// Nothing is stored in the cache folder beforehand. Init must still leave non-null lists, so that
// code after it can walk the sources without a null check; the failed load shows in the log.
TEST_F(BundleSources, InitFallsBackToEmptyLists) {
    Engine::LogCapture log;
    Await(BundleSourceMgr::Init());
    ASSERT_TRUE(BundleSourceMgr::Local());
    ASSERT_TRUE(BundleSourceMgr::Cached());
    EXPECT_TRUE(BundleSourceMgr::Cached()->sources.empty());
    EXPECT_TRUE(log.Contains("Failed to load bundleSource manifest: "));
}

}  // namespace
