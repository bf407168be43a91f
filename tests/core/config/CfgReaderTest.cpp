// The binary table reader on fixtures from the independent python encoder.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ItemCfg.hpp"
#include "TableFixtures.hpp"
#include "core/Runtime/Config/CfgBytes.hpp"
#include "core/Runtime/Config/IO/CfgWriter.hpp"
#include "engine/Log.hpp"
#include "engine/Text/Hex.hpp"

namespace QvnTableTest {
namespace {

using Qvn::Cfg::CfgFormatError;
using Qvn::Cfg::CfgReader;

// Upper-case pairs with a single space between them, so a mismatch prints as readable hex. No
// bytes give an empty string.
std::string Hex(const std::vector<uint8_t>& bytes) {
    std::string out;
    for (uint8_t b : bytes) {
        if (!out.empty()) out += ' ';
        Engine::Hex::AppendByte(out, b, Engine::Hex::Case::Upper);
    }
    return out;
}

class CfgReaderTest : public ConfigFixtureTest {
protected:
    // Loads through the text-asset source that the base SetUp installs, so the path is relative to
    // the temporary folder.
    std::shared_ptr<Qvn::Misc::TextAssetExStream> Open(const std::string& name) {
        return std::shared_ptr<Qvn::Misc::TextAssetExStream>(
            Qvn::Misc::TextAssets::LoadTextUnmanagedStream("Assets/Cfg/" + name));
    }
    // Reads the file straight from disk, past the source, to get at the raw bytes for comparison.
    std::vector<uint8_t> FileBytes(const std::string& name) {
        std::string s = QvnTest::ReadFile(m_Dir / ("Assets/Cfg/" + name));
        return {s.begin(), s.end()};
    }
};

// Values are zigzagged first (0, -1, 1, -2 become 0, 1, 2, 3), then split into 7-bit groups,
// lowest group first, with the high bit set on the last byte only. 300 becomes 600 = 4 * 128 + 88,
// which gives 58 and then 04 with the high bit, 84. One byte therefore covers -64 to 63. A plain
// TEST, as it needs no fixture files.
TEST(CfgVarint, WorkedEncodings) {
    const std::vector<std::pair<int32_t, std::string>> cases = {
        {0, "80"},   {1, "82"},     {-1, "81"},     {3, "86"},      {63, "FE"},
        {-64, "FF"}, {64, "00 81"}, {-65, "01 81"}, {300, "58 84"}, {1000, "50 8F"},
    };
    for (const auto& [value, hex] : cases) {
        std::vector<uint8_t> out;
        Qvn::Cfg::AppendCfgVarInt32(out, value);
        EXPECT_EQ(Hex(out), hex) << value;
    }
}

TEST_F(CfgReaderTest, ReadsTheWorkedVarintsFromThePythonFile) {
    auto row = IntListCfg::I(1);
    ASSERT_NE(row, nullptr);
    // The list ends at both 32-bit limits, which zigzag to FFFFFFFE and FFFFFFFF and so use the
    // full width.
    EXPECT_EQ(row->values, (std::vector<int32_t>{0, 1, -1, 3, 63, -64, 64, -65, 300, 1000, 2147483647,
                                                 std::numeric_limits<int32_t>::min()}));
    // The fixture does not clear this row class, so its static table is dropped here while the
    // source is still installed.
    IntListCfg::Clear();
}

TEST_F(CfgReaderTest, DecodesEveryFieldKindFromRowOffsets) {
    CfgReader reader;
    ItemCfg init;
    // The header is read once here; the DoRead calls below then fetch single rows by id in any
    // order.
    auto table = reader.DoStartRead<ItemCfg, int32_t>(Open("Items.bytes"), &init);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(reader.Count(), 5);
    EXPECT_EQ(reader.RowIds(), (std::vector<int32_t>{-5, 1, 2, 300, 1000}));

    auto sword = reader.DoRead<ItemCfg>(1);
    ASSERT_NE(sword, nullptr);
    EXPECT_EQ(sword->name, "Sword");
    EXPECT_EQ(sword->price, 300);
    EXPECT_EQ(sword->weight, 2.5f);
    EXPECT_EQ(sword->rate, 0.125);
    EXPECT_TRUE(sword->enabled);
    EXPECT_EQ(sword->tags, (std::vector<std::string>{"weapon", "iron"}));
    EXPECT_EQ(sword->costs, (std::vector<int32_t>{10, -1}));

    auto neg = reader.DoRead<ItemCfg>(-5);
    ASSERT_NE(neg, nullptr);
    EXPECT_EQ(neg->name, std::optional<std::string>(""));  // slot 1: empty, not null
    // This is -(2^53 + 1), which no double holds exactly, so a detour through floating point would
    // change it.
    EXPECT_EQ(neg->price, -9007199254740993LL);
    EXPECT_EQ(neg->rate, 1e300);
    EXPECT_FALSE(neg->enabled);
    EXPECT_TRUE(neg->tags.empty());

    auto shield = reader.DoRead<ItemCfg>(1000);
    ASSERT_NE(shield, nullptr);
    EXPECT_EQ(shield->name, "盾牌");
    EXPECT_EQ(shield->price, int64_t{1} << 40);
    EXPECT_EQ(shield->costs, (std::vector<int32_t>{64, 1000, 0}));

    auto unnamed = reader.DoRead<ItemCfg>(300);
    ASSERT_NE(unnamed, nullptr);
    EXPECT_EQ(unnamed->name, std::nullopt);  // slot 0: null

    EXPECT_EQ(reader.DoRead<ItemCfg>(999), nullptr);
    // Fills the table with all five rows and then lets go of the stream, so it has to come after
    // the single-row checks.
    reader.DoReadAll(*table);
    EXPECT_EQ(table->Count(), 5u);
    EXPECT_EQ(reader.DoRead<ItemCfg>(1), nullptr) << "no row reads after the stream was dropped";
}

TEST_F(CfgReaderTest, OurWriterMatchesTheIndependentEncoderByteForByte) {
    // ItemsA.bytes holds the Items rows with " A" names, rows stored in id order.
    Qvn::Cfg::IO::CfgWriter writer;
    struct Item {
        int32_t id;
        std::optional<std::string> name;
        int64_t price;
        float weight;
        double rate;
        bool enabled;
        std::vector<std::string> tags;
        std::vector<int32_t> costs;
    };
    // Added out of id order, so the bytes can match only if Build sorts the rows.
    const std::vector<Item> items = {
        {1, "Sword A", 300, 2.5f, 0.125, true, {"weapon", "iron"}, {10, -1}},
        {-5, "", -9007199254740993LL, -0.5f, 1e300, false, {}, {}},
        {1000, "盾牌 A", int64_t{1} << 40, 100.0f, -2.0, true, {"armour"}, {64, 1000, 0}},
        {300, std::nullopt, 0, 0.0f, 0.0, false, {"weapon"}, {-65}},
        {2, "Bow A", 63, 1.0f, 3.0, true, {""}, {-64}},
    };
    for (const auto& it : items) {
        // Readers take fields by position, so these writes must follow the order in
        // ItemFields::Read.
        auto row = writer.NewRow();
        row.WriteInt(it.id).WriteString(it.name).WriteLong(it.price).WriteFloat(it.weight).WriteDouble(
            it.rate);
        row.WriteBool(it.enabled).WriteListString(it.tags).WriteListInt(it.costs);
        writer.AddRow(it.id, row);
    }
    EXPECT_EQ(Hex(writer.Build()), Hex(FileBytes("ItemsA.bytes")));
    // The writer still knows its ids after Build, so adding row 1 again throws.
    EXPECT_THROW(writer.AddRow(1, writer.NewRow()), std::invalid_argument);
}

TEST_F(CfgReaderTest, VersionTwoIsRefusedWithTheVersionMessage) {
    // The version is a varint: the high bit of 84 ends it, and the remaining 4 decodes to 2.
    EXPECT_EQ(FileBytes("Version2.bytes").front(), 0x84);
    Engine::LogCapture log;
    CfgReader reader;
    ItemCfg init;
    // A wrong version and a null stream are logged and give a null table, unlike a damaged header,
    // which throws.
    EXPECT_EQ((reader.DoStartRead<ItemCfg, int32_t>(Open("Version2.bytes"), &init)), nullptr);
    EXPECT_TRUE(log.Contains("CfgReader Version 2 != 3"));
    EXPECT_EQ((reader.DoStartRead<ItemCfg, int32_t>(nullptr, &init)), nullptr);
    EXPECT_TRUE(log.Contains("CfgReader start read ItemCfg on null stream"));
}

TEST_F(CfgReaderTest, EmptyTableAndSixtyFourBitEdge) {
    CfgReader empty;
    ASSERT_TRUE(empty.StartRead(Open("Empty.bytes"), "Empty"));
    EXPECT_EQ(empty.Count(), 0);
    // Slots 0 (null) and 1 (empty string) exist even in a table without rows.
    EXPECT_EQ(empty.StringCount(), 2);
    EXPECT_EQ(empty.DoRead<ItemCfg>(1), nullptr);
    EXPECT_THROW(empty.GetIdAtRowIndex(0), std::out_of_range);

    CfgReader wide;
    ASSERT_TRUE(wide.StartRead(Open("Long62.bytes"), "Long62"));
    // The reader decodes into any type with a suitable DoRead, so a test can define its own layout
    // without CfgBase. The stored id comes first and is skipped.
    struct Row {
        int64_t value = 0;
        int32_t DoRead(CfgReader& r) {
            r.DoReadInt();
            value = r.DoReadLong();
            return 1;
        }
    };
    auto row = wide.DoRead<Row>(1);
    ASSERT_NE(row, nullptr);
    // Zigzag turns 2^62 into 2^63, which is the sign bit of a 64-bit integer. An arithmetic shift
    // right by one keeps that bit and gives -2^62, where a logical shift would give +2^62.
    EXPECT_EQ(row->value, -(int64_t{1} << 62)) << "the format's 64-bit decode shifts arithmetically";
}

// Index 5 lies past the three slots. A single string logs this and reads as empty, while a string
// list throws.
TEST_F(CfgReaderTest, BadStringSlots) {
    Qvn::D::SetEnable(true);
    Engine::LogCapture log;
    CfgReader reader;
    ASSERT_TRUE(reader.StartRead(Open("BadSlot.bytes"), "BadSlot"));
    EXPECT_EQ(reader.StringCount(), 3);
    struct One {
        // Starts non-empty, so the empty text checked below must come from the read.
        std::string text = "unset";
        int32_t DoRead(CfgReader& r) {
            r.DoReadInt();
            text = r.DoReadString();
            return 1;
        }
    };
    struct Many {
        int32_t DoRead(CfgReader& r) {
            r.DoReadInt();
            r.DoReadListString();
            return 2;
        }
    };
    auto one = reader.DoRead<One>(1);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->text, "");
    EXPECT_TRUE(log.Contains("DoReadString error: idx=5, strCount=3"));
    EXPECT_THROW(reader.DoRead<Many>(2), std::out_of_range);
    Qvn::D::SetEnable(false);
}

// These fail in StartRead, before a row is asked for. Through a row class such as ItemCfg, the
// same kind of failure ends as a log line and a null row.
TEST_F(CfgReaderTest, DamagedHeadersAreLoadFailures) {
    for (const char* name : {"LongString.bytes", "Truncated.bytes", "HugeCount.bytes", "Unsorted.bytes"}) {
        CfgReader reader;
        EXPECT_THROW(reader.StartRead(Open(name), name), CfgFormatError) << name;
    }
}

TEST_F(CfgReaderTest, ARowCutShortFailsInsteadOfReadingFillerBytes) {
    // Here the header loads and the decoding of the row fails, so the exception passes out of the
    // lookup instead of turning into null.
    EXPECT_THROW(CutRowCfg::I(1), CfgFormatError);
    CutRowCfg::Clear();
}

}  // namespace
}  // namespace QvnTableTest

