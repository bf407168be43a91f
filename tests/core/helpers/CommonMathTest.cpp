#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "common/Runtime/Debug/D.hpp"
#include "core/Runtime/Utils/CommonMath.hpp"
#include "engine/Log.hpp"

using namespace Qvn;
using Engine::Vector2;
using Engine::Vector3;

TEST(CommonMath, ClampsAndComparisons) {
    Engine::LogCapture cap;
    EXPECT_EQ(Common::GetRangeValue(5, 3, 3), 5);  // equal bounds: logged, unchanged
    EXPECT_EQ(Common::GetRangeValue(5, 4, 3), 5);
    EXPECT_EQ(cap.Count(Engine::LogType::Error), 2u);
    EXPECT_TRUE(cap.Contains("[PublicFunc] Error min and max."));
    EXPECT_EQ(Common::GetRangeValue(5, 0, 3), 3);
    EXPECT_EQ(Common::GetRangeValue(-1, 0, 3), 0);

    EXPECT_EQ(Common::Clamp(5, 0, 3), 3);
    EXPECT_EQ(Common::Clamp(-5, 0, 3), 0);
    EXPECT_TRUE(Common::IsClamp(5, 10, 0));
    EXPECT_FALSE(Common::IsClamp(11, 0, 10));
    EXPECT_TRUE(Common::IsClamp(10, 0, 10));

    EXPECT_TRUE(Common::FloatEqual(1.0f, 1.0f));
    EXPECT_FALSE(Common::FloatEqual(1.0f, std::nextafter(1.0f, 2.0f)));
    EXPECT_FALSE(Common::FloatEqual(NAN, NAN, 1.0f));
    EXPECT_TRUE(Common::Approximately(1.0f, 1.00005f));
    EXPECT_FALSE(Common::Approximately(1.0f, 1.001f));

    EXPECT_TRUE(SCommon::ApproximatelyVec3({1, 2, 3}, {1, 2, 3.000001f}));
    EXPECT_FALSE(SCommon::ApproximatelyVec3({1, 2, 3}, {1, 2, 3.0001f}));
    EXPECT_TRUE(SCommon::ApproximatelyVec3({1, 2, 3}, {1, 2, 3.0001f}, 0.001f));
    EXPECT_FALSE(SCommon::ApproximatelyVec2({0, 0}, {0, 0.00002f}));
}

TEST(CommonMath, Rounding) {
    struct Case {
        double in;
        int precision;
        double out;
    } cases[] = {{2.5, 0, 3},
                 {-2.5, 0, -3},
                 {1.005, 2, 1.0},
                 {1.25, 1, 1.3},
                 {-1.25, 1, -1.3},
                 {123.456, 2, 123.46},
                 {1e17 + 0.5, 3, 1e17 + 0.5}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(Common::Round(c.in, c.precision), c.out) << c.in;
    EXPECT_FLOAT_EQ(Common::Round(2.345f, 2), 2.35f);  // 2.345f is 2.34500003 as a double
    EXPECT_THROW(Common::Round(1.5, 16), std::out_of_range);
    EXPECT_THROW(Common::Round(1.5, -1), std::out_of_range);
    EXPECT_THROW(Common::Round(1.5f, 16), std::out_of_range);

    struct EvenCase {
        double in;
        int out;
    } evens[] = {
        {3, 4}, {2.9, 2}, {-3, -4}, {1, 2}, {0.9, 0}, {5, 6}, {1e300, std::numeric_limits<int>::max()}};
    for (const auto& c : evens) EXPECT_EQ(SCommon::RoundToEven(c.in), c.out) << c.in;

    EXPECT_EQ(Common::ToVector2Int({2.5f, -2.5f}), (Vector2Int{2, -2}));
    EXPECT_EQ(Common::ToVector2Int({3.5f, 0.49f}), (Vector2Int{4, 0}));
    EXPECT_EQ(Common::ToVector2Int({1e20f, NAN}), (Vector2Int{std::numeric_limits<int>::max(), 0}));
}

TEST(CommonMath, Angles) {
    struct Case {
        float in, d360, d90;
    } cases[] = {{-30, 330, -30}, {720, 0, 0},  {100, 100, 80}, {200, 200, -20},
                 {300, 300, -60}, {90, 90, 90}, {270, 270, -90}};
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(Common::SimplifyDegree_360(c.in), c.d360) << c.in;
        EXPECT_FLOAT_EQ(Common::SimplifyDegree_90(c.in), c.d90) << c.in;
    }
    struct Towards {
        float from, to, maxDelta, out;
    } towards[] = {{350, 10, 5, 355}, {350, 10, 30, 10}, {10, 20, 4, 14}, {10, 350, 5, 5},
                   {20, 10, 4, 16},   {0, 180, 10, 10},  {5, 5, 1, 5}};
    for (const auto& c : towards)
        EXPECT_FLOAT_EQ(Common::DegreeTowards(c.from, c.to, c.maxDelta), c.out) << c.from << "->" << c.to;
}

