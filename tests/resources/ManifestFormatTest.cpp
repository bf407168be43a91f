// The bundle manifest file: bytes against an independent python reader and writer, and
// refusal of damaged and hostile files.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <nlohmann/json.hpp>

#include "engine/Bundle/ByteStream.hpp"
#include "engine/Bundle/Zip.hpp"
#include "resources/Runtime/Bundle/BundleDatas.hpp"
#include "resources/Runtime/Bundle/BundleManifest.hpp"
#include "resources/Runtime/Utility/HashTable.hpp"
#include "tests/resources/ResourceTestUtil.hpp"

using namespace Qvn::ResourceManagement;
using QvnResTest::PeerScript;
using QvnResTest::RunProgram;
using QvnTest::PythonPath;
using QvnTest::TempDir;

namespace {

// Both texts have 32 hex digits, the form the reader and the writer accept. The second is the
// first reversed, so a mix-up of the two shows.
const std::string kHashA = "0123456789abcdef0123456789abcdef";
const std::string kHashB = "fedcba9876543210fedcba9876543210";

// Size and CRC are the same for each bundle made here. The CRC has its top bit set, so a signed
// 32-bit value anywhere on the way would come back negative and fail the comparison in the python
// test. Groups are one text joined with ";".
std::shared_ptr<BundleData> Bundle(const std::string& name, const std::string& hash,
                                   std::vector<std::string> deps = {}, std::string groups = "") {
    auto d = std::make_shared<BundleData>();
    d->bundleName = name;
    d->bundleHash = hash;
    d->bundleDependencies = std::move(deps);
    d->groups = std::move(groups);
    d->bundleSize = 1000;
    d->bundleCrc = 0xDEADBEEF;
    return d;
}

// Each call makes a new record, so two names for one bundle do not share a pointer here. Sharing
// comes about when a file is read.
std::shared_ptr<const BundleName> Name(const std::string& b) {
    return std::make_shared<const BundleName>(BundleName{b});
}

// The order of the Add calls decides the order of the text pool, which
// OursPassesUnzipAndReadsBackEqualInPython lists entry by entry. Adding or moving a record here
// means changing that list.
BundleDatas SampleRecord() {
    BundleDatas o;
    auto ui = Bundle("ui.ab", kHashA, {"common.ab"}, "g1;g2");
    ui->bundleInPack = true;
    o.Datas.Add("ui.ab", ui);
    // Same hash text twice: hashes are stored inline, never pooled.
    o.Datas.Add("common.ab", Bundle("common.ab", kHashA));
    // These two paths differ only in letter case and must stay two entries, because asset names
    // keep their case in the record.
    o.Names.Add("Assets/UI/Main.prefab", Name("ui.ab"));
    o.Names.Add("assets/ui/main.prefab", Name("ui.ab"));
    o.Names.Add("Assets/Common/a.txt", Name("common.ab"));
    o.Sprites.Add("Assets/UI/Atlas/Main/icon.png",
                  std::make_shared<SpriteInfo>(SpriteInfo{"Assets/UI/Atlas/Main.spriteatlas", "icon"}));
    o.Sprites.Add("Assets/UI/loose.png", std::make_shared<SpriteInfo>(SpriteInfo{"", "loose"}));
    o.Atlases.Add("Main", "Assets/UI/Atlas/Main.spriteatlas");
    // One address in two groups: the group is part of the key, so the second call does not replace
    // the first.
    o.AddAddress("hd", "icon", "Assets/UI/Icon_HD.png");
    o.AddAddress("sd", "icon", "Assets/UI/Icon_SD.png");
    return o;
}

bool HavePython() { return !PythonPath().empty(); }

}  // namespace

TEST(BundleDatasFile, EmptyRecordIsThe33ByteBody) {
    BundleDatas empty;
    std::vector<uint8_t> body = BundleDatas::WriteBody(empty);
    // The 13 bytes are the version 7 (4 bytes, low byte first), the pool count 1 (4 bytes), the
    // index 0 (4 bytes) and a text length of 0 (1 byte). Even an empty record carries this one
    // pool entry.
    std::vector<uint8_t> expected = {7, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    // The five sections follow, each a count of zero in 4 bytes: 13 + 5 * 4 = 33.
    for (int i = 0; i < 5; ++i) expected.insert(expected.end(), {0, 0, 0, 0});
    EXPECT_EQ(body, expected);
    auto back = BundleDatas::Deserialize(std::span<const uint8_t>(BundleDatas::SerializeToBytes(empty)));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Version, 7);
    EXPECT_TRUE(back->Datas.empty() && back->Names.empty() && back->Address.size() == 0);
}