namespace QvnTableTest {
namespace {

TEST_F(CfgReaderTest, DictionariesKeepFileOrderAndFloatsAreByteViews) {
    Qvn::Cfg::IO::CfgWriter writer;
    auto row = writer.NewRow();
    // A dictionary is stored as its entry count, followed by key and value in turn. The keys are
    // not sorted, so a reader that sorted them would fail the comparison.
    row.WriteInt(7).WriteCount(3);
    for (auto [key, value] : {std::pair{"zeta", 1}, std::pair{"alpha", 2}, std::pair{"mid", 3}})
        row.WriteString(key).WriteInt(value);
    row.WriteFloat(-0.1f).WriteDouble(1.0 / 3.0);
    writer.AddRow(7, row);
    const auto bytes = writer.Build();
    // Written below the root of the source, so Open finds it like an encoder's file.
    QvnTest::WriteFile(m_Dir / "Assets/Cfg/Dict.bytes", std::string(bytes.begin(), bytes.end()));

    CfgReader reader;
    ASSERT_TRUE(reader.StartRead(Open("Dict.bytes"), "Dict"));
    struct Row {
        std::vector<std::pair<std::string, int32_t>> entries;
        float f = 0;
        double d = 0;
        int32_t DoRead(CfgReader& r) {
            r.DoReadInt();
            // Both callbacks consume the same stream, key before value, so they must match the
            // order written.
            auto dict = r.DoReadDictionary([&] { return r.DoReadString(); }, [&] { return r.DoReadInt(); });
            for (const auto& [k, v] : dict) entries.emplace_back(k, v);
            f = r.DoReadFloat();
            d = r.DoReadDouble();
            return 7;
        }
    };
    auto read = reader.DoRead<Row>(7);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->entries,
              (std::vector<std::pair<std::string, int32_t>>{{"zeta", 1}, {"alpha", 2}, {"mid", 3}}));
    // Neither -0.1f nor 1/3 is exact in binary; equality holds because the stored bytes come back
    // unchanged.
    EXPECT_EQ(read->f, -0.1f);
    EXPECT_EQ(read->d, 1.0 / 3.0);

