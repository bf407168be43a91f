// Tab-separated tables: prefix rules, duplicate and failing rows, the binary dump.
#include <gtest/gtest.h>

#include <sstream>

#include "core/Runtime/Config/ZCfg/TsvTable.hpp"
#include "core/Runtime/Utils/BinaryWriterWithStringTable.hpp"
#include "engine/Log.hpp"
#include "engine/Text/NumberParse.hpp"
#include "support/TestSupport.hpp"

namespace QvnTableTest {
namespace {

// Row type for the table tests. PreInitialize must run before Initialize, which pairs cells with
// the headers stored there. Read fills the same fields from a binary dump and needs no headers.
class LevelRow : public Cfg::H::IConfigContainer {
public:
    int32_t Id() const override { return m_Id; }
    const Cfg::H::KvMap& Kvs() const override { return m_Kvs; }
    void PreInitialize(int32_t idx, const std::vector<std::string>& datas,
                       const std::vector<std::string>& headers) override {
        m_Headers = headers;
        m_Index = idx;
    }
    void Initialize(int32_t, const std::vector<std::string>& datas) override {
        m_Id = Engine::ParseInt32(datas.at(0));  // a bad id cell throws
        // The id is parsed before this, so a failing row stores no cells. The loop stops at the
        // shorter list: with 3 cells and 2 headers the third cell is dropped.
        for (size_t i = 0; i < datas.size() && i < m_Headers.size(); ++i) m_Kvs[m_Headers[i]] = datas[i];
    }
    void AfterInitialize() override {}
    Cfg::H::Value Get(const std::string& key) const override {
        // An unknown key gives an empty value, on which the cast in Text throws std::bad_any_cast.
        auto it = m_Kvs.find(key);
        return it == m_Kvs.end() ? Cfg::H::Value() : it->second;
    }
    void Read(BinaryReaderWithStringTable& reader) override {
        // The order must match what the dump lambda writes for a row: the id first, then the name.
        m_Id = reader.ReadInt32();
        m_Kvs["name"] = reader.ReadString();
    }
    std::string Text(const std::string& key) const { return std::any_cast<std::string>(Get(key)); }
    // Stays -1 on a row that never went through PreInitialize, such as one read from a dump.
    int32_t m_Index = -1;

private:
    int32_t m_Id = 0;
    Cfg::H::KvMap m_Kvs;
    std::vector<std::string> m_Headers;
};

TEST(TsvTable, TitlePrefixes) {
    // One scope letter may go first and then one type prefix, in that order and once each.
    // "A_C_INT_x" loses "A_" and stops at "C_", "STR_MAP_x" keeps "MAP_", and "INT_A_x" keeps "A_"
    // because it comes after the type.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"S_INT_level", "level"}, {"C_FLOAT_rate", "rate"}, {"A_INT64_power", "power"}, {"INT_A_x", "A_x"},
        {"plain", "plain"},       {"STR_MAP_x", "MAP_x"},   {"A_C_INT_x", "C_INT_x"},   {"ARR_list", "list"},
        {"FLT_f", "f"},           {"MAP_m", "m"},           {"INT64_big", "big"},       {"A_", ""},
    };
    for (const auto& [title, name] : cases) EXPECT_EQ(Cfg::H::FieldName(title), name) << title;
}

TEST(TsvTable, RowsDuplicatesAndFailures) {
    QvnTest::TempDir dir("tsv");
    // The text mixes a byte-order mark with CR LF, LF and lone CR line ends. Below the titles come
    // ids 1, 2, a cell that does not parse, 3, and 1 again, so three rows remain. Indexes count
    // from 0 after the title line, which puts id 3 at index 3.
    QvnTest::WriteFile(
        dir / "levels.txt",
        "\xEF\xBB\xBFS_INT_id\tSTR_name\r\n1\tfirst\r\n2\tsecond\nbad\tbroken\r3\tthird\n1\tagain\n");
    Engine::LogCapture log;
    Cfg::TsvTable table(Cfg::H::RowType::Of<LevelRow>(), (dir / "levels.txt").string());
    const auto& rows = table.configMap();
    ASSERT_EQ(rows.size(), 3u);
    std::vector<int32_t> ids;
    for (const auto& [id, row] : rows) ids.push_back(id);
    EXPECT_EQ(ids, (std::vector<int32_t>{1, 2, 3}));
    auto* first = static_cast<LevelRow*>(rows.at(1).get());
    EXPECT_EQ(first->Text("name"), "first") << "the first row of an id wins";
    EXPECT_EQ(static_cast<LevelRow*>(rows.at(3).get())->m_Index, 3) << "the failing line still counts";
    // The unparsable line and the repeated id together leave a single error in the log.
    EXPECT_EQ(log.Count(Engine::LogType::Error), 1u);

    // A table with titles and no rows is valid and empty, whereas a file that cannot be found
    // makes the constructor throw.
    QvnTest::WriteFile(dir / "titles.txt", "INT_id\tSTR_name\n");
    EXPECT_EQ(
        Cfg::TsvTable(Cfg::H::RowType::Of<LevelRow>(), (dir / "titles.txt").string()).configMap().size(), 0u);
    EXPECT_THROW(Cfg::TsvTable(Cfg::H::RowType::Of<LevelRow>(), (dir / "missing.txt").string()),
                 std::runtime_error);
}

TEST(TsvTable, BinaryDumpAndTypeNames) {
    // The count is passed apart from the rows, so a dump can announce more rows than it holds or a
    // negative number.
    auto dump = [](const std::vector<std::pair<int32_t, std::string>>& rows, int32_t count) {
        std::ostringstream out;
        BinaryWriterWithStringTable w(out);
        w.Write(count);
        for (const auto& [id, name] : rows) {
            w.Write(id);
            w.Write(name);
        }
        // Flushed before the text is copied, since bytes still held by the writer would be absent
        // from the copy.
        w.Flush();
        std::string s = out.str();
        return std::vector<uint8_t>(s.begin(), s.end());
    };
    auto zero = dump({}, 0);
    EXPECT_EQ(Cfg::TsvTable::Deserialize<LevelRow>(zero).size(), 0u);
    // Both rows share one name, so the second must still come out right when its string has been
    // written before.
    auto two = dump({{5, "five"}, {6, "five"}}, 2);
    auto map = Cfg::TsvTable::Deserialize<LevelRow>(two);
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map.at(6)->Text("name"), "five");
    // A repeated id is an error in a dump, while the text table above keeps the first row and goes
    // on.
    auto dup = dump({{5, "a"}, {5, "b"}}, 2);
    EXPECT_THROW(Cfg::TsvTable::Deserialize<LevelRow>(dup), std::invalid_argument);
    // Three rows are announced and one is written, so the reader meets the end of the data while
    // reading the second.
    auto cut = dump({{5, "a"}}, 3);
    EXPECT_THROW(Cfg::TsvTable::Deserialize<LevelRow>(cut), BinaryStreamError);
    auto negative = dump({}, -1);
    EXPECT_THROW(Cfg::TsvTable::Deserialize<LevelRow>(negative), std::invalid_argument);

    auto type = Cfg::H::RowType::Of<LevelRow>();
    Cfg::H::CTypeName::SetTns({{type.FullName, "Assets/Levels.txt"}});
    std::string path;
    EXPECT_TRUE(Cfg::H::CTypeName::TryGetAssetPath(type, path));
    EXPECT_EQ(path, "Assets/Levels.txt");
    EXPECT_TRUE(Cfg::H::CTypeName::SetAssetPath(type, "Assets/Other.txt"));
    Engine::LogCapture log;
    // SetTns replaces the whole map, so the type that was known a moment ago no longer is:
    // SetAssetPath returns false and logs the type's full name.
    Cfg::H::CTypeName::SetTns({});
    EXPECT_FALSE(Cfg::H::CTypeName::SetAssetPath(type, "x"));
    EXPECT_TRUE(log.Contains("Config type " + type.FullName + " not found"));
}

}  // namespace
}  // namespace QvnTableTest
