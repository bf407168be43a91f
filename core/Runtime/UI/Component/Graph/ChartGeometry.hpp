#pragma once
// Shared pieces of the chart meshes: quads of four UI vertices and the vertex limit check.

#include <string_view>

#include "engine/Math.hpp"
#include "engine/UI/Mesh.hpp"

namespace Qvn::UI::ChartGeometry {

// A quad in vertex order (the engine adds the triangles 0-1-2 and 2-3-0).
void AddQuad(Engine::VertexHelper& vh, const Engine::Vector2 (&corners)[4], Engine::Color color,
             bool radarUv = false);
// False (one error line per chart, `logged` remembers it) when the mesh would pass the
// 16-bit vertex limit; the caller then draws nothing.
bool FitsVertexLimit(std::size_t vertices, std::string_view chart, bool& logged);

}  // namespace Qvn::UI::ChartGeometry
