/*
 * Rounds, clamps, interpolates and compares numbers, and adds small helpers for angles, plane
 * geometry, bits and colours. Two private helpers carry much of the numeric work: one rounds
 * halves away from zero, the other converts floating values to integers without leaving the
 * integer's range. The public functions keep no state, so results depend on the arguments alone.
 * Bad input is handled in different ways: rounding throws on a wrong precision, while the range
 * and median helpers log and still return.
 */
#include "core/Runtime/Utils/CommonMath.hpp"

#include <bit>
#include <cmath>
#include <stdexcept>
#include <string>

#include "common/Runtime/Debug/D.hpp"
#include "engine/Text/Format.hpp"

namespace Qvn {
namespace {

// Halves away from zero, as the runtime's Math.Round with MidpointRounding.AwayFromZero.
double RoundAwayFromZero(double value, int digits) {
    // Indexed directly by digits, so the caller must have ensured 0 to 15; both Round overloads do
    // so through CheckPrecision, and RoundToEven passes 0.
    static constexpr double kPower10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    if (std::fabs(value) >= 1e16) return value;  // no fractional digits left to round
    double power = kPower10[digits];
    value *= power;
    double whole = 0;
    // modf keeps the sign on both parts, so negatives round outwards as well: -1.25 at one digit
    // becomes -12.5, splits into -12 and -0.5, steps to -13 and returns -1.3.
    double fraction = std::modf(value, &whole);
    if (std::fabs(fraction) >= 0.5) whole += std::copysign(1.0, fraction);
    return whole / power;
}

// Casting a floating value that does not fit the integer type is undefined, so the limits are
// handled first. The upper test needs >=: as a float, the largest int becomes 2147483648, one more
// than an int can hold. NaN gives 0.
template <class Int, class F>
Int SaturatingCast(F value) {
    if (std::isnan(value)) return 0;
    if (value <= static_cast<F>(std::numeric_limits<Int>::min())) return std::numeric_limits<Int>::min();
    if (value >= static_cast<F>(std::numeric_limits<Int>::max())) return std::numeric_limits<Int>::max();
    return static_cast<Int>(value);
}

}  // namespace
}  // namespace Qvn

