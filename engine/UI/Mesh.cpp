/*
 * Stores mesh channels under one rule: a channel is either empty or exactly as long as the vertex
 * list, and triangle indices stay inside it. The setters check their input against the current
 * vertices, so positions go in before colours, uvs or triangles. VertexHelper gathers vertices and
 * indices without such checks while a graphic is built, and FillMesh validates them before writing
 * straight into the mesh's channels. CombineMeshes merges several meshes by sizing the channels
 * first and then appending part by part.
 */
#include "engine/UI/Mesh.hpp"

#include <algorithm>
#include <cmath>

#include "engine/Log.hpp"

namespace Engine {

// Needs no Fits check, because the vertices arrive together with the index format they already
// satisfied. The dynamic flag is copied too.
void Mesh::CopyFrom(const Mesh& other) {
    if (&other == this) return;
    m_name = other.m_name;
    m_indexFormat = other.m_indexFormat;
    m_dynamic = other.m_dynamic;
    m_vertices = other.m_vertices;
    m_normals = other.m_normals;
    m_tangents = other.m_tangents;
    m_colors = other.m_colors;
    m_uvs = other.m_uvs;
    m_triangles = other.m_triangles;
}

bool Mesh::Fits(std::size_t vertexCount) const {
    // 65535 vertices pass and 65536 are refused in 16-bit format; the 32-bit format has no limit
    // here.
    if (m_indexFormat == IndexFormat::UInt16 && vertexCount > kMaxVertices16) {
        Log::Error("Mesh '" + m_name + "': " + std::to_string(vertexCount) +
                   " vertices do not fit 16-bit indices (at most 65535); the mesh is kept as it was");
        return false;
    }
    return true;
}

bool Mesh::SetIndexFormat(IndexFormat f) {
    const IndexFormat old = m_indexFormat;
    // Fits reads the member, so the new format is put in place first and rolled back on refusal. A
    // 32-bit mesh of 70000 vertices therefore stays 32-bit when asked for 16-bit.
    m_indexFormat = f;
    if (!Fits(m_vertices.size())) {
        m_indexFormat = old;
        return false;
    }
    return true;
}

bool Mesh::SetData(std::vector<Vector3> vertices, std::vector<Color32> colors,
                   std::array<std::vector<Vector4>, 4> uvs, std::vector<int> triangles,
                   std::vector<Vector3> normals, std::vector<Vector4> tangents) {
    const std::size_t n = vertices.size();
    if (!Fits(n)) return false;
    // A channel may be left out entirely, but a partly filled one is refused: with 4 vertices, 0
    // or 4 colours pass and 3 do not.
    auto sized = [n](std::size_t s) { return s == 0 || s == n; };
    bool ok = sized(colors.size()) && sized(normals.size()) && sized(tangents.size());
    for (const auto& uv : uvs) ok = ok && sized(uv.size());
    if (triangles.size() % 3 != 0) ok = false;
    for (int i : triangles)
        if (i < 0 || static_cast<std::size_t>(i) >= n) ok = false;
    if (!ok) {
        Log::Error("Mesh '" + m_name + "': channel sizes or triangle indices do not match the vertices");
        return false;
    }
    // Moves start only after all the checks have passed, which is what leaves the mesh untouched
    // on failure.
    m_vertices = std::move(vertices);
    m_colors = std::move(colors);
    m_uvs = std::move(uvs);
    m_triangles = std::move(triangles);
    m_normals = std::move(normals);
    m_tangents = std::move(tangents);
    return true;
}

bool Mesh::SetVertices(std::vector<Vector3> v) {
    if (!Fits(v.size())) return false;
    for (int i : m_triangles)
        if (static_cast<std::size_t>(i) >= v.size()) m_triangles.clear();
    m_vertices = std::move(v);
    // Drops channels whose length no longer matches: going from 4 to 6 vertices clears 4 colours.
    // With an unchanged count they are kept, so positions can be moved without setting colours or
    // uvs again. The count is taken from m_vertices, since v has just been moved from.
    auto trim = [n = m_vertices.size()](auto& channel) {
        if (!channel.empty() && channel.size() != n) channel.clear();
    };
    trim(m_colors);
    trim(m_normals);
    trim(m_tangents);
    for (auto& uv : m_uvs) trim(uv);
    return true;
}

// Checked against the vertices already set, so on a mesh without vertices only an empty list is
// accepted. The old triangles survive a refusal.
bool Mesh::SetTriangles(std::vector<int> t) {
    if (t.size() % 3 != 0) {
        Log::Error("Mesh '" + m_name + "': the triangle list length must be a multiple of 3");
        return false;
    }
    for (int i : t)
        if (i < 0 || static_cast<std::size_t>(i) >= m_vertices.size()) {
            Log::Error("Mesh '" + m_name + "': a triangle index is out of bounds");
            return false;
        }
    m_triangles = std::move(t);
    return true;
}

// An empty list removes the channel. Unlike SetTriangles, a wrong size is refused without a log
// line.
bool Mesh::SetColors(std::vector<Color32> c) {
    if (!c.empty() && c.size() != m_vertices.size()) return false;
    m_colors = std::move(c);
    return true;
}

bool Mesh::SetUVs(int channel, std::vector<Vector4> uv) {
    if (channel < 0 || channel > 3 || (!uv.empty() && uv.size() != m_vertices.size())) return false;
    m_uvs[static_cast<std::size_t>(channel)] = std::move(uv);
    return true;
}

// Widens each uv to four components with z and w at 0; the channel and size checks are left to the
// overload it calls.
bool Mesh::SetUVs(int channel, const std::vector<Vector2>& uv) {
    std::vector<Vector4> v;
    v.reserve(uv.size());
    for (auto p : uv) v.push_back({p.x, p.y, 0, 0});
    return SetUVs(channel, std::move(v));
}

// Name, index format and dynamic flag are kept, so the mesh can be refilled under the same
// settings.
void Mesh::Clear() {
    m_vertices.clear();
    m_normals.clear();
    m_tangents.clear();
    m_colors.clear();
    for (auto& uv : m_uvs) uv.clear();
    m_triangles.clear();
}

Bounds Mesh::GetBounds() const {
    if (m_vertices.empty()) return {};
    // Starting from the first vertex rather than zero keeps the origin out of the box: a lone
    // vertex at (5, 5, 5) gives a box of no size at that point. Vertices that no triangle uses
    // count as well.
    Vector3 mn = m_vertices[0], mx = m_vertices[0];
    for (const auto& v : m_vertices) {
        mn = Vector3::Min(mn, v);
        mx = Vector3::Max(mx, v);
    }
    return Bounds::MinMax(mn, mx);
}

bool Mesh::CombineMeshes(const std::vector<CombineInstance>& parts, bool useMatrices) {
    // First pass: add up sizes and note which channels at least one part has. Parts without a mesh
    // are skipped here and in the second pass alike, so the totals match what gets written.
    std::size_t total = 0, indices = 0;
    bool anyColors = false, anyNormals = false, anyTangents = false, self = false;
    std::array<bool, 4> anyUv{};
    for (const auto& p : parts) {
        if (!p.mesh) continue;
        self = self || p.mesh == this;
        total += p.mesh->VertexCount();
        indices += p.mesh->m_triangles.size();
        anyColors = anyColors || !p.mesh->m_colors.empty();
        anyNormals = anyNormals || !p.mesh->m_normals.empty();
        anyTangents = anyTangents || !p.mesh->m_tangents.empty();
        for (std::size_t c = 0; c < 4; ++c) anyUv[c] = anyUv[c] || !p.mesh->m_uvs[c].empty();
    }
    // The limit is that of this mesh's own index format, not the parts': two parts of 40000
    // vertices are refused in 16-bit format, before anything is changed.
    if (!Fits(total)) return false;
    if (self) {
        // Reading and writing the same channels: combine into a copy.
        Mesh copy(*this);
        // The caller's list is const, so the pointers are swapped in a copy of it. No part refers
        // to this mesh afterwards, so the call below does not come back here.
        std::vector<CombineInstance> redirected = parts;
        for (auto& p : redirected)
            if (p.mesh == this) p.mesh = &copy;
        return CombineMeshes(redirected, useMatrices);
    }
    // Every part's indices are inside its own vertices, so the result needs no check; the
    // channels keep their storage from one combine to the next.
    m_vertices.resize(total);
    // A channel exists in the result if at least one part has it, and then it covers all vertices;
    // otherwise it becomes empty.
    m_colors.resize(anyColors ? total : 0);
    m_normals.resize(anyNormals ? total : 0);
    m_tangents.resize(anyTangents ? total : 0);
    for (std::size_t c = 0; c < 4; ++c) m_uvs[c].resize(anyUv[c] ? total : 0);
    m_triangles.resize(indices);
    // base is the first vertex slot of the current part and tri the next free index slot.
    std::size_t base = 0, tri = 0;
    for (const auto& p : parts) {
        if (!p.mesh) continue;
        const Mesh& m = *p.mesh;
        const std::size_t n = m.VertexCount();
        const Matrix4x4& t = p.transform;
        for (std::size_t i = 0; i < n; ++i)
            m_vertices[base + i] = useMatrices ? t.MultiplyPoint3x4(m.m_vertices[i]) : m.m_vertices[i];
        if (anyColors) {
            // A part without colours becomes opaque white, the same default a UIVertex has.
            if (m.m_colors.empty())
                std::fill_n(m_colors.begin() + static_cast<std::ptrdiff_t>(base), n,
                            Color32{255, 255, 255, 255});
            else
                std::copy_n(m.m_colors.begin(), n, m_colors.begin() + static_cast<std::ptrdiff_t>(base));
        }
        if (anyNormals)
            for (std::size_t i = 0; i < n; ++i) {
                // The default normal goes through the part's matrix like a stored one.
                const Vector3 nn = m.m_normals.empty() ? Vector3{0, 0, -1} : m.m_normals[i];
                if (!useMatrices) {
                    m_normals[base + i] = nn;
                    continue;
                }
                const Vector3 moved = t.MultiplyVector(nn);
                // Rotations and translations keep unit normals: normalise only what scaling changed.
                const float sq = moved.SqrMagnitude();
                // A uniform scale by 2 gives a squared length of 4 and is normalised; the small
                // tolerance lets rounding error from a pure rotation pass unchanged.
                m_normals[base + i] = std::fabs(sq - 1) > 1e-6f ? moved.Normalized() : moved;
            }
        if (anyTangents) {
            if (m.m_tangents.empty())
                std::fill_n(m_tangents.begin() + static_cast<std::ptrdiff_t>(base), n, Vector4{1, 0, 0, -1});
            else
                std::copy_n(m.m_tangents.begin(), n, m_tangents.begin() + static_cast<std::ptrdiff_t>(base));
        }
        for (std::size_t c = 0; c < 4; ++c) {
            if (!anyUv[c]) continue;
            auto dst = m_uvs[c].begin() + static_cast<std::ptrdiff_t>(base);
            if (m.m_uvs[c].empty())
                std::fill_n(dst, n, Vector4{});
            else
                std::copy_n(m.m_uvs[c].begin(), n, dst);
        }
        const int offset = static_cast<int>(base);
        // Part indices count from the part's own first vertex. After a part of 4 vertices,
        // triangle (0, 1, 2) of the next one becomes (4, 5, 6).
        for (int i : m.m_triangles) m_triangles[tri++] = offset + i;
        base += n;
    }
    return true;
}

// ---- vertex helper -------------------------------------------------------------------------

VertexHelper::VertexHelper(const Mesh& mesh) {
    const std::size_t n = mesh.VertexCount();
    m_vertices.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        UIVertex& v = m_vertices[i];
        v.position = mesh.Vertices()[i];
        // Channels the mesh lacks leave the UIVertex defaults in place, such as white and a normal
        // of (0, 0, -1).
        if (!mesh.Colors32().empty()) v.color = mesh.Colors32()[i];
        if (!mesh.Normals().empty()) v.normal = mesh.Normals()[i];
        if (!mesh.Tangents().empty()) v.tangent = mesh.Tangents()[i];
        Vector4* uvs[4] = {&v.uv0, &v.uv1, &v.uv2, &v.uv3};
        for (int c = 0; c < 4; ++c)
            if (!mesh.UVs(c).empty()) *uvs[c] = mesh.UVs(c)[i];
    }
    m_indices = mesh.Triangles();
}

