/*
 * Maps tween progress from 0 to 1 onto eased progress. Apply picks a curve by method, and the
 * two-part methods are built by joining two simple curves in Combine. Progress is not clamped
 * here, and the back and elastic curves leave the 0 to 1 range on the way, so callers must cope
 * with values beyond the target.
 */
#include <cmath>

#include "core/Runtime/UI/Component/Carousel/ScrollViewPro.hpp"

// The carousel's table of easings (CarouselEasing), apart from the carousel that uses them.

namespace Qvn::UI {

namespace {
constexpr float kPi = 3.14159265358979f;

float EaseIn(float r) { return r * r * r; }
float EaseOut(float r) {
    const float s = r - 1;
    return s * s * s + 1;
}
// Dips below 0 first: r = 0.5 gives 0.25 * (1.35079 - 1.70158), about -0.088. EaseOutBack mirrors
// this and overshoots to about 1.088.
float EaseInBack(float r) { return r * r * (2.70158f * r - 1.70158f); }
float EaseOutBack(float r) {
    const float s = r - 1;
    return s * s * (2.70158f * s + 1.70158f) + 1;
}
float EaseInElastic(float r) {
    // The ends are returned exactly, because the formula misses 0 by about 0.0005 at r = 0.
    // EaseOutElastic has the same gap at r = 1.
    if (r == 0 || r == 1) return r;
    return -std::pow(2.0f, 10 * (r - 1)) * std::sin((r - 1 - 0.075f) * 2 * kPi / 0.3f);
}
float EaseOutElastic(float r) {
    if (r == 0 || r == 1) return r;
    return std::pow(2.0f, -10 * r) * std::sin((r - 0.075f) * 2 * kPi / 0.3f) + 1;
}
// Four parabolas that meet at 1, with low points 0.75, 0.9375 and 0.984375 after the first. For r
// = 0.5 the second applies: s is about -0.04545, giving 0.015625 + 0.75 = 0.765625.
float OutBounce(float r) {
    const double rd = r;
    if (rd < 1 / 2.75) return 7.5625f * r * r;
    if (rd < 2 / 2.75) {
        const float s = r - 1.5f / 2.75f;
        return 7.5625f * s * s + 0.75f;
    }
    if (rd < 2.5 / 2.75) {
        const float s = r - 2.25f / 2.75f;
        return 7.5625f * s * s + 0.9375f;
    }
    const float s = r - 2.625f / 2.75f;
    return 7.5625f * s * s + 0.984375f;
}
float InBounce(float r) { return 1 - OutBounce(1 - r); }
template <class F, class G>
float Combine(F f, G g, float r) {
    // Each curve runs at double speed over half the height. EaseIn then EaseOut at r = 0.25 gives
    // 0.125 / 2 = 0.0625, and at r = 0.75 gives 0.875 / 2 + 0.5 = 0.9375.
    return r < 0.5f ? f(2 * r) / 2 : g(2 * r - 1) / 2 + 0.5f;
}
}  // namespace

float CarouselEasing::Apply(Method m, float r) {
    switch (m) {
        case Method::LINEAR:
            return r;
        case Method::EASE_IN:
            return EaseIn(r);
        case Method::EASE_OUT:
            return EaseOut(r);
        case Method::EASE_IN_OUT:
            return Combine(EaseIn, EaseOut, r);
        case Method::EASE_OUT_IN:
            return Combine(EaseOut, EaseIn, r);
        case Method::EASE_IN_BACK:
            return EaseInBack(r);
        case Method::EASE_OUT_BACK:
            return EaseOutBack(r);
        case Method::EASE_IN_OUT_BACK:
            return Combine(EaseInBack, EaseOutBack, r);
        case Method::EASE_OUT_IN_BACK:
            return Combine(EaseOutBack, EaseInBack, r);
        case Method::EASE_IN_ELASTIC:
            return EaseInElastic(r);
        case Method::EASE_OUT_ELASTIC:
            return EaseOutElastic(r);
        case Method::EASE_IN_OUT_ELASTIC:
            return Combine(EaseInElastic, EaseOutElastic, r);
        case Method::EASE_IN_BOUNCE:
            return InBounce(r);
        case Method::EASE_OUT_BOUNCE:
            return OutBounce(r);
        case Method::EASE_IN_OUT_BOUNCE:
            return Combine(InBounce, OutBounce, r);
        case Method::EASE_OUT_IN_BOUNCE:
            return Combine(OutBounce, InBounce, r);
        case Method::EASE_IN_TO_OUT_ELASTIC:
            return Combine(EaseIn, EaseOutElastic, r);
    }
    return r;  // a method without an entry eases linearly
}

// Apply has no case that leads to this curve; it is called by name.
float CarouselEasing::OutInElastic(float r) { return Combine(EaseOutElastic, EaseInElastic, r); }

}  // namespace Qvn::UI
