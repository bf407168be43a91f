// The engine's tolerances and the arithmetic that must never produce NaN.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/Math.hpp"

namespace {

using namespace Engine;

// Pins down the numeric edges of the math types: how far apart two values may be and still compare
// equal, how inputs are clamped or wrapped, and what a zero divisor, length or time step returns
// in place of NaN. The tests call pure functions on literal values, mostly in small tables.
// SmoothDamp is the exception, as it keeps its velocity in a variable of the caller that must be
// passed on from step to step.
TEST(Math, VectorEqualityUsesTheSquaredDistanceTolerance) {
    struct Case {
        Vector3 a, b;
        bool equal;
    };
    const Case cases[] = {
        {{1, 2, 3}, {1, 2, 3}, true},
        {{0, 0, 0}, {9e-6f, 0, 0}, true},     // 8.1e-11 < 9.9999994e-11
        {{0, 0, 0}, {1.1e-5f, 0, 0}, false},  // 1.21e-10
        {{1000, 0, 0}, {1000.001f, 0, 0}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.a == c.b, c.equal) << c.b.x;
    // The same gap passes the tolerant operator and fails the exact comparison.
    EXPECT_TRUE((Vector2{0, 0} == Vector2{0, 9e-6f}));
    EXPECT_FALSE((Vector2{0, 0}.ExactlyEquals(Vector2{0, 9e-6f})));
}

TEST(Math, ApproximatelyLerpRepeatAndClamps) {
    EXPECT_TRUE(Mathf::Approximately(1.0f, 1.0f + 1e-7f));
    EXPECT_FALSE(Mathf::Approximately(1.0f, 1.0001f));
    EXPECT_TRUE(Mathf::Approximately(0.0f, 1e-7f));  // 8 epsilons near zero
    // The tolerance grows with the operands: half a unit passes at a million, while 1e-4 fails at
    // 1.
    EXPECT_TRUE(Mathf::Approximately(1e6f, 1e6f + 0.5f));
    EXPECT_FLOAT_EQ(Mathf::Lerp(2, 4, 1.5f), 4);
    EXPECT_FLOAT_EQ(Mathf::LerpUnclamped(2, 4, 1.5f), 5);
    // An empty range has no slope to divide by, so the answer is 0.
    EXPECT_FLOAT_EQ(Mathf::InverseLerp(3, 3, 10), 0);
    struct Case {
        float t, length, expected;
    };
    // The result lies from 0 up to but not including the length, also for negative input: -7 is 2
    // above -9, the multiple of 3 below it. A zero length gives 0.
    const Case cases[] = {{5.5f, 2, 1.5f}, {-0.5f, 2, 1.5f}, {4, 2, 0}, {3, 0, 0}, {-7, 3, 2}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(Mathf::Repeat(c.t, c.length), c.expected) << c.t << " " << c.length;
}

TEST(Math, SmoothDampConvergesWithoutOvershootAndIgnoresZeroDeltaTime) {
    float v = 0;
    float x = Mathf::SmoothDamp(0, 10, v, 0.3f, 0.0f);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(v, 0);
    x = 0;
    float prev = 0;
    for (int i = 0; i < 300; ++i) {
        x = Mathf::SmoothDamp(x, 10, v, 0.3f, 1.0f / 60);
        // Fatal checks stop at the first bad step, since later steps build on x and v.
        ASSERT_FALSE(std::isnan(x));
        ASSERT_LE(x, 10.0f);
        ASSERT_GE(x, prev);
        prev = x;
    }
    EXPECT_NEAR(x, 10, 1e-3);
    // A critically damped spring covers about 1 - e^-2 (1 + 2) = 59% in one smooth time.
    float y = 0, vy = 0;
    // 18 steps of 1/60 s make 0.3 s, exactly one smooth time.
    for (int i = 0; i < 18; ++i) y = Mathf::SmoothDamp(y, 1, vy, 0.3f, 1.0f / 60);
    EXPECT_NEAR(y, 0.594f, 0.02f);
    // A maximum speed caps the step.
    float z = 0, vz = 0;
    // The speed limit comes before the time step: 5 units a second for 0.1 s allows at most 0.5.
    z = Mathf::SmoothDamp(z, 100, vz, 0.1f, 5, 0.1f);
    EXPECT_LE(z, 0.5f + 1e-4f);
    // A zero smooth time is treated as tiny, not divided by.
    float w = 0, vw = 0;
    w = Mathf::SmoothDamp(w, 1, vw, 0, 1.0f / 60);
    EXPECT_FALSE(std::isnan(w));
}

TEST(Math, DivisionsByZeroGiveDocumentedValues) {
    EXPECT_EQ((Vector3{1, 2, 3} / 0.0f), Vector3::Zero());
    EXPECT_EQ(Vector3::Zero().Normalized(), Vector3::Zero());
    EXPECT_EQ(Quaternion::AngleAxis(30, Vector3::Zero()), Quaternion::Identity());
    // A zero scale on y makes the determinant 0, so no inverse exists and all entries must come
    // back as 0.
    const Matrix4x4 singular = Matrix4x4::Scale({1, 0, 1});
    const Matrix4x4 inv = singular.Inverse();
    for (float f : inv.m) EXPECT_EQ(f, 0);
    const Matrix4x4 m = Matrix4x4::TRS({1, 2, 3}, Quaternion::Euler(10, 20, 30), {2, 3, 4});
    const Vector3 p = m.Inverse().MultiplyPoint3x4(m.MultiplyPoint3x4({5, 6, 7}));
    // Compares with the tolerant operator, which absorbs the rounding of the round trip.
    EXPECT_EQ(p, (Vector3{5, 6, 7}));
    EXPECT_EQ(Quaternion::LookRotation(Vector3::Zero()), Quaternion::Identity());
    EXPECT_EQ((Quaternion::LookRotation({1, 0, 0}) * Vector3::Forward()), (Vector3{1, 0, 0}));
}

TEST(Math, ColoursRectsAndBounds) {
    // Channels are clamped to 0..1 and then rounded: 0.5 x 255 = 127.5 becomes 128.
    EXPECT_EQ(Color32::From({1, 0.5f, -1, 2}), (Color32{255, 128, 0, 255}));
    EXPECT_FLOAT_EQ((Color32{51, 0, 0, 255}.ToColor().r), 0.2f);
    const Rect r{10, 20, 30, 40};
    EXPECT_TRUE(r.Contains({10, 20}));
    EXPECT_FALSE(r.Contains({40, 30}));  // the maximum edge is outside
    // r spans 10..40 by 20..60, so this one shares a 1 x 1 corner, while the next only touches the
    // edge at 40.
    EXPECT_TRUE(r.Overlaps({39, 59, 5, 5}));
    EXPECT_FALSE(r.Overlaps({40, 20, 5, 5}));
    // A negative width extends to the left, so the minimum is 10 - 5.
    EXPECT_EQ((Rect{10, 20, -5, 4}.XMin()), 5);
    // The second vector is the half size: the box starts as -1..1 on each axis, and z keeps that
    // range after the point is added.
    Bounds b{{0, 0, 0}, {1, 1, 1}};
    b.Encapsulate({3, -2, 0});
    EXPECT_EQ(b.Min(), (Vector3{-1, -2, -1}));
    EXPECT_EQ(b.Max(), (Vector3{3, 1, 1}));
}

}  // namespace
