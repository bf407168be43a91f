// The quick read of object-and-string JSON: what it accepts reads as the full reader reads
// it (members, order, decoded texts); what it refuses is left to the full reader. The name
// table and the discovery report read the same through either path.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "sdk/core/Names/FlatJson.hpp"
#include "sdk/core/Names/Names.hpp"

namespace {

using Zel::FlatJson::Value;

// The quick value against the full reader's document, member by member in order.
void ExpectSame(const Value& quick, const nlohmann::ordered_json& full, const std::string& where) {
    if (!quick.isObject) {
        ASSERT_TRUE(full.is_string()) << where;
        EXPECT_EQ(quick.text, full.get<std::string>()) << where;
        return;
    }
    ASSERT_TRUE(full.is_object()) << where;
    ASSERT_EQ(quick.keys.size(), full.size()) << where;
    size_t i = 0;
    for (auto it = full.begin(); it != full.end(); ++it, ++i) {
        EXPECT_EQ(quick.keys[i], it.key()) << where;
        ExpectSame(quick.values[i], it.value(), where + "/" + it.key());
    }
}

TEST(FlatJson, AcceptedTextsReadAsTheFullReaderReadsThem) {
    const char* const texts[] = {
        R"({})",
        R"("alone")",
        " \t\r\n{ \"a\" : \"1\" , \"b\":{\"c\":\"\"} } \n",
        R"({"z":"last","a":"first","m":{"y":"2","x":"1"}})",
        R"({"esc":"q\" b\\ s\/ \b\f\n\r\t","u":"\u0041\u00e9\u4e2d\u0000end"})",
        R"({"end":"\\","quote":"x\\\"y","hex":"\uABCD"})",
        "{\"utf8\":\"caf\xc3\xa9 \xe4\xb8\xad \xf0\x9f\x98\x80\",\"del\":\"\x7f\"}",
    };
    for (const char* text : texts) {
        const auto quick = Zel::FlatJson::Read(text);
        ASSERT_TRUE(quick) << text;
        ExpectSame(*quick, nlohmann::ordered_json::parse(text), text);
    }
}

TEST(FlatJson, RefusesWhatItDoesNotReadExactly) {
    const char* const refused[] = {
        // Valid JSON the full reader handles: numbers, literals, arrays, duplicates, surrogates.
        R"({"a":1})", R"({"a":true})", R"({"a":null})", R"({"a":["x"]})", R"(["x"])", R"({"a":"1","a":"2"})",
        R"({"s":"\ud83d\ude00"})", R"({"a":{"a":{"a":{"a":{"a":{"a":{"a":{"a":{"a":"deep"}}}}}}}}})",
        // Not JSON at all.
        "", " ", R"({"a":"1",})", R"({"a" "1"})", R"({"a":"1"} x)", R"({"a":"1")", R"({"a":"open)",
        "{\"a\":\"tab\there\"}", R"({"a":"\x"})", R"({"a":"\u12"})", R"({"a":"\u12"x"})", R"({"a":"\"})",
        R"({'a':'1'})", "{\"a\":\"\xc3\"}", "{\"a\":\"\xed\xa0\x80\"}"};
    for (const char* text : refused) EXPECT_FALSE(Zel::FlatJson::Read(text)) << text;
    // Many members go to the full reader too (duplicates are looked for pairwise).
    std::string wide = "{";
    for (int i = 0; i < 65; ++i) wide += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":\"v\"";
    EXPECT_FALSE(Zel::FlatJson::Read(wide + "}"));
}

// An endpoint member that is a number or an object takes the full read, with its JSON text
// as the member's text; escaped strings take the quick one; both give the same table.
TEST(FlatJson, NameTableReadsTheSameThroughEitherPath) {
    auto entry = [](const std::string& port) {
        std::string e = "{";
        for (const char* suffix : {"", "2", "3"}) {
            for (const char* name : {"host", "https_port", "port", "path", "schema"}) {
                if (e.size() > 1) e += ',';
                e += std::string("\"") + name + suffix + "\":";
                e += std::string(name) == "port"
                         ? port
                         : (std::string(name) == "path" ? "\"\\/p\\u00e9\"" : "\"h\"");
            }
        }
        return e + "}";
    };
    Zel::Names& names = Zel::Names::SharedInstance();
    auto table = [&](const std::string& port) {
        EXPECT_TRUE(
            names.ParseServers("{\"servers\":{\"b\":" + entry(port) + ",\"a\":" + entry(port) + "}}"));
        std::vector<std::string> rows;
        for (const auto& [service, endpoints] : *names.ServicesDict())
            for (const auto& e : endpoints)
                rows.push_back(service + " " + e.schema + " " + e.host + " " + e.https_port + " " + e.port +
                               " " + e.path + (e.isCurrentUsing ? " *" : ""));
        return rows;
    };
    const auto quick = table("\"8080\"");
    const auto full = table("8080");
    EXPECT_EQ(quick, full);
    ASSERT_EQ(quick.size(), 6u);
    EXPECT_EQ(quick[0], "b h h h 8080 /p\xc3\xa9 *");
    EXPECT_EQ(quick[3], "a h h h 8080 /p\xc3\xa9 *");
    names.ResetForTests();
}

// What the start-up reports is the discovery report's members read back from its text: the
// outcome's own texts, except that text which is not UTF-8 comes back with its replacement
// characters, and a bare message reads as no object.
TEST(FlatJson, OutcomeReadsBackAsItsTextReadsWithTheFullReader) {
    using Outcome = Zel::Names::Outcome;
    const std::string big(5000, 'x');
    const Outcome outcomes[] = {
        {"ok", std::string(R"({"servers":{"a":{"host":"h"}}})")},
        {"Names init finished with cached data.", big + "\\"},
        {"q\" b\\ \b\f\n\r\t\x01\x1f", std::string("nul\0mid\x7f", 8)},
        {"\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80", std::string("\xe2\x82\xac")},
        {"bad \xff byte", std::string("fine")},
        {"fine", std::string("cut \xe4\xb8 and lone \xed\xa0\x80 surrogate")},
        {"", std::string()},
        {"no report", std::nullopt},
        {R"({"message":"m","data":"d"})", std::nullopt},
    };
    for (const Outcome& outcome : outcomes) {
        const std::string where = outcome.Text().substr(0, 60);
        std::string message = "stale", data = "stale";
        outcome.ReadBack(message, data);
        const auto doc = nlohmann::json::parse(outcome.Text(), nullptr, false);
        const bool object = !doc.is_discarded() && doc.is_object();
        EXPECT_EQ(message, object ? doc.value("message", std::string()) : std::string()) << where;
        EXPECT_EQ(data, object ? doc.value("data", std::string()) : std::string()) << where;
    }
    // The replacement is really there: the read-back is not the raw bytes.
    std::string message, data;
    Outcome{"bad \xff byte", std::string("d")}.ReadBack(message, data);
    EXPECT_EQ(message, "bad \xef\xbf\xbd byte");
}

}  // namespace
