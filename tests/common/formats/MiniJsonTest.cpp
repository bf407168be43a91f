/*
 * Covers a JSON reader that forgives much malformed input and a writer that produces compact,
 * ASCII-only text. Most reader cases are judged by writing the parsed value back, so reader and
 * writer are tested together. Two tests exchange files with a Python script as an independent
 * check, and are skipped when no interpreter is found. The rest cover value kinds, the nesting
 * cap, string lookups and ill-formed UTF-8.
 */
#include <gtest/gtest.h>

#include "common/Runtime/Utils/TMiniJSON.hpp"
#include "support/TestSupport.hpp"

using Qvn::JsonList;
using Qvn::JsonMap;
using Qvn::JsonValue;
using Qvn::TMiniJSON;

namespace {

// Runs the Python script on the file and returns an empty string on success. Otherwise the result
// carries the exit status and the captured output, so comparing it with "" prints the script's own
// message in the test failure.
std::string RunPeer(const std::string& mode, const std::filesystem::path& file) {
    QvnTest::ChildProcess child;
    auto log = file.parent_path() / "peer.log";
    if (!child.Start(
            {QvnTest::PythonPath(), (QvnTest::SourceDir() / "tests/fixtures/formats/json_peer.py").string(),
             mode, file.string()},
            log, log)) {
        return "cannot start python";
    }
    int status = child.Wait(std::chrono::seconds(30));
    return status == 0 ? "" : "exit " + std::to_string(status) + ": " + QvnTest::ReadFile(log);
}

// Mixes characters of one to four UTF-8 bytes with short escapes and control characters, to
// exercise escaping in both directions.
const std::string kText = "Zo\u00eb \u00e9 \U0001F600 \u4e2d \n\t\"\\/ \x01\x7f\u2028";

}  // namespace

TEST(MiniJson, ReadsTheLenientGrammar) {
    // Each input with the writer's text of what it reads as.
    struct Case {
        const char* json;
        const char* read;
    };
    // Stray or missing commas are tolerated, and a repeated key keeps its first place with the
    // last value. A number without a dot reads as an integer, or as 0 if it does not parse or
    // overflows: 1e5 gives 0, while 1.5e3 has a dot and gives 1500. Several broken structures and
    // misspelt literals read as null instead of throwing.
    const Case cases[] = {
        {R"({"a":1,"b":[true,null,"x"]})", R"({"a":1,"b":[true,null,"x"]})"},
        {R"({"a":1,"a":2,"c":3})", R"({"a":2,"c":3})"},
        {"[1 2,,3,]", "[1,2,3]"},
        {"{,,\"a\" : 1 ,}", R"({"a":1})"},
        {"1.50", "1.5"},
        {"15", "15"},
        {"1e5", "0"},
        {"12abc", "0"},
        {"-", "0"},
        {"1.5e3", "1500"},
        {"-0.25", "-0.25"},
        {"99999999999999999999", "0"},
        {"  ", "null"},
        {"tru", "null"},
        {"True", "null"},
        {"[1,2 ", "null"},
        {R"({"a" 1})", "null"},
        {R"({"a":1 )", "null"},
        {"[1:2]", "null"},
        {R"("\u0041\q")", R"("A")"},
        {R"("\ud83d\ude00")", R"("\ud83d\ude00")"},
        {R"("\ud83dx")", R"("\ufffdx")"},
        {R"("\/\b\f\n\r\t\"\\")", R"("/\b\f\n\r\t\"\\")"},
        {"\"raw\ttab\"", R"("raw\ttab")"},
        {"\"unterminated", R"("unterminated")"},
        {"\"ends in backslash\\", R"("ends in backslash")"},
        // Unicode white space separates tokens like a blank.
        {"[1\u3000,\u00a02]", "[1,2]"},
        {"[\"\u00e9\"]", R"(["\u00e9"])"},
        {"null", "null"},
        {"false trailing text", "false"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(TMiniJSON::Serialize(TMiniJSON::Deserialize(c.json)), c.read);
    }
}

TEST(MiniJson, ValueKindsOfNumbersAndMembers) {
    JsonValue v = TMiniJSON::Deserialize(R"({"i":15,"f":1.50,"s":"x","l":[],"m":{}})");
    const JsonMap* m = v.GetMap();
    // The pointer is null when the value is not a map, and the lines below dereference it.
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->at("i").GetKind(), JsonValue::Kind::Int);
    EXPECT_EQ(*m->at("i").Get<int64_t>(), 15);
    EXPECT_EQ(m->at("f").GetKind(), JsonValue::Kind::Double);
    EXPECT_EQ(*m->at("f").Get<double>(), 1.5);
    EXPECT_EQ(*m->at("s").GetString(), "x");
    EXPECT_TRUE(m->at("l").GetList()->empty());
    EXPECT_TRUE(m->at("m").GetMap()->empty());
    // Members enumerate in the order they were first given.
    std::vector<std::string> keys;
    for (const auto& [k, _] : *m) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"i", "f", "s", "l", "m"}));
}

