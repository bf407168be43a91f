#pragma once
// Numeric helpers of Common and SCommon: clamping and tolerant comparison, rounding, angles,
// medians, 64-bit interpolation, grid borders, segment-circle crossings on the ground
// plane, byte rotation and packing, packed colours. Stateless; any thread.

#include <cstdint>
#include <limits>
#include <vector>

#include "engine/Math.hpp"

namespace Qvn {

// The engine's 2D integer vector.
struct Vector2Int {
    int x = 0, y = 0;
    friend constexpr bool operator==(Vector2Int, Vector2Int) = default;
};

}  // namespace Qvn

namespace Qvn::Common {

// v clamped into [min, max] when min < max; otherwise logs "[PublicFunc] Error min and max."
// and returns v unchanged.
float GetRangeValue(float v, float min, float max);
int Clamp(int value, int min, int max);
// Both bounds included, given in either order.
bool IsClamp(int value, int minValue, int maxValue);
// |a - b| <= tolerance; false when either is not a number.
bool FloatEqual(float a, float b, float tolerance = std::numeric_limits<float>::denorm_min());
bool Approximately(float a, float b, float esp = 0.0001f);
// Rounded to `precision` decimals, halves away from zero, in double precision; a precision
// outside 0 to 15 throws std::out_of_range.
float Round(float num, int precision);
double Round(double num, int precision);

// Into [0, 360): the remainder of division by 360, plus 360 when negative.
float SimplifyDegree_360(float degreeValue);
// The angle with the same sine in [-90, 90].
float SimplifyDegree_90(float degreeValue);
// `from` turned toward `to` by at most maxDelta, the shorter way round.
float DegreeTowards(float from, float to, float maxDelta);

// Median of the sorted range [startIndex, endIndex] of list. An index outside the list, or
// a range that ends before startIndex - 1, logs a warning and gives false with median 0.
bool CalcMedian(float& median, const std::vector<float>& list, int startIndex, int endIndex);

// (value - a) / (b - a) clamped into [0, 1]; 0 when a == b. Differences wrap at 64 bits.
float InverseLerpLong(int64_t a, int64_t b, int64_t value);
// a + clamp01(t) * (b - a), in float, truncated toward zero (saturated at the 64-bit range).
int64_t LerpLong(int64_t a, int64_t b, float t);

// Each component rounded to the nearest integer, halves to even.
Vector2Int ToVector2Int(Engine::Vector2 v);
// Appends the border cells of the rectangle: bottom edge left to right, right edge upward,
// top edge right to left, left edge downward; 2 * (w + h) cells, no corner twice.
void GetSurroundPath(int minX, int maxX, int minY, int maxY, std::vector<Vector2Int>& result);
// Crossings (0, 1 or 2) of the segment with the circle of radius Radius2 around ptCenter,
// on the x-z plane; every y written is 0. ptInter1 is the first crossing along the segment.
int LineInterCircle(Engine::Vector3 ptStart, Engine::Vector3 ptEnd, Engine::Vector3 ptCenter, double Radius2,
                    Engine::Vector3& ptInter1, Engine::Vector3& ptInter2);

// Rotations within 8 bits (bits taken modulo 8) and within 32 bits (modulo 32).
uint8_t RecyclingShiftLeft(uint8_t v, int bits);
uint32_t RecyclingShiftLeft(uint32_t v, int bits);
uint8_t RecyclingShiftRight(uint8_t v, int bits);
uint32_t RecyclingShiftRight(uint32_t v, int bits);
// The four bytes of v, most significant first.
void UInt4Bit(uint32_t v, uint32_t& v1, uint32_t& v2, uint32_t& v3, uint32_t& v4);
// v1 in bits 31-24, the low bytes of v2, v3, v4 below it.
void Bit4UInt(uint32_t v1, uint32_t v2, uint32_t v3, uint32_t v4, uint32_t& v);
// Colour from 0xRRGGBBAA.
Engine::Color ConverHex2RGBA(uint32_t hex);

}  // namespace Qvn::Common

namespace Qvn::SCommon {

inline constexpr float FLOAT_EPSILON = 0.00001f;

bool ApproximatelyVec3(Engine::Vector3 a, Engine::Vector3 b);
bool ApproximatelyVec3(Engine::Vector3 a, Engine::Vector3 b, float epsilon);
bool ApproximatelyVec2(Engine::Vector2 a, Engine::Vector2 b);
// The even integer nearest to input: round(input / 2, halves away from zero) * 2, saturated
// at the 32-bit range.
int RoundToEven(double input);

}  // namespace Qvn::SCommon
