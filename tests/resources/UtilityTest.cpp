// Content paths, names and string hashes; file hashes against zlib and openssl; retrieve
// codes; path-safety checks; settings assets and the game configuration.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "engine/Application.hpp"
#include "engine/Bundle/BuiltinResources.hpp"
#include "engine/Log.hpp"
#include "resources/Runtime/Settings/ResourceSettings.hpp"
#include "resources/Runtime/Utility/BundleUtility.hpp"
#include "resources/Runtime/Utility/CompactStringMap.hpp"
#include "resources/Runtime/Utility/HashHelper.hpp"
#include "resources/Runtime/Utility/OrderedStringMap.hpp"
#include "resources/Runtime/Utility/RetrieveResult.hpp"
#include "tests/resources/ResourceTestUtil.hpp"

using namespace Qvn::ResourceManagement;
using QvnTest::TempDir;

namespace {

// Fixes the asset root for one scope. No value and an empty string are different inputs, hence the
// optional. The provider is static and the destructor clears it instead of restoring an earlier
// one, so an inner guard's end also ends the effect of an outer one.
class RootGuard {
public:
    explicit RootGuard(std::optional<std::string> root) {
        BundleUtility::SetAssetRootPathProvider([root] { return root; });
    }
    ~RootGuard() { BundleUtility::SetAssetRootPathProvider({}); }
};

// The first two characters, "ab", become the folder in the expected addresses, as in
// content/ab/ab12cd34...
const std::string kHash = "ab12cd34ef56ab12cd34ef56ab12cd34";

}  // namespace

TEST(BundleUtilityPaths, ContentServerAddresses) {
    struct Case {
        std::optional<std::string> root;
        std::string expected;
    };
    // A root with or without a trailing slash gives the same address. No root at all falls back to
    // "AssetBundles", while an empty root is taken as given and leaves the address starting with a
    // slash.
    const Case cases[] = {
        {"base", "base/android/content/ab/" + kHash},
        {"base/", "base/android/content/ab/" + kHash},
        {"http://127.0.0.1:8080/cdn", "http://127.0.0.1:8080/cdn/android/content/ab/" + kHash},
        {std::nullopt, "AssetBundles/android/content/ab/" + kHash},
        {"", "/android/content/ab/" + kHash},
    };
    // The expected addresses have "android" written into them, so on another platform the
    // comparisons below would mean nothing.
    ASSERT_EQ(Engine::Application::Platform(), "android");
    for (const auto& c : cases) {
        RootGuard g(c.root);
        EXPECT_EQ(BundleUtility::GetBundleUrl("ui.ab", kHash), c.expected) << c.root.value_or("(none)");
    }
    Engine::LogCapture log;
    EXPECT_EQ(BundleUtility::GetBundleUrl("ui.ab", ""), "");
    EXPECT_TRUE(log.Contains("Bundle hash not found for bundle: ui.ab"));
    EXPECT_EQ(BundleUtility::GetBundleUrl("ui.ab", "a"), "");  // too short for the folder

    // The lookup answers an unknown name with an empty string, which the address functions treat
    // as no hash. It serves the calls below that pass a name alone.
    BundleUtility::SetBundleHashLookup(
        [](std::string_view n) { return n == "ui.ab" ? kHash : std::string(); });
    {
        RootGuard g("base");
        EXPECT_EQ(BundleUtility::GetBundleUrl("ui.ab"), "base/android/content/ab/" + kHash);
        // Starts with old text to show that the call replaces the buffer and does not append to
        // it. The failing call further down must empty it, so a caller never goes on with the
        // previous address.
        std::string reused = "old text";
        EXPECT_TRUE(BundleUtility::GetBundleUrlUnsafe("ui.ab", reused));
        EXPECT_EQ(reused, "base/android/content/ab/" + kHash);
        EXPECT_FALSE(BundleUtility::GetBundleUrlUnsafe("other.ab", reused));
        EXPECT_EQ(reused, "");
        EXPECT_EQ(BundleUtility::GetBundleManifestPath("main", "12"), "base/android/manifest/main/12");
    }
    // The lookup is static and would otherwise stay in force for later cases.
    BundleUtility::SetBundleHashLookup({});
    {
        // Bundle addresses fall back to "AssetBundles"; manifest addresses need a root.
        RootGuard none(std::nullopt);
        EXPECT_EQ(BundleUtility::GetBundleManifestPath("main", "12"), "");
        // Replaces the provider set by the guard above. Both destructors leave the provider unset,
        // so their order does not matter.
        RootGuard empty("");
        EXPECT_EQ(BundleUtility::GetBundleManifestPath("main", "12"), "");
    }

    // This form takes the root as an argument and needs no provider. An empty version or an empty
    // root gives an empty address, not a partial one.
    EXPECT_EQ(BundleUtility::GetBundleManifestPath("x/", "main", "12"), "x/android/manifest/main/12");
    EXPECT_EQ(BundleUtility::GetBundleManifestPath("x/", "main", ""), "");
    EXPECT_EQ(BundleUtility::GetBundleManifestPath("", "main", "1"), "");
    EXPECT_EQ(BundleUtility::GetBundleManifestCachePath("Main", "1002"),
              Engine::Application::PersistentDataPath() + "/ManifestCache/Main/1002");
    EXPECT_EQ(BundleUtility::GetBundleManifestCachePath("Main"),
              Engine::Application::PersistentDataPath() + "/ManifestCache/Main");
    EXPECT_EQ(BundleUtility::GetInternalPath("SourceManifest"),
              Engine::Application::StreamingAssetsPath() + "/AssetBundles/SourceManifest");
    {
        RootGuard g("r");
        // The flag decides whether the root is put in front. GetRemoteUrl, below, adds the root
        // but no AssetBundles folder.
        EXPECT_EQ(BundleUtility::GetDataPath("a.ab", true), "r/AssetBundles/a.ab");
        EXPECT_EQ(BundleUtility::GetDataPath("a.ab", false), "AssetBundles/a.ab");
        EXPECT_EQ(BundleUtility::GetRemoteUrl("x/y"), "r/x/y");
    }
    EXPECT_EQ(BundleUtility::GetPlatformForAssetBundles("osx"), "mac");
    // An unknown platform yields no value rather than a default name.
    EXPECT_EQ(BundleUtility::GetPlatformForAssetBundles("linux"), std::nullopt);
}

