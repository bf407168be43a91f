// Text-asset extraction of the packaged config and localization bundles into the
// extraction folder, with the hash record deciding what a later run extracts again.

#include <chrono>
#include <sstream>

#include "resources/Runtime/TextAssetExtractor.hpp"
#include "tests/resources/bundlemanager/BundleManagerFixture.hpp"

namespace fs = std::filesystem;
using namespace Qvn::ResourceManagement;
using Extractor = BundleTextAssetExtractor;

namespace {

// Builds a small package with the content tool once per suite, then runs the extractor on it with
// a new data folder for each test. An extracted asset becomes a file named by its path in lower
// case with '/' turned into '.', and the hash record left by one run steers the next. The
// extractor's state is static, so the fixture resets it before and after each test. The record
// formats are tested in memory, without fixture or tool. The .txt asset and other.ab give the
// extension and bundle filters something to leave out.
constexpr const char* kContent = R"({"platform": "android", "sources": [
  {"name": "Main", "version": "1", "updateType": 2, "autoLoad": true, "inPackage": true, "bundles": [
    {"name": "config.ab", "inPack": true, "assets": [
      {"path": "Assets/Data/Item.bytes", "type": "text", "text": "items"},
      {"path": "Assets/Data/Hero.bytes", "type": "text", "text": "heroes"},
      {"path": "Assets/Data/Readme.txt", "type": "text", "text": "not a table"}]},
    {"name": "localization.ab", "inPack": true, "assets": [
      {"path": "Assets/Loc/en.bytes", "type": "text", "text": "hello"}]},
    {"name": "other.ab", "inPack": true, "assets": [{"path": "Assets/Other/x.bytes", "type": "text", "text": "x"}]}]}]})";

// The bundle manager's fixture with content of its own (package only, no CDN).
class TextExtract : public QvnBundleTest::BundleManagerFixture {
protected:
    // Without a tool path s_txDir stays null; SetUp then skips before using it, and deleting a
    // null pointer at the end does nothing.
    static void SetUpTestSuite() {
        if (std::string(QVN_CONTENT_TOOL).empty()) return;
        s_txDir = new QvnTest::TempDir("tx");
        fs::create_directories(s_txDir->Path() / "src");
        QvnTest::WriteFile(s_txDir->Path() / "src" / "content.json", kContent);
        auto r = QvnResTest::RunProgram({QVN_CONTENT_TOOL, "build", (s_txDir->Path() / "src").string(),
                                         (s_txDir->Path() / "out").string()},
                                        s_txDir->Path());
        if (r.status != 0) ADD_FAILURE() << "content tool failed: " << r.out << r.err;
    }
    static void TearDownTestSuite() {
        delete s_txDir;
        s_txDir = nullptr;
    }
    // The steps depend on each other: the settings name the package and data folders before
    // anything reads them, the loop exists before Await needs it, and the extractor is reset
    // before the bundle manager starts.
    void SetUp() override {
        if (std::string(QVN_CONTENT_TOOL).empty()) GTEST_SKIP() << "qvn-content not built";
        m_dir = std::make_unique<QvnTest::TempDir>("txcase");
        Engine::ApplicationSettings app;
        app.persistentDataPath = (m_dir->Path() / "data").string();
        app.streamingAssetsPath = (s_txDir->Path() / "out" / "package").string();
        app.temporaryCachePath = (m_dir->Path() / "tmp").string();
        ASSERT_FALSE(Engine::Application::Apply(app));
        BundleSourceMgr::SetManifestCachePathForTests((m_dir->Path() / "data" / "ManifestCache").string());
        Engine::BundleCache::SetPath((m_dir->Path() / "cache").string());
        Engine::BuiltinResources::Register("ResourceSettings",
                                           [] { return std::make_shared<ResourceSettings>(); });
        m_loop = std::make_unique<Engine::Loop>();
        ResetWorld();
        Extractor::ResetForTests();
        Await(BundleManager::Initialize());
        // A known hash proves that the package's bundles were found. Otherwise a run that extracts
        // nothing could pass for an up-to-date one.
        ASSERT_FALSE(BundleManager::GetBundleHash("config.ab").empty());
    }
    // The loader has to go before the next test, because the one set below holds a reference to a
    // local variable of its test body.
    void TearDown() override {
        Extractor::ResetForTests();
        Extractor::SetAssetLoader(nullptr);
        BundleManagerFixture::TearDown();
    }

    // Runs one extraction to its end and returns the reported progress values; an empty result
    // means that the run found nothing to do. The callback may hold a reference to the local
    // vector because Await returns after the run is over.
    std::vector<float> Extract() {
        std::vector<float> progress;
        Await(Extractor::ExtractAsync([&progress](float p) { progress.push_back(p); }));
        return progress;
    }
    fs::path Dir() const { return m_dir->Path() / "data" / "extract"; }
    // Throws when the file is missing, so a test takes a stamp while the file exists.
    fs::file_time_type Stamp(const std::string& file) const { return fs::last_write_time(Dir() / file); }