TEST(BundleDatasFile, ReadsAHandPackedPythonFileWhateverItsEntryName) {
    if (!HavePython()) GTEST_SKIP() << "python3 with the peer packages not found";
    TempDir dir;
    auto file = dir / "manifest";
    // The last argument is the name of the ZIP entry. It differs from the "BundleDatas" our writer
    // uses, since the reader has to take the first entry whatever it is called.
    auto r = RunProgram(
        {PythonPath(), PeerScript().string(), "write-sample", file.string(), "NotBundleDatas"}, dir.Path());
    ASSERT_EQ(r.status, 0) << r.err;
    auto o = BundleDatas::Deserialize(file);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->Version, 7);
    ASSERT_EQ(o->Datas.size(), 2u);
    // Find gives a pointer to the stored shared_ptr, so one star reaches the shared_ptr and the
    // second the record. The size check above comes first, as a missing entry would leave nothing
    // to dereference.
    const auto& ui = **o->Datas.Find("ui.main.ab");
    EXPECT_EQ(ui.bundleHash, kHashA);
    EXPECT_TRUE(ui.bundleInPack);
    EXPECT_FALSE(ui.isStreamedAssets);
    EXPECT_EQ(ui.groups, "g1;;g2");
    EXPECT_EQ(ui.bundleDependencies, std::vector<std::string>{"common.ab"});
    // Larger than 2^32, so a size held in 32 bits anywhere on the way would fail here.
    EXPECT_EQ(ui.bundleSize, 123456789012);
    EXPECT_EQ(ui.bundleCrc, 0xCBF43926u);
    // An empty part between two separators is kept: "g1;;g2" gives three groups, not two.
    EXPECT_EQ(ui.Groups(), (std::vector<std::string>{"g1", "", "g2"}));
    const auto& common = **o->Datas.Find("common.ab");
    EXPECT_TRUE(common.isStreamedAssets);  // stored as 2: any non-zero byte is true
    EXPECT_TRUE(common.Groups().empty());
    ASSERT_EQ(o->Names.size(), 4u);
    EXPECT_EQ((*o->Names.Find("Assets/UI/Main.prefab"))->bundleName, "ui.main.ab");
    // Entries naming one bundle share one record.
    EXPECT_EQ(o->Names.Find("Assets/UI/Main.prefab")->get(),
              o->Names.Find("Assets/UI/Atlas/Main/icon.png")->get());
    EXPECT_EQ((*o->Sprites.Find("Assets/UI/Atlas/Main/icon.png"))->atlasPath,
              "Assets/UI/Atlas/Main.spriteatlas");
    EXPECT_EQ(*o->Atlases.Find("Main"), "Assets/UI/Atlas/Main.spriteatlas");
    ASSERT_NE(o->Address.Get("hd", "icon"), nullptr);
    EXPECT_EQ(*o->Address.Get("hd", "icon"), "Assets/UI/Icon_HD.png");
}

// Three readers in turn judge the written file: unzip the archive, python the body's layout, and
// our own reader the whole way back.
TEST(BundleDatasFile, OursPassesUnzipAndReadsBackEqualInPython) {
    if (!HavePython()) GTEST_SKIP() << "python3 with the peer packages not found";
    TempDir dir;
    auto file = dir / "manifest";
    BundleDatas o = SampleRecord();
    BundleDatas::Serialize(file, o);

    std::string unzip = QvnTest::FindProgram("unzip");
    if (!unzip.empty()) {
        // unzip -t unpacks the entry and checks its CRC without writing files. The step is left
        // out when unzip is missing, and the python check still runs.
        auto t = RunProgram({unzip, "-t", file.string()}, dir.Path());
        EXPECT_EQ(t.status, 0) << t.out << t.err;
        EXPECT_NE(t.out.find("BundleDatas"), std::string::npos) << t.out;
    }
    auto r = RunProgram({PythonPath(), PeerScript().string(), "read", file.string()}, dir.Path());
    ASSERT_EQ(r.status, 0) << r.err;
    auto j = nlohmann::json::parse(r.out);
    // Pool in order of first appearance in the writer's walk; a text used in several
    // sections keeps its first index; texts that differ in case stay apart.
    std::vector<std::string> pool;
    // Each pool entry is a pair of index and text. The index must equal the position, so indices
    // have no gaps and start at 0.
    for (size_t i = 0; i < j["pool"].size(); ++i) {
        EXPECT_EQ(j["pool"][i][0].get<int>(), static_cast<int>(i));
        pool.push_back(j["pool"][i][1]);
    }
    // The walk goes bundle by bundle: name, groups, dependencies. So "common.ab" gets index 3 as a
    // dependency of ui.ab, before its own record, and keeps it. "icon" gets 9 as a sprite name and
    // is used again as an address. The hash is absent, as it is stored inline.
    EXPECT_EQ(pool, (std::vector<std::string>{
                        "", "ui.ab", "g1;g2", "common.ab", "Assets/UI/Main.prefab", "assets/ui/main.prefab",
                        "Assets/Common/a.txt", "Assets/UI/Atlas/Main/icon.png",
                        "Assets/UI/Atlas/Main.spriteatlas", "icon", "Assets/UI/loose.png", "loose", "Main",
                        "hd", "Assets/UI/Icon_HD.png", "sd", "Assets/UI/Icon_SD.png"}));
    ASSERT_EQ(j["bundles"].size(), 2u);
    EXPECT_EQ(j["bundles"][0]["hash"], kHashA);
    EXPECT_EQ(j["bundles"][1]["hash"], kHashA);
    EXPECT_EQ(j["bundles"][0]["deps"], nlohmann::json::array({"common.ab"}));
    EXPECT_EQ(j["bundles"][0]["inPack"], true);
    EXPECT_EQ(j["bundles"][1]["groups"], "");
    EXPECT_EQ(j["bundles"][0]["crc"].get<uint32_t>(), 0xDEADBEEFu);
    EXPECT_EQ(j["sprites"][1][1], "");
    EXPECT_EQ(j["address"].size(), 2u);

    auto back = BundleDatas::Deserialize(file);
    ASSERT_TRUE(back);
    // Comparing the written bodies covers each stored field and also the order of the entries,
    // without a comparison of the records themselves.
    EXPECT_EQ(BundleDatas::WriteBody(*back), BundleDatas::WriteBody(o));
}