TEST(BundleUtilityPaths, NamesAndExtensions) {
    EXPECT_EQ(BundleUtility::GetStreamedBundleName("ui.icons.ab"), "ui.icons.__streamed.ab");
    EXPECT_EQ(BundleUtility::GetStreamedBundleName("ui.icons.__streamed.ab"), "ui.icons.__streamed.ab");
    // Each ".ab" is replaced, also the one that begins ".about": "ui" + ".__streamed.ab" + "out" +
    // ".__streamed.ab".
    EXPECT_EQ(BundleUtility::GetStreamedBundleName("ui.about.ab"), "ui.__streamed.about.__streamed.ab");
    EXPECT_EQ(BundleUtility::GetStreamedBundleName(""), "");
    EXPECT_FALSE(BundleUtility::IsStreamedAssetBundle(""));
    std::string p = "a.lua";
    BundleUtility::FixTextAssetExt(p);
    EXPECT_EQ(p, "a.lua.bytes");
    BundleUtility::TrimTextAssetExt(p);
    EXPECT_EQ(p, "a.lua");
    // Trimming looks at the whole ".lua.bytes" ending, so another text file keeps its ".bytes".
    std::string t = "a.txt.bytes";
    BundleUtility::TrimTextAssetExt(t);
    EXPECT_EQ(t, "a.txt.bytes");
    std::string atlas;
    EXPECT_TRUE(BundleUtility::ConvertToAtlasName("Assets/UI/Main.spriteatlas", atlas));
    EXPECT_EQ(atlas, "Main");
    EXPECT_FALSE(BundleUtility::ConvertToAtlasName("Assets/UI/Main.png", atlas));
    // A refused path clears the output, so the "Main" of the previous call does not linger.
    EXPECT_EQ(atlas, "");
    // A path with the right extension but nothing before it has no name to give and is refused
    // too.
    EXPECT_FALSE(BundleUtility::ConvertToAtlasName("Assets/UI/.spriteatlas", atlas));
    // Only the first match is replaced: ".Lua" goes and ".LUA" stays.
    EXPECT_EQ(StringExtentions::ReplaceIgnoreCase("A.Lua.LUA", ".lua", ""), "A.LUA");
    // An empty search text matches at the very start, so the replacement is put in front.
    EXPECT_EQ(StringExtentions::ReplaceIgnoreCase("abc", "", "x"), "xabc");
    EXPECT_EQ(StringExtentions::ReplaceIgnoreCase("", "a", "x"), "");
    // Letters are compared one for one. "ß" does not match "SS", so the text comes back unchanged,
    // while the umlauts in the next check do match across case.
    EXPECT_EQ(StringExtentions::ReplaceIgnoreCase("Grüße.TXT", "GRÜSSE", "x"), "Grüße.TXT");
    EXPECT_EQ(StringExtentions::ReplaceIgnoreCase("ÄÖ.txt", "äö", "x"), "x.txt");
}

TEST(BundleUtilityPaths, StringHash) {
    struct Case {
        const char* text;
        bool caseSensitive;
        int32_t expected;
    };
    // The hash starts at 3, and each unit is XORed in before a multiplication by 16777619, so
    // empty text gives 3. For "a" that is (3 ^ 97) * 16777619 = 98 * 16777619 = 1644206662.
    // Without case sensitivity "A" is hashed as "a" and gives the same number.
    const Case cases[] = {
        {"", true, 3},
        {"", false, 3},
        {"a", true, 1644206662},
        {"A", false, 1644206662},
        {"ab", true, 1794287276},
        {"abc", true, 721197021},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BundleUtility::CalculateHash(c.text, c.caseSensitive), c.expected) << c.text;
    // UTF-16 units, not UTF-8 bytes: "é" is one unit 0xE9, "😀" two surrogates.
    EXPECT_EQ(BundleUtility::CalculateHash("é", true), static_cast<int32_t>((3u ^ 0xE9u) * 16777619u));
    // Worked out in unsigned arithmetic, where overflow wraps modulo 2^32, and cast to signed only
    // at the end. The same steps on a signed integer would be undefined on overflow.
    uint32_t h = 3;
    for (uint32_t u : {0xD83Du, 0xDE00u}) h = (h ^ u) * 16777619u;
    EXPECT_EQ(BundleUtility::CalculateHash("😀", true), static_cast<int32_t>(h));
}