    static inline QvnTest::TempDir* s_txDir = nullptr;
};

}  // namespace

TEST_F(TextExtract, FirstRunWritesTableBundlesAndLaterRunsOnlyWhatChangedOrWentMissing) {
    auto progress = Extract();
    EXPECT_EQ(QvnTest::ReadFile(Dir() / "assets.data.item.bytes"), "items");
    EXPECT_EQ(QvnTest::ReadFile(Dir() / "assets.data.hero.bytes"), "heroes");
    EXPECT_EQ(QvnTest::ReadFile(Dir() / "assets.loc.en.bytes"), "hello");
    EXPECT_FALSE(fs::exists(Dir() / "assets.data.readme.txt")) << "config.ab takes only .bytes";
    EXPECT_FALSE(fs::exists(Dir() / "assets.other.x.bytes")) << "not a table bundle";
    ASSERT_FALSE(progress.empty());
    // Equal neighbours are allowed, a step back is not. The check above for an empty list also
    // guards the first and last elements read below.
    for (size_t i = 1; i < progress.size(); ++i) EXPECT_GE(progress[i], progress[i - 1]);
    // The first report is half of the first of three equal shares: 0.5 / 3, about 0.167.
    EXPECT_FLOAT_EQ(progress[0], 0.5f / 3);
    EXPECT_FLOAT_EQ(progress.back(), 1.f);

    auto hashes = Extractor::ReadBundleHashes();
    ASSERT_TRUE(hashes.Find("config.ab"));
    EXPECT_EQ(hashes.Find("config.ab")->hash, BundleManager::GetHash128("config.ab").ToString());
    // The content above has no bundle of this name, so a table bundle that the package lacks is
    // recorded too.
    EXPECT_TRUE(hashes.Contains("audio.soundbankevents.bytes.ab")) << "every table bundle is recorded";

    // Nothing changed: no run, no report, the record untouched.
    const auto recordStamp = fs::last_write_time(Extractor::BundleHashesFile());
    EXPECT_TRUE(Extract().empty());
    EXPECT_EQ(fs::last_write_time(Extractor::BundleHashesFile()), recordStamp);

    // A deleted file brings its whole bundle back; the other bundle is not written again.
    const auto locStamp = Stamp("assets.loc.en.bytes");
    // The recorded hashes still match here, so the missing file alone has to trigger the
    // extraction.
    fs::remove(Dir() / "assets.data.hero.bytes");
    EXPECT_FALSE(Extract().empty());
    EXPECT_EQ(QvnTest::ReadFile(Dir() / "assets.data.hero.bytes"), "heroes");
    EXPECT_EQ(Stamp("assets.loc.en.bytes"), locStamp);

    // A recorded hash that differs re-extracts that bundle.
    for (auto& h : hashes.hashes)
        if (h.name == "localization.ab") h.hash = std::string(32, '0');
    // The list read after the first run is written back with one hash changed, so the other
    // bundles still match their record.
    QvnTest::WriteFile(Extractor::BundleHashesFile(), hashes.Write());
    // The file has to exist, or its absence would trigger the extraction instead of the hash. The
    // old text also shows that the file is overwritten.
    QvnTest::WriteFile(Dir() / "assets.loc.en.bytes", "stale");
    EXPECT_FALSE(Extract().empty());
    EXPECT_EQ(QvnTest::ReadFile(Dir() / "assets.loc.en.bytes"), "hello");

    // Enabled, streams come from the files; a missing one is an error.
    Extractor::SetEnable(true);
    // Callers ask with the asset path, not with the name of the extracted file.
    EXPECT_TRUE(Extractor::IsExtracted("Assets/Data/Item.bytes"));
    auto in = Extractor::LoadTextStream("Assets/Data/Item.bytes");
    std::stringstream text;
    text << in->rdbuf();
    EXPECT_EQ(text.str(), "items");
    EXPECT_FALSE(Extractor::IsExtracted("Assets/Data/Readme.txt"));
    // The extension filter left this asset out, so there is no file to open.
    EXPECT_THROW(Extractor::LoadTextStream("Assets/Data/Readme.txt"), fs::filesystem_error);
    // Disabled, the path is opened as given.
    Extractor::SetEnable(false);
    auto plain = Extractor::LoadTextStream((Dir() / "assets.loc.en.bytes").string());
    EXPECT_TRUE(static_cast<bool>(*plain));

    Extractor::ClearExtractedFiles();
    EXPECT_FALSE(fs::exists(Dir()));
}

