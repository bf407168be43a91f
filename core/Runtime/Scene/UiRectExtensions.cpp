/*
 * Turns presets, corner positions and sizes into the anchors, pivot, offsets and local position of
 * a UI rectangle, and reads its world corners back. The corner setters convert a wanted corner
 * into a pivot position and write it through SetLocalXY, while all size changes end in SetSize.
 * The world-space queries fetch their corners through Corners, which refills one shared array on
 * each call.
 */
#include "core/Runtime/Scene/UiRectExtensions.hpp"

#include "engine/SceneObject.hpp"

namespace Qvn {

using Engine::RectTransform;
using Engine::Vector2;
using Engine::Vector3;

namespace {

struct AnchorPair {
    Vector2 min, max;
};

// Anchors are fractions of the parent, with x from left to right and y from bottom to top. Equal
// min and max pin the rectangle to a point; where they differ on an axis it stretches with the
// parent, so VertStretchLeft keeps x at 0 and spans y from 0 to 1.
AnchorPair AnchorsOf(AnchorPresets preset) {
    switch (preset) {
        case AnchorPresets::TopLeft:
            return {{0, 1}, {0, 1}};
        case AnchorPresets::TopCenter:
            return {{0.5f, 1}, {0.5f, 1}};
        case AnchorPresets::TopRight:
            return {{1, 1}, {1, 1}};
        case AnchorPresets::MiddleLeft:
            return {{0, 0.5f}, {0, 0.5f}};
        case AnchorPresets::MiddleCenter:
            return {{0.5f, 0.5f}, {0.5f, 0.5f}};
        case AnchorPresets::MiddleRight:
            return {{1, 0.5f}, {1, 0.5f}};
        case AnchorPresets::BottomLeft:
            return {{0, 0}, {0, 0}};
        case AnchorPresets::BottonCenter:
            return {{0.5f, 0}, {0.5f, 0}};
        case AnchorPresets::BottomRight:
            return {{1, 0}, {1, 0}};
        case AnchorPresets::VertStretchLeft:
            return {{0, 0}, {0, 1}};
        case AnchorPresets::VertStretchRight:
            return {{1, 0}, {1, 1}};
        case AnchorPresets::VertStretchCenter:
            return {{0.5f, 0}, {0.5f, 1}};
        case AnchorPresets::HorStretchTop:
            return {{0, 1}, {1, 1}};
        case AnchorPresets::HorStretchMiddle:
            return {{0, 0.5f}, {1, 0.5f}};
        // The bottom edge stretched, as HorStretchBottom.
        case AnchorPresets::BottomStretch:
        case AnchorPresets::HorStretchBottom:
            return {{0, 0}, {1, 0}};
        case AnchorPresets::StretchAll:
            return {{0, 0}, {1, 1}};
    }
    // Reached only by a number cast to the enum that matches no preset; it is treated as the
    // centre.
    return {{0.5f, 0.5f}, {0.5f, 0.5f}};
}

// Keeps the local z, so moving a rectangle in its plane does not change its depth.
void SetLocalXY(RectTransform& trans, float x, float y) {
    auto* o = trans.GetSceneObject();
    if (!o) return;
    o->SetLocalPosition({x, y, o->LocalPosition().z});
}

}  // namespace

void UiRectExtensions::SetAnchor(RectTransform& source, AnchorPresets allign, int offsetX, int offsetY) {
    source.SetAnchoredPosition({static_cast<float>(offsetX), static_cast<float>(offsetY)});
    const auto [min, max] = AnchorsOf(allign);
    source.SetAnchorMin(min);
    source.SetAnchorMax(max);
}

void UiRectExtensions::SetPivot(RectTransform& source, PivotPresets preset) {
    const int p = static_cast<int>(preset);
    if (p < 0 || p > 8) return;
    // The preset numbers run row by row from the top left, so the remainder by 3 picks the column
    // and the quotient the row. MiddleRight is 5: column 2 gives x = 1, row 1 gives y = 0.5.
    // Renumbering the enum would break this lookup.
    static constexpr float kColumn[] = {0, 0.5f, 1};
    static constexpr float kRow[] = {1, 0.5f, 0};
    source.SetPivot({kColumn[p % 3], kRow[p / 3]});
}

void UiRectExtensions::SetDefaultScale(RectTransform& trans) {
    if (auto* o = trans.GetSceneObject()) o->SetLocalScale(Vector3::One());
}

// With both anchors on one point, a rectangle that was stretched stops following its parent's
// size.
void UiRectExtensions::SetPivotAndAnchors(RectTransform& trans, Vector2 aVec) {
    trans.SetPivot(aVec);
    trans.SetAnchorMin(aVec);
    trans.SetAnchorMax(aVec);
}

void UiRectExtensions::SetPositionOfPivot(RectTransform& trans, Vector2 newPos) {
    SetLocalXY(trans, newPos.x, newPos.y);
}

// The local position is that of the pivot, so the corner is shifted by the pivot's share of the
// size. With width 200, pivot x 0.5 and a wanted left edge at 10, the pivot goes to 110.
void UiRectExtensions::SetLeftBottomPosition(RectTransform& trans, Vector2 newPos) {
    const Vector2 pivot = trans.Pivot();
    SetLocalXY(trans, newPos.x + pivot.x * GetWidth(trans), newPos.y + pivot.y * GetHeight(trans));
}

// The top edge lies (1 - pivot.y) of the height above the pivot, hence the subtraction: top 50,
// height 100 and pivot y 0.25 put the pivot at -25.
void UiRectExtensions::SetLeftTopPosition(RectTransform& trans, Vector2 newPos) {
    const Vector2 pivot = trans.Pivot();
    SetLocalXY(trans, newPos.x + pivot.x * GetWidth(trans), newPos.y - (1 - pivot.y) * GetHeight(trans));
}

void UiRectExtensions::SetRightBottomPosition(RectTransform& trans, Vector2 newPos) {
    const Vector2 pivot = trans.Pivot();
    SetLocalXY(trans, newPos.x - (1 - pivot.x) * GetWidth(trans), newPos.y + pivot.y * GetHeight(trans));
}

void UiRectExtensions::SetRightTopPosition(RectTransform& trans, Vector2 newPos) {
    const Vector2 pivot = trans.Pivot();
    SetLocalXY(trans, newPos.x - (1 - pivot.x) * GetWidth(trans),
               newPos.y - (1 - pivot.y) * GetHeight(trans));
}

// Splits the change between the two offsets by the pivot, so the pivot point stays in place. Going
// from width 100 to 160 with pivot x 0.25 moves the left edge by -15 and the right edge by +45.
// The difference must be worked out before the first setter, which already alters the size.
void UiRectExtensions::SetSize(RectTransform& trans, Vector2 newSize) {
    const Vector2 oldSize = GetSize(trans);
    const Vector2 d{newSize.x - oldSize.x, newSize.y - oldSize.y};
    const Vector2 pivot = trans.Pivot();
    const Vector2 offsetMin = trans.OffsetMin();
    trans.SetOffsetMin({offsetMin.x - d.x * pivot.x, offsetMin.y - d.y * pivot.y});
    const Vector2 offsetMax = trans.OffsetMax();
    trans.SetOffsetMax({offsetMax.x + d.x * (1 - pivot.x), offsetMax.y + d.y * (1 - pivot.y)});
}

// Passing the current height back makes the y difference zero, so only the horizontal offsets
// move.
void UiRectExtensions::SetWidth(RectTransform& trans, float newSize) {
    SetSize(trans, {newSize, GetSize(trans).y});
}

void UiRectExtensions::SetHeight(RectTransform& trans, float newSize) {
    SetSize(trans, {GetSize(trans).x, newSize});
}

// Does nothing unless both rectangles have a scene object. The pivot is not copied, so the size is
// applied around the target's own pivot.
void UiRectExtensions::ForceTransform(RectTransform& trans, const RectTransform& transSource) {
    auto* target = trans.GetSceneObject();
    const auto* source = transSource.GetSceneObject();
    if (!target || !source) return;
    target->SetPosition(source->Position());
    target->SetLocalScale(source->LocalScale());
    SetSize(trans, GetSize(transSource));
}

// The returned reference points at the static array, so the next call for any rectangle overwrites
// it. Copy the corners of one rectangle before asking for those of another.
Vector3 (&UiRectHelper::Corners(const RectTransform& rt))[4] {
    static Vector3 corners[4];
    rt.GetWorldCorners(corners);
    return corners;
}

// Corners 0 and 2 are diagonal opposites, so their difference gives the width in x and the height
// in y.
float UiRectHelper::GetWidthInWorldSpace(const RectTransform& rt) {
    const auto& c = Corners(rt);
    return c[2].x - c[0].x;
}

float UiRectHelper::GetHeightInWorldSpace(const RectTransform& rt) {
    const auto& c = Corners(rt);
    return c[2].y - c[0].y;
}

Vector3 UiRectHelper::GetRightTopCorner(const RectTransform& rt) { return Corners(rt)[2]; }

Vector3 UiRectHelper::GetLeftBottomCorner(const RectTransform& rt) { return Corners(rt)[0]; }

void UiRectHelper::GetLeftCorners(const RectTransform& rt, Vector3& leftTop, Vector3& leftBottom) {
    const auto& c = Corners(rt);
    leftTop = c[1];
    leftBottom = c[0];
}

void UiRectHelper::GetRightCorners(const RectTransform& rt, Vector3& rightTop, Vector3& rightBottom) {
    const auto& c = Corners(rt);
    rightTop = c[2];
    rightBottom = c[3];
}

// The average of the two left corners is the middle of that edge, in all three coordinates.
Vector3 UiRectHelper::GetLeftCenter(const RectTransform& rt) {
    const auto& c = Corners(rt);
    return (c[0] + c[1]) * 0.5f;
}

Vector3 UiRectHelper::GetRightCenter(const RectTransform& rt) {
    const auto& c = Corners(rt);
    return (c[2] + c[3]) * 0.5f;
}

void UiRectHelper::GetXBounds(const RectTransform& rt, float& xMin, float& xMax) {
    const auto& c = Corners(rt);
    xMin = c[0].x;
    xMax = c[2].x;
}

void UiRectHelper::GetYBounds(const RectTransform& rt, float& yMin, float& yMax) {
    const auto& c = Corners(rt);
    yMin = c[0].y;
    yMax = c[2].y;
}

float UiRectHelper::GetBoundsXMin(const RectTransform& rt) { return Corners(rt)[0].x; }
float UiRectHelper::GetBoundsXMax(const RectTransform& rt) { return Corners(rt)[2].x; }
float UiRectHelper::GetBoundsYMin(const RectTransform& rt) { return Corners(rt)[0].y; }
float UiRectHelper::GetBoundsYMax(const RectTransform& rt) { return Corners(rt)[2].y; }

// The origin is the bottom-left corner, followed by width and height: corners (10, 20) and (110,
// 70) give {10, 20, 100, 50}.
Engine::Rect UiRectHelper::GetWorldRect(const RectTransform& rt) {
    const auto& c = Corners(rt);
    return {c[0].x, c[0].y, c[2].x - c[0].x, c[2].y - c[0].y};
}

}  // namespace Qvn