TEST(BundleUtilityPaths, BundleNamesOfAssetPaths) {
    // Supplies the root that ConvertToBundleName strips from the front of an asset path.
    Engine::BuiltinResources::Register("ResourceSettings", [] {
        auto s = std::make_shared<ResourceSettings>();
        s->resRoot = "Assets/Res/";
        return s;
    });
    // Drops any settings read earlier, so that the factory registered above is asked.
    Qvn::Settings::SerializedUtils::ClearCacheForTests();
    // The root is cut off, the rest is lower-cased, slashes become dots and ".ab" is added:
    // "UI/Icons/a.png" turns into "ui.icons.a.png.ab".
    EXPECT_EQ(BundleUtility::ConvertToBundleName("Assets/Res/UI/Icons/a.png"), "ui.icons.a.png.ab");
    // With the flag set the name comes from the folder, so files of one folder share a bundle. A
    // non-empty third argument adds ".merge", but its own text does not appear in the name.
    EXPECT_EQ(BundleUtility::ConvertToBundleName("Assets/Res/UI/Icons/a.png", true, "m"),
              "ui.icons.merge.ab");
    EXPECT_EQ(BundleUtility::ConvertToBundleName("Assets/Res/UI/Icons/a.png", true, ""), "ui.icons.ab");
    // A file directly under the root has no folder to be named after, so its own name without the
    // extension is used.
    EXPECT_EQ(BundleUtility::ConvertToBundleName("Assets/Res/a.png", true, ""), "a.ab");
    EXPECT_EQ(BundleUtility::ConvertToBundleName("Assets/Res/a.png", true, "x"), "a.merge.ab");
    // Backslashes count as separators, and a space becomes an underscore.
    EXPECT_EQ(BundleUtility::ConvertToBundleName("Assets/Res/My Folder\\B.PNG"), "my_folder.b.png.ab");
    // The factory has to go before the cache is cleared and the singleton reloaded. Were it still
    // registered, Reload would find the settings again and the exception expected below would not
    // come.
    Engine::BuiltinResources::Unregister("ResourceSettings");
    Qvn::Settings::SerializedUtils::ClearCacheForTests();
    Qvn::Settings::ScriptableObjectSingleton<ResourceSettings>::Reload();
    EXPECT_THROW(BundleUtility::ConvertToBundleName("Assets/Res/a.png"), std::invalid_argument);
}

TEST(BundleUtilityPaths, PathManagerSources) {
    // Sources are held statically, so the case first empties them to be sure that RemoteMain is
    // unknown.
    PathManager::Initialize();
    Engine::LogCapture log;
    // An unregistered source is not an error for the caller: the name comes back unchanged and
    // only the log tells.
    EXPECT_EQ(PathManager::GetFullPath(AssetSource::RemoteMain, "a.ab"), "a.ab");
    EXPECT_TRUE(log.Contains("[PathManager] Source path for RemoteMain not found"));
    PathManager::RegisterAssetSource(AssetSource::RemoteMain, "http://h/root");
    // The later registration wins, as the address below shows. Its trailing slash does not lead to
    // a doubled one.
    PathManager::RegisterAssetSource(AssetSource::RemoteMain, "http://h/main/");
    EXPECT_TRUE(log.Contains("[PathManager] Duplicate register asset source, replace it."));
    EXPECT_EQ(PathManager::GetFullPath(AssetSource::RemoteMain, "a.ab"), "http://h/main/AssetBundles/a.ab");
    PathManager::RegisterAssetSource(AssetSource::RemoteDynamic, "d");
    EXPECT_EQ(PathManager::GetFullPath(AssetSource::RemoteDynamic, "a.ab"), "d/DynamicLoadAssetBundles/a.ab");
    // A root registered for Local has no effect: local paths are built from the streaming assets
    // folder.
    PathManager::RegisterAssetSource(AssetSource::Local, "ignored");
    EXPECT_EQ(PathManager::GetFullPath(AssetSource::Local, "a.ab"),
              Engine::Application::StreamingAssetsPath() + "/AssetBundles/a.ab");
    // Forgets the registrations, which is checked by RemoteMain giving the bare name again, and
    // leaves nothing behind for other cases.
    PathManager::Initialize();
    EXPECT_EQ(PathManager::GetFullPath(AssetSource::RemoteMain, "a.ab"), "a.ab");
}

