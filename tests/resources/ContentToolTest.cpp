// The content tool end to end: it builds the fixture folder into a content-server tree and
// a package folder; nginx serves the tree; the manifests, bundles and source manifest it
// wrote read back with the values of the files themselves.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/Bundle/AssetBundle.hpp"
#include "resources/Runtime/Bundle/BundleManifest.hpp"
#include "resources/Runtime/Bundle/SourceManifestFile.hpp"
#include "resources/Runtime/Utility/HashHelper.hpp"
#include "support/Nginx.hpp"
#include "tests/resources/ResourceTestUtil.hpp"

using namespace Qvn::ResourceManagement;
namespace fs = std::filesystem;

#ifndef QVN_CONTENT_TOOL
#define QVN_CONTENT_TOOL ""
#endif

namespace {

// The order is source folder, then output folder. The caller checks the status and both outputs,
// since the refusal test below expects a failure.
QvnResTest::RunResult Tool(const fs::path& src, const fs::path& out, const fs::path& dir) {
    return QvnResTest::RunProgram({QVN_CONTENT_TOOL, "build", src.string(), out.string()}, dir);
}

fs::path Fixture() { return QvnTest::SourceDir() / "tests/fixtures/resources/content"; }

}  // namespace

// The tree and the package are checked before nginx or python are needed. The skip for those two
// therefore stands near the end, and the checks above it have already run by then.
TEST(ContentTool, BuildsATreeThatNginxServes) {
    if (std::string(QVN_CONTENT_TOOL).empty()) GTEST_SKIP() << "qvn-content not built";
    QvnTest::TempDir dir;
    auto out = dir / "out";
    auto r = Tool(Fixture(), out, dir.Path());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // The numbers follow from the fixture's content, so a bundle, version or in-pack flag changed
    // there can change this line too. How bundles and files are counted is traced in
    // CountsFilesOnDiskWhenVersionsShareABundle.
    EXPECT_NE(r.out.find("built 5 bundles, 3 manifests, 12 files"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("wrote " + (out / "cdn/android/manifest/Main/1").string()), std::string::npos)
        << r.out;

    // Every bundle of every manifest is in the tree under its hash, with its CRC and size.
    auto cdn = out / "cdn/android";
    // These are the three manifests counted in the tool's output. A version added to the fixture
    // has to be added here as well, or its bundles go unchecked.
    std::vector<std::pair<std::string, std::string>> versions = {
        {"Main", "1"}, {"Main", "2"}, {"hotfix", "7"}};
    for (const auto& [source, version] : versions) {
        auto m = BundleManifest::CreateFromFile(cdn / "manifest" / source / version);
        ASSERT_TRUE(m);
        for (const auto& [name, d] : m->Datas()) {
            // Content files are stored by hash, in a folder named after its first two characters:
            // a hash starting 0123 lies at content/01/0123... with no bundle name in the path.
            auto file = cdn / "content" / d->bundleHash.substr(0, 2) / d->bundleHash;
            ASSERT_TRUE(fs::exists(file)) << name;
            // Hash, CRC and size are worked out again from the file on disk, so a manifest written
            // from other bytes than the stored ones is found out.
            EXPECT_EQ(HashHelper::GetMD5(file.string()), d->bundleHash) << name;
            EXPECT_EQ(HashHelper::GetCRC32(file.string()), d->bundleCrc) << name;
            EXPECT_EQ(static_cast<int64_t>(fs::file_size(file)), d->bundleSize) << name;
            auto bundle = Engine::AssetBundle::LoadFromFile(file);
            ASSERT_TRUE(bundle) << name;
            // The file name is the hash, so the bundle's own name has to come from inside the
            // file.
            EXPECT_EQ(bundle->Name(), name);
        }
    }
    auto main1 = BundleManifest::CreateFromFile(cdn / "manifest/Main/1");
    EXPECT_EQ(main1->GetBundleName("Assets/UI/Atlas/Main/ok.png")->bundleName, "ui.main.ab");
    // The sprite's own path leads to the atlas that holds it, while the lookup by atlas below
    // takes the short name "Main". Both must end at the same .spriteatlas path.
    EXPECT_EQ(main1->GetSpriteInfo("Assets/UI/Atlas/Main/ok.png")->atlasPath,
              "Assets/UI/Atlas/Main.spriteatlas");
    EXPECT_EQ(main1->GetAtlasPath("Main"), "Assets/UI/Atlas/Main.spriteatlas");
    // The groups are compared in order, so "ui" before "boot" is part of what is checked.
    EXPECT_EQ(main1->GetBundleData("ui.main.ab")->Groups(), (std::vector<std::string>{"ui", "boot"}));
    EXPECT_EQ(main1->GetBundleData("ui.main.ab")->bundleDependencies, std::vector<std::string>{"common.ab"});
    // The address group is set on the class, not on main1, so it would stay in force for other
    // manifests and later tests. That is why it is set again right after the lookup.
    BundleManifest::SetAddressGroup("hd");
    EXPECT_EQ(main1->GetAssetPath("icon"), "Assets/UI/icon_hd.png");
    BundleManifest::SetAddressGroup("");
    auto main2 = BundleManifest::CreateFromFile(cdn / "manifest/Main/2");
    // Same bundle name, different hash: the two versions get separate content files and can lie
    // side by side in one tree.
    EXPECT_NE(main1->GetBundleData("common.ab")->bundleHash, main2->GetBundleData("common.ab")->bundleHash);
    // common.ab, whose hash differs between the versions, must be the single entry. A second one
    // would mean that the tool's output varies for content that did not change.
    auto changed = BundleManifest::Diff(main1.get(), main2.get(), true);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_TRUE(changed.Contains("common.ab"));

    // The package: in-pack bundles, the shipped manifest and the source manifest.
    auto package = out / "package/AssetBundles";
    EXPECT_TRUE(fs::exists(package / "common.ab"));
    EXPECT_TRUE(fs::exists(package / "ui.main.ab"));
    // A bundle that is not marked in-pack must stay out of the package folder.
    EXPECT_FALSE(fs::exists(package / "scenes.world.ab"));
    // The shipped manifest is a byte copy of the server's version 1, but its file name is the
    // source name alone. The version is recorded in the source manifest, read next.
    EXPECT_EQ(QvnTest::ReadFile(package / "Main"), QvnTest::ReadFile(cdn / "manifest/Main/1"));
    auto sources = SourceManifestFile::ReadFile(package / "SourceManifest");
    ASSERT_EQ(sources.size(), 1u);
    EXPECT_EQ(sources[0], (SourceManifestEntry{"Main", "1", UpdateType::UpdateInLogo, true}));
    // A second reader that shares no code with the C++ one. It shows the stored form: UpdateInLogo
    // is the number 2 in the file. Without python the C++ check above still stands.
    if (!QvnTest::PythonPath().empty()) {
        auto py = QvnResTest::RunProgram({QvnTest::PythonPath(), QvnResTest::PeerScript().string(),
                                          "read-sources", (package / "SourceManifest").string()},
                                         dir.Path());
        ASSERT_EQ(py.status, 0) << py.err;
        EXPECT_EQ(nlohmann::json::parse(py.out), nlohmann::json::parse(R"([["Main","1",2,true]])"));
    }

    // nginx serves the tree in the content-server layout, byte for byte.
    if (QvnTest::NginxServer::Binary().empty() || QvnTest::PythonPath().empty())
        GTEST_SKIP() << "nginx or python3 not installed";
    QvnTest::NginxConfig config;
    // The root is the folder above "android", so the platform is the first part of each URL path.
    config.root = out / "cdn";
    QvnTest::NginxServer nginx;
    std::string error;
    ASSERT_TRUE(nginx.Start(config, dir / "nginx", &error)) << error;
    auto hash = main1->GetBundleData("ui.main.ab")->bundleHash;
    // One manifest and one content file cover both branches of the layout.
    for (const std::string& rel : std::vector<std::string>{
             "android/manifest/Main/1", "android/content/" + hash.substr(0, 2) + "/" + hash}) {
        auto got = dir / "fetched";
        // urlopen raises on an HTTP error status, so a missing file ends python with a non-zero
        // status and is not saved as if it were the content. Opening with 'wb' empties the file
        // left by the previous round.
        auto fetch = QvnResTest::RunProgram({QvnTest::PythonPath(), "-c",
                                             "import "
                                             "sys,urllib.request;open(sys.argv[2],'wb').write(urllib.request."
                                             "urlopen(sys.argv[1],timeout=10).read())",
                                             nginx.BaseUrl() + "/" + rel, got.string()},
                                            dir.Path());
        ASSERT_EQ(fetch.status, 0) << rel << ": " << fetch.err;
        EXPECT_EQ(QvnTest::ReadFile(got), QvnTest::ReadFile(out / "cdn" / rel)) << rel;
    }
}

TEST(ContentTool, CountsFilesOnDiskWhenVersionsShareABundle) {
    if (std::string(QVN_CONTENT_TOOL).empty()) GTEST_SKIP() << "qvn-content not built";
    QvnTest::TempDir dir;
    // Version 2 keeps x.ab byte for byte: one content file serves both manifests.
    fs::create_directories(dir / "src");
    QvnTest::WriteFile(dir / "src/content.json", R"({"platform": "android", "sources": [
      {"name": "A", "version": "1", "updateType": 2, "bundles": [
        {"name": "x.ab", "assets": [{"path": "Assets/X/x.txt", "type": "text", "text": "kept"}]}]},
      {"name": "A", "version": "2", "updateType": 2, "bundles": [
        {"name": "x.ab", "assets": [{"path": "Assets/X/x.txt", "type": "text", "text": "kept"}]},
        {"name": "y.ab", "assets": [{"path": "Assets/Y/y.txt", "type": "text", "text": "new"}]}]}]})");
    auto r = Tool(dir / "src", dir / "out", dir.Path());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // Counts what really lies under the output folder, so the number in the tool's message is held
    // against the disk and not against the tool's own sums.
    size_t onDisk = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dir / "out"))
        if (entry.is_regular_file()) ++onDisk;
    // Version 1 lists x.ab and version 2 lists x.ab and y.ab, which makes 3 bundles. On disk there
    // are 2 content files and 2 manifests, so 4 files. No version is marked inPackage, so the
    // package adds none.
    EXPECT_EQ(onDisk, 4u);
    EXPECT_NE(r.out.find("built 3 bundles, 2 manifests, 4 files"), std::string::npos) << r.out;
}

