/*
 * Checks binary streams at two levels: Nrbf reads and writes a document of nodes joined by
 * handles, and DataFormatter turns such documents into C++ values through the DataContract
 * specialisations below. Tests on the NrbfPeer fixture run a Python script that writes streams for
 * this code to read, and reads back the streams this code writes. The plain tests need no Python:
 * they round-trip values in memory, or edit or build a Document by hand to get streams the typed
 * layer or the writer must refuse. The last test goes through files and the asset source, which is
 * shared static state that it sets and clears itself.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/Runtime/Utils/InsertionOrderedMap.hpp"
#include "core/Runtime/Utils/DataFormatter.hpp"
#include "core/Runtime/Utils/Nrbf.hpp"
#include "support/TestSupport.hpp"

using namespace Qvn;
namespace fs = std::filesystem;

namespace {

// The reference type of the tests, held through shared_ptr so that a null entry can be told from
// an empty one. The defaulted comparison is exact on the float, which works because values such as
// 30.5 and 2.5 have an exact binary form.
struct EventInfo {
    std::string bankName;
    float maxAttenuation = 0;
    bool operator==(const EventInfo&) const = default;
};

// A struct (written inline) inside a class with every kind of field.
struct Point {
    // Both fields default to zero, and the contract below marks the type as a value type, so that
    // its data is expected inside its owner and not as a separate object.
    int32_t x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

// Holds one field for each kind of value the contract layer has to carry: the primitives, time
// types, texts, lists, a struct, references and a nested dictionary. A field added here must also
// go into operator== and into the contract's Fields, or the round trip would not check it.
struct Everything {
    bool flag = false;
    uint8_t byte = 0;
    int8_t sbyte = 0;
    char16_t letter = 0;
    int16_t i16 = 0;
    uint16_t u16 = 0;
    int32_t i32 = 0;
    uint32_t u32 = 0;
    int64_t i64 = 0;
    uint64_t u64 = 0;
    float f = 0;
    double d = 0;
    Engine::TimeSpan span;
    Engine::DateTime when;
    // Gets the same text as alias and one entry of words in the round-trip test, to show that
    // equal texts share one record.
    std::string name;
    std::string alias;
    std::vector<int32_t> numbers;
    std::vector<std::string> words;
    std::vector<Point> points;
    Point origin;
    std::shared_ptr<EventInfo> event;
    // Stays null in the tests, so that a null reference between filled members is covered as well.
    std::shared_ptr<EventInfo> none;
    std::map<int32_t, std::vector<std::string>> byId;
    // Written by hand because a defaulted comparison would compare the addresses in event, and a
    // value read back has a new object there. The kind of when is compared on its own besides the
    // time itself. Comparing none by pointer is enough, as both sides are expected to be null.
    bool operator==(const Everything& o) const {
        return flag == o.flag && byte == o.byte && sbyte == o.sbyte && letter == o.letter && i16 == o.i16 &&
               u16 == o.u16 && i32 == o.i32 && u32 == o.u32 && i64 == o.i64 && u64 == o.u64 && f == o.f &&
               d == o.d && span == o.span && when == o.when && when.Kind() == o.when.Kind() &&
               name == o.name && alias == o.alias && numbers == o.numbers && words == o.words &&
               points == o.points && origin == o.origin &&
               (event ? o.event && *event == *o.event : !o.event) && none == o.none && byId == o.byId;
    }
};

// A self-referencing type, to build hostile graphs.
struct Link {
    // Links are held by value, so an object that a stream shares between two lists has to become
    // two copies here. This turns a small shared graph into a huge tree. A vector of the still
    // incomplete type is allowed since C++17.
    std::vector<Link> next;
};

using StringDict = std::map<std::string, std::string>;
using EventDict = std::map<std::string, std::shared_ptr<EventInfo>>;
using SetDict = std::map<std::string, std::set<std::string>>;

}  // namespace

// A contract ties a C++ type to the class name and library in the stream, and each stream field
// name to a member. It must be visible before the first use of DataFormatter with the type, since
// a specialisation may not follow its first instantiation.
template <>
struct Qvn::DataContract<EventInfo> {
    static constexpr std::string_view Name = "Qvn.EventInfo";
    static constexpr std::string_view Library = "Assembly-CSharp";
    static constexpr auto Fields = std::make_tuple(DataField("bankName", &EventInfo::bankName),
                                                   DataField("maxAttenuation", &EventInfo::maxAttenuation));
};

template <>
struct Qvn::DataContract<Point> {
    static constexpr std::string_view Name = "Game.Point";
    static constexpr std::string_view Library = "Assembly-CSharp";
    // Marks the type as a struct; the round-trip test later expects valueType to be set on the
    // node of origin.
    static constexpr bool ValueType = true;
    static constexpr auto Fields = std::make_tuple(DataField("x", &Point::x), DataField("y", &Point::y));
};

template <>
struct Qvn::DataContract<Everything> {
    static constexpr std::string_view Name = "Game.Everything";
    // A full library name, unlike the short one of the other contracts. The round-trip test looks
    // for exactly this text in the stream.
    static constexpr std::string_view Library =
        "Game.Data, Version=1.2.0.0, Culture=neutral, PublicKeyToken=null";
    // The stream name need not be the member's name: name is stored under "<Name>k__BackingField",
    // the field C# generates for an automatic property called Name. The remaining entries use the
    // same name on both sides.
    static constexpr auto Fields = std::make_tuple(
        DataField("flag", &Everything::flag), DataField("byte", &Everything::byte),
        DataField("sbyte", &Everything::sbyte), DataField("letter", &Everything::letter),
        DataField("i16", &Everything::i16), DataField("u16", &Everything::u16),
        DataField("i32", &Everything::i32), DataField("u32", &Everything::u32),
        DataField("i64", &Everything::i64), DataField("u64", &Everything::u64),
        DataField("f", &Everything::f), DataField("d", &Everything::d), DataField("span", &Everything::span),
        DataField("when", &Everything::when), DataField("<Name>k__BackingField", &Everything::name),
        DataField("alias", &Everything::alias), DataField("numbers", &Everything::numbers),
        DataField("words", &Everything::words), DataField("points", &Everything::points),
        DataField("origin", &Everything::origin), DataField("event", &Everything::event),
        DataField("none", &Everything::none), DataField("byId", &Everything::byId));
};

template <>
struct Qvn::DataContract<Link> {
    static constexpr std::string_view Name = "Game.Link";
    static constexpr std::string_view Library = "Assembly-CSharp";
    static constexpr auto Fields = std::make_tuple(DataField("next", &Link::next));
};

namespace {

// Reads the file as text and converts char by char. The conversion to uint8_t is modulo 256, so
// bytes above 127 keep their bit pattern even where char is signed.
std::vector<uint8_t> Bytes(const fs::path& path) {
    const std::string text = QvnTest::ReadFile(path);
    return {text.begin(), text.end()};
}

// The python peer (an independent writer and reader of the format), or skip.
class NrbfPeer : public ::testing::Test {
protected:
    // GTEST_SKIP returns from SetUp at once and keeps the test body from running, so script may
    // stay empty when there is no interpreter.
    void SetUp() override {
        python = QvnTest::PythonPath();
        if (python.empty()) GTEST_SKIP() << "python3 is not installed";
        script = (QvnTest::SourceDir() / "tests/fixtures/nrbf/nrbf_peer.py").string();
    }

    // Runs the peer with the given arguments and sends its output to out. Gives -1 if the process
    // cannot be started, else the result of waiting up to 60 seconds; callers accept only 0. Error
    // text goes to the same stderr.txt on each run, so read it right after the call.
    int Run(const std::vector<std::string>& args, const fs::path& out) {
        std::vector<std::string> argv = {python, script};
        argv.insert(argv.end(), args.begin(), args.end());
        QvnTest::ChildProcess child;
        if (!child.Start(argv, out, dir / "stderr.txt")) return -1;
        return child.Wait(std::chrono::seconds(60));
    }

    fs::path WriteFixtures() {
        const fs::path folder = dir / "fixtures";
        // EXPECT and not ASSERT, because the ASSERT macros return without a value and so cannot be
        // used in a function that returns a path. After a failure the caller goes on with the
        // folder as it is.
        EXPECT_EQ(Run({"write", folder.string()}, dir / "write.txt"), 0)
            << QvnTest::ReadFile(dir / "stderr.txt");
        return folder;
    }

    // Our bytes as the peer reads them, as sorted JSON.
    std::string PeerReads(const std::vector<uint8_t>& bytes) {
        // Uses fixed file names in the test's folder, so each call takes the place of the one
        // before, and the result has to be fetched before the next run.
        const fs::path file = dir / "ours.bin";
        QvnTest::WriteFile(file, std::string(bytes.begin(), bytes.end()));
        EXPECT_EQ(Run({"read", file.string()}, dir / "read.txt"), 0) << QvnTest::ReadFile(dir / "stderr.txt");
        // The trailing line break belongs to the printed output and not to the JSON, so it is cut
        // off to let callers compare with plain literals.
        std::string json = QvnTest::ReadFile(dir / "read.txt");
        while (!json.empty() && json.back() == '\n') json.pop_back();
        return json;
    }

    // GoogleTest builds a new fixture object for each test, so each test works in a folder of its
    // own.
    QvnTest::TempDir dir{"nrbf"};
    std::string python;
    std::string script;
};

}  // namespace

TEST_F(NrbfPeer, StreamsShapedLikeTheManagedFormattersReadAsTypedDictionaries) {
    const fs::path folder = WriteFixtures();

    // Read into an insertion-ordered map because the order of the entries is checked too: en/Init
    // comes first here, while a sorted map would put both cn keys before it and hide a change of
    // order.
    auto strings = DataFormatter::FromBytes<InsertionOrderedMap<std::string, std::string>>(
        Bytes(folder / "string_dict.bin"));
    ASSERT_TRUE(strings);
    std::vector<std::pair<std::string, std::string>> inOrder(strings->begin(), strings->end());
    EXPECT_EQ(inOrder, (std::vector<std::pair<std::string, std::string>>{
                           {"en/Init", "Init"}, {"cn/UI", "\xE7\x95\x8C\xE9\x9D\xA2"}, {"cn/Init", "Init"}}));

    auto events = DataFormatter::FromBytes<EventDict>(Bytes(folder / "record_dict.bin"));
    ASSERT_TRUE(events);
    ASSERT_EQ(events->size(), 3u);
    EXPECT_EQ(*events->at("Play_Click"), (EventInfo{"UI", 30.5f}));
    EXPECT_EQ(*events->at("Play_Boom"), (EventInfo{"Battle", 100.0f}));
    // The key must be present with a null value; at() would throw if the entry had been dropped.
    EXPECT_EQ(events->at("Stop_All"), nullptr);

    auto sets = DataFormatter::FromBytes<SetDict>(Bytes(folder / "set_dict.bin"));
    ASSERT_TRUE(sets);
    EXPECT_EQ(*sets, (SetDict{{"Battle", {"Common", "Init"}}, {"UI", {"Init"}}, {"Empty", {}}}));

    auto empty = DataFormatter::FromBytes<StringDict>(Bytes(folder / "empty_dict.bin"));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());

    // A root of another type is no error, just not a T.
    EXPECT_EQ(DataFormatter::FromBytes<EventDict>(Bytes(folder / "string_dict.bin")), nullptr);
    using Hashed = std::unordered_map<std::string, std::string>;
    // The root holds sets where Hashed wants texts, so the result is null here as well, with an
    // unordered map as the target.
    EXPECT_EQ(DataFormatter::FromBytes<Hashed>(Bytes(folder / "set_dict.bin")), nullptr);
    // A value of the wrong type inside a matching root is.
    auto doc = Nrbf::Read(Bytes(folder / "record_dict.bin"));
    // Renames the value objects only and leaves the root's own type as it was. The root therefore
    // still matches EventDict and the mismatch shows up while its values are read, which must
    // throw and not give null.
    for (auto& node : doc.nodes)
        if (auto* c = std::get_if<Nrbf::ClassNode>(&node); c && c->name == "Qvn.EventInfo")
            c->name = "Qvn.Other";
    EXPECT_THROW(DataFormatter::FromDocument<EventDict>(doc), DataFormatError);
}

TEST_F(NrbfPeer, HostileStreamsAreRefused) {
    // The bad streams come from the peer as files named hostile_*, next to the good ones. They go
    // straight into Nrbf::Read, so the refusal has to come from the reader before a C++ type is
    // involved.
    const fs::path folder = WriteFixtures();
    int seen = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("hostile_", 0) != 0) continue;
        ++seen;
        EXPECT_THROW(Nrbf::Read(Bytes(entry.path())), Nrbf::FormatError) << name;
    }
    // Without this lower bound the loop would pass with no matching file at all. New hostile
    // fixtures may be added without changing the number.
    EXPECT_GE(seen, 19);
}

TEST_F(NrbfPeer, OurStreamsReadBackByThePeer) {
    InsertionOrderedMap<std::string, std::string> strings;
    strings["en/Init"] = "Init";
    strings["cn/UI"] = "\xE7\x95\x8C\xE9\x9D\xA2";
    strings["cn/Init"] = "Init";
    // The peer sorts the keys, so cn/Init comes first although it was inserted last. This checks
    // content, not order.
    EXPECT_EQ(PeerReads(DataFormatter::ToBytes(strings)),
              "{\"cn/Init\": \"Init\", \"cn/UI\": \"\xE7\x95\x8C\xE9\x9D\xA2\", \"en/Init\": \"Init\"}");

    EventDict events;
    events["Play_Click"] = std::make_shared<EventInfo>(EventInfo{"UI", 30.5f});
    events["Play_Boom"] = std::make_shared<EventInfo>(EventInfo{"Battle", 100.0f});
    events["Stop_All"] = nullptr;
    // "$type" sorts before the field names because '$' is below the letters in ASCII. It shows
    // that the class name reached the peer, while the null entry appears as a plain null.
    EXPECT_EQ(
        PeerReads(DataFormatter::ToBytes(events)),
        "{\"Play_Boom\": {\"$type\": \"Qvn.EventInfo\", \"bankName\": \"Battle\", \"maxAttenuation\": "
        "100.0}, "
        "\"Play_Click\": {\"$type\": \"Qvn.EventInfo\", \"bankName\": \"UI\", \"maxAttenuation\": 30.5}, "
        "\"Stop_All\": null}");

    const SetDict sets = {{"Battle", {"Common", "Init"}}, {"UI", {"Init"}}, {"Empty", {}}};
    EXPECT_EQ(PeerReads(DataFormatter::ToBytes(sets)),
              "{\"Battle\": [\"Common\", \"Init\"], \"Empty\": [], \"UI\": [\"Init\"]}");
    EXPECT_EQ(PeerReads(DataFormatter::ToBytes(StringDict{})), "{}");
}

TEST(Nrbf, RichGraphRoundTripsAndRewritesToTheSameBytes) {
    // The numbers are chosen to expose a wrong width or sign: 200 does not fit a signed byte,
    // 60000 does not fit int16 and 4000000000 does not fit int32, while the 64-bit fields take
    // their extreme values. Since -0.1 has no exact binary form, it comes back equal only if all
    // its bits are kept.
    Everything e;
    e.flag = true;
    e.byte = 200;
    e.sbyte = -100;
    e.letter = u'\u754C';
    e.i16 = -30000;
    e.u16 = 60000;
    e.i32 = -2000000000;
    e.u32 = 4000000000u;
    e.i64 = INT64_MIN;
    e.u64 = UINT64_MAX;
    e.f = 1.5e-30f;
    e.d = -0.1;
    e.span = Engine::TimeSpan(1, 2, 3, 4, 5);
    e.when = Engine::DateTime(637000000000000000, Engine::DateTimeKind::Utc);
    e.name = "shared text";
    // The same text as name, and once more in words below: three uses in the graph, for which the
    // stream must hold a single copy.
    e.alias = "shared text";
    e.numbers = {1, -2, 3};
    e.words = {"a", "", "shared text"};
    e.points = {{1, 2}, {3, 4}};
    e.origin = {-5, 6};
    e.event = std::make_shared<EventInfo>(EventInfo{"UI", 2.5f});
    // The key -1 with an empty list covers a negative key and an empty collection inside a
    // dictionary.
    e.byId = {{7, {"x"}}, {-1, {}}};

    const std::vector<uint8_t> bytes = DataFormatter::ToBytes(e);
    auto back = DataFormatter::FromBytes<Everything>(bytes);
    ASSERT_TRUE(back);
    EXPECT_TRUE(*back == e);
    // A second check below the typed layer: reading into nodes and writing them again must give
    // identical bytes, so the document has to keep all that the writer needs, including the order
    // of objects and references.
    EXPECT_EQ(Nrbf::Write(Nrbf::Read(bytes)), bytes);

    // Equal texts are written once and referenced after.
    const std::string stream(bytes.begin(), bytes.end());
    size_t count = 0;
    // The search goes on one byte after each hit, so a second copy of the text anywhere in the
    // stream would be counted.
    for (size_t at = stream.find("shared text"); at != std::string::npos;
         at = stream.find("shared text", at + 1))
        ++count;
    EXPECT_EQ(count, 1u);
    // The library's full name and the struct's inline, negative id.
    EXPECT_NE(stream.find("Game.Data, Version=1.2.0.0, Culture=neutral, PublicKeyToken=null"),
              std::string::npos);
    auto doc = Nrbf::Read(bytes);
    // Get gives a null pointer when the handle is not a node of the wanted kind, hence the
    // assertion before the node is used.
    const auto* root = doc.Get<Nrbf::ClassNode>(doc.root);
    ASSERT_TRUE(root);
    const auto* origin = doc.Get<Nrbf::ClassNode>(root->Find("origin")->value);
    ASSERT_TRUE(origin);
    EXPECT_TRUE(origin->valueType);
    // The contract gives only the short library name, while the declared type read from the stream
    // carries the full one; FullLibraryName makes the expected form from the short name.
    EXPECT_EQ(root->Find("origin")->type,
              Nrbf::TypeInfo::Class("Game.Point", DataNames::FullLibraryName("Assembly-CSharp")));
}

TEST(Nrbf, TolerantOfVersionsAndOfMembersAddedOrDropped) {
    auto doc = DataFormatter::ToDocument(EventInfo{"Bank", 4});
    // A reference into the document, so the edits below add up and each Write sees all that were
    // made before it.
    auto& node = std::get<Nrbf::ClassNode>(doc.nodes[static_cast<size_t>(doc.root)]);
    node.library = "Assembly-CSharp, Version=9.9.9.9, Culture=neutral, PublicKeyToken=null";
    // One field is removed and an unknown one added, as in data from another release of the class.
    // The missing maxAttenuation keeps its default of 0 and "later" is ignored, so the result is
    // {"Bank", 0}.
    node.members.erase(node.members.begin() + 1);  // maxAttenuation missing
    node.members.push_back({"later", Nrbf::TypeInfo::Of(Nrbf::PrimitiveType::Int32), Nrbf::Value::Int32(1)});
    auto back = DataFormatter::FromBytes<EventInfo>(Nrbf::Write(doc));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, (EventInfo{"Bank", 0}));

    // The version in the library name may differ, but another assembly name makes it a different
    // type, which is refused.
    node.library = "Other.Assembly";
    EXPECT_THROW(DataFormatter::FromBytes<EventInfo>(Nrbf::Write(doc)), DataFormatError);
    // Puts a matching library back first, so that the next failure can only come from the member's
    // type.
    node.library = "Assembly-CSharp";
    node.members[0].value = Nrbf::Value::Int32(3);  // a number where a text belongs
    node.members[0].type = Nrbf::TypeInfo::Of(Nrbf::PrimitiveType::Int32);
    EXPECT_THROW(DataFormatter::FromBytes<EventInfo>(Nrbf::Write(doc)), DataFormatError);
}

TEST(Nrbf, SharedReferencesCannotMultiplyAndCyclesAreRefused) {
    // Each link refers to the next one twice: 2^40 paths through 41 nodes.
    Nrbf::Document doc;
    const std::string library = DataNames::FullLibraryName("Assembly-CSharp");
    const auto linkArray = DataType<std::vector<Link>>::Declared();
    Nrbf::Handle next = -1;
    // Builds from the far end: link 0 gets an empty list, and each later link a list that holds
    // the link before it twice. The list must be added before its link, as the link needs its
    // handle. Links are held by value, so a full read would create 2^41 - 1 of them.
    for (int i = 0; i <= 40; ++i) {
        Nrbf::ArrayNode array;
        array.element = DataType<Link>::Declared();
        array.lengths = {next < 0 ? 0 : 2};
        if (next >= 0) array.items = {Nrbf::Value::Ref(next), Nrbf::Value::Ref(next)};
        const Nrbf::Handle arrayHandle = doc.Add(std::move(array));
        next = doc.Add(Nrbf::ClassNode{
            "Game.Link", library, {{"next", linkArray, Nrbf::Value::Ref(arrayHandle)}}, false});
    }
    doc.root = next;
    const auto bytes = Nrbf::Write(doc);
    // The small size shows that the limit on reading cannot rest on the length of the stream:
    // under 4096 bytes stand for about two trillion links.
    EXPECT_LT(bytes.size(), 4096u);  // shared: each link is written once
    EXPECT_THROW(DataFormatter::FromBytes<Link>(bytes), DataFormatError);

    // A link whose next list holds itself.
    Nrbf::Document cycle;
    Nrbf::ArrayNode self;
    self.element = DataType<Link>::Declared();
    self.lengths = {1};
    // Handles count up from 0 in the order of Add. The list is added first as 0, so Ref(1) points
    // ahead to the link added next, which closes the cycle.
    self.items = {Nrbf::Value::Ref(1)};
    cycle.Add(std::move(self));
    cycle.root =
        cycle.Add(Nrbf::ClassNode{"Game.Link", library, {{"next", linkArray, Nrbf::Value::Ref(0)}}, false});
    EXPECT_THROW(DataFormatter::FromBytes<Link>(Nrbf::Write(cycle)), DataFormatError);

    // A short honest chain with the same sharing reads fine.
    Link chain;
    // A root with two links, the first of which has three more. Guards against limits so strict
    // that ordinary nested lists would be refused.
    chain.next.resize(2);
    chain.next[0].next.resize(3);
    auto back = DataFormatter::FromBytes<Link>(DataFormatter::ToBytes(chain));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->next.size(), 2u);
    EXPECT_EQ(back->next[0].next.size(), 3u);
}

TEST(Nrbf, WriterRefusesMalformedDocuments) {
    Nrbf::Document doc;
    EXPECT_THROW(Nrbf::Write(doc), std::invalid_argument);  // no root
    doc.root = doc.Add(Nrbf::ClassNode{
        "X", "", {{"n", Nrbf::TypeInfo::Of(Nrbf::PrimitiveType::Int32), Nrbf::Value::Double(1)}}, false});
    EXPECT_THROW(Nrbf::Write(doc), std::invalid_argument);  // the value does not fit its type
    auto& node = std::get<Nrbf::ClassNode>(doc.nodes[0]);
    // The member now points at node 0, its own owner. As a struct is written inside its owner,
    // there would be no end to writing it; Holder becomes the root and leads the writer to it.
    node.members[0] = {"self", Nrbf::TypeInfo::SystemClass("X"), Nrbf::Value::Ref(0)};
    node.valueType = true;  // a struct that contains itself
    doc.root = doc.Add(
        Nrbf::ClassNode{"Holder", "", {{"x", Nrbf::TypeInfo::SystemClass("X"), Nrbf::Value::Ref(0)}}, false});
    EXPECT_THROW(Nrbf::Write(doc), std::invalid_argument);
    Nrbf::ArrayNode bad;
    bad.element = Nrbf::TypeInfo::Of(Nrbf::BinaryType::Object);
    // Claims three elements while items stays empty.
    bad.lengths = {3};
    doc.root = doc.Add(std::move(bad));
    EXPECT_THROW(Nrbf::Write(doc), std::invalid_argument);  // items do not match the length
}

TEST(DataFormatter, FilesAndPackagedAssets) {
    QvnTest::TempDir dir("dataformatter");
    const std::string path = (dir / "events.bytes").string();
    const EventDict* none = nullptr;
    // A null object and an empty path are both accepted quietly: neither call throws, and
    // events.bytes does not exist afterwards.
    DataFormatter::Serialize(none, path);
    EventDict events = {{"Play", std::make_shared<EventInfo>(EventInfo{"UI", 1})}};
    DataFormatter::Serialize(&events, "");
    EXPECT_FALSE(fs::exists(path));

    DataFormatter::Serialize(&events, path);
    ASSERT_TRUE(fs::exists(path));
    // After a successful write no temporary file may be left beside the target.
    EXPECT_FALSE(fs::exists(path + ".tmp"));
    const std::string first = QvnTest::ReadFile(path);
    EXPECT_EQ(first.substr(0, 1), std::string(1, '\0'));  // the stream header, nothing of ours before it
    events["Stop"] = nullptr;
    // Uses the shared_ptr form of Serialize. The added entry makes the second file longer, which
    // shows that the old content was replaced.
    DataFormatter::Serialize(std::make_shared<EventDict>(events), path);  // replaces the file
    EXPECT_GT(QvnTest::ReadFile(path).size(), first.size());
    // A missing parent folder is not created; the file system error reaches the caller.
    EXPECT_THROW(DataFormatter::Serialize(&events, (dir / "missing" / "x.bytes").string()),
                 fs::filesystem_error);

    // The source is static, so it is cleared first to have a known start. Without one, loading by
    // name must throw.
    DataFormatter::SetAssetSource(nullptr);
    EXPECT_THROW(DataFormatter::Deserialize<EventDict>("events.bytes"), DataFormatError);
    // The function captures dir by reference, so it may not stay installed beyond this test; the
    // last line removes it before dir is destroyed. Returning nullopt means that the asset does
    // not exist.
    DataFormatter::SetAssetSource([&](std::string_view asset) -> std::optional<std::vector<uint8_t>> {
        const fs::path file = dir.Path() / std::string(asset);
        if (!fs::exists(file)) return std::nullopt;
        return Bytes(file);
    });
    auto back = DataFormatter::Deserialize<EventDict>("events.bytes");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->size(), 2u);
    // Three outcomes to keep apart: a readable graph of another type gives null, a missing asset
    // throws DataFormatError, and bytes that are no graph throw Nrbf::FormatError.
    EXPECT_EQ(DataFormatter::Deserialize<SetDict>("events.bytes"), nullptr);
    EXPECT_THROW(DataFormatter::Deserialize<EventDict>("absent.bytes"), DataFormatError);
    QvnTest::WriteFile(dir / "junk.bytes", "not a graph");
    EXPECT_THROW(DataFormatter::Deserialize<EventDict>("junk.bytes"), Nrbf::FormatError);

    // Untyped: only registered root types are materialised.
    EXPECT_THROW(DataFormatter::Deserialize("events.bytes"), DataFormatError);
    // Must come after the check above, because registering the type is what makes the untyped call
    // succeed. The DataObject then gives its content only for the type it really holds, and null
    // for SetDict.
    DataFormatter::Register<EventDict>();
    DataObject o = DataFormatter::Deserialize("events.bytes");
    ASSERT_TRUE(o);
    EXPECT_EQ(o.As<SetDict>(), nullptr);
    ASSERT_TRUE(o.As<EventDict>());
    EXPECT_EQ(o.As<EventDict>()->at("Play")->bankName, "UI");
    DataFormatter::SetAssetSource(nullptr);
}
