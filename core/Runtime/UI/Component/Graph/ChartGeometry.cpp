/*
 * Turns four corners into a coloured UI quad and checks a mesh's vertex count against the limit.
 * Chart code runs the check first and adds its quads only if it passes.
 */
#include "core/Runtime/UI/Component/Graph/ChartGeometry.hpp"

#include <string>

#include "common/Runtime/Debug/D.hpp"

namespace Qvn::UI::ChartGeometry {

void AddQuad(Engine::VertexHelper& vh, const Engine::Vector2 (&corners)[4], Engine::Color color,
             bool radarUv) {
    static constexpr Engine::Vector4 kUv[4] = {{0, 0, 0, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {1, 1, 0, 0}};
    Engine::UIVertex quad[4];
    const Engine::Color32 c = Engine::Color32::From(color);
    for (int i = 0; i < 4; ++i) {
        quad[i] = Engine::UIVertex::Simple();
        quad[i].position = {corners[i].x, corners[i].y, 0};
        quad[i].color = c;
        // Without radarUv the vertices keep the uv that Simple() gave them.
        if (radarUv) quad[i].uv0 = kUv[i];
    }
    vh.AddUIVertexQuad(quad);
}

bool FitsVertexLimit(std::size_t vertices, std::string_view chart, bool& logged) {
    // A count equal to the limit still passes.
    if (vertices <= Engine::Mesh::kMaxVertices16) return true;
    if (!logged) {
        // The flag belongs to the caller and is not reset here, so repeated rebuilds do not repeat
        // the error.
        logged = true;
        D::Error(std::string(chart) + " draws nothing: " + std::to_string(vertices) +
                 " vertices pass the UI mesh limit");
    }
    return false;
}

}  // namespace Qvn::UI::ChartGeometry
