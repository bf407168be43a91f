/*
 * Checks the predicates that decide whether a name, hash, number or path may be used, and the
 * function that rewrites loose relative paths. Tables of accepted and refused texts cover the
 * rules, and loops then move a single fault through every position, because a scan that works in
 * blocks can go wrong at one offset and be right at the others. The predicates answer yes or no
 * about the text as given, whereas NormalizeRelativePath returns a cleaned path or nothing.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/File/PathSafety.hpp"

using namespace Engine::PathSafety;

namespace {

// The length keeps the embedded zero byte. Without it the string would be "a", which is an
// acceptable name.
const std::string kNul("a\0b", 3);

TEST(PathSafety, NamesHashesVersionsAndAssetPaths) {
    // Dots are refused only when they make up the whole name, so "..a" passes while ".." does not.
    for (const char* ok : {"a.ab", "ui.main.__streamed.ab", "12", "sourceManifest_1_2", "..a"})
        EXPECT_TRUE(IsSafeComponent(ok)) << ok;
    for (const std::string& bad : std::vector<std::string>{"", ".", "..", "a/b", "a\\b", "c:x", kNul})
        EXPECT_FALSE(IsSafeComponent(bad)) << bad;

    EXPECT_TRUE(IsHexHash("0123456789abcdefABCDEF0123456789"));
    EXPECT_TRUE(IsHexHash("00ff", 4));
    // 31 digits, one short of the default length of 32.
    EXPECT_FALSE(IsHexHash("0123456789abcdef0123456789abcde"));
    EXPECT_FALSE(IsHexHash("g123456789abcdef0123456789abcdef"));
    for (int b = 0; b < 256; ++b) {  // every byte value, at the start and at the end
        // Where char is signed, values from 128 up turn negative here, so a lookup indexed by the
        // plain char would go wrong.
        const char c = static_cast<char>(b);
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        EXPECT_EQ(IsHexHash(std::string(1, c) + std::string(31, '0')), hex) << b;
        EXPECT_EQ(IsHexHash(std::string(31, 'F') + std::string(1, c)), hex) << b;
    }
    for (const size_t length : {size_t{5}, size_t{16}, size_t{20}, size_t{40}}) {  // a bad digit anywhere
        EXPECT_TRUE(IsHexHash(std::string(length, 'a'), length));
        for (size_t at = 0; at < length; ++at) {
            std::string text(length, 'a');
            text[at] = 'g';
            EXPECT_FALSE(IsHexHash(text, length)) << length << " " << at;
        }
    }

    EXPECT_TRUE(IsDecimal("0"));
    EXPECT_TRUE(IsDecimal("20240101"));
    for (const char* bad : {"", "-1", "+1", "1 ", "1.0", "1;2"}) EXPECT_FALSE(IsDecimal(bad)) << bad;

    // The empty path, a trailing slash and a doubled slash are accepted as they stand.
    // NormalizeRelativePath differs: it refuses the empty path and collapses "a//b/" to "a/b".
    for (const char* ok :
         {"", "Assets/a.png", "a..b/c", ".hidden/x", "a/", "a//b", "a/..b", "x/.../y", "a/.b",
          // pieces across the eight-byte steps of the scan
          "abcdefg/.hidden", "abcdef/..x/y", "Assets/Folder12/.a/b.prefab"})
        EXPECT_TRUE(IsSafeAssetPath(ok)) << ok;
    for (const std::string& bad : std::vector<std::string>{
             "/etc/passwd", "../x", "a/../../b", "a/./b", "a\\b", "C:/x", "a/" + kNul, ".", "..", "a/.",
             "a/..", "./a", "abcdefg/../x", "abcdef/./x", "abcdefgh/..", "abcdefg/.",
             "Assets/Folder12/../b.prefab", "Assets/Folder12/b.prefab\\"})
        EXPECT_FALSE(IsSafeAssetPath(bad)) << bad;
    // Every length up to three blocks, a fault at every place: the last block of a long path
    // overlaps the one before it.
    for (size_t length = 1; length <= 48; ++length) {
        const std::string plain(length, 'a');
        EXPECT_TRUE(IsSafeAssetPath(plain)) << length;
        for (size_t at = 0; at < length; ++at) {
            for (const char c : {'\\', ':', '\0'}) {
                std::string bad = plain;
                bad[at] = c;
                EXPECT_FALSE(IsSafeAssetPath(bad)) << length << " " << at << " " << int(c);
            }
            std::string dots = plain, climb = plain;
            // Replacing one character by three shifts the tail by two. With length 5 and position
            // 2 the text is "aa/..aa", and cutting it at 2 + 3 leaves "aa/..".
            dots.replace(at, 1, "/..");
            climb.replace(at, 1, "/../");
            EXPECT_FALSE(IsSafeAssetPath(dots.substr(0, at + 3))) << length << " " << at;  // ends in ".."
            EXPECT_FALSE(IsSafeAssetPath(climb)) << length << " " << at;
            // The two ends are left out: at position 0 the path would start with a slash, and at
            // the last position nothing follows the dots, so the component would be "..".
            if (at > 0 && at + 1 < length) {
                EXPECT_TRUE(IsSafeAssetPath(dots)) << length << " " << at;  // "..a"
            }
        }
    }
}

// Leading and doubled slashes and "." components are dropped, so "//Config/./item.bytes" becomes
// "Config/item.bytes". A path with nothing left, such as "./", is refused, and so is "a/..", which
// is not reduced to an empty path.
TEST(PathSafety, LooseRelativePathsAreNormalizedAndEscapesRefused) {
    struct Case {
        std::string path;
        std::optional<std::string> expected;  // nothing: refused
    } cases[] = {
        {"Config/item.bytes", "Config/item.bytes"},
        {"//Config/./item.bytes", "Config/item.bytes"},
        {"a//b/", "a/b"},
        {"./a", "a"},
        {"a..b/.c", "a..b/.c"},
        {"../evil.txt", std::nullopt},
        {"Config/../../evil.txt", std::nullopt},
        {"a/..", std::nullopt},
        {"..", std::nullopt},
        {"", std::nullopt},
        {"/", std::nullopt},
        {"./", std::nullopt},
        {kNul, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(NormalizeRelativePath(c.path), c.expected) << "'" << c.path << "'";
}

}  // namespace