TEST(MiniJson, ErrorsWhereNoUnitIsLeft) {
    const std::string deep(TMiniJSON::kMaxDepth + 1, '[');
    const char* cases[] = {"",        "[1,2",     "[1,",         "{\"a\":1", "{\"a\"",
                           "{\"a\":", R"("\u00)", R"("\u00zz")", "{]"};
    for (const char* c : cases) {
        SCOPED_TRACE(c);
        EXPECT_THROW(TMiniJSON::Deserialize(c), Qvn::JsonParseException);
    }
    // One bracket more than the cap allows.
    EXPECT_THROW(TMiniJSON::Deserialize(deep), Qvn::JsonParseException);
    // The cap itself still reads.
    std::string closed = std::string(TMiniJSON::kMaxDepth, '[') + std::string(TMiniJSON::kMaxDepth, ']');
    EXPECT_EQ(TMiniJSON::Serialize(TMiniJSON::Deserialize(closed)), closed);
}

TEST(MiniJson, WriterForms) {
    JsonMap ordered;
    ordered.InsertOrAssign("z", 1);
    ordered.InsertOrAssign("a", 2);
    ordered.InsertOrAssign("z", 3);  // keeps its place
    struct Case {
        JsonValue value;
        const char* text;
    };
    const Case cases[] = {
        {JsonValue(std::string("\n\u00e9")), R"("\n\u00e9")"},
        {JsonValue("\U0001F600"), R"("\ud83d\ude00")"},
        {JsonValue("\x7f\x1f/"), R"("\u007f\u001f/")"},
        {JsonValue(JsonList{}), "[]"},
        {JsonValue(JsonMap{}), "{}"},
        {JsonValue(), "null"},
        {JsonValue(true), "true"},
        {JsonValue(u'\u00e9'), R"("\u00e9")"},
        {JsonValue(u'"'), R"("\"")"},
        {JsonValue(0.1f), "0.1"},
        {JsonValue(0.1), "0.1"},
        {JsonValue(2.0), "2"},
        {JsonValue(uint64_t{18446744073709551615ull}), "18446744073709551615"},
        {JsonValue(int64_t{INT64_MIN}), "-9223372036854775808"},
        {JsonValue(int8_t{-5}), "-5"},
        {JsonValue(ordered), R"({"z":3,"a":2})"},
        {JsonValue(JsonList{JsonValue(), JsonValue(JsonList{JsonValue(1)})}), "[null,[1]]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TMiniJSON::Serialize(c.value), c.text);
    }
}

TEST(MiniJson, PythonReadsWhatWeWrite) {
    if (QvnTest::PythonPath().empty()) GTEST_SKIP() << "python3 not found";
    JsonMap map;
    map.InsertOrAssign("b", 1);
    map.InsertOrAssign("a", 2);
    map.InsertOrAssign("", "empty key");
    map.InsertOrAssign("\u00e9", "\U0001F600");
    JsonMap root;
    root.InsertOrAssign("text", kText);
    // The lowest signed and the highest unsigned 64-bit values show that neither passes through a
    // double, which could not hold the latter exactly.
    root.InsertOrAssign("int", int64_t{INT64_MIN});
    root.InsertOrAssign("u64", uint64_t{UINT64_MAX});
    root.InsertOrAssign("float", 0.1f);
    root.InsertOrAssign("double", 1234.5678);
    root.InsertOrAssign(
        "list", JsonList{true, false, nullptr, JsonList{}, JsonMap{}, JsonList{1, JsonList{2, JsonList{3}}}});
    root.InsertOrAssign("map", map);

    QvnTest::TempDir dir("minijson");
    QvnTest::WriteFile(dir / "ours.json", TMiniJSON::Serialize(root));
    EXPECT_EQ(RunPeer("check", dir / "ours.json"), "");
}

TEST(MiniJson, ReadsWhatPythonWrites) {
    if (QvnTest::PythonPath().empty()) GTEST_SKIP() << "python3 not found";
    QvnTest::TempDir dir("minijson");
    const char* expected =
        R"({"text":"Zo\u00eb \u00e9 \ud83d\ude00 \u4e2d \n\t\"\\/ \u0001\u007f\u2028","int":9223372036854775807,)"
        R"("double":-2.5,"list":[true,false,null,[],{},[1,[2,[3]]],"x"],"map":{"z":{"y":{"x":"deep"}},"\ud83d\ude00":1}})";
    // Both modes must read to the same value. The second run reuses the file name, so each result
    // is checked before the next is written.
    for (const char* mode : {"write", "write-utf8"}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(RunPeer(mode, dir / "theirs.json"), "");
        JsonValue v = TMiniJSON::Deserialize(QvnTest::ReadFile(dir / "theirs.json"));
        // The writer escapes non-ASCII text, so one expected string serves however the script
        // encoded its characters.
        EXPECT_EQ(TMiniJSON::Serialize(v), expected);
        EXPECT_EQ(*v.GetMap()->at("text").GetString(), kText);
    }
}