void VertexHelper::Clear() {
    m_vertices.clear();
    m_indices.clear();
}

// Normal, tangent and the other uv sets keep their UIVertex defaults.
void VertexHelper::AddVert(Vector3 position, Color32 color, Vector4 uv0) {
    UIVertex v;
    v.position = position;
    v.color = color;
    v.uv0 = uv0;
    m_vertices.push_back(v);
}

void VertexHelper::AddVert(Vector3 position, Color32 color, Vector4 uv0, Vector4 uv1, Vector3 normal,
                           Vector4 tangent) {
    UIVertex v;
    v.position = position;
    v.color = color;
    v.uv0 = uv0;
    v.uv1 = uv1;
    v.normal = normal;
    v.tangent = tangent;
    m_vertices.push_back(v);
}

// Indices are not checked here, so a triangle may be added before its vertices; FillMesh does the
// range check.
void VertexHelper::AddTriangle(int a, int b, int c) {
    m_indices.push_back(a);
    m_indices.push_back(b);
    m_indices.push_back(c);
}

void VertexHelper::AddUIVertexQuad(const UIVertex (&quad)[4]) {
    // Read before the vertices go in, as the count grows with them. With 4 vertices present the
    // triangles are (4, 5, 6) and (6, 7, 4).
    const int start = CurrentVertCount();
    for (const auto& v : quad) m_vertices.push_back(v);
    AddTriangle(start, start + 1, start + 2);
    AddTriangle(start + 2, start + 3, start);
}