TEST(BundleDatasFile, CollectAndMerge) {
    BundleDatas o = SampleRecord();
    // No asset name points to this bundle, so the collection has to leave it with an empty list.
    o.Datas.Add("empty.ab", Bundle("empty.ab", kHashB));
    o.CollectAllBundleAssets();
    // The list is built from the name table, in the order the names were added, and keeps both
    // spellings.
    EXPECT_EQ((*o.Datas.Find("ui.ab"))->bundleAssets,
              (std::vector<std::string>{"Assets/UI/Main.prefab", "assets/ui/main.prefab"}));
    EXPECT_TRUE((*o.Datas.Find("empty.ab"))->bundleAssets.empty());

    BundleDatas other;
    // A version no record here uses, to show that Merge does not take over the other record's
    // version.
    other.Version = 99;
    other.Datas.Add("ui.ab", Bundle("ui.ab", kHashB));
    other.AddAddress("hd", "icon", "Assets/UI/Other.png");
    // For a key both records have, the merged-in one wins: ui.ab changes from kHashA to kHashB and
    // the "hd" icon to Other.png. Merging a null pointer changes nothing.
    o.Merge(&other);
    o.Merge(nullptr);
    EXPECT_EQ(o.Version, 7);
    EXPECT_EQ((*o.Datas.Find("ui.ab"))->bundleHash, kHashB);
    EXPECT_EQ(*o.Address.Get("hd", "icon"), "Assets/UI/Other.png");
    EXPECT_TRUE(o.RemoveAddress("hd", "icon"));
    // The second removal finds nothing and says so with false, as does an unknown group. Neither
    // throws.
    EXPECT_FALSE(o.RemoveAddress("hd", "icon"));
    EXPECT_FALSE(o.RemoveAddress("nope", "icon"));
}

namespace {

// A hand-packed body: version, pool, then the five sections as given.
struct Body {
    Engine::ByteWriter w;
    // The writing methods return the body itself, so a case reads as one chain in the order of the
    // bytes.
    Body& I32(int32_t v) {
        w.WriteI32(v);
        return *this;
    }
    Body& Text(const std::string& s) {
        w.WriteString(s);
        return *this;
    }
    Body& U8(uint8_t v) {
        w.WriteU8(v);
        return *this;
    }
    // Writes the version and the count, then the pairs exactly as given. Indices may repeat or be
    // wrong, which the real writer would not produce.
    Body& Pool(const std::vector<std::pair<int32_t, std::string>>& pool) {
        I32(7).I32(static_cast<int32_t>(pool.size()));
        for (const auto& [i, s] : pool) I32(i).Text(s);
        return *this;
    }
    // One bundle record: name index, hash as text, two flag bytes, groups index, dependency count
    // with its indices, then a 64-bit size and a 32-bit CRC. A negative dep means no dependency
    // and writes a count of 0.
    Body& BundleRec(int32_t name, const std::string& hash, int32_t dep = -1) {
        I32(name).Text(hash).U8(0).U8(0).I32(0);
        if (dep >= 0)
            I32(1).I32(dep);
        else
            I32(0);
        w.WriteI64(5);
        w.WriteU32(1);
        return *this;
    }
    // Fills the sections left over with zero counts. The order is bundles, names, sprites,
    // atlases, addresses, so a body that has written its bundles ends with Rest(4).
    Body& Rest(int sections) {
        for (int i = 0; i < sections; ++i) I32(0);
        return *this;
    }
    // Hands out the written bytes and so ends the chain.
    std::vector<uint8_t> Bytes() { return w.Take(); }
};

}  // namespace

