/*
 * Computes the heavier formulas behind the scene's value types: a damped spring step, rotations, a
 * ray against a plane, and 4x4 matrices. The functions keep no state between calls; the spring's
 * velocity and the ray's hit distance travel through reference parameters owned by the caller.
 * Rotations become matrices through TRS, and points then go through Multiply or its cheaper affine
 * variant. Degenerate input mostly takes an early exit to the identity rotation or the zero
 * matrix, so callers that care must test for those results.
 */
#include "engine/Math.hpp"

namespace Engine {

// Moves current towards target as a spring without oscillation. The caller must keep
// currentVelocity between steps and pass the same variable back, since it is both read and
// rewritten here.
float Mathf::SmoothDamp(float current, float target, float& currentVelocity, float smoothTime, float maxSpeed,
                        float deltaTime) {
    // Written as a negated test so that a NaN deltaTime also leaves here.
    if (!(deltaTime > 0)) return current;
    smoothTime = std::max(0.0001f, smoothTime);
    const float omega = 2.0f / smoothTime;
    const float x = omega * deltaTime;
    // Rational approximation of e^-x, which stays between 0 and 1 for long steps too. For x = 1 it
    // gives 1 / 2.715 = 0.3683, against the exact 0.3679.
    const float exp = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    float change = current - target;
    const float originalTo = target;
    // Limits speed by limiting the distance the spring sees. With current 0, target 10, smoothTime
    // 1 and maxSpeed 2, change goes from -10 to -2 and this step aims at 2. An infinite maxSpeed
    // leaves change as it is.
    const float maxChange = maxSpeed * smoothTime;
    change = Clamp(change, -maxChange, maxChange);
    target = current - change;
    const float temp = (currentVelocity + omega * change) * deltaTime;
    currentVelocity = (currentVelocity - omega * temp) * exp;
    float output = target + (change + temp) * exp;
    // No overshoot past the original target.
    if ((originalTo - current > 0.0f) == (output > originalTo)) {
        // originalTo is the caller's target, not the one pulled closer above. Output equals it
        // from here on, so the velocity below becomes 0 and the spring comes to rest.
        output = originalTo;
        currentVelocity = (output - originalTo) / deltaTime;
    }
    return output;
}

// ---- quaternions ---------------------------------------------------------------------------

Quaternion Quaternion::Inverse(Quaternion q) {
    // Conjugate divided by the squared length, so q need not be of unit length.
    const float n = Dot(q, q);
    if (n == 0) return Identity();
    return {-q.x / n, -q.y / n, -q.z / n, q.w / n};
}

Quaternion Quaternion::Normalized() const {
    const float n = std::sqrt(Dot(*this, *this));
    if (n < 1e-12f) return Identity();
    return {x / n, y / n, z / n, w / n};
}

Quaternion Quaternion::Slerp(Quaternion a, Quaternion b, float t) {
    t = Mathf::Clamp01(t);
    float d = Dot(a, b);
    // q and -q are the same rotation. Negating b when the dot product is negative makes the blend
    // take the shorter arc.
    if (d < 0) {
        b = {-b.x, -b.y, -b.z, -b.w};
        d = -d;
    }
    // For nearly equal rotations sin(theta) approaches 0 and the division below would lose
    // precision, so blend linearly and restore unit length. This branch also keeps values above 1
    // away from acos.
    if (d > 0.9995f) {
        return Quaternion{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
                          a.w + (b.w - a.w) * t}
            .Normalized();
    }
    const float theta = std::acos(d);
    const float sa = std::sin((1 - t) * theta) / std::sin(theta), sb = std::sin(t * theta) / std::sin(theta);
    return {a.x * sa + b.x * sb, a.y * sa + b.y * sb, a.z * sa + b.z * sb, a.w * sa + b.w * sb};
}

float Quaternion::Angle(Quaternion a, Quaternion b) {
    // The absolute value makes q and -q count as equal; the cap stops rounding from handing acos a
    // value above 1, which would give NaN.
    const float d = std::min(std::fabs(Dot(a, b)), 1.0f);
    // The dot product is the cosine of half the angle, hence the doubling: a 90 degree turn
    // against the identity has dot 0.7071, acos gives 45, the result is 90. Differences below
    // about 0.16 degrees report as 0.
    return d > 0.999999f ? 0.0f : std::acos(d) * 2.0f * Mathf::Rad2Deg;
}

Quaternion Quaternion::LookRotation(Vector3 forward, Vector3 up) {
    const Vector3 f = forward.Normalized();
    if (f.SqrMagnitude() == 0) return Identity();
    // The cross product vanishes when up is zero or parallel to forward, so two other axes are
    // tried in turn. Looking straight up with the default up takes the first fallback, giving r =
    // (0, 0, 1). The last one is needed when forward also lies along X.
    Vector3 r = Vector3::Cross(up, f).Normalized();
    if (r.SqrMagnitude() == 0) r = Vector3::Cross(Vector3::Right(), f).Normalized();
    if (r.SqrMagnitude() == 0) r = Vector3::Cross(Vector3::Forward(), f).Normalized();
    const Vector3 u = Vector3::Cross(f, r);
    // Rotation matrix with columns r, u, f, to a quaternion.
    const float m00 = r.x, m01 = u.x, m02 = f.x, m10 = r.y, m11 = u.y, m12 = f.y, m20 = r.z, m21 = u.z,
                m22 = f.z;
    // Each branch divides by s, four times the quaternion component it solves first, and the tests
    // pick one that is not near 0. Forward (0, 0, -1) with up Y has trace -1 and m11 largest, so s
    // = 4 and q = (0, 1, 0, 0), a half turn about Y.
    const float trace = m00 + m11 + m22;
    Quaternion q;
    if (trace > 0) {
        const float s = std::sqrt(trace + 1.0f) * 2;
        q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
    } else if (m00 > m11 && m00 > m22) {
        const float s = std::sqrt(1.0f + m00 - m11 - m22) * 2;
        q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    } else if (m11 > m22) {
        const float s = std::sqrt(1.0f + m11 - m00 - m22) * 2;
        q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    } else {
        const float s = std::sqrt(1.0f + m22 - m00 - m11) * 2;
        q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
    }
    return q.Normalized();
}

Vector3 Quaternion::EulerAngles() const {
    // q = Ry * Rx * Rz; read the rotation matrix and solve for x first.
    const Quaternion q = Normalized();
    const float m12 = 2 * (q.y * q.z - q.w * q.x);  // row 1, column 2
    // Rounding can push the sine slightly past 1, where asin returns NaN.
    const float sx = Mathf::Clamp(-m12, -1.0f, 1.0f);
    float ex, ey, ez;
    ex = std::asin(sx);
    if (std::fabs(sx) < 0.9999f) {
        const float m02 = 2 * (q.x * q.z + q.w * q.y), m22 = 1 - 2 * (q.x * q.x + q.y * q.y);
        const float m10 = 2 * (q.x * q.y + q.w * q.z), m11 = 1 - 2 * (q.x * q.x + q.z * q.z);
        ey = std::atan2(m02, m22);
        ez = std::atan2(m10, m11);
    } else {
        // Gimbal lock: put the whole turn into y.
        const float m20 = 2 * (q.x * q.z - q.w * q.y), m00 = 1 - 2 * (q.y * q.y + q.z * q.z);
        // With x near 90 or -90 degrees, y and z turn about the same axis and only their
        // combination can be recovered. With z fixed at 0, m20 is -sin(y) and m00 is cos(y).
        ey = std::atan2(-m20, m00);
        ez = 0;
    }
    auto wrap = [](float rad) {
        float d = rad * Mathf::Rad2Deg;
        d = std::fmod(d, 360.0f);
        if (d < 0) d += 360.0f;
        // A tiny negative angle plus 360 rounds to exactly 360 in float, so the upper bound needs
        // its own check to stay exclusive.
        if (d >= 360.0f) d -= 360.0f;
        return d;
    };
    return {wrap(ex), wrap(ey), wrap(ez)};
}

// ---- planes --------------------------------------------------------------------------------

bool Plane::Raycast(const Ray& ray, float& enter) const {
    // Points p on the plane satisfy Dot(normal, p) + distance = 0; this solves it for the ray.
    // Normal (0, 1, 0), distance 0, origin (0, 5, 0) and direction (0, -1, 0) give -5 / -1 = 5.
    const float vdot = Vector3::Dot(ray.direction, normal);
    const float ndot = -Vector3::Dot(ray.origin, normal) - distance;
    if (std::fabs(vdot) < 1e-12f) {
        enter = 0;
        return false;
    }
    enter = ndot / vdot;
    // A ray that starts on the plane has enter 0 and counts as a miss.
    return enter > 0;
}

// ---- matrices ------------------------------------------------------------------------------

Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b) {
    // Element (row, c) is row of a times column c of b. Applied to a vector, the product acts as b
    // first, then a.
    Matrix4x4 r;
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row)
            r.m[c * 4 + row] = a.m[0 * 4 + row] * b.m[c * 4 + 0] + a.m[1 * 4 + row] * b.m[c * 4 + 1] +
                               a.m[2 * 4 + row] * b.m[c * 4 + 2] + a.m[3 * 4 + row] * b.m[c * 4 + 3];
    return r;
}

