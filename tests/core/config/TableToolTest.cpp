// The table tool end to end: TSV in, files that the readers take, clear errors on bad input.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ItemCfg.hpp"
#include "TableFixtures.hpp"
#include "core/Runtime/Localization/BinaryLocalizationTable.hpp"

#ifndef QVN_TABLES_TOOL
#define QVN_TABLES_TOOL ""
#endif

namespace QvnTableTest {
namespace {

// Exit status and error text of one run; standard output stays in out.txt.
struct Run {
    int status;
    std::string err;
};

// Runs the tool to its end with both outputs sent to files in the given folder. Each run writes
// the same two files, so a test has to read out.txt before its next call.
Run RunTool(const QvnTest::TempDir& dir, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {QVN_TABLES_TOOL};
    argv.insert(argv.end(), args.begin(), args.end());
    QvnTest::ChildProcess child;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and does not compile in a
    // function that returns one.
    EXPECT_TRUE(child.Start(argv, dir / "out.txt", dir / "err.txt"));
    int status = child.Wait(std::chrono::seconds(30));
    return {status, QvnTest::ReadFile(dir / "err.txt")};
}

// Builds on the plain gtest fixture, with no driven loop, recycle timer or python encoder. A test
// that loads tables installs and removes the source itself.
class TableToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp also skips the test body, so no test tries to start a tool that has no
        // path.
        if (std::string(QVN_TABLES_TOOL).empty()) GTEST_SKIP() << "qvn-tables not built";
    }
    QvnTest::TempDir m_Dir{"tool"};
};

TEST_F(TableToolTest, BuildsAConfigTableTheReaderTakes) {
    // The title prefixes give the cell types, and the columns follow the order of
    // ItemFields::Read, which is what lets ItemCfg decode the result. The second row leaves the
    // name and both lists empty.
    QvnTest::WriteFile(
        m_Dir / "items.tsv",
        "S_INT_id\tSTR_name\tINT64_price\tFLT_weight\tDBL_rate\tBOOL_enabled\tARR_STR_tags\tARR_INT_costs\n"
        "1\tSword\t300\t2.5\t0.125\ttrue\tweapon,iron\t10,-1\n"
        "-5\t\t-9007199254740993\t-0.5\t1e300\t0\t\t\n");
    // The output has to land where ItemCfg looks for it, seen from the source's root in the
    // temporary folder.
    std::filesystem::create_directories(m_Dir / "Assets/Cfg");
    ASSERT_EQ(RunTool(m_Dir,
                      {"config", (m_Dir / "items.tsv").string(), (m_Dir / "Assets/Cfg/Items.bytes").string()})
                  .status,
              0);
    auto source = std::make_shared<Qvn::Misc::FileTextAssetSource>(m_Dir.Path().string());
    Qvn::Misc::TextAssets::SetSource(source);
    // Drops a table that an earlier test may have left in this process, so the next lookup loads
    // the new file.
    ItemCfg::Clear();
    auto sword = ItemCfg::I(1);
    ASSERT_NE(sword, nullptr);
    EXPECT_EQ(sword->name, "Sword");
    EXPECT_EQ(sword->weight, 2.5f);
    EXPECT_EQ(sword->tags, (std::vector<std::string>{"weapon", "iron"}));
    EXPECT_EQ(sword->costs, (std::vector<int32_t>{10, -1}));
    ASSERT_NE(ItemCfg::I(-5), nullptr);
    EXPECT_EQ(ItemCfg::I(-5)->price, -9007199254740993LL);
    EXPECT_EQ(ItemCfg::Count(), 2);
    // The table goes first, then the recycler, and the source last, so nothing of this test stays
    // behind in static state.
    ItemCfg::Clear();
    Qvn::Cfg::CfgRecycle::Release();
    Qvn::Misc::TextAssets::SetSource(nullptr);
}

TEST_F(TableToolTest, DumpDecodesRowsWithTheColumnsOfTheirTable) {
    const std::string titles =
        "S_INT_id\tSTR_name\tINT64_price\tFLT_weight\tDBL_rate\tBOOL_enabled\tARR_STR_tags\tARR_INT_costs\n";
    QvnTest::WriteFile(m_Dir / "items.tsv", titles +
                                                "1\tSword\t300\t2.5\t0.125\ttrue\tweapon,iron\t10,-1\n"
                                                "-5\t\t-9007199254740993\t-0.5\t1e300\t0\t\t\n");
    const auto table = (m_Dir / "Items.bytes").string();
    ASSERT_EQ(RunTool(m_Dir, {"config", (m_Dir / "items.tsv").string(), table}).status, 0);
    // Stored rows carry no column names, so the dump takes names and types from the TSV that built
    // the table. Prefixes are removed from the names: S_INT_id becomes id.
    ASSERT_EQ(RunTool(m_Dir, {"dump", "config", table, "--columns", (m_Dir / "items.tsv").string()}).status,
              0)
        << QvnTest::ReadFile(m_Dir / "err.txt");
    const auto dump = nlohmann::json::parse(QvnTest::ReadFile(m_Dir / "out.txt"));
    ASSERT_EQ(dump.at("rows").size(), 2u);
    const auto& rows = dump.at("rows");
    // Picks the rows by id, so the checks do not depend on the order of the dump.
    const auto& sword = rows[0].at("id") == 1 ? rows[0] : rows[1];
    const auto& other = rows[0].at("id") == 1 ? rows[1] : rows[0];
    EXPECT_TRUE(sword.contains("data")) << "the bytes stay beside the fields";
    EXPECT_EQ(sword.at("fields"),
              nlohmann::json::parse(R"({"id": 1, "name": "Sword", "price": 300, "weight": 2.5,
        "rate": 0.125, "enabled": true, "tags": ["weapon", "iron"], "costs": [10, -1]})"));
    // Exact only while it stays an integer; the nearest doubles end in 992 and 994.
    EXPECT_EQ(other.at("fields").at("price"), -9007199254740993LL);
    // An empty cell in a list column becomes an empty array, not null.
    EXPECT_EQ(other.at("fields").at("tags"), nlohmann::json::array());

    // Columns that do not fit the rows, and --columns on another kind, are refused.
    QvnTest::WriteFile(m_Dir / "short.tsv", "INT_id\tSTR_name\n");
    // These titles cover the id and the name only, so the price and everything after it are left
    // over. Input that does not fit ends with status 1, a wrong command line with status 2.
    auto bad = RunTool(m_Dir, {"dump", "config", table, "--columns", (m_Dir / "short.tsv").string()});
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("bytes are left after the last column"), std::string::npos) << bad.err;
    auto wrongKind =
        RunTool(m_Dir, {"dump", "localization", table, "--columns", (m_Dir / "short.tsv").string()});
    EXPECT_EQ(wrongKind.status, 2);
    EXPECT_NE(wrongKind.err.find("--columns is for config tables"), std::string::npos) << wrongKind.err;
}