TEST(BundleDatasFile, RefusesDamagedAndHostileBodies) {
    struct Case {
        const char* what;
        std::vector<uint8_t> body;
        const char* message;  // fragment of the error
    };
    // The cases below share this pool: index 1 is a good bundle name and index 2 a good asset
    // path. An index above 2 is unknown.
    const std::vector<std::pair<int32_t, std::string>> pool = {{0, ""}, {1, "a.ab"}, {2, "Assets/x.txt"}};
    std::vector<Case> cases;
    cases.push_back({"truncated", Body().I32(7).Bytes(), "Unexpected end"});
    cases.push_back({"negative pool count", Body().I32(7).I32(-1).Bytes(), "Negative"});
    // The count must be held against the bytes left before anything is sized by it. That is why
    // "exceeds" is expected here and not the error for data that ends too soon.
    cases.push_back(
        {"pool count over the bytes left", Body().I32(7).I32(0x7FFFFFFF).I32(0).Text("").Bytes(), "exceeds"});
    // The pool already holds a text at index 0 when reading starts, so another text under that
    // index is a conflict.
    cases.push_back({"index 0 with a text", Body().Pool({{0, "x"}}).Rest(5).Bytes(),
                     "HashTable add failed: x, hash conflict with ''"});
    cases.push_back({"unknown index", Body().Pool(pool).I32(1).BundleRec(9, kHashA).Rest(4).Bytes(),
                     "Hash not found: '9'"});
    cases.push_back({"bundle count over the bytes left", Body().Pool(pool).I32(100000).Bytes(), "exceeds"});
    // Written by hand up to the groups index, since BundleRec cannot put a negative number where
    // the dependency count belongs.
    cases.push_back({"negative dependency count",
                     Body().Pool(pool).I32(1).I32(1).Text(kHashA).U8(0).U8(0).I32(0).I32(-3).Bytes(),
                     "Negative"});
    cases.push_back({"duplicate bundle",
                     Body().Pool(pool).I32(2).BundleRec(1, kHashA).BundleRec(1, kHashA).Rest(4).Bytes(),
                     "same key"});
    // Rest(4) passes to the address section: one group, its name at index 1, and then 50000
    // entries claimed with no bytes behind them.
    cases.push_back({"address count over the bytes left",
                     Body().Pool(pool).Rest(4).I32(1).I32(1).I32(50000).Bytes(), "exceeds"});
    cases.push_back({"short hash", Body().Pool(pool).I32(1).BundleRec(1, "abc").Rest(4).Bytes(), "Bad hash"});
    // This hash has the right length of 32, so a length check alone would let it through. The hash
    // becomes part of a file path, where a slash would add a folder.
    cases.push_back(
        {"hash with a separator",
         Body().Pool(pool).I32(1).BundleRec(1, "0123456789abcdef0123456789abcd/f").Rest(4).Bytes(),
         "Bad hash"});
    // The third name holds a zero byte. Its length is passed because a plain C string would end at
    // "a".
    const std::vector<std::string> badNames = {"..", "a/b.ab", "c:\\x.ab", std::string("a\0b", 3), ""};
    for (const auto& bad : badNames) {
        cases.push_back({"unsafe bundle name",
                         Body().Pool({{0, ""}, {1, bad}}).I32(1).BundleRec(1, kHashA).Rest(4).Bytes(),
                         "Unsafe bundle name"});
        // The bundle's own name at index 1 is good here and the bad text is at index 2, used as
        // the dependency. The error must therefore speak of the dependency.
        cases.push_back(
            {"unsafe dependency name",
             Body().Pool({{0, ""}, {1, "a.ab"}, {2, bad}}).I32(1).BundleRec(1, kHashA, 2).Rest(4).Bytes(),
             "Unsafe dependency name"});
    }
    for (const std::string bad : {"../../etc/passwd", "/abs/x.png", "Assets/../x", "Assets\\x.png"}) {
        // No bundles, then one name entry whose path is index 2 and whose bundle is index 1.
        cases.push_back(
            {"unsafe asset path",
             Body().Pool({{0, ""}, {1, "a.ab"}, {2, bad}}).I32(0).I32(1).I32(2).I32(1).Rest(3).Bytes(),
             "Unsafe asset path"});
        // One group "hd" with one address: its key is index 1 and its path the bad text at index
        // 2.
        cases.push_back(
            {"unsafe address path",
             Body().Pool({{0, ""}, {1, "hd"}, {2, bad}}).Rest(4).I32(1).I32(1).I32(1).I32(1).I32(2).Bytes(),
             "Unsafe address path"});
    }
    // Repeated asset paths (one index twice, or one text under two indices), each against
    // another fault: whichever entry comes first in the file is the one reported.
    {
        // Indices 2 and 3 hold the same text, index 4 holds a bad path, and index 9, used below,
        // is not in the pool.
        const std::vector<std::pair<int32_t, std::string>> paths = {
            {0, ""}, {1, "a.ab"}, {2, "Assets/x.txt"}, {3, "Assets/x.txt"}, {4, "../x"}};
        // Builds a body with no bundles and one name entry for each index given, all for the
        // bundle at index 1. names({2, 3, 4}) has three entries, and the second repeats the first
        // one's path.
        auto names = [&](std::vector<int32_t> indices) {
            Body b = Body().Pool(paths).I32(0).I32(static_cast<int32_t>(indices.size()));
            for (int32_t index : indices) b.I32(index).I32(1);
            return b.Rest(3).Bytes();
        };
        cases.push_back({"repeated asset path", names({2, 2}), "already been added. Key: Assets/x.txt"});
        cases.push_back(
            {"asset path text under two indices", names({3, 2}), "already been added. Key: Assets/x.txt"});
        // Entry 3 repeats the text of entry 2 and comes before the bad path, so the repeat is
        // reported. With {2, 4, 2} below the bad path comes first and is reported instead. A
        // reader that looked for repeats after the whole section would get one of the two wrong.
        cases.push_back({"repeated asset path before an unsafe one", names({2, 3, 4}), "same key"});
        cases.push_back({"repeated asset path before an unknown index", names({2, 3, 9}), "same key"});
        cases.push_back({"unsafe asset path before a repeated one", names({2, 4, 2}), "Unsafe asset path"});
        cases.push_back(
            {"unknown index before a repeated asset path", names({2, 9, 3}), "Hash not found: '9'"});
    }
    for (const auto& c : cases) {
        try {
            BundleDatas::ReadBody(c.body);
            // Records the failure and goes on, so one accepted body does not hide the cases after
            // it.
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
        }
    }
    // The same pair twice is harmless.
    EXPECT_NO_THROW(BundleDatas::ReadBody(Body().Pool({{0, ""}, {1, "x"}, {1, "x"}}).Rest(5).Bytes()));
}