TEST(MiniJson, SafeGetString) {
    JsonValue v = TMiniJSON::Deserialize(R"({"i":7,"b":true,"s":"x","f":2.5,"n":null,"l":[1]})");
    const JsonMap* m = v.GetMap();
    EXPECT_EQ(TMiniJSON::SafeGetString(nullptr, "i"), "");
    EXPECT_EQ(TMiniJSON::SafeGetString(m, "missing"), "");
    EXPECT_EQ(TMiniJSON::SafeGetString(m, "i"), "7");
    // Booleans come out capitalised here, unlike the writer's "true"; a list, in contrast, comes
    // out as its JSON text.
    EXPECT_EQ(TMiniJSON::SafeGetString(m, "b"), "True");
    EXPECT_EQ(TMiniJSON::SafeGetString(m, "s"), "x");
    EXPECT_EQ(TMiniJSON::SafeGetString(m, "f"), "2.5");
    EXPECT_EQ(TMiniJSON::SafeGetString(m, "l"), "[1]");
    // A member that is present but null throws, while a missing member or a null map gives an
    // empty string.
    EXPECT_THROW(TMiniJSON::SafeGetString(m, "n"), std::invalid_argument);
}

TEST(MiniJson, IllFormedUtf8ReadsAsReplacement) {
    // The byte 0xff cannot occur in UTF-8; it is read as U+FFFD, whose three bytes are EF BF BD.
    JsonValue v = TMiniJSON::Deserialize("[\"a\xff\"]");
    EXPECT_EQ(*v.GetList()->at(0).GetString(), "a\xEF\xBF\xBD");
}
