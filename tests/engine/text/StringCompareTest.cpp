/*
 * Checks case-insensitive comparison, prefix and suffix tests, case mapping and the container
 * functors built on the same idea of equality. Comparison, equality and hash are run on the same
 * pairs, because a hash map works only if keys that compare equal also hash equally. Inputs are
 * UTF-8, yet the expected order is that of upper-cased UTF-16 units.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <unordered_map>

#include "engine/Text/StringCompare.hpp"

using namespace Engine;

TEST(StringCompare, OrdinalIgnoreCase) {
    struct Case {
        const char* a;
        const char* b;
        int sign;
    };
    const Case cases[] = {
        {"Bundle/UI.ab", "bundle/ui.AB", 0},
        {"", "", 0},
        {"a", "", 1},
        {"abc", "ABD", -1},
        {"\xC3\xA4"
         "BC",
         "\xC3\x84"
         "bc",
         0},                          // ä / Ä
        {"\xCE\xA3", "\xCF\x83", 0},  // Σ / σ
        {"stra\xC3\x9F"
         "e",
         "STRASSE", 1},                                       // ß has no simple upper case
        {"i", "\xC4\xB1", -1},                                // dotless i is not I
        {"I", "\xC4\xB0", -1},                                // dotted capital I is not I
        {"_", "a", 1},                                        // after upper-casing: '_' (0x5F) > 'A' (0x41)
        {"Assets/\xC3\xA4/Icon", "ASSETS/\xC3\x84/icon", 0},  // plain text before and after
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        const int r = CompareOrdinalIgnoreCase(c.a, c.b);
        // Reduces the result to -1, 0 or 1, since only its sign is compared.
        EXPECT_EQ((r > 0) - (r < 0), c.sign);
        EXPECT_EQ(EqualsOrdinalIgnoreCase(c.a, c.b), c.sign == 0);
        // Hashes of unequal texts are not compared, because a collision would be legal.
        if (c.sign == 0) {
            EXPECT_EQ(HashOrdinalIgnoreCase(c.a), HashOrdinalIgnoreCase(c.b));
        }
    }
    // UTF-16 unit order: a supplementary character (high surrogate 0xD83D) sorts below U+FF21.
    EXPECT_LT(CompareOrdinalIgnoreCase("\xF0\x9F\x98\x80", "\xEF\xBC\xA1"), 0);
    EXPECT_TRUE(StartsWithOrdinalIgnoreCase("Assets/UI/Main.prefab", "assets/ui"));
    EXPECT_FALSE(StartsWithOrdinalIgnoreCase("Ass", "assets"));
    EXPECT_TRUE(EndsWithOrdinalIgnoreCase("Main.PREFAB", ".prefab"));
    EXPECT_FALSE(EndsWithOrdinalIgnoreCase("prefab", "x.prefab"));
}

// Each character maps to at most one other. Sharp s stays as it is instead of becoming "SS", and
// the dotless and dotted forms of i are left unchanged.
TEST(StringCompare, CaseMappingIsInvariantAndSimple) {
    EXPECT_EQ(ToUpperInvariant("abc-\xC3\xA4\xC3\x9F"), "ABC-\xC3\x84\xC3\x9F");
    EXPECT_EQ(ToLowerInvariant("\xC3\x84"
                               "BC-x"),
              "\xC3\xA4"
              "bc-x");
    EXPECT_EQ(ToUpperInvariant("i\xC4\xB1"), "I\xC4\xB1");
    EXPECT_EQ(ToLowerInvariant("I\xC4\xB0"), "i\xC4\xB0");
    EXPECT_EQ(ToUpperInvariant("\xF0\x90\x90\xA8"), "\xF0\x90\x90\x80");  // Deseret small to capital
}

// Lookups also take a string_view, without building a std::string key.
TEST(StringCompare, ContainersKeyedWithoutCase) {
    std::unordered_map<std::string, int, IHash, IEquals> names;
    names["Common.AB"] = 1;
    names["\xC3\xA4"] = 2;
    EXPECT_EQ(names.count("common.ab"), 1u);
    EXPECT_EQ(names.find(std::string_view("COMMON.ab"))->second, 1);
    EXPECT_EQ(names.count("\xC3\x84"), 1u);
    // Finds the entry stored as "Common.AB" and overwrites its value, so the size stays at two.
    names["COMMON.AB"] = 3;
    EXPECT_EQ(names.size(), 2u);

    std::map<std::string, int, ILess> ordered{{"b", 1}, {"A", 2}, {"c", 3}};
    EXPECT_EQ(ordered.begin()->first, "A");
    EXPECT_EQ(ordered.find(std::string_view("B"))->second, 1);
}