TEST(BundleDatasFile, WriterRefusesWhatTheReaderWould) {
    TempDir dir;
    auto file = dir / "m";
    QvnTest::WriteFile(file, "previous");
    BundleDatas o;
    // Adding the bad name works. It is the writer that refuses it, with std::invalid_argument.
    o.Datas.Add("../evil.ab", Bundle("../evil.ab", kHashA));
    EXPECT_THROW(BundleDatas::Serialize(file, o), std::invalid_argument);
    EXPECT_EQ(QvnTest::ReadFile(file), "previous");  // the body is built before the file is touched
    BundleDatas p;
    p.Datas.Add("ok.ab", Bundle("ok.ab", "nothex"));
    EXPECT_THROW(BundleDatas::WriteBody(p), std::invalid_argument);
}

TEST(BundleDatasFile, ArchiveFailuresAndTheInflateCap) {
    TempDir dir;
    // Not a ZIP, and a ZIP without entries: Deserialize(path) logs and gives nothing.
    QvnTest::WriteFile(dir / "junk", "not a zip at all");
    EXPECT_EQ(BundleDatas::Deserialize(dir / "junk"), nullptr);
    EXPECT_EQ(BundleDatas::Deserialize(dir / "missing"), nullptr);
    // The overload that takes bytes throws ZipError, where the one that takes a path logs and
    // returns null. Callers have to handle both ways.
    auto empty = Engine::Zip::Write({});
    EXPECT_THROW(BundleDatas::Deserialize(std::span<const uint8_t>(empty)), Engine::Zip::ZipError);
    // An entry that inflates past the cap is refused before anything is allocated for it.
    std::vector<Engine::Zip::Entry> big{{"BundleDatas", std::vector<uint8_t>(1 << 20, 0), true}};
    auto archive = Engine::Zip::Write(big);
    // One MiB of zeros packs into less than 16 KiB, so the size of the archive says little about
    // what it unpacks to. Hence the cap on the unpacked size.
    EXPECT_LT(archive.size(), 16u << 10);
    EXPECT_THROW(Engine::Zip::ReadFirstEntry(archive, 1 << 16), Engine::Zip::ZipError);
    // The cap is inclusive: an entry of exactly 1 << 20 bytes still reads.
    EXPECT_EQ(Engine::Zip::ReadFirstEntry(archive, 1 << 20).size(), 1u << 20);
    // A flipped byte in the deflated data fails the read (CRC or inflate error).
    auto damaged =
        Engine::Zip::Write(std::vector<Engine::Zip::Entry>{{"x", std::vector<uint8_t>(4000, 'a'), false}});
    // Byte 100 lies in the entry's data and not in a header: the local header has 30 fixed bytes
    // and the name "x" adds one. The fault thus shows when the data is read and checked, not when
    // the archive is opened.
    damaged[100] ^= 0xFF;
    EXPECT_THROW(Engine::Zip::ReadFirstEntry(damaged, 1 << 20), Engine::Zip::ZipError);
}

namespace {

// A record whose body is several times the inflate's piece, texts of varying length, so
// that records and texts fall across the pieces the reader follows.
BundleDatas LargeRecord() {
    BundleDatas o = SampleRecord();
    // Hashes alternate between the two samples, and each third bundle has two groups, so
    // neighbouring records differ in content and length.
    for (int i = 0; i < 3000; ++i) {
        const std::string name = "b" + std::to_string(i) + ".ab";
        o.Datas.Add(name, Bundle(name, i % 2 ? kHashA : kHashB, {"ui.ab"}, i % 3 ? "g1" : "g1;g2"));
    }
    // The run of x is i % 37 long: i = 123 gives 12 of them and the bundle b123.ab. For multiples
    // of 37 the run is empty and the path has a double slash, as in "Assets/Big//p0.prefab", which
    // the reader must accept. Each of the 3000 bundles gets 20 names.
    for (int i = 0; i < 60000; ++i)
        o.Names.Add("Assets/Big/" + std::string(static_cast<size_t>(i % 37), 'x') + "/p" + std::to_string(i) +
                        ".prefab",
                    Name("b" + std::to_string(i % 3000) + ".ab"));
    for (int i = 0; i < 2000; ++i)
        o.Sprites.Add(
            "Assets/Big/Sprites/s" + std::to_string(i) + ".png",
            std::make_shared<SpriteInfo>(SpriteInfo{"Assets/Big/A.spriteatlas", "s" + std::to_string(i)}));
    for (int i = 0; i < 2000; ++i)
        o.AddAddress("hd", "a" + std::to_string(i), "Assets/Big/Ad/" + std::to_string(i));
    return o;
}

// The error a read gives, or "" when it reads.
template <class Read>
std::string ErrorOf(Read read) {
    // Turns the outcome of a read into text, so that two ways of reading the same bytes can be
    // compared by their error messages.
    try {
        read();
        return "";
    } catch (const std::exception& e) {
        return e.what();
    }
}

}  // namespace