TEST(FileHashes, MatchZlibAndOpenssl) {
    TempDir dir;
    std::string python = QvnTest::PythonPath(), openssl = QvnTest::FindProgram("openssl");
    if (python.empty() || openssl.empty()) GTEST_SKIP() << "python3 or openssl not found";
    // A fixed seed makes the random file the same on every run, so a mismatch can be reproduced.
    std::mt19937 rng(7);
    // 1 << 20 is 1048576 bytes, which takes the hashes through many blocks, while the other two
    // files stay within a single one.
    std::string big(1 << 20, '\0');
    for (char& c : big) c = static_cast<char>(rng());
    const std::vector<std::pair<std::string, std::string>> files = {
        {"empty", ""}, {"check", "123456789"}, {"random", big}};
    for (const auto& [name, content] : files) {
        auto path = dir / name;
        QvnTest::WriteFile(path, content);
        // The path is passed as an argument and not written into the script, so it needs no
        // quoting. Python prints the checksum as an unsigned decimal, which stoul reads directly.
        auto crc = QvnResTest::RunProgram(
            {python, "-c", "import sys,zlib;print(zlib.crc32(open(sys.argv[1],'rb').read()))", path.string()},
            dir.Path());
        ASSERT_EQ(crc.status, 0) << crc.err;
        EXPECT_EQ(HashHelper::GetCRC32(path.string()), std::stoul(crc.out)) << name;
        // The same bytes are hashed from memory as well, so the file reader and the plain
        // computation are each held against zlib.
        std::vector<uint8_t> bytes(content.begin(), content.end());
        EXPECT_EQ(Crc32::Compute(bytes), std::stoul(crc.out)) << name;
        for (const auto& [algo, ours] : {std::pair{"-md5", HashHelper::GetMD5(path.string())},
                                         std::pair{"-sha1", HashHelper::GetSHA1(path.string())}}) {
            auto r = QvnResTest::RunProgram({openssl, "dgst", algo, "-r", path.string()}, dir.Path());
            ASSERT_EQ(r.status, 0) << r.err;
            // With -r, openssl prints the digest first, then a space and the file name. The text
            // up to the first space is the digest alone.
            EXPECT_EQ(ours, r.out.substr(0, r.out.find(' '))) << name << " " << algo;
        }
    }
    EXPECT_EQ(Crc32::Compute(std::vector<uint8_t>{}), 0u);
    EXPECT_EQ(HashHelper::GetMD5((dir / "missing").string()), "");
}

