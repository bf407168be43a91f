// Text assets read through the facade and extracted into files: extract paths (hostile
// ones refused), the extract cache keyed by bundle hash, bundle extraction shared by
// concurrent requests, and the upgrade of a bundle with streamed assets.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/Log.hpp"
#include "resources/Runtime/Asset/AssetManager.hpp"
#include "resources/Runtime/Asset/ResourceMgr.hpp"
#include "resources/Runtime/Asset/TextAssetExtract.hpp"
#include "resources/Runtime/Streaming/StreamingGroup.hpp"
#include "resources/Runtime/TextAssetExtractor.hpp"
#include "tests/resources/bundlemanager/BundleManagerFixture.hpp"

using namespace QvnBundleTest;
using Qvn::ResourceMgr;

namespace {

std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The facade started over the bundle manager's content, with "Assets/" as project root.
class AssetTextExtract : public BundleManagerFixture {
protected:
    void SetUp() override {
        BundleManagerFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        Engine::BuiltinResources::Register("ResourceSettings", [] {
            auto s = std::make_shared<ResourceSettings>();
            s->projectRoot = "Assets/";
            return s;
        });
        ResetSettings();
        AssetManager::SetAssetRootPath(s_cdn->Nginx().BaseUrl());
        Await(ResourceMgr::Init());
        ASSERT_TRUE(ResourceMgr::Initialized());
        m_extract = m_dir->Path() / "data" / "extract";
    }
    void TearDown() override {
        if (m_loop) {
            ResourceMgr::Release();
            AssetManager::UnloadAll();
            AssetManager::SetImplForTests(nullptr);
        }
        TextAssetExtract::ResetForTests();
        BundleManager::SetUpgradeServices({});
        StreamingGroup::SetTraceAssetDownload(nullptr);
        BundleTextAssetExtractor::SetAssetLoader(nullptr);
        Qvn::Settings::SerializedUtils::SetSerializedLoader(nullptr);
        BundleManagerFixture::TearDown();
    }
    // Pulls the remote sources given (on demand or boot-time) into the merged manifest.
    void Pull(std::vector<std::shared_ptr<BundleSource>> sources,
              UpdateType type = UpdateType::UpdateOnDemand) {
        ResourceMgr::Refresh();
        BundleSourceMgr::SetRemote(Sources(std::move(sources)));
        Await(ResourceMgr::PullManifest({type}));
    }
    // The loaded handles and bundles go, so the next read loads the current manifest's bundle.
    static void DropLoaded() {
        AssetManager::UnloadAll();
        BundleManager::UnloadAllBundles(true);
    }
    std::string Hashed(const std::string& folder, const std::string& bundle, const std::string& ext) const {
        return (m_extract / folder / (BundleManager::GetBundleHash(bundle) + ext)).string();
    }
    static std::vector<std::string> Files(const fs::path& dir) {
        std::vector<std::string> names;
        if (fs::is_directory(dir))
            for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    fs::path m_extract;
};

TEST_F(AssetTextExtract, ExtractPathsKeepTheAssetsFoldersAndRefuseEscapes) {
    Pull({Source("extra", "4", UpdateType::UpdateOnDemand)});
    ASSERT_FALSE(BundleManager::GetBundleHash("remote.ab").empty());
    const std::string root = m_extract.string();
    struct Case {
        std::string assetPath;
        std::string expected;  // empty: refused
    } cases[] = {
        {"Assets/Remote/r.txt", Hashed("Remote/r", "remote.ab", ".txt")},
        {"Config/item.bytes", root + "/Config/item.bytes"},         // no bundle: the plain path
        {"//Config/./item.bytes", root + "/Config/item.bytes"},     // normalised
        {"Config/Assets/item.bytes", root + "/Config/item.bytes"},  // every project-root occurrence goes
        {"../evil.txt", ""},
        {"Config/../../evil.txt", ""},
        {"Assets/../../evil.txt", ""},
        {"..", ""},
        {"", ""},
        {"/", ""},
        {"Assets/", ""},
        {std::string("a\0b", 3), ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TextAssetExtract::GetExtractPath(c.assetPath), c.expected)
            << "asset path '" << c.assetPath << "'";
        if (c.expected.empty()) {
            EXPECT_EQ(TextAssetExtract::EnsureExtractPath(c.assetPath, ""), "") << c.assetPath;
        }
    }

    // Preparing a path deletes nothing outside the asset's own hashed folder: not the
    // persistent folder a hostile path points at, not the bulk extractor's files beside a
    // plain path in the extract root, not the extract root under a hashed one.
    const fs::path victim = m_dir->Path() / "data" / "victim.txt";
    fs::create_directories(m_extract / "Remote");
    QvnTest::WriteFile(victim, "keep");
    QvnTest::WriteFile(m_extract / "BundleHashes", "keep");
    QvnTest::WriteFile(m_extract / "Remote" / "other.txt", "keep");
    EXPECT_EQ(TextAssetExtract::EnsureExtractPath("../victim.txt", ""), "");
    EXPECT_EQ(TextAssetExtract::EnsureExtractPath("item.bytes", ""), root + "/item.bytes");
    EXPECT_EQ(TextAssetExtract::EnsureExtractPath("Assets/Remote/r.txt", ""),
              Hashed("Remote/r", "remote.ab", ".txt"));
    EXPECT_TRUE(fs::exists(victim));
    EXPECT_TRUE(fs::exists(m_extract / "BundleHashes"));
    EXPECT_TRUE(fs::exists(m_extract / "Remote" / "other.txt"));
    EXPECT_TRUE(fs::is_directory(m_extract / "Remote" / "r"));

    // In the asset's own folder: an existing target goes alone; without one, the older
    // extractions under other hashes go.
    const fs::path target = Hashed("Remote/r", "remote.ab", ".txt");
    const fs::path older = m_extract / "Remote" / "r" / "0123.txt";
    QvnTest::WriteFile(target, "old");
    QvnTest::WriteFile(older, "older");
    EXPECT_EQ(TextAssetExtract::EnsureExtractPath("Assets/Remote/r.txt", ""), target.string());
    EXPECT_FALSE(fs::exists(target));
    EXPECT_TRUE(fs::exists(older));
    EXPECT_EQ(TextAssetExtract::EnsureExtractPath("Assets/Remote/r.txt", ""), target.string());
    EXPECT_FALSE(fs::exists(older));
}

TEST_F(AssetTextExtract, StreamsGiveBackTheirOneReferenceAndMissingAssetsYieldNothing) {
    auto stream = TextAssetExtract::LoadTextUnmanagedStream("Assets/Common/hello.txt");
    ASSERT_TRUE(stream);
    auto handle = AssetManager::FindAsset("Assets/Common/hello.txt");
    ASSERT_TRUE(handle);
    EXPECT_EQ(handle->references, 1);
    EXPECT_EQ(Text(std::vector<uint8_t>(stream->Bytes().begin(), stream->Bytes().end())), "v1");
    stream->Dispose();
    stream->Dispose();
    EXPECT_EQ(handle->references, 0) << "exactly one reference given back";
    EXPECT_TRUE(handle->assetUnloadable);
    EXPECT_EQ(stream->Length(), 0);

    EXPECT_EQ(TextAssetExtract::LoadText("Assets/Common/hello.txt"), "v1");
    EXPECT_EQ(TextAssetExtract::LoadText("Assets/Missing.txt"), "");
    EXPECT_FALSE(TextAssetExtract::LoadTextBytes("Assets/Missing.txt"));
    EXPECT_TRUE(TextAssetExtract::LoadTextBytesFromCache("Assets/Missing.txt").empty());

    // A sprite is not a text: nothing, and its reference is not kept.
    EXPECT_FALSE(TextAssetExtract::LoadTextUnmanagedStream("Assets/UI/icon.png"));
    auto sprite = AssetManager::FindAsset("Assets/UI/icon.png");
    ASSERT_TRUE(sprite);
    EXPECT_EQ(sprite->references, 0);

    // The awaitable form holds its reference the same way.
    auto loaded =
        Await(TextAssetExtract::LoadTextUnmanagedStreamAsync(std::string("Assets/Common/hello.txt")));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(handle->references, 1);
    loaded.reset();
    EXPECT_EQ(handle->references, 0) << "a dropped stream disposes itself";

    // The callback form calls back only with a text.
    std::vector<std::string> calls;
    for (const char* path : {"Assets/Common/hello.txt", "Assets/Missing.txt", "Assets/UI/icon.png"})
        TextAssetExtract::LoadTextUnmanagedStreamAsync(path, [&calls, path](TextAssetExtract::StreamPtr s) {
            calls.push_back(std::string(path) + "=" + std::to_string(s ? s->Length() : -1));
            s->Dispose();
        });
    Frames(20);
    EXPECT_EQ(calls, std::vector<std::string>{"Assets/Common/hello.txt=2"});
    EXPECT_EQ(handle->references, 0);
}

TEST_F(AssetTextExtract, CachedFileIsReusedAndReplacedWhenTheBundleHashChanges) {
    Pull({Source("dlc", "3", UpdateType::UpdateOnDemand)});
    const std::string asset = "Assets/Dlc/d.txt";
    const std::string first = TextAssetExtract::GetExtractPath(asset);
    ASSERT_EQ(first, Hashed("Dlc/d", "dlc.ab", ".txt"));
    // A temporary file left by a crash is never taken for the extracted file.
    const fs::path folder = fs::path(first).parent_path();
    QvnTest::WriteFile(first + ".999-1.tmp", "dl");

    EXPECT_EQ(Text(TextAssetExtract::LoadTextBytesFromCache(asset)), "dlc3");
    EXPECT_EQ(QvnTest::ReadFile(first), "dlc3");
    EXPECT_EQ(Files(folder), std::vector<std::string>{fs::path(first).filename().string()})
        << "the leftover is cleared";

    // The second read is the file: no bundle, no handle.
    DropLoaded();
    QvnTest::WriteFile(first, "from file");
    EXPECT_EQ(Text(TextAssetExtract::LoadTextBytesFromCache(asset)), "from file");
    EXPECT_FALSE(AssetManager::FindAsset(asset));

    // A new bundle version: a new file, the old one gone.
    DropLoaded();
    Pull({Source("dlc", "5", UpdateType::UpdateOnDemand)});
    const std::string second = TextAssetExtract::GetExtractPath(asset);
    ASSERT_NE(second, first);
    EXPECT_EQ(Text(TextAssetExtract::LoadTextBytesFromCache(asset)), "dlc5");
    EXPECT_EQ(QvnTest::ReadFile(second), "dlc5");
    EXPECT_FALSE(fs::exists(first));
    EXPECT_EQ(Files(folder).size(), 1u);
}

TEST_F(AssetTextExtract, SynchronousExtractionWritesTheFileAndSkipsAssetsToDownload) {
    Pull({Source("extra", "4", UpdateType::UpdateOnDemand)});
    const size_t hits = Hits("/content/");
    EXPECT_FALSE(TextAssetExtract::Extract("Assets/Remote/r.txt", "", true)) << "would need a download";
    EXPECT_EQ(Hits("/content/"), hits);
    EXPECT_FALSE(AssetManager::FindAsset("Assets/Remote/r.txt"));

    EXPECT_TRUE(TextAssetExtract::Extract("Assets/Common/hello.txt", "", true));
    EXPECT_EQ(QvnTest::ReadFile(TextAssetExtract::GetExtractPath("Assets/Common/hello.txt")), "v1");
    const fs::path own = m_dir->Path() / "own.txt";
    EXPECT_TRUE(TextAssetExtract::Extract("Assets/Remote/r.txt", own.string(), false));
    EXPECT_EQ(QvnTest::ReadFile(own), "remote");
    EXPECT_EQ(AssetManager::FindAsset("Assets/Remote/r.txt")->references, 0);
}

TEST_F(AssetTextExtract, ConcurrentBundleExtractionsShareOneRun) {
    Pull({Source("extra", "4", UpdateType::UpdateOnDemand)});
    auto first = TextAssetExtract::ExtractBundleAsync("remote.ab", false, false);
    auto second = TextAssetExtract::ExtractBundleAsync("remote.ab", false, false);
    EXPECT_TRUE(TextAssetExtract::IsExtracting("remote.ab"));
    EXPECT_FALSE(second.IsCompleted()) << "the second request awaits the running one";
    EXPECT_TRUE(Await(second));
    EXPECT_TRUE(first.IsCompleted());
    EXPECT_TRUE(first.Result());
    EXPECT_FALSE(TextAssetExtract::IsExtracting("remote.ab"));
    EXPECT_EQ(QvnTest::ReadFile(TextAssetExtract::GetExtractPath("Assets/Remote/r.txt")), "remote");
    EXPECT_EQ(QvnTest::ReadFile(TextAssetExtract::GetExtractPath("Assets/Remote/q.txt")), "q");
}

TEST_F(AssetTextExtract, AFailedCopyFailsTheBundleButTheOtherAssetsAreStillExtracted) {
    Pull({Source("extra", "4", UpdateType::UpdateOnDemand)});
    // A folder where r.txt's file goes: the rename onto it fails on the worker.
    const fs::path blocked = TextAssetExtract::GetExtractPath("Assets/Remote/r.txt");
    fs::create_directories(blocked / "x");

    auto safe = TextAssetExtract::ExtractBundleAsync("remote.ab", false, true);
    EXPECT_FALSE(Await(safe));
    EXPECT_EQ(QvnTest::ReadFile(TextAssetExtract::GetExtractPath("Assets/Remote/q.txt")), "q");
    EXPECT_EQ(Files(blocked.parent_path()), std::vector<std::string>{blocked.filename().string()})
        << "no partial temporary file is left";

    // Without safe the failure reaches every awaiter as an error.
    auto first = TextAssetExtract::ExtractBundleAsync("remote.ab", false, false);
    auto second = TextAssetExtract::ExtractBundleAsync("remote.ab", false, false);
    EXPECT_TRUE(RunUntil([&] { return first.IsCompleted() && second.IsCompleted(); }, 30));
    EXPECT_THROW(first.Result(), std::system_error);
    EXPECT_THROW(second.Result(), std::system_error);
    EXPECT_FALSE(TextAssetExtract::IsExtracting("remote.ab"));
}

// A target that cannot be prepared faults the asset's extraction even with safe: the bundle's
// safe extraction then stops there, quietly, and answers false.
TEST_F(AssetTextExtract, AnUnpreparableTargetEndsASafeBundleExtractionWithFalse) {
    Pull({Source("extra", "4", UpdateType::UpdateOnDemand)});
    // A plain file where r.txt's folder goes.
    const fs::path folder = fs::path(TextAssetExtract::GetExtractPath("Assets/Remote/r.txt")).parent_path();
    fs::create_directories(folder.parent_path());
    QvnTest::WriteFile(folder, "in the way");
    Engine::LogCapture log;
    auto safe = TextAssetExtract::ExtractBundleAsync("remote.ab", false, true);
    EXPECT_FALSE(Await(safe));
    EXPECT_FALSE(log.Contains("Failed to extract bundle"));
    EXPECT_FALSE(TextAssetExtract::IsExtracting("remote.ab"));

    auto unsafe = TextAssetExtract::ExtractBundleAsync("remote.ab", false, false);
    EXPECT_TRUE(RunUntil([&] { return unsafe.IsCompleted(); }, 30));
    EXPECT_TRUE(unsafe.IsFaulted());
}

TEST_F(AssetTextExtract, UpgradeOfAStreamedBundleExtractsItsAssets) {
    Pull({Source("Main", "2", UpdateType::UpdateInLogo, true)}, UpdateType::UpdateInLogo);
    auto changed = BundleManager::GetChangedList();
    auto* record = changed.Find("common.ab");
    ASSERT_TRUE(record && *record);
    (*record)->isStreamedAssets = true;
    std::vector<RetrieveResult> errors;
    std::optional<bool> finished;
    Await(BundleManager::UpgradeChangedBundles([](float, float) {}, [&](bool ok) { finished = ok; },
                                               [&](RetrieveResult r) {
                                                   errors.push_back(r);
                                                   return Engine::CompletedTask();
                                               }));
    EXPECT_EQ(finished, std::optional<bool>(true));
    for (const auto& e : errors) ADD_FAILURE() << "upgrade error: " << e.Error;
    // The file is named by the new bundle hash (its content is what the asset loads give).
    EXPECT_TRUE(fs::is_regular_file(Hashed("Common/hello", "common.ab", ".txt")));
    EXPECT_FALSE(TextAssetExtract::IsExtracting("common.ab"));
}

// Two upgrades in a row move common.ab to a new hash each time: every read through the facade
// after an upgrade gives that version's text, also through the extract cache, whose file
// under the new hash holds the new text.
TEST_F(AssetTextExtract, EachUpgradeReadsTheNewVersionsText) {
    const std::string asset = "Assets/Common/hello.txt";
    EXPECT_EQ(ResourceMgr::LoadText(asset), "v1");
    EXPECT_EQ(Text(ResourceMgr::LoadTextBytesFromCache(asset)), "v1");
    for (const std::string version : {"2", "3"}) {
        SCOPED_TRACE("version " + version);
        Pull({Source("Main", version, UpdateType::UpdateInLogo, true)}, UpdateType::UpdateInLogo);
        ASSERT_EQ(BundleManager::ChangedCount(), 1u);
        std::optional<bool> finished;
        Await(ResourceMgr::UpdateChanges([](float, float) {}, [&](bool ok) { finished = ok; },
                                         [](RetrieveResult r) {
                                             ADD_FAILURE() << "upgrade error: " << r.Error;
                                             return Engine::CompletedTask();
                                         }));
        ASSERT_EQ(finished, std::optional<bool>(true));
        // As the boot flow does after the update: the downloaded manifests enter the merge.
        Await(ResourceMgr::PullManifest({UpdateType::UpdateInLogo}));
        EXPECT_EQ(BundleManager::GetBundleHash("common.ab"),
                  CdnManifest("Main", version)->GetBundleData("common.ab")->bundleHash);
        const std::string expected = "v" + version;
        // The extract file under the new hash is written from the new bundle, so it stays
        // right after everything is unloaded.
        EXPECT_EQ(Text(ResourceMgr::LoadTextBytesFromCache(asset)), expected);
        EXPECT_EQ(QvnTest::ReadFile(Hashed("Common/hello", "common.ab", ".txt")), expected);
        EXPECT_EQ(ResourceMgr::LoadText(asset), expected);
        DropLoaded();
        EXPECT_EQ(ResourceMgr::LoadText(asset), expected);
        EXPECT_EQ(Text(ResourceMgr::LoadTextBytesFromCache(asset)), expected);
    }
}

}  // namespace