    // The byte views: Byte0 is the least significant byte, written first.
    struct Stream {
        std::vector<uint8_t> bytes;
        size_t at = 0;
        void WriteByte(uint8_t b) { bytes.push_back(b); }
        // Returns int so that -1 at the end differs from a data byte of FF.
        int ReadByte() { return at < bytes.size() ? bytes[at++] : -1; }
    } stream;
    Qvn::Cfg::CfgFloatBytes f;
    f.SetFloatVal(1.0f);  // 0x3F800000
    EXPECT_EQ(f.Byte0, 0x00);
    EXPECT_EQ(f.Byte3, 0x3F);
    f.Serialize(stream);
    Qvn::Cfg::CfgDoubleBytes d;
    d.SetVal(-2.0);  // 0xC000000000000000
    d.Serialize(stream);
    EXPECT_EQ(Hex(stream.bytes), "00 00 80 3F 00 00 00 00 00 00 00 C0");
    Qvn::Cfg::CfgFloatBytes f2;
    Qvn::Cfg::CfgDoubleBytes d2;
    f2.UnSerialize(stream);
    d2.UnSerialize(stream);
    EXPECT_EQ(f2.FloatVal(), 1.0f);
    EXPECT_EQ(d2.Val(), -2.0);
    // The four float bytes and eight double bytes are used up, so this read meets the end of the
    // stream and throws.
    EXPECT_THROW(f2.UnSerialize(stream), std::out_of_range);
}

}  // namespace
}  // namespace QvnTableTest