Matrix4x4 Matrix4x4::Translate(Vector3 t) {
    Matrix4x4 r = Identity();
    r.m[12] = t.x;
    r.m[13] = t.y;
    r.m[14] = t.z;
    return r;
}

// TRS does not normalise, so q must already have unit length for a pure rotation.
Matrix4x4 Matrix4x4::Rotate(Quaternion q) { return TRS({}, q, Vector3::One()); }

Matrix4x4 Matrix4x4::Scale(Vector3 s) {
    // Starts from the zero matrix, so the corner element has to be set to 1 for points to keep
    // their w.
    Matrix4x4 r;
    r.m[0] = s.x;
    r.m[5] = s.y;
    r.m[10] = s.z;
    r.m[15] = 1;
    return r;
}

// Writes the combined product directly: the three rotation columns, each multiplied by its own
// scale factor, then the translation as the fourth column. A 90 degree turn about Z has zz = 1 and
// wz = 1, so the first column is (0, s.x, 0).
Matrix4x4 Matrix4x4::TRS(Vector3 t, Quaternion q, Vector3 s) {
    const float x2 = q.x * 2, y2 = q.y * 2, z2 = q.z * 2;
    const float xx = q.x * x2, yy = q.y * y2, zz = q.z * z2;
    const float xy = q.x * y2, xz = q.x * z2, yz = q.y * z2;
    const float wx = q.w * x2, wy = q.w * y2, wz = q.w * z2;
    Matrix4x4 r;
    r.m[0] = (1 - (yy + zz)) * s.x;
    r.m[1] = (xy + wz) * s.x;
    r.m[2] = (xz - wy) * s.x;
    r.m[4] = (xy - wz) * s.y;
    r.m[5] = (1 - (xx + zz)) * s.y;
    r.m[6] = (yz + wx) * s.y;
    r.m[8] = (xz + wy) * s.z;
    r.m[9] = (yz - wx) * s.z;
    r.m[10] = (1 - (xx + yy)) * s.z;
    r.m[12] = t.x;
    r.m[13] = t.y;
    r.m[14] = t.z;
    r.m[15] = 1;
    return r;
}

