#include <gtest/gtest.h>

#include "engine/Text/JsonDepth.hpp"

TEST(JsonDepth, CountsOutsideStringsAndStopsEarly) {
    struct Case {
        const char* text;
        size_t stopAbove;
        size_t depth;
    } cases[] = {
        {"", SIZE_MAX, 0},
        {"5", SIZE_MAX, 0},
        {R"({"a":[1,{"b":[]}]})", SIZE_MAX, 4},
        {R"(["[[[[", "\"[["])", SIZE_MAX, 1},  // brackets inside strings, escaped quotes
        {"]]]][[", SIZE_MAX, 2},               // an unmatched closing bracket counts nothing
        {"[[[[[[[[", 3, 4},                    // stops once past the limit
    };
    for (const auto& c : cases) EXPECT_EQ(Engine::JsonNestingDepth(c.text, c.stopAbove), c.depth) << c.text;
}