namespace Qvn::Common {
namespace {

// The platform's rounding refuses other precisions with an out-of-range error.
void CheckPrecision(int precision) {
    if (precision < 0 || precision > 15)
        throw std::out_of_range("Rounding digits must be between 0 and 15, inclusive. (Parameter 'digits')");
}

// Subtracts as unsigned because signed overflow is undefined; a difference too large for int64_t
// wraps around.
int64_t WrappingSub(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}

}  // namespace

float GetRangeValue(float v, float min, float max) {
    // Equal bounds fail this test too, so they are logged and v comes back unclamped.
    if (min < max) return v < min ? min : (v > max ? max : v);
    D::Error("[PublicFunc] Error min and max.");
    return v;
}

// The bounds are not swapped as in IsClamp; with min above max, a value below min gives min.
int Clamp(int value, int min, int max) {
    if (value < min) return min;
    if (value > max) return max;
    return value;
}

bool IsClamp(int value, int minValue, int maxValue) {
    if (minValue > maxValue) std::swap(minValue, maxValue);
    return value >= minValue && value <= maxValue;
}

bool FloatEqual(float a, float b, float tolerance) { return std::fabs(a - b) <= tolerance; }

bool Approximately(float a, float b, float esp) { return std::fabs(a - b) <= esp; }

float Round(float num, int precision) {
    CheckPrecision(precision);
    return static_cast<float>(RoundAwayFromZero(static_cast<double>(num), precision));
}

double Round(double num, int precision) {
    CheckPrecision(precision);
    return RoundAwayFromZero(num, precision);
}

float SimplifyDegree_360(float degreeValue) {
    // fmod keeps the sign of its input, so -30 stays -30 here and needs the added turn to become
    // 330.
    float value = std::fmod(degreeValue, 360.0f);
    if (value < 0) value += 360.0f;
    return value;
}

// Folds the angle into -90 to 90 while keeping its sine: 120 gives 60, 200 gives -20 and 300 gives
// -60.
float SimplifyDegree_90(float degreeValue) {
    float value = SimplifyDegree_360(degreeValue);
    if (value > 270.0f) return value - 360.0f;
    if (value > 90.0f) return 180.0f - value;
    return value;
}

float DegreeTowards(float from, float to, float maxDelta) {
    from = SimplifyDegree_360(from);
    to = SimplifyDegree_360(to);
    float diff = to - from;
    float d = std::fabs(diff);
    float step = diff < 0 ? -maxDelta : maxDelta;
    // The direct way is longer than half a turn, so the step goes the other way, through 0. From
    // 350 to 10 with maxDelta 5, diff is -340 and step is -5, which gives 355; with maxDelta 30
    // the remaining 20 degrees are covered at once and 10 is returned. A gap of exactly 180 takes
    // the direct way.
    if (d > 180.0f) {
        if (360.0f - d < maxDelta) return to;
        return SimplifyDegree_360(from - step);
    }
    if (d < maxDelta) return to;
    return from + step;
}

bool CalcMedian(float& median, const std::vector<float>& list, int startIndex, int endIndex) {
    const int64_t count = static_cast<int64_t>(list.size());
    // Beyond the original's check: negative indices and a reversed range are refused too,
    // instead of reading outside the list.
    if (startIndex >= count || endIndex >= count || startIndex < 0 || endIndex < startIndex - 1) {
        if (auto* d = D::I())
            d->Warning(Engine::Format("[Common] CalcMedian failed, list.count = {0}, {1}, {2}", count,
                                      startIndex, endIndex),
                       "CalcMedian");
        median = 0;
        return false;
    }
    // Both indices are inclusive, and the range must already be sorted, since items are picked by
    // position alone. Indices 0 to 3 give n = 4 and mid = 2, so items 1 and 2 are averaged. An
    // endIndex one below startIndex gives n = 0 and yields the item at startIndex.
    const int n = endIndex - startIndex + 1;
    const int mid = startIndex + n / 2;
    if (n == 0) {
        median = list[static_cast<size_t>(startIndex)];
    } else if (n % 2 == 1) {
        median = list[static_cast<size_t>(mid)];
    } else {
        median = (list[static_cast<size_t>(mid - 1)] + list[static_cast<size_t>(mid)]) / 2.0f;
    }
    return true;
}

float InverseLerpLong(int64_t a, int64_t b, int64_t value) {
    if (a == b) return 0.0f;
    // Subtracting as integers before converting keeps the low digits a float would lose: 10^18 and
    // 10^18 + 10 with a value halfway between give 5 / 10 = 0.5.
    float t = static_cast<float>(WrappingSub(value, a)) / static_cast<float>(WrappingSub(b, a));
    return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
}

int64_t LerpLong(int64_t a, int64_t b, float t) {
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);  // a NaN t stays NaN and adds 0
    float offset = t * static_cast<float>(WrappingSub(b, a));
    // The sum a + offset is truncated toward zero as a whole (LerpLong(1, 0, 0.5f) is 0,
    // LerpLong(-3, 0, 0.5f) is -1), but added exactly, so large a keep their low digits.
    const int64_t whole = SaturatingCast<int64_t>(offset);
    const float fraction = std::isnan(offset) ? 0.0f : offset - static_cast<float>(whole);
    int64_t sum = static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(whole));
    // Moves the sum one step towards zero when the fraction points that way. LerpLong(1, 0, 0.5f)
    // has whole 0 and fraction -0.5, so 1 drops to 0; LerpLong(-3, 0, 0.5f) has whole 1 and
    // fraction 0.5, so -2 rises to -1.
    if (fraction < 0.0f && sum > 0) --sum;
    if (fraction > 0.0f && sum < 0) ++sum;
    return sum;
}

// Gives 2 for 2.5, where Round gives 3. Values beyond the int range stop at its limits.
Vector2Int ToVector2Int(Engine::Vector2 v) {
    // nearbyint rounds halves to even in the default rounding mode.
    return {SaturatingCast<int>(std::nearbyint(v.x)), SaturatingCast<int>(std::nearbyint(v.y))};
}

// Each side leaves out its last corner, which the next side starts with, so no corner of a real
// rectangle appears twice. x 0 to 2 and y 0 to 1 give six points. Points are appended to what
// result already holds, and a single-point rectangle adds none.
void GetSurroundPath(int minX, int maxX, int minY, int maxY, std::vector<Vector2Int>& result) {
    for (int x = minX; x < maxX; ++x) result.push_back({x, minY});
    for (int y = minY; y < maxY; ++y) result.push_back({maxX, y});
    for (int x = maxX; x > minX; --x) result.push_back({x, maxY});
    for (int y = maxY; y > minY; --y) result.push_back({minX, y});
}

