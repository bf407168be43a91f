#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "FreshThread.hpp"
#include "common/Runtime/Collection/TStringBuilder.hpp"
#include "common/Runtime/Collection/TStringBuilderCache.hpp"
#include "engine/Log.hpp"

namespace {

using Qvn::ArgumentOutOfRangeException;
using Qvn::TStringBuilder;
using Qvn::TStringBuilderCache;
using Qvn::TStringBuilderPtr;
using QvnFoundationTest::InFreshThread;

std::string Text(const TStringBuilder& sb) { return sb.ToString().Utf8(); }

TEST(TStringBuilder, ConstructionAndPlainAppends) {
    TStringBuilder sb(10);
    EXPECT_EQ(sb.Capacity(), 16);
    EXPECT_TRUE(sb.ToString().empty());
    sb.Append(u"ab");
    EXPECT_EQ(sb.ToString(), u"ab");
    EXPECT_EQ(sb.Size(), 2);
    sb.Append(std::u16string_view()).Append(static_cast<const char16_t*>(nullptr)).Append(u"");
    EXPECT_EQ(sb.Size(), 2);
    sb.Append(u"abc", 1, 2).Append(true).Append(u'!');
    EXPECT_EQ(Text(sb), "abbctrue!");

    TStringBuilder fromValue(u"hello world", 6, 5, 0);
    EXPECT_EQ(fromValue.ToString(), u"world");
    EXPECT_EQ(fromValue.Capacity(), 16);
    TStringBuilder long20(std::u16string(20, u'x'), 4);
    EXPECT_EQ(long20.Capacity(), 20);
    TStringBuilder utf8(0);
    utf8.Append("中😀");
    EXPECT_EQ(utf8.Size(), 3);
    EXPECT_EQ(utf8.ToString().Utf8(), "中😀");
}

TEST(TStringBuilder, ArgumentErrorsNameTheArgumentAndChangeNothing) {
    struct Case {
        const char* name;
        int start;
        int length;
        const char* param;
        const char* key;
    } cases[] = {
        {"past the end", 2, 2, "length", "ArgumentOutOfRange_IndexLength"},
        {"negative length", 0, -1, "length", "ArgumentOutOfRange_MustBeNonNegNum"},
        {"negative start", -1, 1, "startIndex", "ArgumentOutOfRange_StartIndex"},
    };
    for (const auto& c : cases) {
        TStringBuilder sb(u"x");
        try {
            sb.Append(u"abc", c.start, c.length);
            ADD_FAILURE() << c.name << ": no failure";
        } catch (const ArgumentOutOfRangeException& e) {
            EXPECT_EQ(e.ParamName(), c.param) << c.name;
            EXPECT_EQ(e.Key(), c.key) << c.name;
        }
        EXPECT_EQ(sb.ToString(), u"x") << c.name;
        EXPECT_THROW(TStringBuilder(u"abc", c.start, c.length, 16), ArgumentOutOfRangeException) << c.name;
    }
    EXPECT_THROW(TStringBuilder(-1), ArgumentOutOfRangeException);
}

TEST(TStringBuilder, Integers) {
    struct Case {
        int64_t value;
        const char* text;
    } cases[] = {
        {0, "0"},
        {-7, "-7"},
        {INT32_MIN, "-2147483648"},
        {INT64_MIN, "-9223372036854775808"},
        {INT64_MAX, "9223372036854775807"},
        {1000, "1000"},
    };
    for (const auto& c : cases) {
        TStringBuilder sb(0);
        sb.Append(c.value);
        EXPECT_EQ(Text(sb), c.text);
    }
    TStringBuilder sb(0);
    sb.Append(static_cast<uint8_t>(255)).Append(static_cast<int32_t>(-3));
    EXPECT_EQ(Text(sb), "255-3");
}

TEST(TStringBuilder, FixedPointFloats) {
    struct Case {
        float value;
        unsigned precision;
        bool trim;
        const char* text;
    } cases[] = {
        {3.14159f, 3, true, "3.141"},
        {2.5f, 3, true, "2.5"},
        {1.05f, 3, true, "1.05"},
        {0.05f, 3, true, "0.05"},
        {2.0f, 3, true, "2.000"},
        {-0.5f, 3, true, "-0.5"},
        {0.0001f, 3, true, "0.000"},
        {2.5f, 3, false, "2.500"},
        {3.7f, 0, true, "3."},
        {2718281.0f, 3, true, "2718281."},
        {-0.0f, 3, true, "0.000"},
        {123456789.0f, 3, true, "123456792."},
        {1e30f, 3, true, "1000000015047466219876688855040."},
    };
    for (const auto& c : cases) {
        TStringBuilder sb(0);
        sb.Append(c.value, c.precision, c.trim);
        EXPECT_EQ(Text(sb), c.text) << c.value;
    }
    struct DCase {
        double value;
        const char* text;
    } doubles[] = {{3.14159265358979, "3.141592653"}, {0.5, "0.5"}, {-12.0, "-12.000000000"}};
    for (const auto& c : doubles) {
        TStringBuilder sb(0);
        sb.Append(c.value);
        EXPECT_EQ(Text(sb), c.text) << c.value;
    }
    TStringBuilder special(0);
    special.Append(std::numeric_limits<float>::quiet_NaN())
        .Append(u' ')
        .Append(-std::numeric_limits<double>::infinity());
    EXPECT_EQ(Text(special), "NaN -Infinity");
}

TEST(TStringBuilder, GrowthDoublesAndReportsLargeStorage) {
    Engine::LogCapture capture;
    TStringBuilder sb(0);
    sb.EnsureCapacity(40);
    EXPECT_EQ(sb.Capacity(), 40);
    EXPECT_EQ(capture.Count(Engine::LogType::Error), 0u);

    TStringBuilder big(4096);
    big.Append(u"kept");
    big.EnsureCapacity(4097);
    EXPECT_EQ(big.Capacity(), 8192);
    EXPECT_TRUE(capture.Contains("TStringBuilder ensureCapacity value = 8192"));
    EXPECT_EQ(big.ToString(), u"kept");
}

TEST(TStringBuilder, ViewsRefuseUseAfterTheBuilderChanged) {
    TStringBuilder sb(u"abc");
    auto view = sb.ToString();
    auto copy = view.str();
    EXPECT_TRUE(view.IsValid());
    sb.Append(u'd');
    EXPECT_FALSE(view.IsValid());
    EXPECT_THROW(view.View(), std::logic_error);
    EXPECT_EQ(copy, u"abc");
    sb.Clear();
    EXPECT_TRUE(sb.ToString().empty());

    // A cached builder's view keeps the builder alive after its holder lets go.
    Qvn::TStringView kept;
    InFreshThread([&] {
        auto pooled = TStringBuilderCache::Acquire(5000);  // unpooled: only this holder
        pooled->Append(u"alive");
        kept = pooled->ToString();
    });
    EXPECT_EQ(kept, u"alive");
}

TEST(TStringBuilderCache, PoolTables) {
    InFreshThread([] {
        auto first = TStringBuilderCache::Acquire(100);
        EXPECT_EQ(TStringBuilderCache::UsedCount(), 1);
        EXPECT_EQ(first->Capacity(), 100);
        first->Append(u"old");
        first->Dispose();
        EXPECT_EQ(TStringBuilderCache::UsedCount(), 0);
        auto again = TStringBuilderCache::Acquire(50);
        EXPECT_EQ(again, first);
        EXPECT_EQ(again->Size(), 0);

        // Only a free builder too small: the last one is grown.
        TStringBuilderCache::Release(again);
        auto grown = TStringBuilderCache::Acquire(1000);
        EXPECT_EQ(grown, first);
        EXPECT_EQ(grown->Capacity(), 1000);

        auto huge = TStringBuilderCache::Acquire(5000);
        EXPECT_EQ(TStringBuilderCache::BuilderCount(), 1);
        TStringBuilderCache::Release(huge, false);
        EXPECT_EQ(TStringBuilderCache::BuilderCount(), 1);

        // Double release frees once.
        TStringBuilderCache::Release(grown);
        TStringBuilderCache::Release(grown);
        EXPECT_EQ(TStringBuilderCache::UsedCount(), 0);
    });
}

TEST(TStringBuilderCache, FullListAndForeignBuilders) {
    InFreshThread([] {
        std::vector<TStringBuilderPtr> taken;
        for (int i = 0; i < 6; ++i) taken.push_back(TStringBuilderCache::Acquire());
        EXPECT_EQ(TStringBuilderCache::UsedCount(), 5);
        EXPECT_EQ(TStringBuilderCache::BuilderCount(), 5);

        // Grown past the limit while handed out: ignored by Release.
        taken[1]->EnsureCapacity(5000);
        taken[1]->Dispose();
        EXPECT_EQ(TStringBuilderCache::UsedCount(), 5);
        EXPECT_EQ(TStringBuilderCache::BuilderAt(1), taken[1].get());

        TStringBuilderCache::Release(taken[5]);  // strict: foreign ignored
        EXPECT_EQ(TStringBuilderCache::UsedCount(), 5);
        TStringBuilderCache::Release(taken[5], false);  // adopted at position 0, moved to 4
        EXPECT_EQ(TStringBuilderCache::UsedCount(), 4);
        EXPECT_EQ(TStringBuilderCache::BuilderAt(4), taken[5].get());
        EXPECT_EQ(TStringBuilderCache::BuilderAt(0), taken[4].get());

        // The copied text stays when the builder is taken and filled again.
        taken[5]->Append(u"first");
        auto copy = TStringBuilderCache::GetContentAndRelease(taken[5]);
        auto next = TStringBuilderCache::Acquire();
        next->Append(u"second");
        EXPECT_EQ(copy, u"first");
    });
}

TEST(TStringBuilderCache, Preserve) {
    InFreshThread([] {
        auto a = TStringBuilderCache::Acquire();
        auto b = TStringBuilderCache::Acquire();
        TStringBuilderCache::Preserve(10, 64);
        EXPECT_EQ(TStringBuilderCache::BuilderCount(), 5);
        EXPECT_EQ(TStringBuilderCache::UsedCount(), 2);
        EXPECT_EQ(TStringBuilderCache::BuilderAt(4)->Capacity(), 64);
        EXPECT_THROW(TStringBuilderCache::Preserve(0, 64), ArgumentOutOfRangeException);
        EXPECT_THROW(TStringBuilderCache::Preserve(1, 0), ArgumentOutOfRangeException);
        EXPECT_THROW(TStringBuilderCache::Release(static_cast<const TStringBuilder*>(nullptr)),
                     std::invalid_argument);
    });
}

}  // namespace