TEST(ContentTool, RefusesBadInputWithAClearMessage) {
    if (std::string(QVN_CONTENT_TOOL).empty()) GTEST_SKIP() << "qvn-content not built";
    // The message is a fragment of the error. It names the place where the tool gives one, such as
    // "asset 0" or the bundle, so a refusal for another reason does not pass.
    struct Case {
        const char* json;
        const char* message;
    };
    // Each input is meant to break one rule and be valid otherwise, or an earlier check would
    // answer first. The update type 4294967298 is 2^32 + 2: cut to 32 bits it would be 2, which is
    // in range, so the range must be checked before the number is narrowed.
    const Case cases[] = {
        {"not json", "not a JSON object"},
        {R"({"sources": []})", "\"sources\" must be a non-empty list"},
        {R"({"sources": [{"name": "../x", "version": "1", "bundles": []}]})", "one path component"},
        {R"({"sources": [{"name": "Main", "version": "1a", "bundles": []}]})", "decimal digits"},
        {R"({"sources": [{"name": "Main", "version": "1", "bundles": [{"name": "a/b.ab", "assets": []}]}]})",
         "bundle 'a/b.ab': the bundle name must be one path component"},
        {R"({"sources": [{"name": "Main", "version": "1", "bundles": [{"name": "a.ab", "dependencies": ["x.ab"], "assets": []}]}]})",
         "depends on unknown bundle 'x.ab'"},
        {R"({"sources": [{"name": "Main", "version": "1", "bundles": [{"name": "a.ab", "assets": [{"path": "../x", "type": "text", "text": ""}]}]}]})",
         "asset 0: unsafe asset path '../x'"},
        {R"({"sources": [{"name": "Main", "version": "1", "bundles": [{"name": "a.ab", "assets": [{"path": "A/x", "type": "movie"}]}]}]})",
         "unknown asset type 'movie'"},
        {R"({"sources": [{"name": "Main", "version": "1", "bundles": [{"name": "a.ab", "assets": [{"path": "A/x", "type": "text", "file": "nope.txt"}]}]}]})",
         "cannot read file 'nope.txt'"},
        {R"({"sources": [{"name": "Main", "version": "1", "bundles": [{"name": "a.ab", "assets": [{"path": "A/x.spriteatlas", "type": "atlas", "textures": [{"name": "p", "width": 1, "height": 1}], "sprites": [{"name": "s", "texture": "q", "rect": [0,0,1,1]}]}]}]}]})",
         "names no texture"},
        {R"({"sources": [{"name": "Main", "version": "1", "bundles": [{"name": "a.ab", "assets": [{"path": "A/s", "type": "scene", "roots": []}, {"path": "A/t", "type": "text", "text": ""}]}]}]})",
         "cannot share bundle"},
        {R"({"sources": [{"name": "Main", "version": "1", "addresses": {"hd": {"icon": "A/none"}}, "bundles": []}]})",
         "address 'icon' names no asset"},
        // Names the client compares ignoring case, and names that would overwrite another
        // file of the package folder.
        {R"({"sources": [{"name": "Main", "version": "1", "bundles": [{"name": "a.ab", "assets": []}, {"name": "A.ab", "assets": []}]}]})",
         "bundle 'A.ab': the name differs from bundle 'a.ab' only in letter case"},
        {R"({"sources": [{"name": "Main", "version": "1", "bundles": [{"name": "a.ab", "assets": [{"path": "A/x.spriteatlas", "type": "atlas", "textures": [], "sprites": []}, {"path": "B/X.spriteatlas", "type": "atlas", "textures": [], "sprites": []}]}]}]})",
         "atlas name 'X' is already used by A/x.spriteatlas"},
        {R"({"sources": [{"name": "Main", "version": "1", "addresses": {"hd": {"i": "A/t"}, "HD": {"i": "A/t"}}, "bundles": [{"name": "a.ab", "assets": [{"path": "A/t", "type": "text", "text": ""}]}]}]})",
         "address group 'hd' differs from 'HD' only in letter case"},
        {R"({"sources": [{"name": "Main", "version": "1", "inPackage": true, "bundles": [{"name": "sourcemanifest", "inPack": true, "assets": []}]}]})",
         "the package folder already has a file named 'SourceManifest'"},
        {R"({"sources": [{"name": "Main", "version": "1", "inPackage": true, "bundles": [{"name": "main", "inPack": true, "assets": []}]}]})",
         "the package folder already has a file named 'Main'"},
        {R"({"sources": [{"name": "Main", "version": "1", "bundles": [{"name": "a.ab", "assets": [{"path": "A/m.mat", "type": "material"}]}]}]})",
         "asset 0: missing \"shader\""},
        {R"({"sources": [{"name": "Main", "version": "1", "bundles": [{"name": "a.ab", "assets": [{"path": "A/m.mat", "type": "material", "shader": "S", "colors": {"_Color": [1, 0]}}]}]}]})",
         "\"_Color\" must be 4 numbers"},
        {R"({"sources": [{"name": "Main", "version": "1", "bundles": [{"name": "a.ab", "assets": [{"path": "A/m.mat", "type": "material", "shader": "S", "floats": {"_Glow": "high"}}]}]}]})",
         "material float '_Glow' must be a number"},
        // Numbers outside their range, also past 32 bits.
        {R"({"sources": [{"name": "Main", "version": "1", "updateType": 4294967298, "bundles": []}]})",
         "\"updateType\" must be in 0..4"},
        {R"({"sources": [{"name": "Main", "version": "1", "bundles": [{"name": "a.ab", "assets": [{"path": "A/t.png", "type": "texture", "width": 1, "height": 1, "fill": [300, 0, 0, 255]}]}]}]})",
         "\"fill\" values must be 0..255"},
    };
    QvnTest::TempDir dir;
    int i = 0;
    for (const auto& c : cases) {
        // The counter goes up here and is used again for the output folder, so src1 is built into
        // out1. Separate folders keep one case's files out of the next.
        auto src = dir / ("src" + std::to_string(++i));
        fs::create_directories(src);
        QvnTest::WriteFile(src / "content.json", c.json);
        auto r = Tool(src, dir / ("out" + std::to_string(i)), dir.Path());
        EXPECT_EQ(r.status, 1) << c.json;
        // The prefix and the message are looked for separately, because the tool may put the place
        // of the fault between them.
        EXPECT_NE(r.err.find("qvn-content: error: "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.json << "\n" << r.err;
    }
    auto usage = QvnResTest::RunProgram({QVN_CONTENT_TOOL}, dir.Path());
    // A call without arguments is a usage error with status 2, kept apart from status 1 for bad
    // content.
    EXPECT_EQ(usage.status, 2);
    EXPECT_NE(usage.err.find("usage: qvn-content build"), std::string::npos);
}