int LineInterCircle(Engine::Vector3 ptStart, Engine::Vector3 ptEnd, Engine::Vector3 ptCenter, double Radius2,
                    Engine::Vector3& ptInter1, Engine::Vector3& ptInter2) {
    ptInter1 = Engine::Vector3::Zero();
    ptInter2 = Engine::Vector3::Zero();
    const float dx = ptEnd.x - ptStart.x;
    const float dz = ptEnd.z - ptStart.z;
    const float len = std::sqrt(dx * dx + dz * dz);
    if (!(len > 0.0f)) return 0;
    const float dirX = dx / len;
    const float dirZ = dz / len;
    const float vx = ptCenter.x - ptStart.x;
    const float vz = ptCenter.z - ptStart.z;
    // Distance along the line to the point nearest the centre; h below is half the chord. For a
    // segment from (0, 0) to (10, 0) in x and z, centre (5, 3) and Radius2 5, t is 5, disc is 25 -
    // 34 + 25 = 16 and h is 4, so the hits lie at 1 and 9. Radius2 is the plain radius, squared
    // here. Heights are ignored, and a tangent line reports the same point twice.
    const float t = vx * dirX + vz * dirZ;
    const double disc = Radius2 * Radius2 - (static_cast<double>(vx) * vx + static_cast<double>(vz) * vz) +
                        static_cast<double>(t) * t;
    if (disc < 0) return 0;
    const double h = std::sqrt(disc);
    const double t1 = t - h;
    const double t2 = t + h;
    auto onSegment = [len](double d) { return d > -0.0001 && d < len + 0.0001; };
    auto pointAt = [&](double d) {
        return Engine::Vector3{static_cast<float>(ptStart.x + dirX * d), 0.0f,
                               static_cast<float>(ptStart.z + dirZ * d)};
    };
    if (onSegment(t1)) {
        ptInter1 = pointAt(t1);
        if (onSegment(t2)) {
            ptInter2 = pointAt(t2);
            return 2;
        }
        return 1;
    }
    // Reached when the segment starts inside the circle, for example; the lone hit still goes into
    // ptInter1.
    if (onSegment(t2)) {
        ptInter1 = pointAt(t2);
        return 1;
    }
    return 0;
}

// The remainder keeps the sign of bits, and std::rotl turns a negative count into a right
// rotation. 0x81 rotated left by 1 is 0x03.
uint8_t RecyclingShiftLeft(uint8_t v, int bits) { return std::rotl(v, bits % 8); }
uint32_t RecyclingShiftLeft(uint32_t v, int bits) { return std::rotl(v, bits % 32); }
uint8_t RecyclingShiftRight(uint8_t v, int bits) { return std::rotr(v, bits % 8); }
uint32_t RecyclingShiftRight(uint32_t v, int bits) { return std::rotr(v, bits % 32); }

void UInt4Bit(uint32_t v, uint32_t& v1, uint32_t& v2, uint32_t& v3, uint32_t& v4) {
    v1 = v >> 24;
    v2 = (v >> 16) & 0xFF;
    v3 = (v >> 8) & 0xFF;
    v4 = v & 0xFF;
}

void Bit4UInt(uint32_t v1, uint32_t v2, uint32_t v3, uint32_t v4, uint32_t& v) {
    // v1 needs no mask, as the shift pushes its higher bits out.
    v = (v1 << 24) | ((v2 & 0xFF) << 16) | ((v3 & 0xFF) << 8) | (v4 & 0xFF);
}

// Red sits in the highest byte and alpha in the lowest: 0xFF8000FF gives 1, about 0.5, 0 and 1.
Engine::Color ConverHex2RGBA(uint32_t hex) {
    return {static_cast<float>((hex >> 24) & 0xFF) / 255.0f, static_cast<float>((hex >> 16) & 0xFF) / 255.0f,
            static_cast<float>((hex >> 8) & 0xFF) / 255.0f, static_cast<float>(hex & 0xFF) / 255.0f};
}

}  // namespace Qvn::Common

namespace Qvn::SCommon {

bool ApproximatelyVec3(Engine::Vector3 a, Engine::Vector3 b) {
    return ApproximatelyVec3(a, b, FLOAT_EPSILON);
}

// The tolerance itself is excluded, unlike in FloatEqual, so an epsilon of 0 matches nothing.
bool ApproximatelyVec3(Engine::Vector3 a, Engine::Vector3 b, float epsilon) {
    return std::fabs(a.x - b.x) < epsilon && std::fabs(a.y - b.y) < epsilon && std::fabs(a.z - b.z) < epsilon;
}

bool ApproximatelyVec2(Engine::Vector2 a, Engine::Vector2 b) {
    return std::fabs(a.x - b.x) < FLOAT_EPSILON && std::fabs(a.y - b.y) < FLOAT_EPSILON;
}

// Gives the nearest even integer by rounding the half and doubling it: 2.9 becomes 2. Odd integers
// lie midway and go away from zero, so 5 becomes 2.5, then 3, then 6.
int RoundToEven(double input) { return SaturatingCast<int>(RoundAwayFromZero(input / 2.0, 0) * 2.0); }

}  // namespace Qvn::SCommon