TEST_F(TextExtract, AssetThatCannotBeLoadedLeavesItsBundleUnrecordedSoTheNextRunRetriesIt) {
    bool fail = true;
    Extractor::SetAssetLoader(
        [&fail](const std::string& path) -> std::shared_ptr<const std::vector<uint8_t>> {
            // Null is how a loader reports a failed asset. The flag is captured by reference, so
            // clearing it later repairs the loader already installed.
            if (fail && path == "Assets/Loc/en.bytes") return nullptr;
            std::string text = path == "Assets/Loc/en.bytes" ? "hello" : "t";
            return std::make_shared<const std::vector<uint8_t>>(text.begin(), text.end());
        });
    Extract();
    EXPECT_FALSE(fs::exists(Dir() / "assets.loc.en.bytes"));
    EXPECT_FALSE(Extractor::ReadBundleHashes().Contains("localization.ab"));
    // The failure stays with its own bundle: config.ab was loaded and is recorded in the same run.
    EXPECT_TRUE(Extractor::ReadBundleHashes().Contains("config.ab"));
    fail = false;
    Extract();
    EXPECT_EQ(QvnTest::ReadFile(Dir() / "assets.loc.en.bytes"), "hello");
    EXPECT_TRUE(Extractor::ReadBundleHashes().Contains("localization.ab"));

    // A second run while one is going is refused.
    auto first = Extractor::ExtractAsync(nullptr);
    // With this file gone the second call would have work to do, so an early end for lack of work
    // can't be mistaken for the refusal.
    fs::remove(Dir() / "assets.loc.en.bytes");
    auto second = Extractor::ExtractAsync(nullptr);
    ASSERT_TRUE(m_loop->RunUntil([&] { return first.IsCompleted() && second.IsCompleted(); }, 30));
    // The refusal arrives through the task's result, not as an exception from the call that
    // started it.
    EXPECT_THROW(second.Result(), std::logic_error);
    // Would rethrow a failure of the first run, so this shows that the refused call did it no
    // harm.
    first.Result();
}

TEST(TextExtractRecords, HashRecordAndPatternsRoundTripAndDamageIsBounded) {
    BundleHashes h;
    // The 200-character name is longer than the 127 that a single seven-bit length group can
    // express.
    h.hashes = {{"config.ab", std::string(32, 'a')}, {std::string(200, 'n'), "b"}};
    std::istringstream in(h.Write());
    auto back = BundleHashes::Read(in);
    ASSERT_EQ(back.hashes.size(), 2u);
    EXPECT_EQ(back.hashes[1].name, std::string(200, 'n'));
    // Two entries give the four-byte count 02 00 00 00, low byte first, and "config.ab" gives the
    // length 9. The explicit size keeps the zero bytes in the literal.
    EXPECT_EQ(h.Write().substr(0, 5), std::string("\x02\0\0\0\x09", 5));

    BundleTextAssetExtractPatterns p;
    p.patterns = {{"config.ab", {"bytes", "txt"}}};
    p.assets = {"Assets/a.bytes"};
    BundleTextAssetExtractPatterns q;
    // An entry already present shows that Read replaces the list and doesn't append to it.
    q.assets = {"old"};
    std::istringstream pin(p.Write());
    q.Read(pin);
    ASSERT_EQ(q.patterns.size(), 1u);
    EXPECT_EQ(q.patterns[0].extensions, (std::vector<std::string>{"bytes", "txt"}));
    EXPECT_EQ(q.assets, (std::vector<std::string>{"Assets/a.bytes"}));

    // Damaged records: counts and lengths beyond the bytes that remain are refused.
    const std::string bytes = h.Write();
    // The first input claims 2147483647 entries with no bytes after the count, the second lacks
    // the last byte of the last hash, and the third has one entry whose name length sets all 32
    // bits.
    for (const std::string& bad : {std::string("\xff\xff\xff\x7f", 4), bytes.substr(0, bytes.size() - 1),
                                   std::string("\x01\0\0\0\xff\xff\xff\xff\x0f", 9)}) {
        std::istringstream b(bad);
        EXPECT_THROW(BundleHashes::Read(b), std::runtime_error);
    }

    // A long record cut short keeps what was read, in time linear in its length.
    BundleHashes many;
    many.hashes.resize(200000, BundleHash{"a", "b"});
    std::string cut = many.Write();
    // Removes the one-character hash of the last entry, so 199999 entries remain complete and the
    // last one has to be dropped.
    cut.pop_back();
    std::istringstream cutIn(cut);
    std::vector<BundleHash> partial;
    const auto start = std::chrono::steady_clock::now();
    // The second argument receives the entries read before the throw, which lets a caller use the
    // intact part of a damaged record.
    EXPECT_THROW(BundleHashes::Read(cutIn, &partial), std::runtime_error);
    // A wide limit for under a megabyte of input: slow machines pass, while work that grows with
    // the square of the count would not.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(partial.size(), many.hashes.size() - 1);
}