TEST(FileHashes, IncrementalCrcAndOtherPolynomials) {
    std::vector<uint8_t> data{'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    Crc32 crc;
    // The arguments are an offset and a count: bytes 0 to 3 here, 4 to 8 in the next call. The
    // state carries over, so the two pieces must give the checksum of the whole text.
    crc.HashCore(data, 0, 4);
    crc.HashCore(data, 4, 5);
    // The checksum 0xCBF43926 comes out with its highest byte first.
    EXPECT_EQ(crc.HashFinal(), (std::array<uint8_t, 4>{0xCB, 0xF4, 0x39, 0x26}));
    // Resets the running state so that the same object can be used for a new text.
    crc.Initialize();
    crc.HashCore(data, 0, 9);
    EXPECT_EQ(crc.HashFinal(), (std::array<uint8_t, 4>{0xCB, 0xF4, 0x39, 0x26}));
    // CRC-32C (Castagnoli, reflected 0x82F63B78) of "123456789" is 0xE3069283.
    EXPECT_EQ(Crc32::Compute(0x82F63B78u, 0xFFFFFFFFu, data), 0xE3069283u);
    Crc32 c32c(0x82F63B78u, 0xFFFFFFFFu);
    c32c.HashCore(data, 0, 9);
    EXPECT_EQ(c32c.HashFinal(), (std::array<uint8_t, 4>{0xE3, 0x06, 0x92, 0x83}));
    // Offset 5 plus count 5 reaches 10 in an array of 9 bytes, so the range is refused.
    EXPECT_THROW(crc.HashCore(data, 5, 5), std::out_of_range);

    // Tables of two polynomials held at once stay each their own.
    const Crc32::Table& castagnoli = Crc32::InitializeTable(0x82F63B78u);
    // The first table is still held by reference while this one is made. If both calls shared one
    // buffer, the first reference would now show the second polynomial's entries.
    const Crc32::Table& koopman = Crc32::InitializeTable(0xEB31D82Eu);
    EXPECT_NE(castagnoli[1], koopman[1]);
    // CalculateHash returns the running value without the final inversion, so the test inverts it
    // to compare with Compute's result.
    EXPECT_EQ(~Crc32::CalculateHash(castagnoli, 0xFFFFFFFFu, data, 0, data.size()), 0xE3069283u);
}

TEST(FileHashes, MissingFilesAndErrorCodes) {
    Engine::LogCapture log;
    EXPECT_EQ(HashHelper::GetSHA1("/nonexistent/x"), "");
    // Zero is also the checksum of an empty file, so the logged message is what tells the two
    // cases apart.
    EXPECT_EQ(HashHelper::GetCRC32("/nonexistent/x"), 0u);
    EXPECT_TRUE(log.Contains("Failed to calculate SHA1, file not found: \"/nonexistent/x\""));
    EXPECT_TRUE(log.Contains("Failed to calculate crc32, file not found: \"/nonexistent/x\""));
    EXPECT_EQ(HResult::ToErrorCode(0), ErrorCode::Success);
    // As unsigned numbers this and the next code are 0x80070070 and 0x80070027. Their low words
    // are 112 and 39, and both map to DiskFull.
    EXPECT_EQ(HResult::ToErrorCode(-2147024784), ErrorCode::DiskFull);
    EXPECT_EQ(HResult::ToErrorCode(-2147024857), ErrorCode::DiskFull);
    EXPECT_EQ(HResult::ToErrorCode(HResult::FromErrno(ENOSPC)), ErrorCode::DiskFull);
    EXPECT_EQ(HResult::ToErrorCode(HResult::FromErrno(ENOENT)), ErrorCode::Unknown);
    // Takes a copy of the shared constant. Changing the copy must leave the constant as it was, or
    // one caller's error text would show up in everyone's success.
    RetrieveResult r = RetrieveResult::success;
    r.Error = "changed";
    EXPECT_EQ(RetrieveResult::success.Error, "");
    EXPECT_EQ(RetrieveResult::clear.Code, ErrorCode::Unknown);
}

// Both text-keyed maps against a plain model (a list of entries searched one by one) under
// random additions, replacements, removals and clears, in both key comparisons, through growth
// of their index well past any reserved size.
template <class Map>
class TextMapModel : public ::testing::Test {};
using TextMaps = ::testing::Types<OrderedStringMap<int>, CompactStringMap<int>>;
TYPED_TEST_SUITE(TextMapModel, TextMaps);

TYPED_TEST(TextMapModel, MatchesAPlainListUnderRandomChanges) {
    using Map = TypeParam;
    for (bool ignoreCase : {false, true}) {
        auto same = [&](const std::string& a, const std::string& b) {
            if (!ignoreCase) return a == b;
            return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                       // The casts are needed because tolower is undefined for negative values
                       // other than EOF, which a plain char can hold.
                       return std::tolower(static_cast<unsigned char>(x)) ==
                              std::tolower(static_cast<unsigned char>(y));
                   });
        };
        // Kept in the order of insertion, so the walk at the end can check the map's order and not
        // just its contents.
        std::vector<std::pair<std::string, int>> model;
        auto find = [&](const std::string& k) {
            return std::find_if(model.begin(), model.end(), [&](const auto& e) { return same(e.first, k); });
        };
        Map map(ignoreCase);
        // Far below the number of keys to come, so the index has to grow several times.
        map.Reserve(8);
        std::mt19937 rng(ignoreCase ? 7 : 3);
        auto key = [&] {
            // 3000 numbers over 20000 steps make repeats frequent. Half of the keys are
            // upper-cased: "Key12" and "KEY12" are two entries when case counts and one when it
            // does not.
            std::string k = "Key" + std::to_string(rng() % 3000);
            if (rng() % 2) std::transform(k.begin(), k.end(), k.begin(), ::toupper);
            return k;
        };
        for (int step = 0; step < 20000; ++step) {
            const std::string k = key();
            const int v = static_cast<int>(rng() % 1000);
            // Of eight equally likely outcomes, two are TryAdd, one Add, two Set, one Remove and
            // the remaining two lookups.
            switch (rng() % 8) {
                case 0:
                case 1:
                    // The expected answer is taken from the model, so the model may only be
                    // updated afterwards.
                    ASSERT_EQ(map.TryAdd(k, v), find(k) == model.end()) << k;
                    if (find(k) == model.end()) model.emplace_back(k, v);
                    break;
                case 2:
                    if (find(k) == model.end()) {
                        map.Add(k, v);
                        model.emplace_back(k, v);
                    } else {
                        EXPECT_THROW(map.Add(k, v), std::invalid_argument);
                    }
                    break;
                case 3:
                case 4:
                    map.Set(k, v);  // keeps the first spelling and the place
                    if (auto it = find(k); it != model.end())
                        it->second = v;
                    else
                        model.emplace_back(k, v);
                    break;
                case 5:
                    ASSERT_EQ(map.Remove(k), find(k) != model.end()) << k;
                    // Erasing from the vector closes the gap and keeps the order of the rest,
                    // which the map's Remove has to match.
                    if (auto it = find(k); it != model.end()) model.erase(it);
                    break;
                default: {
                    const auto it = find(k);
                    const int* got = map.Find(k);
                    ASSERT_EQ(got != nullptr, it != model.end()) << k;
                    if (got) {
                        EXPECT_EQ(*got, it->second);
                        // FindKey gives the spelling that was stored first, which may differ in
                        // case from the key asked for.
                        EXPECT_EQ(*map.FindKey(k), it->first);
                    }
                    EXPECT_EQ(map.Contains(k), it != model.end());
                }
            }
            // Clears a map that has already grown and had removals. The remaining 7999 steps then
            // show that nothing of the old index is left to disturb new entries.
            if (step == 12000) {
                map.Clear();
                model.clear();
            }
        }
        ASSERT_EQ(map.size(), model.size());
        size_t i = 0;
        for (const auto& [k, v] : map) {
            EXPECT_EQ(k, model[i].first);
            EXPECT_EQ(v, model[i].second);
            ++i;
        }
        // Copies and moves keep order and lookups.
        Map copy(map);
        // The copy is moved and not the map itself. Lookups then go through an index that was
        // first copied and then moved.
        Map moved(std::move(copy));
        ASSERT_EQ(moved.size(), model.size());
        for (const auto& [k, v] : model) ASSERT_TRUE(moved.Find(k) && *moved.Find(k) == v) << k;
    }
    // The refused key is named, and a refused addition leaves the map as it was.
    Map small;
    small.Add("a", 1);
    try {
        small.Add("a", 2);
        // Reached only when the second Add did not throw.
        ADD_FAILURE() << "no throw";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "An item with the same key has already been added. Key: a");
    }
    EXPECT_EQ(small.size(), 1u);
    EXPECT_EQ(*small.Find("a"), 1);
}