TEST(CommonMath, MedianAndLerps) {
    std::vector<float> list{1, 2, 3, 4};
    float median = -1;
    EXPECT_TRUE(Common::CalcMedian(median, list, 0, 3));
    EXPECT_FLOAT_EQ(median, 2.5f);
    EXPECT_TRUE(Common::CalcMedian(median, list, 0, 2));
    EXPECT_FLOAT_EQ(median, 2);
    EXPECT_TRUE(Common::CalcMedian(median, list, 2, 1));  // empty range: the element at start
    EXPECT_FLOAT_EQ(median, 3);

    D::SetEnable(true);
    Engine::LogCapture cap;
    EXPECT_FALSE(Common::CalcMedian(median, list, 0, 4));
    EXPECT_EQ(median, 0);
    EXPECT_TRUE(cap.Contains("[Common] CalcMedian failed, list.count = 4, 0, 4"));
    // Refused instead of reading outside the list.
    EXPECT_FALSE(Common::CalcMedian(median, list, -1, 2));
    EXPECT_FALSE(Common::CalcMedian(median, list, 3, 0));
    EXPECT_EQ(cap.Count(Engine::LogType::Warning), 3u);
    D::SetEnable(false);

    EXPECT_EQ(Common::InverseLerpLong(5, 5, 7), 0);
    EXPECT_FLOAT_EQ(Common::InverseLerpLong(0, 200, 50), 0.25f);
    EXPECT_EQ(Common::InverseLerpLong(0, 200, 500), 1);
    EXPECT_EQ(Common::InverseLerpLong(0, 200, -5), 0);
    EXPECT_EQ(Common::LerpLong(100, 200, 0.5f), 150);
    EXPECT_EQ(Common::LerpLong(100, 200, 2.0f), 200);
    EXPECT_EQ(Common::LerpLong(0, -10, 0.55f), -5);  // truncated toward zero
    // The whole sum is truncated, not the offset alone.
    EXPECT_EQ(Common::LerpLong(-3, 0, 0.5f), -1);
    EXPECT_EQ(Common::LerpLong(1, 0, 0.5f), 0);
    EXPECT_EQ(Common::LerpLong(-10, 10, 0.475f), 0);  // -10 + 9.5
    EXPECT_EQ(Common::LerpLong(10, -10, 0.475f), 0);
    EXPECT_EQ(Common::LerpLong(5, 8, 0.5f), 6);
    EXPECT_EQ(Common::LerpLong(INT64_MIN, INT64_MAX, 1.0f), INT64_MAX);  // the float range saturates
}

TEST(CommonMath, SurroundPathWalksTheBorderOnce) {
    std::vector<Vector2Int> path{{99, 99}};  // appended to, not replaced
    Common::GetSurroundPath(0, 2, 0, 1, path);
    std::vector<Vector2Int> expected{{99, 99}, {0, 0}, {1, 0}, {2, 0}, {2, 1}, {1, 1}, {0, 1}};
    EXPECT_EQ(path, expected);
    path.clear();
    Common::GetSurroundPath(-3, 4, 10, 15, path);
    EXPECT_EQ(path.size(), 2u * (7 + 5));
    std::set<std::pair<int, int>> unique;
    for (auto p : path) unique.insert({p.x, p.y});
    EXPECT_EQ(unique.size(), path.size());
}

TEST(CommonMath, LineInterCircleOnTheGroundPlane) {
    struct Case {
        Vector3 start, end;
        int count;
        float x1, x2;
    } cases[] = {
        {{0, 0, 0}, {10, 0, 0}, 2, 3, 7}, {{0, 0, 0}, {5, 0, 0}, 1, 3, 0},
        {{5, 0, 0}, {10, 0, 0}, 1, 7, 0}, {{0, 5, 0}, {10, -5, 0}, 2, 3, 7},  // heights ignored
        {{0, 0, 3}, {10, 0, 3}, 0, 0, 0},                                     // passes beside the circle
        {{4, 0, 0}, {6, 0, 0}, 0, 0, 0},                                      // inside, touching nothing
        {{5, 0, 0}, {5, 0, 0}, 0, 0, 0},                                      // no length
    };
    for (const auto& c : cases) {
        Vector3 p1{9, 9, 9}, p2{9, 9, 9};
        EXPECT_EQ(Common::LineInterCircle(c.start, c.end, {5, 0, 0}, 2.0, p1, p2), c.count) << c.start.x;
        EXPECT_NEAR(p1.x, c.x1, 1e-5);
        EXPECT_NEAR(p2.x, c.x2, 1e-5);
        EXPECT_EQ(p1.y, 0);
        EXPECT_EQ(p2.y, 0);
    }
}

TEST(CommonMath, BitsAndColours) {
    EXPECT_EQ(Common::RecyclingShiftLeft(uint8_t{0x81}, 1), 0x03);
    EXPECT_EQ(Common::RecyclingShiftRight(uint8_t{0x81}, 1), 0xC0);
    EXPECT_EQ(Common::RecyclingShiftLeft(uint8_t{0x81}, 8), 0x81);
    EXPECT_EQ(Common::RecyclingShiftLeft(uint8_t{0x81}, 0), 0x81);
    EXPECT_EQ(Common::RecyclingShiftLeft(0x80000001u, 1), 0x00000003u);
    EXPECT_EQ(Common::RecyclingShiftRight(0x80000001u, 1), 0xC0000000u);
    EXPECT_EQ(Common::RecyclingShiftLeft(0x12345678u, 36), Common::RecyclingShiftLeft(0x12345678u, 4));
    EXPECT_EQ(Common::RecyclingShiftRight(Common::RecyclingShiftLeft(0xDEADBEEFu, 13), 13), 0xDEADBEEFu);

    uint32_t a, b, c, d, v;
    Common::UInt4Bit(0x11223344u, a, b, c, d);
    EXPECT_EQ((std::vector<uint32_t>{a, b, c, d}), (std::vector<uint32_t>{0x11, 0x22, 0x33, 0x44}));
    Common::Bit4UInt(0x11, 0x1122, 0x33, 0xFF44, v);  // only the low bytes of v2..v4
    EXPECT_EQ(v, 0x11223344u);

    Engine::Color colour = Common::ConverHex2RGBA(0xFF000080u);
    EXPECT_EQ(colour.r, 1.0f);
    EXPECT_EQ(colour.g, 0.0f);
    EXPECT_EQ(colour.b, 0.0f);
    EXPECT_FLOAT_EQ(colour.a, 128.0f / 255.0f);
}
