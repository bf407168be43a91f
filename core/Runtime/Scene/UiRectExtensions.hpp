#pragma once
// UI-rectangle helpers: anchor and pivot presets, size changes around the pivot, corner
// placement in the parent's space, and world-space corners and bounds (for rectangles that
// are not rotated). Main thread only.

#include "engine/Math.hpp"
#include "engine/UI/RectTransform.hpp"

namespace Qvn {

enum class AnchorPresets {
    TopLeft = 0,
    TopCenter = 1,
    TopRight = 2,
    MiddleLeft = 3,
    MiddleCenter = 4,
    MiddleRight = 5,
    BottomLeft = 6,
    BottonCenter = 7,
    BottomRight = 8,
    BottomStretch = 9,
    VertStretchLeft = 10,
    VertStretchRight = 11,
    VertStretchCenter = 12,
    HorStretchTop = 13,
    HorStretchMiddle = 14,
    HorStretchBottom = 15,
    StretchAll = 16,
};

enum class PivotPresets {
    TopLeft = 0,
    TopCenter = 1,
    TopRight = 2,
    MiddleLeft = 3,
    MiddleCenter = 4,
    MiddleRight = 5,
    BottomLeft = 6,
    BottomCenter = 7,
    BottomRight = 8,
};

class UiRectExtensions {
public:
    using RectTransform = Engine::RectTransform;

    // Anchored position first, then the preset's anchors (BottomStretch: the bottom edge).
    static void SetAnchor(RectTransform& source, AnchorPresets allign, int offsetX = 0, int offsetY = 0);
    // A value outside the presets changes nothing.
    static void SetPivot(RectTransform& source, PivotPresets preset);
    static void SetDefaultScale(RectTransform& trans);
    static void SetPivotAndAnchors(RectTransform& trans, Engine::Vector2 aVec);
    static Engine::Vector2 GetSize(const RectTransform& trans) { return trans.GetRect().Size(); }
    static float GetWidth(const RectTransform& trans) { return trans.GetRect().width; }
    static float GetHeight(const RectTransform& trans) { return trans.GetRect().height; }
    static void SetPositionOfPivot(RectTransform& trans, Engine::Vector2 newPos);
    static void SetLeftBottomPosition(RectTransform& trans, Engine::Vector2 newPos);
    static void SetLeftTopPosition(RectTransform& trans, Engine::Vector2 newPos);
    static void SetRightBottomPosition(RectTransform& trans, Engine::Vector2 newPos);
    static void SetRightTopPosition(RectTransform& trans, Engine::Vector2 newPos);
    // Grows or shrinks the rectangle around its pivot.
    static void SetSize(RectTransform& trans, Engine::Vector2 newSize);
    static void SetWidth(RectTransform& trans, float newSize);
    static void SetHeight(RectTransform& trans, float newSize);
    // World position, then local scale, then size of the source.
    static void ForceTransform(RectTransform& trans, const RectTransform& transSource);
};

class UiRectHelper {
public:
    using RectTransform = Engine::RectTransform;

    static float GetWidthInWorldSpace(const RectTransform& rt);
    static float GetHeightInWorldSpace(const RectTransform& rt);
    static Engine::Vector3 GetRightTopCorner(const RectTransform& rt);
    static Engine::Vector3 GetLeftBottomCorner(const RectTransform& rt);
    static void GetLeftCorners(const RectTransform& rt, Engine::Vector3& leftTop,
                               Engine::Vector3& leftBottom);
    static void GetRightCorners(const RectTransform& rt, Engine::Vector3& rightTop,
                                Engine::Vector3& rightBottom);
    static Engine::Vector3 GetLeftCenter(const RectTransform& rt);
    static Engine::Vector3 GetRightCenter(const RectTransform& rt);
    static void GetXBounds(const RectTransform& rt, float& xMin, float& xMax);
    static void GetYBounds(const RectTransform& rt, float& yMin, float& yMax);
    static float GetBoundsXMin(const RectTransform& rt);
    static float GetBoundsXMax(const RectTransform& rt);
    static float GetBoundsYMin(const RectTransform& rt);
    static float GetBoundsYMax(const RectTransform& rt);
    static Engine::Rect GetWorldRect(const RectTransform& rt);

private:
    // One shared array for the engine's corner query (bottom-left, top-left, top-right,
    // bottom-right); main thread only.
    static Engine::Vector3 (&Corners(const RectTransform& rt))[4];
};

}  // namespace Qvn
