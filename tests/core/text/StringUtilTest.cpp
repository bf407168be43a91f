/*
 * Checks the text helpers of Common and SCommon together with the regex layer beneath them:
 * matching and replacing, key and value lists, checks on user text, unique names, debug output and
 * small decoders. Much of it pins down rules known from C#, such as the replacement patterns and
 * True or 1E+21 in debug texts. Tests that expect logged errors hold an Engine::LogCapture while
 * they make the calls. The unique counters live as long as the process, so their test works from
 * the first value it gets and not from fixed numbers.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/Runtime/Utils/RegexUtil.hpp"
#include "core/Runtime/Utils/StringUtil.hpp"
#include "engine/Log.hpp"
#include "engine/Text/TextException.hpp"

using namespace Qvn;

namespace {

// None is zero and is also the value a failed parse must leave behind.
enum class Fruit { None, Apple, Pear };

// Has nothing but a ToString method, which ListToString is expected to call for its items.
struct Named {
    std::string ToString() const { return "named"; }
};

// Needs no members, as only the name of the type is used.
struct Widget {};

}  // namespace

// The table links names and values for parsing and for debug output. A value without a row, such
// as 9 below, is printed as a number.
template <>
struct Qvn::EnumMembers<Fruit> {
    static constexpr std::pair<std::string_view, Fruit> Members[] = {
        {"None", Fruit::None}, {"Apple", Fruit::Apple}, {"Pear", Fruit::Pear}};
};

TEST(StringUtil, ScanfAndReplaceWithPatterns) {
    // The result holds the groups of the first match and leaves out the match as a whole. The
    // pattern may match anywhere in the text.
    EXPECT_EQ(Common::Scanf("pos=12,34;", "(\\d+),(\\d+)"), (std::vector<std::string>{"12", "34"}));
    EXPECT_EQ(Common::Scanf("no numbers", "(\\d+)"), std::vector<std::string>{});
    // A group that takes no part gives "".
    EXPECT_EQ(Common::Scanf("ab", "(a)(x)?(b)"), (std::vector<std::string>{"a", "", "b"}));
    // \d is any decimal digit; text is matched by characters, not bytes.
    EXPECT_EQ(Common::Scanf("\xE4\xB8\xAD\xD9\xA3\xD9\xA4x", "(\\d+)(.)"),
              (std::vector<std::string>{"\xD9\xA3\xD9\xA4", "x"}));
    // The dot does not match a line break, so there is no match and the list is empty.
    EXPECT_EQ(Common::Scanf("a\nb", "a(.)b"), std::vector<std::string>{});

    // In the replacement, $& is the match, $` and $' are the text before and after it, $_ is the
    // whole input and $+ the last group. So b in "abc" becomes [b|a|c|abc]. A backslash has no
    // special meaning there, and an unknown ${nope} stays as written. The last row replaces per
    // character: six bytes, two characters, ZZ.
    struct {
        const char* source;
        const char* pattern;
        const char* rep;
        const char* out;
    } cases[] = {
        {"a1b22c333", "\\d+", "#", "a#b#c#"},
        {"john smith", "(\\w+) (\\w+)", "$2 $1", "smith john"},
        {"john smith", "(?<first>\\w+) (?<last>\\w+)", "${last}, ${first}", "smith, john"},
        {"x=1", "(\\d)", "$$1 costs $10", "x=$1 costs $10"},  // $10 names no group: literal
        {"abc", "b", "[$&|$`|$'|$_]", "a[b|a|c|abc]c"},
        {"abc", "(a)(b)", "$+", "bc"},
        {"abc", "b", "\\n${nope}$", "a\\n${nope}$c"},
        {"aaa", "a*", "-", "--"},  // the empty match at the end is replaced too
        {"", "x", "y", ""},
        {"\xE4\xB8\xAD\xE6\x96\x87", "[\\u4e00-\\u9fbb]", "Z", "ZZ"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Common::StringReplace(c.source, c.pattern, c.rep), c.out) << c.pattern << " / " << c.rep;
}

TEST(StringUtil, BadOrRunawayPatternsFailCleanly) {
    Engine::LogCapture capture;
    EXPECT_EQ(Common::Scanf("abc", "(unclosed"), std::vector<std::string>{});
    EXPECT_EQ(Common::StringReplace("abc", "[", "x"), "abc");
    // One logged error for each bad pattern. The caller gets a harmless result instead of an
    // exception: no groups, or the source text unchanged.
    EXPECT_EQ(capture.Count(Engine::LogType::Error), 2u);

    // Nested quantifiers on a near miss backtrack exponentially; the step limit stops it.
    const std::string input = std::string(40, 'a') + "!";
    // The 40 letters can be split into runs in 2^39 ways, and the "!" makes all of them fail at
    // the end. The ten seconds are only a generous upper bound on time, as the matcher stops by
    // counting steps.
    const auto started = std::chrono::steady_clock::now();
    RegexUtil::Error error;
    // Called directly because the Common functions do not hand back the status, which must tell a
    // stopped search from a plain miss.
    EXPECT_FALSE(RegexUtil::FirstMatch(input, "^(a+)+$", &error));
    EXPECT_EQ(error.status, RegexUtil::Status::TimedOut);
    EXPECT_EQ(Common::StringReplace(input, "(a|aa)+$", "x"), input);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_TRUE(capture.Contains("match step limit exceeded"));
    // An ordinary match is well inside the limit.
    EXPECT_EQ(Common::Scanf(std::string(100000, 'a') + "7", "(\\d)"), std::vector<std::string>{"7"});
}

TEST(StringUtil, KeyValueLists) {
    // Of five pieces three remain: the empty one and c have no "=" and are skipped. In d=x=y only
    // the part up to the second "=" counts as the value.
    auto map = Common::SplitStringStringMap("a=1|b=2||c|d=x=y");
    ASSERT_EQ(map.size(), 3u);
    std::vector<std::pair<std::string, std::string>> entries(map.begin(), map.end());
    EXPECT_EQ(entries,
              (std::vector<std::pair<std::string, std::string>>{{"a", "1"}, {"b", "2"}, {"d", "x"}}));

    // Trimming covers tabs and the wide space U+3000, on keys and values alike. Spaces inside "v
    // 1" stay, and a value of blanks becomes an empty text without losing its key.
    auto trimmed = Common::SplitStringStringMap(" k1 = v 1 ;\tk2\xE3\x80\x80=  ", U';', U'=', true);
    ASSERT_EQ(trimmed.size(), 2u);
    EXPECT_EQ(trimmed["k1"], "v 1");
    EXPECT_EQ(trimmed["k2"], "");
    EXPECT_EQ(Common::SplitStringStringMap(" k = v ", U'|', U'=', false).begin()->first, " k ");

    // Separators outside ASCII.
    auto wide = Common::SplitStringStringMap("a：1，b：2", U'，', U'：');
    EXPECT_EQ(wide["b"], "2");

    // Blanks around the number are accepted in " -2 ", and the piece without "=" is skipped as
    // before.
    auto ints = Common::SplitIntStringMap("1=one| -2 =minus two|3");
    ASSERT_EQ(ints.size(), 2u);
    EXPECT_EQ(ints[-2], "minus two");

    // A repeated key throws and does not overwrite the first one. For number keys, text that is no
    // number and a number beyond 32 bits give different exceptions.
    EXPECT_THROW(Common::SplitStringStringMap("a=1|a=2"), std::invalid_argument);
    EXPECT_THROW(Common::SplitIntStringMap("x=1"), Engine::FormatException);
    EXPECT_THROW(Common::SplitIntStringMap("99999999999=1"), Engine::OverflowException);

    // Entries are joined in the order of insertion, so b comes before a. A sorted map here would
    // hide a change in that rule.
    Common::StringMap ordered;
    ordered.InsertOrAssign("b", "2");
    ordered.InsertOrAssign("a", "1");
    EXPECT_EQ(Common::ConcatStringStringMap(ordered, U'|'), "b=2|a=1");
    EXPECT_EQ(Common::ConcatStringStringMap(ordered, U'，', U'：'), "b：2，a：1");
    EXPECT_EQ(Common::ConcatStringStringMap(Common::StringMap{}, U'|'), "");
    EXPECT_EQ(Common::SplitStringStringMap(Common::ConcatStringStringMap(ordered, U'|')).size(), 2u);

    const std::vector<std::string> xyz = {"x", "y", "z"};
    EXPECT_EQ(Common::Concat(xyz, "-"), "x-y-z");
    // A single item gets no separator, and an empty list gives an empty text.
    EXPECT_EQ(Common::Concat(std::span(xyz).first(1), "-"), "x");
    EXPECT_EQ(Common::Concat({}, "-"), "");
}

TEST(StringUtil, ChecksOnUserText) {
    // The Chinese check covers U+4E00 to U+9FBB, with a row for each end and one just past it. The
    // characters expected to be illegal both lie above U+FFFF, while ill-formed bytes count as
    // neither.
    struct {
        const char* text;
        bool chinese;
        bool illegal;
    } cases[] = {
        {"", false, false},
        {"plain", false, false},
        {"\xE4\xB8\x80", true, false},               // U+4E00
        {"\xE9\xBE\xBB", true, false},               // U+9FBB
        {"\xE9\xBE\xBC", false, false},              // U+9FBC is past the range
        {"hi \xF0\x9F\x98\x80", false, true},        // an emoji
        {"\xF0\xA0\x80\x80", false, true},           // U+20000, outside the range too
        {"\xED\xA0\xBD\xED\xB8\x80", false, false},  // encoded surrogates are ill-formed
        {"\xFF\xFE", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Common::CheckStringChineseReg(c.text), c.chinese) << c.text;
        EXPECT_EQ(Common::IsStringIllegal(c.text), c.illegal) << c.text;
    }
    // A null pointer counts as empty, but a single blank does not.
    EXPECT_TRUE(Common::IsEmpty(std::string()));
    EXPECT_TRUE(Common::IsEmpty(static_cast<const char*>(nullptr)));
    EXPECT_FALSE(Common::IsEmpty(" "));

    // In "1234.5.6.7" the match can be read as 12, then 3 as the separator, then 4, 5 and 6, which
    // explains the odd 1234.5.6. Text without four groups gives "".
    struct {
        const char* url;
        const char* ip;
    } urls[] = {
        {"http://10.0.0.1:8080/path", "10.0.0.1"},
        {"https://example.test/x", ""},
        {"host 1234.5.6.7", "1234.5.6"},  // the first match; dots match any character
        {"v1-2-3-4", "1-2-3-4"},
        {"1.2.3", ""},
    };
    for (const auto& c : urls) EXPECT_EQ(Common::GetUrlIP(c.url), c.ip) << c.url;
}

TEST(StringUtil, WildcardsBecomeAnchoredPatterns) {
    // A star becomes ".*" and a question mark "."; other special characters are escaped, including
    // blanks and "#", and a tab becomes \t. The closing "]" and "}" stay as they are. The anchors
    // make the pattern cover the whole name.
    struct {
        const char* wildcard;
        const char* regex;
    } cases[] = {
        {"img_*.png", "^img_.*\\.png$"},
        {"a?c", "^a.c$"},
        {"(x) [y]{2} #1 +$^|", "^\\(x\\)\\ \\[y]\\{2}\\ \\#1\\ \\+\\$\\^\\|$"},
        {"tab\there", "^tab\\there$"},
        {"back\\?", "^back\\\\.$"},
        {"", "^$"},
    };
    for (const auto& c : cases) EXPECT_EQ(Common::WildCardToRegex(c.wildcard), c.regex) << c.wildcard;
    // And the pattern does what the wildcard says.
    EXPECT_FALSE(Common::Scanf("img_01.png", "(" + Common::WildCardToRegex("img_*.png") + ")").empty());
    // The escaped dot must not match the underscore, which a plain "." would do.
    EXPECT_TRUE(Common::Scanf("img_01_png", "(" + Common::WildCardToRegex("img_*.png") + ")").empty());
}

TEST(StringUtil, LowerCasingInPlaceTouchesOnlyAsciiLetters) {
    // The first two bytes are an upper-case letter outside ASCII and must stay. The literal is
    // split because the B and C after \x84 are hex digits and would be read as part of the escape.
    std::string text =
        "\xC3\x84"
        "BC-x[Z]@";
    std::string& same = Common::ToLowerInvariantUnsafe(text);
    // The function returns the very string it was given, so the caller's text is changed and no
    // copy is made.
    EXPECT_EQ(&same, &text);
    EXPECT_EQ(text,
              "\xC3\x84"
              "bc-x[z]@");
}

TEST(StringUtil, UniqueNamesAndIds) {
    const std::string first = Common::GetUniqueName("obj");
    // Reads the number after "obj_", since other code in the same process may already have used
    // the counter. The next name, even with another prefix, must be exactly one higher.
    const long n = std::stol(first.substr(4));
    EXPECT_EQ(first.substr(0, 4), "obj_");
    EXPECT_GE(n, 100000);
    EXPECT_EQ(Common::GetUniqueName("w"), "w_" + std::to_string(n + 1));

    // GetUniqueID gives id and leaves the counter at id + 1. GetUniqueName raises it to id + 2 and
    // uses that, so the following GetUniqueID gives id + 2 once more.
    const int64_t id = SCommon::GetUniqueID();
    EXPECT_GE(id, 1000);
    // GetUniqueName grows the shared counter first, then uses it.
    EXPECT_EQ(SCommon::GetUniqueName("obj"), "obj" + std::to_string(id + 2));
    EXPECT_EQ(SCommon::GetUniqueID(), id + 2);
}

TEST(StringUtil, DebugTexts) {
    const std::vector<int> ints = {1, 2, 3};
    EXPECT_EQ(Common::ToDebuggingStr(ints), "[1, 2, 3]");
    EXPECT_EQ(Common::ToDebuggingStr(std::list<std::string>{"a", "b"}, "|"), "[a|b]");
    EXPECT_EQ(Common::ToDebuggingStr(std::vector<double>{0.1, 2.5, 1e21}), "[0.1, 2.5, 1E+21]");
    EXPECT_EQ(Common::ToDebuggingStr(std::vector<bool>{true, false}), "[True, False]");
    EXPECT_EQ(Common::ToDebuggingStr(std::vector<int>{}), "[]");
    // Enumeration items by member name; a value without a member as its number.
    EXPECT_EQ(Common::ToDebuggingStr(std::vector<Fruit>{Fruit::Apple, Fruit::Pear, static_cast<Fruit>(9)}),
              "[Apple, Pear, 9]");
    const std::map<std::string, int> map = {{"a", 1}, {"b", 2}};
    EXPECT_EQ(Common::ToDebuggingStr(map), "[a:1, b:2]");

    // A null item leaves an empty place between the separators, so the number of items can still
    // be seen.
    std::vector<std::shared_ptr<Named>> objects = {std::make_shared<Named>(), nullptr,
                                                   std::make_shared<Named>()};
    EXPECT_EQ(SCommon::ListToString(objects), "[named, , named]");
    std::vector<const char*> texts = {"x", nullptr};
    EXPECT_EQ(SCommon::ListToString(texts), "[x, ]");

    EXPECT_EQ(Common::GetIndentByLeven(), "");
    // One level is four blanks unless another indent text is given.
    EXPECT_EQ(Common::GetIndentByLeven(2), "        ");
    EXPECT_EQ(Common::GetIndentByLeven(3, "-"), "---");
    // Each item ends with a comma and a line break, the last one too.
    EXPECT_EQ(Common::LogCollectionString(ints, 1), "    1,\n    2,\n    3,\n");
    EXPECT_EQ(Common::LogDictionaryString(map), "a = 1,\nb = 2,\n");
    // The optional function turns each value into text, while the keys are printed as before.
    EXPECT_EQ(Common::LogDictionaryString(map, 1, [](int v) { return std::to_string(v * 10); }),
              "    a = 10,\n    b = 20,\n");
}

TEST(StringUtil, Vector3FromBase64) {
    // The twelve little-endian bytes of 1, 2 and 3.
    EXPECT_EQ(Common::DecodeVec3Base64("AACAPwAAAEAAAEBA"), (Engine::Vector3{1, 2, 3}));
    // Eight bytes fill x and y, and the missing z stays 0. Blanks and line breaks inside the text
    // are skipped.
    EXPECT_EQ(Common::DecodeVec3Base64("AACA PwAA\nAEA="),
              (Engine::Vector3{1, 2, 0}));  // fewer bytes, white space
    EXPECT_EQ(Common::DecodeVec3Base64(""), (Engine::Vector3{0, 0, 0}));

    Engine::LogCapture capture;
    // A wrong length, a foreign character and misplaced padding. Each is logged with the text
    // itself and gives the zero vector.
    for (const char* bad : {"AACAPwAAAEAAAEB", "AAC*PwAAAEAAAEBA", "A===", "=AAA"}) {
        EXPECT_EQ(Common::DecodeVec3Base64(bad), Engine::Vector3::Zero()) << bad;
        EXPECT_TRUE(capture.Contains(std::string("Exception: ") + bad)) << bad;
    }
    // This is valid Base64, but it holds 16 bytes where a vector takes 12. That case throws and is
    // not turned into a zero vector.
    EXPECT_THROW(Common::DecodeVec3Base64("AACAPwAAAEAAAEBAAAAAAA=="), std::invalid_argument);
}

TEST(StringUtil, NamesOfTypesAndEnumMembers) {
    // A given name wins. An empty one is replaced by the bare type name, without the namespace
    // around it.
    EXPECT_EQ(Common::NameOrType<Widget>("given"), "given");
    EXPECT_EQ(Common::NameOrType<Widget>(""), "Widget");

    Fruit fruit = Fruit::Pear;
    EXPECT_TRUE(Common::EnumTryParse("Apple", fruit));
    EXPECT_EQ(fruit, Fruit::Apple);
    for (const char* refused : {"apple", "APPLE", "1", " Apple", ""}) {
        // Set to Pear again in each round, so that the check for None shows the failed call itself
        // wrote the value. Names must match exactly: case, blanks and numbers are not forgiven.
        fruit = Fruit::Pear;
        EXPECT_FALSE(Common::EnumTryParse(refused, fruit)) << refused;
        EXPECT_EQ(fruit, Fruit::None);
    }
}
