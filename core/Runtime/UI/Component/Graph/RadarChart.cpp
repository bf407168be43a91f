/*
 * Draws the chart sector by sector, each between one axis and the next, with the last sector
 * closing back to the first axis. Within a sector the order is background, outline, value shape,
 * spoke, and later quads lie over earlier ones. The setters only store values and mark the
 * vertices dirty; OnPopulateMesh does the drawing from the stored values, around the local point
 * (0, 0).
 */
#include "core/Runtime/UI/Component/Graph/RadarChart.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "common/Runtime/Debug/D.hpp"
#include "core/Runtime/UI/Component/Graph/ChartGeometry.hpp"
#include "engine/UI/Mesh.hpp"
#include "engine/UI/RectTransform.hpp"

using Engine::Vector2;

void RadarChart::SetValue(float v0, float v1, float v2, float v3, float v4) {
    // Replaces the whole list, so the chart has five axes afterwards whatever it had before.
    values = {std::clamp(v0, 0.0f, 1.0f), std::clamp(v1, 0.0f, 1.0f), std::clamp(v2, 0.0f, 1.0f),
              std::clamp(v3, 0.0f, 1.0f), std::clamp(v4, 0.0f, 1.0f)};
    SetVerticesDirty();
}

void RadarChart::SetValueByIndex(int index, float value) {
    if (index < 0 || static_cast<size_t>(index) >= values.size()) {
        Qvn::D::Error("RadarChart.SetValueByIndex: index " + std::to_string(index) + " outside the " +
                      std::to_string(values.size()) + " values");
        return;
    }
    values[static_cast<size_t>(index)] = value;
    SetVerticesDirty();
}

void RadarChart::AddLine(Engine::VertexHelper& vh, Vector2 a, Vector2 b, float w, Engine::Color c,
                         bool radarUv) {
    const Vector2 d = b - a;
    // (1, -dx/dy) is at right angles to the line: for d = (4, 2) it is (1, -2), and 4 * 1 - 2 * 2
    // = 0. Horizontal lines are handled apart because dy would be a zero divisor.
    Vector2 normal = d.y != 0 ? Vector2{1, -d.x / d.y}.Normalized() : Vector2{0, 1};
    if (normal.Magnitude() <= 0.00001f) normal = {0, 0};
    const Vector2 h = normal * (w / 2);
    const Vector2 quad[4] = {a + h, b + h, b - h, a - h};
    Qvn::UI::ChartGeometry::AddQuad(vh, quad, c, radarUv);
}

Vector2 RadarChart::AxisPoint(int i, int n, float width, float height) const {
    // Degrees turned into radians: with 4 axes and an offset of 90, axis 1 points to 180 degrees,
    // at about (-width / 2, 0). A rectangle that is not square puts the axis ends on an ellipse.
    const float theta = (angleOffset + 360.0f * static_cast<float>(i) / static_cast<float>(n)) * 0.017453292f;
    return {width / 2 * std::cos(theta), height / 2 * std::sin(theta)};
}

void RadarChart::OnPopulateMesh(Engine::VertexHelper& vh) {
    vh.Clear();
    const int n = static_cast<int>(values.size());
    if (n == 0) return;
    if (fillType != FillType::Fill && fillType != FillType::Line) {
        Qvn::D::Error("RadarChart: unknown fill type " + std::to_string(static_cast<int>(fillType)));
        return;
    }
    // An axis needs at most four quads, or 16 vertices, so 20 per axis is an upper bound.
    if (!Qvn::UI::ChartGeometry::FitsVertexLimit(static_cast<size_t>(n) * 20, "RadarChart", m_limitLogged))
        return;
    const auto* rt = GetRectTransform();
    const float width = rt ? rt->GetRect().width : 0;
    const float height = rt ? rt->GetRect().height : 0;
    const Engine::Color own = GetColor();
    auto value = [&](int k) { return AxisPoint(k, n, width, height) * values[static_cast<size_t>(k)]; };
    for (int i = 0; i < n; ++i) {
        const int j = i + 1 < n ? i + 1 : 0;
        const Vector2 p = AxisPoint(i, n, width, height);
        const Vector2 pj = AxisPoint(j, n, width, height);
        if (showBackground) {
            // Two corners share the centre, so the quad shows as a triangle.
            const Vector2 quad[4] = {p, {0, 0}, {0, 0}, pj};
            Qvn::UI::ChartGeometry::AddQuad(vh, quad, backgroundColor, true);
        }
        if (showOutline) AddLine(vh, p, pj, splitLineWidth, splitLineColor);
        const Vector2 si = value(i);
        const Vector2 sj = value(j);
        if (fillType == FillType::Line) {
            AddLine(vh, si, sj, lineWidth, own);
        } else {
            // Filled sectors reach the centre; otherwise a band remains: with fillPercent 0.8, a
            // value point 100 from the centre has its inner edge at 80.
            const Vector2 innerI = isFill ? Vector2{0, 0} : si * fillPercent;
            const Vector2 innerJ = isFill ? Vector2{0, 0} : sj * fillPercent;
            const Vector2 quad[4] = {si, innerI, innerJ, sj};
            Qvn::UI::ChartGeometry::AddQuad(vh, quad, own, true);
        }
        // Axis 0 is left for after the loop: the closing sector also touches it and would
        // otherwise be drawn over its spoke.
        if (showSplitLine && i > 0) AddLine(vh, {0, 0}, p * splitLineLength, splitLineWidth, splitLineColor);
    }
    if (showSplitLine)
        AddLine(vh, {0, 0}, AxisPoint(0, n, width, height) * splitLineLength, splitLineWidth, splitLineColor);
}
