#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "common/Runtime/Utils/TMiniJSON.hpp"
#include "core/Runtime/Utils/XsvReader.hpp"
#include "engine/Log.hpp"
#include "support/TestSupport.hpp"

using Qvn::JsonValue;

namespace {

// A table and the exceptions its reading logged: the only sign that it was cut short.
struct Read {
    XsvReader::Table table;
    std::vector<std::string> errors;
    bool Complete() const { return errors.empty(); }
    // The message that ended the reading (the last one logged).
    std::string Error() const { return errors.empty() ? "" : errors.back(); }
};

std::vector<std::string> Exceptions(const Engine::LogCapture& log) {
    std::vector<std::string> out;
    for (const auto& entry : log.Entries())
        if (entry.type == Engine::LogType::Exception) out.push_back(entry.message);
    return out;
}

// Reads the text from a file, so that messages carry its path.
Read ReadTable(const QvnTest::TempDir& dir, const std::string& text) {
    auto path = dir / "table.tsv";
    QvnTest::WriteFile(path, text);
    Engine::LogCapture log;
    Read r;
    r.table = XsvReader::Parse(path.string());
    r.errors = Exceptions(log);
    return r;
}

// The table as one JSON text: keys in order, each with its row.
std::string Dump(const XsvReader::Table& table) {
    std::string out;
    for (const auto& [key, row] : table) {
        out += Qvn::TMiniJSON::Serialize(key) + "=" + Qvn::TMiniJSON::Serialize(JsonValue(row)) + ";";
    }
    return out;
}

}  // namespace

TEST(XsvReader, ReadsTypedColumns) {
    QvnTest::TempDir dir("xsv");
    auto r = ReadTable(dir,
                       "a_INT_id\ta_STR_name\ta_FLT_rate\ta_ARR_list\tc_MAP_item_name\tz_BOOL_flag\n"
                       "7\tx\t1.5\t[1,2]\t{\"k\":\"v\"}\ttrue\n"
                       "-8\t\t 1,000.25 \t[]\t{}\n"
                       "9\n");
    EXPECT_TRUE(r.Complete()) << r.Error();
    EXPECT_EQ(Dump(r.table), R"(7={"name":"x","rate":1.5,"list":[1,2],"item_name":{"k":"v"},"flag":"true"};)"
                             R"(-8={"name":"","rate":1000.25,"list":[],"item_name":{}};)"
                             R"(9={};)");
    const auto& row = r.table.at(JsonValue(int64_t{7}));
    EXPECT_EQ(row.at("rate").GetKind(), JsonValue::Kind::Float);
    EXPECT_FALSE(row.contains("id"));
    ASSERT_EQ(XsvReader::GetTitles().size(), 6u);
    EXPECT_EQ(XsvReader::GetTitles()[4].Title, "item_name");
}

TEST(XsvReader, LineEndsBomAndTextKeys) {
    QvnTest::TempDir dir("xsv");
    auto r = ReadTable(dir, "\xEF\xBB\xBFk_STR_key\tk_INT_n\r\nb\t1\rc\t2\r\n\na\t3");
    EXPECT_TRUE(r.Complete()) << r.Error();
    // The empty line is a row under the empty key.
    EXPECT_EQ(Dump(r.table), R"("b"={"n":1};"c"={"n":2};""={};"a"={"n":3};)");
}