void VertexHelper::AddUIVertexTriangleStream(const std::vector<UIVertex>& stream) {
    const int start = CurrentVertCount();
    // Leftover vertices that make no full triangle are dropped: a stream of 7 adds 6. Each one
    // added gets its own index, so nothing is shared between triangles.
    const std::size_t whole = stream.size() - stream.size() % 3;
    for (std::size_t i = 0; i < whole; ++i) {
        m_vertices.push_back(stream[i]);
        m_indices.push_back(start + static_cast<int>(i));
    }
}

bool VertexHelper::PopulateUIVertex(UIVertex& v, int index) const {
    if (index < 0 || index >= CurrentVertCount()) return false;
    v = m_vertices[static_cast<std::size_t>(index)];
    return true;
}

// Only replaces a vertex already added; an index equal to the count is refused, not appended.
bool VertexHelper::SetUIVertex(const UIVertex& v, int index) {
    if (index < 0 || index >= CurrentVertCount()) return false;
    m_vertices[static_cast<std::size_t>(index)] = v;
    return true;
}

// Shared vertices are repeated, one entry per index: a quad with 4 vertices and 6 indices gives 6
// entries. Indices must already point at added vertices, since they are used directly.
void VertexHelper::GetUIVertexStream(std::vector<UIVertex>& stream) const {
    stream.clear();
    stream.reserve(m_indices.size());
    for (int i : m_indices) stream.push_back(m_vertices[static_cast<std::size_t>(i)]);
}

