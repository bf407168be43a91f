// Typed server strings: the documented examples as a table, plus hostile input.
#include <gtest/gtest.h>

#include "LocalizationFixtures.hpp"
#include "core/Runtime/Localization/LocalizationMgr.hpp"
#include "resources/Runtime/Settings/ProjectSettings.hpp"

namespace QvnLocalizationTest {
namespace {

using Qvn::Localization::LocalizationMgr;
using Parse = LocalizationMgr::LocalizationParse;

// Runs typed strings through Parse and compares the whole result, then checks digit grouping and
// function registration directly. SetUp writes the same one-entry text table for en, de, cn and
// th, so a difference between languages comes from the parser's own rules. The manager keeps
// static state, so it is reset before and after each test of the fixture. The grouping test takes
// the language as an argument and needs neither the fixture nor a loaded table.
class LocalizationParseTest : public LocalizationFixtureTest {
protected:
    void SetUp() override {
        LocalizationFixtureTest::SetUp();
        // A skip in the base SetUp only returns from that function, so this one has to stop by
        // itself before it writes files.
        if (IsSkipped()) return;
        LocalizationMgr::ResetForTests();
        Qvn::Settings::SerializedUtils::ClearCacheForTests();
        for (const char* lang : {"en", "de", "cn", "th"})
            Encode(std::string(LocalizationMgr::DefaultAssetPath) + lang + ".bytes",
                   {{"LC_PAIR", "{0} of {1}"}});
    }
    void TearDown() override {
        // GoogleTest runs TearDown even after a skipped SetUp, so this reset must also work when
        // no table was written.
        LocalizationMgr::ResetForTests();
        LocalizationFixtureTest::TearDown();
    }
};

TEST_F(LocalizationParseTest, Examples) {
    struct Case {
        std::string language, input, want;
    };
    // For int_unit, 23456 in English is 23.456 thousands and gives 23.5 K, while Chinese divides
    // 123456 by 10000 and gives 12.3 万. An lc argument without a typ, or too few arguments,
    // returns the whole input rather than a half-filled sentence; an argument with an empty typ
    // empties the whole result.
    const std::vector<Case> cases = {
        {"en", "A plain sentence.", "A plain sentence."},
        {"en", "12345", "12345"},
        {"en", "[1,2]", "[1,2]"},
        {"en", R"({"typ":""})", ""},
        {"en", R"({"typ":5})", ""},
        {"en", R"({"typ":"nope","val":1})", R"({"typ":"nope","val":1})"},
        {"en", R"({"val":1})", R"({"val":1})"},
        {"en", R"({"typ":"plain","txt":"as is"})", "as is"},
        {"en", R"({"typ":"var","txt":7})", ""},
        {"de", R"({"typ":"int","val":7654321})", "7,654,321"},
        {"cn", R"({"typ":"int","val":7654321})", "765 4321"},
        {"cn", R"({"typ":"int","val":987654321})", "9 8765 4321"},
        {"en", R"({"typ":"int","val":-654321})", "-654,321"},
        {"en", R"({"typ":"float","val":1234.5,"precision":2})", "1,234.50"},
        {"en", R"({"typ":"float","val":1234.4,"precision":0})", "1,234"},
        {"en", R"({"typ":"percent","val":0.256,"precision":1})", "25.6%"},
        {"en", R"({"typ":"int_unit","val":999,"precision":0})", "999"},
        {"en", R"({"typ":"int_unit","val":23456,"precision":1})", "23.5 K"},
        {"de", R"({"typ":"int_unit","val":1500,"precision":1})", "1.5 Tsd."},
        {"th", R"({"typ":"int_unit","val":1500,"precision":1})", "1.5 K"},
        {"cn", R"({"typ":"int_unit","val":123456,"precision":1})", "12.3 万"},
        {"en", R"({"typ":"int_no_comma","val":29876})", "29876"},
        {"en", R"({"typ":"float_no_comma","val":29876,"precision":2})", "2.00"},
        {"en", R"({"typ":"lc","txt":"LC_PAIR","args":[{"typ":"int","val":3},{"typ":"int","val":5000}]})",
         "3 of 5,000"},
        {"en", R"({"typ":"lc","txt":"LC_PAIR","args":[{"typ":"int","val":3},{"val":5}]})",
         R"({"typ":"lc","txt":"LC_PAIR","args":[{"typ":"int","val":3},{"val":5}]})"},
        {"en", R"({"typ":"lc","txt":"LC_PAIR","args":[{"typ":"int","val":3},{"typ":""}]})", ""},
        {"en", R"({"typ":"lc","txt":"LC_PAIR","args":[{"typ":"int","val":3}]})",
         R"({"typ":"lc","txt":"LC_PAIR","args":[{"typ":"int","val":3}]})"},
        // Caps: too many decimals and too deep a nesting leave the text unchanged.
        {"en", R"({"typ":"float","val":1,"precision":30000})",
         R"({"typ":"float","val":1,"precision":30000})"},
        {"en", R"({"typ":"int","val":"12x"})", R"({"typ":"int","val":"12x"})"},
        {"en", R"({"typ":"int","val":1e30})", R"({"typ":"int","val":1e30})"},
        {"en", "{\"typ\":\"plain\"", "{\"typ\":\"plain\""},
    };
    // Neighbouring rows change language, so the manager is initialised again for each one.
    for (const auto& c : cases) {
        LocalizationMgr::Init(std::string(LocalizationMgr::DefaultAssetPath), c.language);
        EXPECT_EQ(Parse::Parse(c.input), c.want) << c.language << " " << c.input;
    }
    // With the first opening this makes 5001 levels, none of them closed. The parser has to hand
    // the text back unchanged instead of exhausting the stack.
    std::string deep = R"({"typ":"lc","txt":"LC_PAIR","args":[)";
    for (int i = 0; i < 5000; ++i) deep += R"({"typ":"lc","txt":"LC_PAIR","args":[)";
    EXPECT_EQ(Parse::Parse(deep), deep);
}

TEST(LocalizationParseGrouping, ReversedRuns) {
    EXPECT_EQ(Parse::FormatInteger("1234567", 3, ","), "1,234,567");
    // The sign is no digit: six digits after it must not give "-,123,456".
    EXPECT_EQ(Parse::FormatInteger("-123456", 3, ","), "-123,456");
    EXPECT_EQ(Parse::FormatInteger("123", 3, ","), "123");
    // Chinese groups by four with a space, so five digits split into 1 and 2345.
    EXPECT_EQ(Parse::FormatIntegerByLanguage("cn", 12345), "1 2345");
    Parse::RegisterFunction("grouping_test_fn", [] { return std::vector<std::string>{}; });
    EXPECT_THROW(Parse::RegisterFunction("grouping_test_fn", [] { return std::vector<std::string>{}; }),
                 std::invalid_argument);
}

}  // namespace
}  // namespace QvnLocalizationTest