// A value is held once however many keys name it, and let go with the last key that names it
// (replaced or removed); the map that a reader fills by reference answers as one filled by key.
TEST(CompactStringMapValues, SharedOnceAndLetGoWithTheirLastKey) {
    CompactStringMap<std::shared_ptr<const std::string>> map;
    auto a = std::make_shared<const std::string>("a.ab");
    auto b = std::make_shared<const std::string>("b.ab");
    // Weak pointers watch the two values without keeping them alive.
    std::weak_ptr<const std::string> seenA = a, seenB = b;
    map.Add("x/1", a);
    // Taken as the baseline after the first key, so the check does not depend on how many
    // references the map itself needs for one value.
    const long heldOnce = a.use_count();
    map.Add("x/2", b);
    map.Add("x/3", a);
    EXPECT_EQ(a.use_count(), heldOnce);
    // From here on the map alone keeps the values alive, so expiry shows what the map has let go.
    a.reset();
    b.reset();
    EXPECT_EQ(map.Find("x/1")->get(), map.Find("x/3")->get());
    // The new value is passed from the map's own storage. Afterwards no key names b, and three
    // keys name a.
    map.Set("x/2", *map.Find("x/1"));
    EXPECT_TRUE(seenB.expired()) << "replaced by its last key";
    EXPECT_TRUE(map.Remove("x/1"));
    EXPECT_FALSE(seenA.expired()) << "x/2 and x/3 still name it";
    EXPECT_TRUE(map.Remove("x/3"));
    // x/2 is the last key that names a, so replacing its value must release it.
    map.Set("x/2", std::make_shared<const std::string>("c.ab"));
    EXPECT_TRUE(seenA.expired());
    EXPECT_EQ(**map.Find("x/2"), "c.ab");
    std::vector<std::string> order;
    for (const auto& [key, value] : map) order.push_back(std::string(key) + "=" + *value);
    EXPECT_EQ(order, std::vector<std::string>{"x/2=c.ab"});

    // Keys across the arena's segments, one longer than a segment, filled by reference.
    auto arena = std::make_shared<TextArena>();
    std::vector<std::string> keys;
    // Lengths vary with i % 50, so texts end at uneven places in the arena. The number at the end
    // keeps each key distinct.
    for (int i = 0; i < 5000; ++i)
        keys.push_back("Assets/" + std::string(static_cast<size_t>(i % 50), 'k') + std::to_string(i));
    keys.push_back(std::string(200000, 'L'));
    std::vector<TextArena::Ref> refs;
    for (const auto& key : keys) refs.push_back(arena->Store(key));
    CompactStringMap<int> read;
    // Has to come before AddStored, because the references only have meaning within this arena.
    read.UseText(arena);
    // Each value is added once, and its handle is given to thousands of keys: even places read 0,
    // odd ones 1.
    const auto even = read.AddValue(0), odd = read.AddValue(1);
    for (size_t i = 0; i < keys.size(); ++i)
        read.AddStored(refs[i], static_cast<uint32_t>(keys[i].size()), read.HashOf(keys[i]),
                       i % 2 ? odd : even);
    try {
        // Place 7 was added above, so this is refused. The key in the message has to be read back
        // from the arena, as only its reference was passed.
        read.AddStored(refs[7], static_cast<uint32_t>(keys[7].size()), read.HashOf(keys[7]), even);
        ADD_FAILURE() << "no throw";
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(std::string(e.what()), "An item with the same key has already been added. Key: " + keys[7]);
    }
    read.Set("late", 5);  // stored in the same arena after the reader's texts
    ASSERT_EQ(read.size(), keys.size() + 1);
    for (size_t i = 0; i < keys.size(); ++i) {
        ASSERT_NE(read.Find(keys[i]), nullptr) << i;
        EXPECT_EQ(*read.Find(keys[i]), static_cast<int>(i % 2));
        EXPECT_EQ(*read.FindKey(keys[i]), keys[i]);
    }
    EXPECT_EQ(*read.Find("late"), 5);
    EXPECT_FALSE(read.Contains(keys[0] + "x"));
    // Has the length of the long key but other letters, so a match on length alone would be
    // caught.
    EXPECT_FALSE(read.Contains(std::string(200000, 'M')));
    size_t i = 0;
    for (const auto& [key, value] : read) {
        // The last entry is "late", which has no counterpart in keys.
        if (i < keys.size()) {
            EXPECT_EQ(key, keys[i]);
        }
        ++i;
    }
    EXPECT_EQ(i, keys.size() + 1);
}