TEST(BundleDatasFile, LargeArchivesReadAsTheirWholeBody) {
    const std::vector<uint8_t> body = BundleDatas::WriteBody(LargeRecord());
    // Guards the purpose of the test: if LargeRecord shrank, the body might no longer span several
    // pieces of the inflate.
    ASSERT_GT(body.size(), 3u << 20);
    TempDir dir;
    const auto file = dir / "big.manifest";
    const auto archive = Engine::Zip::Write(std::vector<Engine::Zip::Entry>{{"BundleDatas", body, true}});
    QvnTest::WriteFile(file, std::string(archive.begin(), archive.end()));

    // Everything read, in order: the record written again gives the same body.
    auto fromBytes = BundleDatas::Deserialize(std::span<const uint8_t>(archive));
    auto fromFile = BundleDatas::ReadFile(file);
    EXPECT_TRUE(BundleDatas::WriteBody(*fromBytes) == body);
    EXPECT_TRUE(BundleDatas::WriteBody(*fromFile) == body);
    // Number 59999 is the last name added by the loop. 59999 % 37 is 22, the length of its run of
    // x, and 59999 % 3000 is 2999, hence b2999.ab.
    const auto* last = fromFile->Names.Find("Assets/Big/" + std::string(59999 % 37, 'x') + "/p59999.prefab");
    ASSERT_NE(last, nullptr);
    EXPECT_EQ((*last)->bundleName, "b2999.ab");

    // A fault gives the error the whole body gives; a damaged entry the inflate's error, also
    // where the parse would fail first.
    const std::string path = "/p45000.prefab";
    // Texts lie in the body as plain bytes, so the path can be found by a search. The position is
    // that of the slash, and at + 1 is the letter p.
    const size_t at = std::search(body.begin(), body.end(), path.begin(), path.end()) - body.begin();
    ASSERT_LT(at, body.size());
    std::vector<uint8_t> hostile = body;
    // One byte for one byte: the lengths and offsets stay right, and the backslash in the path is
    // the one fault.
    hostile[at + 1] = '\\';
    // The body ends with a 4-byte index, the path of the last address. Without three bytes it is
    // cut in the middle.
    const std::vector<uint8_t> cut(body.begin(), body.end() - 3);
    for (const auto& bad : {hostile, cut}) {
        // ReadBody sees the whole body at once and sets the expected text. The archives below
        // carry the bad body with a matching CRC, so the fault is left for the parser to find,
        // from compressed and from stored data alike.
        const std::string expected = ErrorOf([&] { BundleDatas::ReadBody(bad); });
        ASSERT_FALSE(expected.empty());
        for (const bool compress : {true, false}) {
            const auto zip =
                Engine::Zip::Write(std::vector<Engine::Zip::Entry>{{"BundleDatas", bad, compress}});
            EXPECT_EQ(ErrorOf([&] { BundleDatas::Deserialize(std::span<const uint8_t>(zip)); }), expected);
        }
    }
    // Stored, so that the flipped bytes reach the reader: a path near the end, and the pool's
    // count (negative: the parse fails at once while the inflate goes on).
    for (const size_t flip : {at + 1, size_t{7}}) {
        auto stored = Engine::Zip::Write(std::vector<Engine::Zip::Entry>{{"BundleDatas", body, false}});
        // A stored entry holds the body unchanged, so the body's first 64 bytes show where it
        // starts in the archive.
        const size_t start =
            std::search(stored.begin(), stored.end(), body.begin(), body.begin() + 64) - stored.begin();
        ASSERT_LT(start, stored.size());
        // Offset 7 is the high byte of the pool count, after the 4-byte version and the count's
        // three lower bytes. Flipping its top bit makes the count negative. At the other offset
        // the same flip damages a letter of the path.
        stored[start + flip] ^= 0x80;
        const std::string inflateError =
            ErrorOf([&] { Engine::Zip::ReadFirstEntry(stored, BundleDatas::kMaxBodyBytes); });
        ASSERT_FALSE(inflateError.empty());
        // The flip breaks the CRC as well as the body. The archive's error has to win, so the
        // reader may not report a parse error before the entry has been read to its end.
        EXPECT_EQ(ErrorOf([&] { BundleDatas::Deserialize(std::span<const uint8_t>(stored)); }), inflateError)
            << flip;
    }
    // Deflated data that inflates whole but not to the stated CRC (the field changed in both
    // headers): the CRC's error, which the reader checks apart from the inflate.
    auto wrongCrc = archive;
    for (const std::string& signature : {std::string("PK\x03\x04"), std::string("PK\x01\x02")}) {
        const size_t header =
            std::search(wrongCrc.begin(), wrongCrc.end(), signature.begin(), signature.end()) -
            wrongCrc.begin();
        ASSERT_LT(header, wrongCrc.size());
        // The CRC field lies at offset 14 of the local header, whose signature has 3 as its third
        // byte, and at offset 16 of the central directory's header. Flipping the same bit in both
        // keeps them in agreement, so the data alone contradicts them.
        wrongCrc[header + (signature[2] == 3 ? 14 : 16)] ^= 0x01;
    }
    const std::string crcError =
        ErrorOf([&] { Engine::Zip::ReadFirstEntry(wrongCrc, BundleDatas::kMaxBodyBytes); });
    EXPECT_NE(crcError.find("CRC"), std::string::npos) << crcError;
    EXPECT_EQ(ErrorOf([&] { BundleDatas::Deserialize(std::span<const uint8_t>(wrongCrc)); }), crcError);
}