Matrix4x4 Matrix4x4::Perspective(float fovDeg, float aspect, float zNear, float zFar) {
    Matrix4x4 r;
    const float f = 1.0f / std::tan(fovDeg * Mathf::Deg2Rad / 2);
    const float depth = zNear - zFar;
    // A zero aspect, equal planes or a field of view of 0 (where f is infinite) give the zero
    // matrix.
    if (aspect == 0 || depth == 0 || !std::isfinite(f)) return r;
    r.m[0] = f / aspect;
    r.m[5] = f;
    r.m[10] = (zFar + zNear) / depth;
    // The view looks down -Z, and m[11] copies -z into w for the later divide. With near 1 and far
    // 3, m[10] = -2 and m[14] = -3: z = -1 maps to -1 / 1 = -1, and z = -3 to 3 / 3 = 1.
    r.m[11] = -1;
    r.m[14] = 2 * zFar * zNear / depth;
    return r;
}

Matrix4x4 Matrix4x4::Ortho(float left, float right, float bottom, float top, float zNear, float zFar) {
    Matrix4x4 r;
    if (right == left || top == bottom || zFar == zNear) return r;
    r.m[0] = 2 / (right - left);
    r.m[5] = 2 / (top - bottom);
    // Depth is linear here and w stays 1. With near 1 and far 3, m[10] = -1 and m[14] = -2, so z =
    // -1 maps to -1 and z = -3 to 1.
    r.m[10] = -2 / (zFar - zNear);
    r.m[12] = -(right + left) / (right - left);
    r.m[13] = -(top + bottom) / (top - bottom);
    r.m[14] = -(zFar + zNear) / (zFar - zNear);
    r.m[15] = 1;
    return r;
}

