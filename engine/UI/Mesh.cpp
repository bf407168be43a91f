#include "engine/UI/Mesh.hpp"

#include "engine/Log.hpp"

namespace Engine {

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
    if (m_indexFormat == IndexFormat::UInt16 && vertexCount > kMaxVertices16) {
        Log::Error("Mesh '" + m_name + "': " + std::to_string(vertexCount) +
                   " vertices do not fit 16-bit indices (at most 65535); the mesh is kept as it was");
        return false;
    }
    return true;
}

bool Mesh::SetIndexFormat(IndexFormat f) {
    const IndexFormat old = m_indexFormat;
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
    auto trim = [n = m_vertices.size()](auto& channel) {
        if (!channel.empty() && channel.size() != n) channel.clear();
    };
    trim(m_colors);
    trim(m_normals);
    trim(m_tangents);
    for (auto& uv : m_uvs) trim(uv);
    return true;
}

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

bool Mesh::SetUVs(int channel, const std::vector<Vector2>& uv) {
    std::vector<Vector4> v;
    v.reserve(uv.size());
    for (auto p : uv) v.push_back({p.x, p.y, 0, 0});
    return SetUVs(channel, std::move(v));
}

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
    Vector3 mn = m_vertices[0], mx = m_vertices[0];
    for (const auto& v : m_vertices) {
        mn = Vector3::Min(mn, v);
        mx = Vector3::Max(mx, v);
    }
    return Bounds::MinMax(mn, mx);
}

bool Mesh::CombineMeshes(const std::vector<CombineInstance>& parts, bool useMatrices) {
    std::size_t total = 0;
    bool anyColors = false, anyNormals = false, anyTangents = false;
    std::array<bool, 4> anyUv{};
    for (const auto& p : parts) {
        if (!p.mesh) continue;
        total += p.mesh->VertexCount();
        anyColors = anyColors || !p.mesh->m_colors.empty();
        anyNormals = anyNormals || !p.mesh->m_normals.empty();
        anyTangents = anyTangents || !p.mesh->m_tangents.empty();
        for (int c = 0; c < 4; ++c)
            anyUv[static_cast<std::size_t>(c)] =
                anyUv[static_cast<std::size_t>(c)] || !p.mesh->UVs(c).empty();
    }
    if (!Fits(total)) return false;
    std::vector<Vector3> v, n;
    std::vector<Vector4> t;
    std::vector<Color32> col;
    std::array<std::vector<Vector4>, 4> uv;
    std::vector<int> tri;
    v.reserve(total);
    for (const auto& p : parts) {
        if (!p.mesh) continue;
        const Mesh& m = *p.mesh;
        const int base = static_cast<int>(v.size());
        for (std::size_t i = 0; i < m.VertexCount(); ++i) {
            v.push_back(useMatrices ? p.transform.MultiplyPoint3x4(m.m_vertices[i]) : m.m_vertices[i]);
            if (anyColors) col.push_back(m.m_colors.empty() ? Color32{255, 255, 255, 255} : m.m_colors[i]);
            if (anyNormals) {
                const Vector3 nn = m.m_normals.empty() ? Vector3{0, 0, -1} : m.m_normals[i];
                n.push_back(useMatrices ? p.transform.MultiplyVector(nn).Normalized() : nn);
            }
            if (anyTangents) t.push_back(m.m_tangents.empty() ? Vector4{1, 0, 0, -1} : m.m_tangents[i]);
            for (int c = 0; c < 4; ++c)
                if (anyUv[static_cast<std::size_t>(c)])
                    uv[static_cast<std::size_t>(c)].push_back(m.UVs(c).empty() ? Vector4{} : m.UVs(c)[i]);
        }
        for (int i : m.m_triangles) tri.push_back(base + i);
    }
    return SetData(std::move(v), std::move(col), std::move(uv), std::move(tri), std::move(n), std::move(t));
}

// ---- vertex helper -------------------------------------------------------------------------

VertexHelper::VertexHelper(const Mesh& mesh) {
    const std::size_t n = mesh.VertexCount();
    m_vertices.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        UIVertex& v = m_vertices[i];
        v.position = mesh.Vertices()[i];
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

void VertexHelper::AddTriangle(int a, int b, int c) {
    m_indices.push_back(a);
    m_indices.push_back(b);
    m_indices.push_back(c);
}

void VertexHelper::AddUIVertexQuad(const UIVertex (&quad)[4]) {
    const int start = CurrentVertCount();
    for (const auto& v : quad) m_vertices.push_back(v);
    AddTriangle(start, start + 1, start + 2);
    AddTriangle(start + 2, start + 3, start);
}

void VertexHelper::AddUIVertexTriangleStream(const std::vector<UIVertex>& stream) {
    const int start = CurrentVertCount();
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

bool VertexHelper::SetUIVertex(const UIVertex& v, int index) {
    if (index < 0 || index >= CurrentVertCount()) return false;
    m_vertices[static_cast<std::size_t>(index)] = v;
    return true;
}

void VertexHelper::GetUIVertexStream(std::vector<UIVertex>& stream) const {
    stream.clear();
    stream.reserve(m_indices.size());
    for (int i : m_indices) stream.push_back(m_vertices[static_cast<std::size_t>(i)]);
}

bool VertexHelper::FillMesh(Mesh& mesh) const {
    const std::size_t n = m_vertices.size();
    std::vector<Vector3> pos(n), normals(n);
    std::vector<Vector4> tangents(n);
    std::vector<Color32> colors(n);
    std::array<std::vector<Vector4>, 4> uvs;
    for (auto& uv : uvs) uv.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const UIVertex& v = m_vertices[i];
        pos[i] = v.position;
        normals[i] = v.normal;
        tangents[i] = v.tangent;
        colors[i] = v.color;
        uvs[0][i] = v.uv0;
        uvs[1][i] = v.uv1;
        uvs[2][i] = v.uv2;
        uvs[3][i] = v.uv3;
    }
    return mesh.SetData(std::move(pos), std::move(colors), std::move(uvs), m_indices, std::move(normals),
                        std::move(tangents));
}

}  // namespace Engine
