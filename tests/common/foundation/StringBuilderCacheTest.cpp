#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "FreshThread.hpp"
#include "common/Runtime/Debug/StringBuilderCache.hpp"

namespace {

using Qvn::StringBuilder;
using Qvn::StringBuilderCache;
using Qvn::StringBuilderPtr;
using QvnFoundationTest::InFreshThread;

TEST(StringBuilder, CountsUtf16UnitsAndGrowsAsThePlatformBuilder) {
    StringBuilder sb(4);
    sb.Append("ab").Append("é").Append("😀");  // 2 + 1 + 2 units
    EXPECT_EQ(sb.Length(), 5);
    EXPECT_EQ(sb.Capacity(), 8);
    sb.Append(-42).Append(' ').Append(true);
    EXPECT_EQ(sb.ToString(), "abé😀-42 True");
    sb.Clear();
    EXPECT_EQ(sb.Length(), 0);
    EXPECT_EQ(sb.Capacity(), 16);

    // One block as long as the text so far, or as long as what did not fit.
    struct Case {
        int capacity, append, grown;
    } cases[] = {{256, 300, 512}, {256, 600, 600}, {200, 450, 450}, {200, 250, 400}, {9000, 9001, 17000}};
    for (const auto& c : cases) {
        StringBuilder grown(c.capacity);
        grown.Append(std::string(static_cast<size_t>(c.append), 'x'));
        EXPECT_EQ(grown.Capacity(), c.grown) << c.capacity << " + " << c.append;
    }
    StringBuilder exact(10);
    exact.EnsureCapacity(33);
    EXPECT_EQ(exact.Capacity(), 33);
}

TEST(StringBuilderCache, AcquireAndReleaseHandsOutTheSameBuilder) {
    InFreshThread([] {
        EXPECT_EQ(StringBuilderCache::BuilderCount(), 1);
        const StringBuilder* seeded = StringBuilderCache::BuilderAt(0);
        for (int i = 0; i < 3; ++i) {
            auto sb = StringBuilderCache::Acquire(256);
            EXPECT_EQ(sb.get(), seeded);
            EXPECT_EQ(sb->Length(), 0);
            sb->Append("text");
            EXPECT_EQ(StringBuilderCache::UsedCount(), 1);
            EXPECT_EQ(StringBuilderCache::GetContentAndRelease(sb), "text");
            EXPECT_EQ(StringBuilderCache::UsedCount(), 0);
        }
        EXPECT_EQ(StringBuilderCache::BuilderCount(), 1);
    });
}

// Six builders taken without a release; the sixth given back in each way.
TEST(StringBuilderCache, SixthBuilderIsPlainAndSwapTables) {
    struct Case {
        const char* name;
        bool strict;
        int usedAfter;
        bool sixthListedAtFour;
        bool firstForgotten;
    } cases[] = {
        {"GetContentAndRelease ignores it", true, 5, false, false},
        {"GetStringAndRelease adopts it at position 0", false, 4, true, true},
    };
    for (const auto& c : cases) {
        InFreshThread([&] {
            std::vector<StringBuilderPtr> taken;
            for (int i = 0; i < 6; ++i) taken.push_back(StringBuilderCache::Acquire(256));
            EXPECT_EQ(StringBuilderCache::BuilderCount(), 5) << c.name;
            EXPECT_EQ(StringBuilderCache::UsedCount(), 5) << c.name;
            for (int i = 0; i < 5; ++i) EXPECT_EQ(StringBuilderCache::BuilderAt(i), taken[i].get());

            if (c.strict)
                StringBuilderCache::GetContentAndRelease(taken[5]);
            else
                StringBuilderCache::GetStringAndRelease(taken[5]);
            EXPECT_EQ(StringBuilderCache::UsedCount(), c.usedAfter) << c.name;
            EXPECT_EQ(StringBuilderCache::BuilderAt(4) == taken[5].get(), c.sixthListedAtFour) << c.name;
            if (c.firstForgotten) {
                // Position 0 now holds what stood at 4; the first builder is unknown.
                EXPECT_EQ(StringBuilderCache::BuilderAt(0), taken[4].get());
                StringBuilderCache::Release(taken[0], true);
                EXPECT_EQ(StringBuilderCache::UsedCount(), 4);
                // The adopted builder is the first free one.
                EXPECT_EQ(StringBuilderCache::Acquire(256), taken[5]);
            }
        });
    }
}

TEST(StringBuilderCache, ReleaseEdgeCases) {
    InFreshThread([] {
        auto big = StringBuilderCache::Acquire(600);
        EXPECT_EQ(StringBuilderCache::BuilderCount(), 1);
        StringBuilderCache::Release(big);
        EXPECT_EQ(StringBuilderCache::BuilderCount(), 1);
        EXPECT_EQ(StringBuilderCache::UsedCount(), 0);

        // Double release frees once.
        auto a = StringBuilderCache::Acquire();
        auto b = StringBuilderCache::Acquire();
        StringBuilderCache::Release(a);
        StringBuilderCache::Release(a);
        EXPECT_EQ(StringBuilderCache::UsedCount(), 1);
        EXPECT_EQ(StringBuilderCache::BuilderAt(0), b.get());

        // A pooled builder that grew past the limit while in use stays counted as used.
        b->Append(std::string(700, 'x'));
        StringBuilderCache::Release(b);
        EXPECT_EQ(StringBuilderCache::UsedCount(), 1);
        EXPECT_EQ(StringBuilderCache::BuilderAt(0), b.get());

        EXPECT_THROW(StringBuilderCache::Release(nullptr), std::invalid_argument);
        EXPECT_THROW(StringBuilderCache::GetContentAndRelease(nullptr), std::invalid_argument);
        EXPECT_FALSE(StringBuilderCache::Swap(1, 1));
        EXPECT_FALSE(StringBuilderCache::Swap(7, 7));  // equal positions: no change, no range check
        EXPECT_TRUE(StringBuilderCache::Swap(0, 1));
        EXPECT_EQ(StringBuilderCache::BuilderAt(1), b.get());
        EXPECT_THROW(StringBuilderCache::Swap(0, 2), std::out_of_range);
        EXPECT_THROW(StringBuilderCache::Swap(-1, 0), std::out_of_range);
    });
}

TEST(StringBuilderCache, ForeignBuilderWithFewerThanFiveIsAppendedFree) {
    InFreshThread([] {
        auto foreign = std::make_shared<StringBuilder>(64);
        StringBuilderCache::Release(foreign);  // non-strict, one free builder listed
        EXPECT_EQ(StringBuilderCache::BuilderCount(), 2);
        EXPECT_EQ(StringBuilderCache::UsedCount(), 0);
        EXPECT_EQ(StringBuilderCache::BuilderAt(1), foreign.get());
        auto start = StringBuilderCache::StartAppend("abc");
        EXPECT_EQ(start->ToString(), "abc");
        EXPECT_NE(start, foreign);  // 64 is too small for the default request of 256
    });
}

TEST(StringBuilderCache, EachThreadHasItsOwnPool) {
    auto mine = StringBuilderCache::Acquire();
    InFreshThread([&] {
        EXPECT_EQ(StringBuilderCache::UsedCount(), 0);
        auto theirs = StringBuilderCache::Acquire();
        EXPECT_NE(theirs, mine);
    });
    StringBuilderCache::Release(mine);
}

}  // namespace