bool VertexHelper::FillMesh(Mesh& mesh) const {
    const std::size_t n = m_vertices.size();
    // Both this check and the index check come before the first write, so a refused fill leaves
    // the mesh as it was.
    if (!mesh.Fits(n)) return false;
    if (m_indices.size() % 3 != 0 || std::any_of(m_indices.begin(), m_indices.end(), [n](int i) {
            return i < 0 || static_cast<std::size_t>(i) >= n;
        })) {
        Log::Error("Mesh '" + mesh.m_name + "': channel sizes or triangle indices do not match the vertices");
        return false;
    }
    // Written in place, so a mesh rebuilt every frame keeps its storage.
    mesh.m_vertices.resize(n);
    // All channels get the full length, even where the values are just defaults, so this never
    // leaves one at a mismatched size.
    mesh.m_normals.resize(n);
    mesh.m_tangents.resize(n);
    mesh.m_colors.resize(n);
    for (auto& uv : mesh.m_uvs) uv.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const UIVertex& v = m_vertices[i];
        mesh.m_vertices[i] = v.position;
        mesh.m_normals[i] = v.normal;
        mesh.m_tangents[i] = v.tangent;
        mesh.m_colors[i] = v.color;
        mesh.m_uvs[0][i] = v.uv0;
        mesh.m_uvs[1][i] = v.uv1;
        mesh.m_uvs[2][i] = v.uv2;
        mesh.m_uvs[3][i] = v.uv3;
    }
    mesh.m_triangles.assign(m_indices.begin(), m_indices.end());
    return true;
}

}  // namespace Engine