// A large manifest's bundles under the manifest's case-insensitive keys, as the record gives
// them (the read makes that map while it waits for the inflate); names equal but for case
// refused with the same words.
TEST(BundleDatasFile, LargeManifestsKeepTheirBundlesUnderEitherCase) {
    BundleDatas record = LargeRecord();
    const auto archive = BundleDatas::SerializeToBytes(record);
    BundleManifest expected;
    // The reference comes straight from the record, with no archive in between. Both ways of
    // reading must give the same map.
    expected.ReadFromData(&record);
    TempDir dir;
    QvnTest::WriteFile(dir / "m", std::string(archive.begin(), archive.end()));
    for (const auto& read : {BundleManifest::Create(archive), BundleManifest::CreateFromFile(dir / "m")}) {
        ASSERT_NE(read, nullptr);
        ASSERT_EQ(read->Datas().size(), expected.Datas().size());
        // Walks both maps in step, so the order must match too. The size check above keeps this
        // iterator from running past the end.
        auto it = expected.Datas().begin();
        for (const auto& [name, data] : read->Datas()) {
            EXPECT_EQ(name, it->first);
            EXPECT_EQ(data->bundleHash, it->second->bundleHash);
            ++it;
        }
        // The file holds "b2999.ab". The lookup ignores case, but the record found keeps its own
        // spelling.
        const auto* upper = read->Datas().Find("B2999.AB");
        ASSERT_NE(upper, nullptr);
        EXPECT_EQ((*upper)->bundleName, "b2999.ab");
    }
    // The record takes this next to "b1500.ab", since its keys keep their case. The manifest's
    // keys do not, so the clash comes up when the manifest takes the record.
    record.Datas.Add("B1500.ab", Bundle("B1500.ab", kHashA));
    const std::string refused = ErrorOf([&] { BundleManifest().ReadFromData(&record); });
    EXPECT_NE(refused.find("already been added. Key: B1500.ab"), std::string::npos) << refused;
    const auto twice = BundleDatas::SerializeToBytes(record);
    EXPECT_EQ(ErrorOf([&] { BundleManifest::Create(twice); }), refused);

    // Whatever the read meets first is the error, as when the record was read whole before the
    // manifest took it: the same name twice (one pool text copied under a second index), or a
    // bad path after names equal but for case.
    auto patched = [](std::vector<uint8_t> body, const std::string& from, const std::string& to) {
        // Replaces the first occurrence in place. Both texts must have the same length, as
        // "b1501.ab" and "b1500.ab" do, or the length stored before the text and the bytes after
        // it would no longer fit.
        const auto at = std::search(body.begin(), body.end(), from.begin(), from.end());
        EXPECT_NE(at, body.end()) << from;
        // The expectation above does not leave the lambda when it fails, so the copy needs its own
        // check against writing at the end of the body.
        if (at != body.end()) std::copy(to.begin(), to.end(), at);
        return body;
    };
    const std::vector<uint8_t> caseTwice = BundleDatas::WriteBody(record);
    // In order: one bundle name under two indices, a bad path that follows a clash of case, and
    // the clash alone. In the second the bad path wins, since the plain read refuses the body
    // before a manifest is filled.
    const std::vector<std::vector<uint8_t>> bodies = {
        patched(BundleDatas::WriteBody(LargeRecord()), "b1501.ab", "b1500.ab"),
        patched(caseTwice, "/p45000.prefab", "\\p45000.prefab"),
        caseTwice,
    };
    for (const auto& body : bodies) {
        // Reading the whole body first and filling the manifest afterwards sets the expected
        // error. BundleManifest::Create has to give the same one, whatever order it works in.
        const std::string first =
            ErrorOf([&] { BundleManifest().ReadFromData(BundleDatas::ReadBody(body).get()); });
        ASSERT_FALSE(first.empty());
        const auto zip = Engine::Zip::Write(std::vector<Engine::Zip::Entry>{{"BundleDatas", body, true}});
        EXPECT_EQ(ErrorOf([&] { BundleManifest::Create(zip); }), first);
    }
}