// Keys appended in a run and indexed together answer as keys added one by one; at the first
// key that an earlier one holds (indexed before the run or appended in it) the rest of the
// run is let go with Add's error, and the map goes on from there. The same when parts of the
// run are indexed while it is still being appended (in slices, or each key as it comes), and
// when the index's two halves are filled at once on two threads.
TEST(CompactStringMapValues, AppendedRunIndexedAsAddedOneByOne) {
    auto arena = std::make_shared<TextArena>();
    std::vector<std::string> keys;
    // 7919 and 20000 share no factor, so i * 7919 % 20000 takes each value from 0 to 19999 once.
    // The keys are distinct but come in scrambled order.
    for (int i = 0; i < 20000; ++i)
        keys.push_back("Assets/Run/" + std::to_string(i * 7919 % 20000) + ".prefab");
    std::vector<TextArena::Ref> refs;
    for (const auto& key : keys) refs.push_back(arena->Store(key));
    // Runs one half on a second thread and the other on this one, and returns only when both are
    // done. The second function must return normally, since leaving with the thread unjoined would
    // end the program.
    auto onTwoThreads = [](const auto& alongside, const auto& here) {
        std::thread other(alongside);
        here();
        other.join();
    };
    for (const auto& [ignoreCase, split] :
         std::vector<std::pair<bool, bool>>{{false, false}, {true, false}, {false, true}, {true, true}}) {
        // Where the run repeats a key (0 and past the end: nowhere); odd places repeat the key
        // indexed before the run, even ones a key appended earlier in it.
        for (const auto& [repeatAt, sliceEvery, slice] :
             std::vector<std::tuple<size_t, size_t, size_t>>{{0, 0, 0},
                                                             {1, 0, 0},
                                                             {2, 0, 0},
                                                             {12344, 0, 0},
                                                             {19999, 0, 0},
                                                             {20000, 0, 0},
                                                             {0, 97, 50},
                                                             {2, 1, 1000},
                                                             {12344, 97, 50},
                                                             {12345, 1, 1000},
                                                             {19999, 1, 1000},
                                                             {20000, 97, 200}}) {
            CompactStringMap<std::shared_ptr<const int>> map(ignoreCase);
            map.UseText(arena);
            auto shared = std::make_shared<const int>(1);
            std::weak_ptr<const int> seen = shared;
            // The map becomes the only owner of the value, so the weak pointer can show at the end
            // that the value outlived the dropped part of the run.
            const auto value = map.AddValue(std::move(shared));
            map.Reserve(keys.size());
            // Indexed at once, before the run begins. This is the key that odd repeat places
            // collide with.
            map.AddStored(refs[0], static_cast<uint32_t>(keys[0].size()), map.HashOf(keys[0]), value);
            for (size_t k = 1; k < keys.size(); ++k) {
                // The repeat: the key indexed before the run (mis-cased where case is ignored),
                // or one appended earlier in the run.
                size_t from = k;
                // For 12345 the key repeated is key 0, for 12344 it is key 6172, and for 2 it is
                // key 1. The key that belonged at that place is never appended.
                if (k == repeatAt) from = k % 2 ? 0 : k / 2;
                std::string key = keys[from];
                TextArena::Ref ref = refs[from];
                if (ignoreCase && from == 0) {
                    std::transform(key.begin(), key.end(), key.begin(), ::toupper);
                    // The changed spelling needs its own text in the arena, because the map reads
                    // keys through references.
                    ref = arena->Store(key);
                }
                map.AppendStored(ref, static_cast<uint32_t>(key.size()), map.HashOf(key), value);
                // With 97 and 50 the indexing falls 47 keys further behind each time and leaves
                // work for the final call; with 1 and 1000 it is asked for after each key. It
                // stands outside the try block, so a repeat met here must not throw yet: the error
                // is expected from IndexAppended.
                if (sliceEvery && k % sliceEvery == 0) map.IndexSomeAppended(slice);
            }
            // A repeat at place 12344 leaves keys 0 to 12343, which is 12344 entries. With 0 or
            // 20000 no repeat is appended, and all 20000 stay.
            const size_t kept = repeatAt >= 1 && repeatAt < keys.size() ? repeatAt : keys.size();
            auto index = [&] {
                if (split)
                    map.IndexAppended(onTwoThreads);
                else
                    map.IndexAppended();
            };
            if (kept < keys.size()) {
                try {
                    index();
                    ADD_FAILURE() << "no throw at " << repeatAt;
                } catch (const std::invalid_argument& e) {
                    EXPECT_NE(std::string(e.what()).find("same key has already been added"),
                              std::string::npos);
                }
            } else {
                index();
            }
            ASSERT_EQ(map.size(), kept) << repeatAt;
            // Goes over all keys, including those appended after the repeat, which must no longer
            // be found.
            for (size_t k = 0; k < keys.size(); ++k)
                EXPECT_EQ(map.Contains(keys[k]), k < kept) << repeatAt << " " << k;
            for (size_t k = 0; k < kept; ++k) ASSERT_EQ(map.KeyAt(k), keys[k]);
            // Adding after a refused run shows that the index and the entries still agree. A null
            // pointer is an ordinary value here.
            map.Set("late", nullptr);
            EXPECT_TRUE(map.Contains("late"));
            EXPECT_TRUE(map.Contains(keys[0]));
            EXPECT_FALSE(seen.expired());
        }
    }
}