TEST_F(TableToolTest, BuildsOneTextTablePerLanguage) {
    // The tool receives a backslash and an n as two characters and turns them into a line break.
    // Each column after the key becomes one file named after its title, such as i18n/de.bytes.
    QvnTest::WriteFile(m_Dir / "texts.tsv",
                       "key\ten\tde\nLC_HELLO\tHello\\nthere\tHallo\nLC_EN_ONLY\tonly\t\n");
    ASSERT_EQ(RunTool(m_Dir, {"text", (m_Dir / "texts.tsv").string(), (m_Dir / "i18n").string()}).status, 0);
    for (const auto& [lang, key, want] :
         std::vector<std::tuple<std::string, std::string, std::string>>{{"en", "LC_HELLO", "Hello\nthere"},
                                                                        {"de", "LC_HELLO", "Hallo"},
                                                                        {"en", "LC_EN_ONLY", "only"},
                                                                        {"de", "LC_EN_ONLY", ""}}) {
        std::string bytes = QvnTest::ReadFile(m_Dir / ("i18n/" + lang + ".bytes"));
        auto stream = std::make_unique<Qvn::Misc::TextAssetExStream>(
            reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int64_t>(bytes.size()));
        auto table = Qvn::Localization::BinaryLocalizationTable::Load(stream);
        ASSERT_NE(table, nullptr);
        // The switch is static, so it is set back right after the lookup for the sake of later
        // tests.
        Qvn::Localization::BinaryLocalizationTable::SetPreciseSearch(true);
        // Starts empty, and the empty German cell of LC_EN_ONLY has to leave it so.
        std::string value;
        table->TryGetValue(key, value);
        Qvn::Localization::BinaryLocalizationTable::SetPreciseSearch(false);
        EXPECT_EQ(value, want) << lang << " " << key;
    }
}

TEST_F(TableToolTest, BadInputIsRefusedWithFileAndLine) {
    struct Case {
        std::string mode, text, message;
    };
    const std::vector<Case> cases = {
        {"config", "id\tSTR_name\n", "in.tsv:1: column 'id' has no type prefix"},
        {"config", "INT_id\tSTRING_name\n",
         "in.tsv:1: column 'STRING_name' has an unknown type prefix STRING_"},
        {"config", "INT_id\tARR_BOOL_on\n",
         "in.tsv:1: column 'ARR_BOOL_on' has an unknown type prefix ARR_BOOL_"},
        {"config", "INT_id\tSTR_\n", "in.tsv:1: column 'STR_' has no name after its type prefix STR_"},
        {"config", "STR_name\n", "in.tsv:1: the first column is the row id and must be INT_"},
        {"config", "INT_id\tINT_n\n1\tx\n", "in.tsv:2: 'x' is not a 32-bit integer"},
        {"config", "INT_id\n1\n1\n", "in.tsv:3: row id 1 appears twice"},
        {"config", "INT_id\tINT_n\n1\n", "in.tsv:2: 1 cells where the title line has 2"},
        {"text", "key\ten\nLC_A\ta\nLC_A\tb\n", "in.tsv:3: key 'LC_A' appears twice"},
        {"text", "key\txx\n", "in.tsv:1: 'xx' is not a language code"},
        {"text", "key\ten\nLC_A\tbad\\q\n", "in.tsv:2: unknown escape \\q"},
    };
    for (const auto& c : cases) {
        QvnTest::WriteFile(m_Dir / "in.tsv", c.text);
        // Cases of one mode share an output path, so the two checks after the loop cover them all:
        // a single run that wrote its table would leave the file behind. Text mode takes a folder
        // instead of a file.
        std::string out = (m_Dir / (c.mode == "config" ? "out.bytes" : "texts-out")).string();
        auto run = RunTool(m_Dir, {c.mode, (m_Dir / "in.tsv").string(), out});
        EXPECT_EQ(run.status, 1) << c.text;
        EXPECT_NE(run.err.find("qvn-tables: error: "), std::string::npos) << run.err;
        // Searched as a part of the output, since the temporary folder in front of in.tsv differs
        // between runs.
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
    EXPECT_FALSE(std::filesystem::exists(m_Dir / "out.bytes")) << "nothing is written on failure";
    EXPECT_FALSE(std::filesystem::exists(m_Dir / "texts-out/en.bytes"));
    // An unknown mode is a wrong command line, hence 2 and not the 1 used for bad input.
    EXPECT_EQ(RunTool(m_Dir, {"bogus"}).status, 2);
}

}  // namespace
}  // namespace QvnTableTest