Matrix4x4 Matrix4x4::Inverse() const {
    const float* a = m;
    // Holds the adjugate, the transposed cofactors, which becomes the inverse once divided by the
    // determinant. The signs and index order are what make it correct, so check an edit by
    // multiplying the result with the source matrix.
    float inv[16];
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
             a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
             a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
             a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
              a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
             a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
             a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
             a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
              a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
             a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
              a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
              a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
             a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
              a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    // Reuses the first row of the adjugate against the first column of the source instead of
    // expanding the determinant again.
    const float det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    Matrix4x4 r;
    // Only an exact 0 or an overflow counts as singular. A uniform scale of 1e-16 has determinant
    // 1e-48, which underflows to 0 and lands here too.
    if (det == 0 || !std::isfinite(det)) return r;
    const float k = 1.0f / det;
    for (int i = 0; i < 16; ++i) r.m[i] = inv[i] * k;
    return r;
}

Vector3 Matrix4x4::MultiplyPoint(Vector3 p) const {
    const Vector4 v = Multiply({p.x, p.y, p.z, 1});
    // With w = 0 the point lies at infinity, so the undivided coordinates are returned.
    if (v.w == 0) return {v.x, v.y, v.z};
    return {v.x / v.w, v.y / v.w, v.z / v.w};
}

// Ignores the bottom row, so it matches MultiplyPoint only for matrices whose bottom row is 0, 0,
// 0, 1, such as those from TRS; a perspective matrix needs the divide.
Vector3 Matrix4x4::MultiplyPoint3x4(Vector3 p) const {
    return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
            m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}

// Scale still applies, so a unit direction may come back with another length.
Vector3 Matrix4x4::MultiplyVector(Vector3 v) const {
    return {m[0] * v.x + m[4] * v.y + m[8] * v.z, m[1] * v.x + m[5] * v.y + m[9] * v.z,
            m[2] * v.x + m[6] * v.y + m[10] * v.z};
}

// The caller's w decides whether translation counts: 1 for a point, 0 for a direction.
Vector4 Matrix4x4::Multiply(Vector4 v) const {
    return {m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12] * v.w,
            m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13] * v.w,
            m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14] * v.w,
            m[3] * v.x + m[7] * v.y + m[11] * v.z + m[15] * v.w};
}

}  // namespace Engine