// Filled on two threads, the index's halves meet where keys whose first slot is the last of a
// half probe on into the other half (and around the end): those keys are found, and a repeat
// of one is refused at the same place with the same words as when the run is indexed alone.
TEST(CompactStringMapValues, IndexHalvesMeetAtTheirEdges) {
    constexpr size_t kKeys = 400;  // 1024 slots: the halves meet at 512
    // The slot count is a power of two, so subtracting one gives a mask that takes a key's first
    // slot from the low bits of its hash.
    const uint32_t mask = static_cast<uint32_t>(IndexSlotsFor(kKeys) - 1);
    // The edge slots 511 and 1023 below are written for 1024 slots. If the sizing rule changes,
    // the case stops here instead of passing without testing the edges.
    ASSERT_EQ(mask, 1023u);
    // Stays empty and serves only to compute hashes the way the maps under test do.
    CompactStringMap<int> probe;
    std::vector<std::string> keys;
    std::vector<std::string> atEdges;
    // Gathers 399 keys, 387 ordinary and 12 edge ones, which leaves room for one repeat within the
    // 400 reserved.
    for (int i = 0; keys.size() + atEdges.size() < kKeys - 1; ++i) {
        std::string key = "Assets/Edge/" + std::to_string(i) + ".prefab";
        const uint32_t first = static_cast<uint32_t>(probe.HashOf(key)) & mask;
        // Slot 511 is the last of the first half and 1023 the last of the second. A key that finds
        // 511 taken goes on to 512, and one that finds 1023 taken goes on to 0.
        if ((first == 511 || first == 1023) && atEdges.size() < 12)
            atEdges.push_back(std::move(key));
        else if (keys.size() < kKeys - 13)
            keys.push_back(std::move(key));
    }
    keys.insert(keys.end(), atEdges.begin(), atEdges.end());  // the last of each half already full
    auto onTwoThreads = [](const auto& alongside, const auto& here) {
        std::thread other(alongside);
        here();
        other.join();
    };
    // Indexes the keys (with a repeat of key `repeatOf` appended after the first `repeatAt`) and
    // gives the size and the error's text.
    auto run = [&](bool split, size_t repeatOf, size_t repeatAt) {
        auto arena = std::make_shared<TextArena>();
        CompactStringMap<int> map;
        map.UseText(arena);
        const auto value = map.AddValue(1);
        map.Reserve(kKeys);
        for (size_t k = 0; k < keys.size(); ++k) {
            map.AppendStored(arena->Store(keys[k]), static_cast<uint32_t>(keys[k].size()),
                             map.HashOf(keys[k]), value);
            // repeatAt counts the keys already appended, so 0 never matches and means that nothing
            // is repeated.
            if (k + 1 == repeatAt)
                map.AppendStored(arena->Store(keys[repeatOf]), static_cast<uint32_t>(keys[repeatOf].size()),
                                 map.HashOf(keys[repeatOf]), value);
        }
        std::string error;
        try {
            if (split)
                map.IndexAppended(onTwoThreads);
            else
                map.IndexAppended();
        } catch (const std::invalid_argument& e) {
            error = e.what();
        }
        // After an error only the first map.size() keys are left, so the check stops there.
        for (size_t k = 0; k < map.size(); ++k) EXPECT_TRUE(map.Contains(keys[k])) << k;
        return std::pair(map.size(), error);
    };
    // Index 398; the edge keys take places 387 to 398.
    const size_t lastEdge = keys.size() - 1;
    // After the run without a repeat come the last edge key repeated at the very end, the first
    // edge key repeated after 396 keys, and an ordinary key repeated after 393, in the midst of
    // the edge keys.
    for (const auto& [repeatOf, repeatAt] : std::vector<std::pair<size_t, size_t>>{
             {0, 0}, {lastEdge, keys.size()}, {lastEdge - 11, keys.size() - 3}, {5, keys.size() - 6}}) {
        const auto alone = run(false, repeatOf, repeatAt);
        // Compares size and error text together, so the two threads must stop at the same key and
        // name it alike.
        EXPECT_EQ(run(true, repeatOf, repeatAt), alone) << repeatOf;
        if (repeatAt == 0) {
            EXPECT_EQ(alone.first, keys.size());
            EXPECT_EQ(alone.second, "");
        } else {
            // The repeat would have been the entry at place repeatAt, so exactly that many entries
            // come before it and stay.
            EXPECT_EQ(alone.first, repeatAt);
            EXPECT_EQ(alone.second,
                      "An item with the same key has already been added. Key: " + keys[repeatOf]);
        }
    }
}
