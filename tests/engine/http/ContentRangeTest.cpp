/*
 * Runs a table of Content-Range values through ParseContentRange and checks, for each, whether it
 * is taken and which first, last and complete numbers come out. Spaces, signs, other units and
 * numbers beyond 64 bits make a value invalid.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/Http/ContentRange.hpp"

using Engine::Http::ParseContentRange;

namespace {

TEST(ContentRange, OnlyWellFormedRangesWithPlainNumbers) {
    const auto none = std::nullopt;
    struct Case {
        std::string value;
        bool valid;
        std::optional<uint64_t> first, last, complete;
    } cases[] = {
        {"bytes 0-99/100", true, 0, 99, 100},
        {"bytes 100-199/*", true, 100, 199, none},
        {"bytes */8388608", true, none, none, 8388608},
        {"bytes 0-18446744073709551614/18446744073709551615", true, 0, 18446744073709551614u, UINT64_MAX},
        {"bytes -5-10/20", false},  // what a scanf with %llu reads as a huge first byte
        {"bytes */-5", false},
        {"bytes  0-9/10", false},
        {"bytes 0-9/10 ", false},
        {"bytes +0-9/10", false},
        {"bytes 9-0/10", false},   // last before first
        {"bytes 0-10/10", false},  // past the end
        {"bytes 0-9", false},
        {"bytes */*", false},
        {"bytes 0-18446744073709551616/*", false},
        {"items 0-9/10", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("'" + c.value + "'");
        auto r = ParseContentRange(c.value);
        ASSERT_EQ(r.has_value(), c.valid);
        // A refused value has no numbers, so only accepted rows are compared further.
        if (!r) continue;
        EXPECT_EQ(r->first, c.first);
        EXPECT_EQ(r->last, c.last);
        EXPECT_EQ(r->completeLength, c.complete);
    }
}

}  // namespace
