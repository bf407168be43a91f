/*
 * Builds the meshes of the axes and of a line plotted on them, and keeps objects placed at logical
 * points. Line segments and decorators share one mapping, ConvertLogicPos2RealPos, so they agree
 * on where a logical point lies. Both mesh builders check the vertex limit before adding anything.
 * The decorator listens for dirty vertices on the axes and on its own graphic, and places its
 * object again on either signal.
 */
#include "core/Runtime/UI/Component/Graph/QvnCoordinate.hpp"

#include <algorithm>
#include <cmath>

#include "core/Runtime/UI/Component/Graph/ChartGeometry.hpp"
#include "engine/SceneObject.hpp"
#include "engine/UI/Mesh.hpp"

namespace Qvn::UI {

using Engine::Vector2;

namespace {

// Linear and not clamped: with length 200, range 0 to 50 and origin 10, the value 20 gives 200 *
// 20 / 50 + 10 = 90, and 60 gives 250, past the end of the axis.
float MapAxis(float length, float value, Vector2 range, float origin) {
    const float span = range.y - range.x;
    if (span == 0) return origin;
    return length * (value - range.x) / span + origin;
}

void AddTriangle(Engine::VertexHelper& vh, const Vector2 (&points)[3], Engine::Color color) {
    // Read before the vertices are added, so the indices stay right when the mesh already holds
    // other shapes.
    const int first = vh.CurrentVertCount();
    const Engine::Color32 c = Engine::Color32::From(color);
    for (const Vector2& p : points) vh.AddVert({p.x, p.y, 0}, c, Engine::Vector4{});
    vh.AddTriangle(first, first + 1, first + 2);
}

}  // namespace

Vector2 QvnCoordinate::ConvertLogicPos2RealPos(Vector2 logicPos) const {
    return {MapAxis(m_XLength, logicPos.x, m_XAxisVal, m_OriginOffset.x),
            MapAxis(m_YLength, logicPos.y, m_YAxisVal, m_OriginOffset.y)};
}

void QvnCoordinate::OnEnable() {
    Engine::MaskableGraphic::OnEnable();
    SetVerticesDirty();
}

void QvnCoordinate::Start() {
    SetVerticesDirty();
    SetLayoutDirty();
}

void QvnCoordinate::OnPopulateMesh(Engine::VertexHelper& vh) {
    vh.Clear();
    const size_t ticks = static_cast<size_t>(std::max(0, m_XCut)) + static_cast<size_t>(std::max(0, m_YCut));
    // Two axis quads take 8 vertices, two arrowheads 6 and each tick 4, so 4 and 3 cuts give 14 +
    // 28 = 42. This is an upper bound, as axes without length and arrows of size 0 are left out
    // below.
    if (!ChartGeometry::FitsVertexLimit(8 + 6 + ticks * 4, "QvnCoordinate", m_limitLogged)) return;
    const Vector2 o = m_OriginOffset;
    const float r = m_lineRadius;
    const float c = m_CutLength;
    const float a = m_ArrowLength;
    if (m_XLength > 0) {
        const float l = m_XLength;
        // The bar starts at the origin and is 2 * r thick to one side of it, so its middle line
        // lies r away from the origin.
        const Vector2 axis[4] = {o, o + Vector2{l, 0}, o + Vector2{l, 2 * r}, o + Vector2{0, 2 * r}};
        ChartGeometry::AddQuad(vh, axis, m_XColor);
    }
    if (m_YLength > 0) {
        const float l = m_YLength;
        const Vector2 axis[4] = {o, o + Vector2{0, l}, o + Vector2{2 * r, l}, o + Vector2{2 * r, 0}};
        ChartGeometry::AddQuad(vh, axis, m_YColor);
    }
    if (m_XLength > 0)
        for (int k = 1; k <= m_XCut; ++k) {
            // The cuts split the axis into m_XCut + 1 equal parts: length 100 with 4 cuts puts
            // ticks at 20, 40, 60 and 80, none at the ends.
            const float b = m_XLength / static_cast<float>(m_XCut + 1) * static_cast<float>(k);
            const Vector2 tick[4] = {o + Vector2{b - r, 0}, o + Vector2{b + r, 0}, o + Vector2{b + r, c},
                                     o + Vector2{b - r, c}};
            ChartGeometry::AddQuad(vh, tick, m_XColor);
        }
    if (m_YLength > 0)
        for (int k = 1; k <= m_YCut; ++k) {
            const float b = m_YLength / static_cast<float>(m_YCut + 1) * static_cast<float>(k);
            const Vector2 tick[4] = {o + Vector2{0, b - r}, o + Vector2{c, b - r}, o + Vector2{c, b + r},
                                     o + Vector2{0, b + r}};
            ChartGeometry::AddQuad(vh, tick, m_YColor);
        }
    if (a > 0) {
        const float lx = m_XLength;
        const float ly = m_YLength;
        // Centred on the bar's middle line, with a base of 2 * a and a height of 1.73 * a, which
        // makes the arrowhead nearly equilateral.
        const Vector2 xArrow[3] = {o + Vector2{lx, a + r}, o + Vector2{lx + 1.73f * a, r},
                                   o + Vector2{lx, r - a}};
        AddTriangle(vh, xArrow, m_XColor);
        const Vector2 yArrow[3] = {o + Vector2{r - a, ly}, o + Vector2{r, ly + 1.73f * a},
                                   o + Vector2{a + r, ly}};
        AddTriangle(vh, yArrow, m_YColor);
    }
}

void QvnLineGraph::OnEnable() {
    Engine::MaskableGraphic::OnEnable();
    SetVerticesDirty();
}

void QvnLineGraph::Start() {
    SetVerticesDirty();
    SetLayoutDirty();
}

void QvnLineGraph::Segment(Engine::VertexHelper& vh, Vector2 a, Vector2 b) const {
    // Mapping comes before the width is applied, so m_LineWidth is in local units, not logical
    // ones. Without axes the points are used as local positions.
    if (const QvnCoordinate* coordinate = m_Coordinate.Get()) {
        a = coordinate->ConvertLogicPos2RealPos(a);
        b = coordinate->ConvertLogicPos2RealPos(b);
    }
    const Vector2 d = b - a;
    const float length = d.Magnitude();
    if (length == 0) return;  // a zero-length segment has no direction to draw
    const float sn = d.y / length;
    const float w = m_LineWidth;
    // The given points form one edge of the quad, and the other edge is moved by the width at
    // right angles, always towards larger or equal y. Rising and vertical lines therefore shift
    // left and falling ones right: for d = (3, 4) the shift is (-0.8w, 0.6w), for (3, -4) it is
    // (0.8w, 0.6w).
    const bool subtract = d.x == 0 || d.y / d.x > 0;
    auto off = [&](Vector2 p) {
        const float dx = std::fabs(sn) * w;
        // The max keeps the square root from a negative argument when rounding puts sn * sn
        // slightly above 1.
        return Vector2{subtract ? p.x - dx : p.x + dx, p.y + std::sqrt(std::max(0.0f, 1 - sn * sn)) * w};
    };
    const Vector2 quad[4] = {a, b, off(b), off(a)};
    ChartGeometry::AddQuad(vh, quad, m_vertColor);
}

void QvnLineGraph::OnPopulateMesh(Engine::VertexHelper& vh) {
    vh.Clear();
    if (m_LogicPosList.size() < 2) return;
    SetVertsColor();
    std::vector<Vector2> points;
    points.push_back(m_LogicPosList.front());
    for (size_t i = 1; i < m_LogicPosList.size(); ++i) {
        const Vector2 s = m_LogicPosList[i - 1];
        const Vector2 e = m_LogicPosList[i];
        // Horizontal and vertical pairs stay straight; unequal x values also keep the slope below
        // from dividing by zero.
        if (m_Bezier && s.x != e.x && s.y != e.y) {
            const float mx = (s.x + e.x) / 2;
            // The control point sits at the middle x but only a quarter of the way up: from (0, 0)
            // to (10, 8) it is (5, 2), below the straight line's 4.
            const Vector2 c{mx, s.y + (e.y - s.y) / (e.x - s.x) * (mx - s.x) * 0.5f};
            // The number of steps follows the logical distance: 100 units at 0.1 give 10 steps, so
            // 9 points between the ends. A count below 2 adds none and leaves a straight segment.
            const float count = std::floor((e - s).Magnitude() * m_BezierSmooth);
            // Bounded so a template value cannot ask for an unbounded mesh.
            const int m = count > 16384 ? 16384 : static_cast<int>(count);
            for (int k = 1; k < m; ++k) {
                const float t = std::clamp(static_cast<float>(k) / static_cast<float>(m), 0.0f, 1.0f);
                // Two nested interpolations evaluate a quadratic Bezier curve at t; its end point
                // is added after the loop.
                points.push_back(Vector2::Lerp(Vector2::Lerp(s, c, t), Vector2::Lerp(c, e, t), t));
            }
        }
        points.push_back(e);
    }
    if (!ChartGeometry::FitsVertexLimit((points.size() - 1) * 4, "QvnLineGraph", m_limitLogged)) return;
    for (size_t i = 1; i < points.size(); ++i) Segment(vh, points[i - 1], points[i]);
    // Counted from the vertices, since Segment adds no quad for a zero-length piece.
    const int q = vh.CurrentVertCount() / 4;
    // Fills the gap between neighbouring quads on their shifted edge: for k = 1 it joins vertex 2,
    // the shifted end of the first quad, to vertices 4 and 7, the start of the second.
    for (int k = 1; k < q; ++k) vh.AddTriangle(4 * k - 2, 4 * k, 4 * k + 3);
}

// Runs from both OnEnable and Start; each bind drops the previous registration first, so the
// callbacks are not registered twice. Automatic binding looks only at the direct parent.
void CoordinateDecorator::Init() {
    BindGraphic();
    if (autoBind) {
        auto* o = GetSceneObject();
        auto* parent = o ? o->Parent() : nullptr;
        BindCoordinate(parent ? parent->GetComponent<QvnCoordinate>() : nullptr);
    }
}

void CoordinateDecorator::BindCoordinate(QvnCoordinate* coordinate) {
    // Null keeps the current binding; UnbindCoordinate is the way to release it.
    if (!coordinate) return;
    UnbindCoordinate();
    m_BindCoordinate = coordinate;
    // The axes may keep the callback longer than this component lives, so it holds a weak handle
    // and does nothing once the component is gone.
    auto self = Engine::Weak(this);
    m_coordinateHandle = coordinate->RegisterDirtyVerticesCallback([self] {
        if (auto d = self.lock()) d->Decorate();
    });
}

void CoordinateDecorator::UnbindCoordinate() {
    // If the axes are already gone there is nothing to unregister, and the handle and reference
    // are still cleared, so a repeated call does nothing.
    if (QvnCoordinate* coordinate = m_BindCoordinate.Get(); coordinate && m_coordinateHandle)
        coordinate->UnregisterDirtyVerticesCallback(m_coordinateHandle);
    m_coordinateHandle = 0;
    m_BindCoordinate = nullptr;
}

void CoordinateDecorator::BindGraphic() {
    UnbindGraphic();
    auto* graphic = GetComponent<Engine::Graphic>();
    if (!graphic) return;
    m_BindGraphic = graphic;
    auto self = Engine::Weak(this);
    m_graphicHandle = graphic->RegisterDirtyVerticesCallback([self] {
        if (auto d = self.lock()) d->Decorate();
    });
}

void CoordinateDecorator::UnbindGraphic() {
    if (Engine::Graphic* graphic = m_BindGraphic.Get(); graphic && m_graphicHandle)
        graphic->UnregisterDirtyVerticesCallback(m_graphicHandle);
    m_graphicHandle = 0;
    m_BindGraphic = nullptr;
}

void CoordinateDecorator::Decorate() {
    const QvnCoordinate* coordinate = m_BindCoordinate.Get();
    auto* o = GetSceneObject();
    // Without bound axes the object stays where it is.
    if (!coordinate || !o) return;
    const Vector2 p = coordinate->ConvertLogicPos2RealPos(m_LogicPos);
    o->SetLocalPosition({p.x, p.y, 0});
}

void CoordinateDecorator::OnDestroy() {
    UnbindCoordinate();
    UnbindGraphic();
}

}  // namespace Qvn::UI