// Records and names taken from a read manifest outlive it: what they view (the read's texts
// and dependency views) stays with them, and a copy owns its texts.
TEST(BundleDatasFile, ReadRecordsOutliveTheirManifest) {
    const auto archive = BundleDatas::SerializeToBytes(LargeRecord());
    std::shared_ptr<BundleData> ui, last;
    std::shared_ptr<const BundleName> named;
    BundleData copied, moved;
    {
        auto o = BundleDatas::Deserialize(std::span<const uint8_t>(archive));
        // Takes shares of two records and a name out of the read. When the block ends the rest of
        // the manifest goes, and these three have to keep alive what they view.
        ui = *o->Datas.Find("ui.ab");
        last = *o->Datas.Find("b2999.ab");
        named = *o->Names.Find("Assets/Big/" + std::string(123 % 37, 'x') + "/p123.prefab");
        copied = *last;
        // A copy that is then moved from: both scratch and the manifest are gone at the end of the
        // block, so moved has to stand on its own.
        BundleData scratch = **o->Datas.Find("b17.ab");
        moved = std::move(scratch);
    }
    // Freed blocks are handed out again and overwritten.
    std::vector<std::unique_ptr<char[]>> churn;
    // The sizes run from 64 bytes (2^6) to 64 KiB (2^16) in 11 steps, so that freed blocks of many
    // sizes are likely to be used again. A view into freed memory would then show Z instead of its
    // text.
    for (int i = 0; i < 2000; ++i) {
        churn.push_back(std::make_unique<char[]>(size_t{1} << (6 + i % 11)));
        std::memset(churn.back().get(), 'Z', size_t{1} << (6 + i % 11));
    }
    EXPECT_EQ(ui->bundleDependencies, std::vector<std::string>{"common.ab"});
    EXPECT_EQ(last->bundleDependencies, std::vector<std::string>{"ui.ab"});
    EXPECT_EQ(named->bundleName, "b123.ab");
    // Drops this test's last share of the record that copied was made from. If the copy still
    // viewed the record's texts, the checks below could show it.
    last.reset();
    // 64 bytes is the size of the smallest block, so the write stays within each of them.
    for (auto& block : churn) std::memset(block.get(), 'Y', 64);
    EXPECT_EQ(copied.bundleDependencies, std::vector<std::string>{"ui.ab"});
    EXPECT_EQ(moved.bundleDependencies, std::vector<std::string>{"ui.ab"});
    EXPECT_EQ(moved.bundleName, "b17.ab");

    // The dependency list as callers use it: built from texts or a vector, compared, grown.
    TextList deps = std::vector<std::string>{"a.ab", "b.ab"};
    deps.push_back(std::string(40, 'c'));
    TextList same = deps;
    EXPECT_TRUE(same == deps);
    EXPECT_EQ(same.ToVector(), (std::vector<std::string>{"a.ab", "b.ab", std::string(40, 'c')}));
    // Growing the copy must not touch the list it came from: same has four entries now and deps
    // still three.
    same.push_back("d.ab");
    EXPECT_FALSE(same == deps);
    EXPECT_EQ(deps.size(), 3u);
    EXPECT_EQ(same[3], "d.ab");
}

TEST(HashTablePool, SequentialAndHashedCases) {
    // The second flag picks the mode. With false, indices are handed out in the order of adding. A
    // number in brackets looks up the text, and a text looks up its index.
    HashTable t(true, false);
    EXPECT_EQ(t.Count(), 1);
    EXPECT_EQ(t[0], "");
    t.Add("a");
    t.Add("b");
    // A text already in the pool keeps its index and takes no new one, so the count is 3 after
    // three calls: the entry at 0, "a" and "b".
    t.Add("a");
    EXPECT_EQ(t.Count(), 3);
    EXPECT_EQ(t["a"], 1);
    EXPECT_EQ(t["b"], 2);
    std::vector<std::pair<int32_t, std::string>> seen(t.begin(), t.end());
    EXPECT_EQ(seen, (std::vector<std::pair<int32_t, std::string>>{{0, ""}, {1, "a"}, {2, "b"}}));

    HashTable ci(false, false);  // the case flag has no effect in sequential mode
    ci.Add("a");
    ci.Add("A");
    // "A" got its own index 2. Had the case been ignored, it would share index 1 with "a".
    EXPECT_EQ(ci["A"], 2);

    HashTable hashed(false, true);
    EXPECT_EQ(hashed.Count(), 1);
    EXPECT_NE(hashed.Get(3), nullptr);  // the empty text hashes to 3
    hashed.Add("A");
    // The same text again is accepted in hashed mode as well. A conflict needs one hash with two
    // different texts, as "A" and "a" have when case is ignored.
    hashed.Add("A");
    try {
        hashed.Add("a");
        ADD_FAILURE() << "conflict accepted";
    } catch (const HashConflictError& e) {
        EXPECT_STREQ(e.what(), "HashTable add failed: a, hash conflict with 'A'");
    }

    // Filled with indices given by the caller, as when a file's pool is read, and not numbered by
    // the table.
    HashTable read(3, true, false);
    read.Add(0, "");
    read.Add(1, "x");
    read.Add(2, "y");
    EXPECT_EQ(read[1], "x");
    // "x" is in the table, yet the lookup by text fails: a table filled by index answers only from
    // index to text.
    try {
        (void)read["x"];
        ADD_FAILURE();
    } catch (const HashNotFoundError& e) {
        EXPECT_STREQ(e.what(), "Hash value not found: 'x'");
    }
    // An unknown index throws too, with a message of its own. It is the error the damaged bodies
    // above expect for index 9.
    try {
        (void)read[7];
        ADD_FAILURE();
    } catch (const HashNotFoundError& e) {
        EXPECT_STREQ(e.what(), "Hash not found: '7'");
    }
}