TEST(XsvReader, AFailingLineCutsTheTableShort) {
    QvnTest::TempDir dir("xsv");
    const std::string path = (dir / "table.tsv").string();
    const std::string titles = "a_INT_id\ta_FLT_rate\ta_STR_name\n";
    struct Case {
        const char* what;
        std::string body;
        const char* rows;
        std::string message;
    };
    const Case cases[] = {
        {"repeated key", "1\t1\tx\n2\t2\ty\n1\t3\tz\n", R"(1={"rate":1,"name":"x"};2={"rate":2,"name":"y"};)",
         "[" + path + "] [1]: add error"},
        {"bad number", "1\t1\tx\n2\tabc\ty\n3\t3\tz\n", R"(1={"rate":1,"name":"x"};)",
         "[" + path + "] rate: \"abc\" parse error"},
        {"empty line under an integer key", "1\t1\tx\n\n2\t2\ty\n", R"(1={"rate":1,"name":"x"};)", ""},
        {"bad key", "1\t1\tx\nk\t2\ty\n", R"(1={"rate":1,"name":"x"};)", ""},
        {"too many cells", "1\t1\tx\n2\t2\ty\textra\n", R"(1={"rate":1,"name":"x"};)", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto r = ReadTable(dir, titles + c.body);
        EXPECT_EQ(Dump(r.table), c.rows);
        EXPECT_FALSE(r.Complete());
        if (!c.message.empty()) {
            EXPECT_EQ(r.Error(), c.message);
        }
    }
}

TEST(XsvReader, BadTitlesAndColumns) {
    QvnTest::TempDir dir("xsv");
    const std::string path = (dir / "table.tsv").string();
    auto twoParts = ReadTable(dir, "a_INT_id\ta_STR\n1\tx\n");
    EXPECT_TRUE(twoParts.table.empty());
    EXPECT_FALSE(twoParts.Complete());

    auto sameName = ReadTable(dir, "a_INT_id\ta_STR_x\tb_INT_x\n1\tx\t2\n");
    EXPECT_TRUE(sameName.table.empty());
    EXPECT_EQ(sameName.Error(), "[" + path + "] x: \"2\" add error");

    // A JSON cell with nothing to read fails its line like a bad number.
    auto badJson = ReadTable(dir, "a_INT_id\ta_ARR_l\n1\t[1]\n2\t[1,\n");
    EXPECT_EQ(Dump(badJson.table), R"(1={"l":[1]};)");
    EXPECT_EQ(badJson.Error(), "[" + path + "] l: \"[1,\" parse error");
}

template <class T>
concept ReportsCompleteness = requires {
    typename T::Status;
};

// The caller gets the rows only: a table cut short shows in the log, nowhere else.
TEST(XsvReader, OnlyTheLogTellsOfACutShortTable) {
    EXPECT_FALSE(ReportsCompleteness<XsvReader>);
    std::istringstream in("a_INT_k\ta_INT_v\n1\t1\nx\t2\n");
    Engine::LogCapture log;
    auto table = XsvReader::Parse(in);
    EXPECT_EQ(Dump(table), R"(1={"v":1};)");
    EXPECT_EQ(Exceptions(log).size(), 1u);
}

TEST(XsvReader, StreamsAndMissingFiles) {
    std::istringstream in("a_STR_k\ta_INT_v\nx\t1\n");
    Engine::LogCapture log;
    auto table = XsvReader::Parse(in);
    EXPECT_TRUE(Exceptions(log).empty());
    EXPECT_EQ(Dump(table), R"("x"={"v":1};)");
    EXPECT_THROW(XsvReader::Parse("/nonexistent/folder/table.tsv"), std::runtime_error);
    EXPECT_EQ(XsvReader::GetFieldParser("NOPE")("  text "), JsonValue("  text "));
}

TEST(XsvReader, LongTablesFindRepeatedKeysOfEveryKind) {
    QvnTest::TempDir dir("xsv");
    for (const char* type : {"INT", "STR", "FLT", "ARR"}) {
        SCOPED_TRACE(type);
        std::string text = std::string("a_") + type + "_k\ta_INT_v\n";
        for (int i = 0; i < 60; ++i) {
            std::string key = std::to_string(i) + (std::string(type) == "INT" ? "" : ".5");
            if (std::string(type) == "ARR") key = "[" + key + "]";
            text += key + "\t" + std::to_string(i) + "\n";
        }
        const std::string repeat = std::string(type) == "INT" ? "41" : "41.5";
        text += (std::string(type) == "ARR" ? "[" + repeat + "]" : repeat) + "\t0\n";
        auto r = ReadTable(dir, text);
        EXPECT_EQ(r.table.size(), 60u);
        EXPECT_TRUE(r.Error().ends_with("]: add error")) << r.Error();
    }
}
