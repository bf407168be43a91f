#pragma once
// Meshes and the vertex helper the UI graphics build them with.
//
// A mesh keeps positions, normals, tangents, colours, four uv channels and one list of
// triangle indices, 16-bit unless set to 32-bit. A mesh with more vertices than its index
// format allows (65,535 for 16-bit) is refused with an error line and the mesh keeps what it
// had.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Math.hpp"
#include "engine/Object.hpp"

namespace Engine {

struct UIVertex {
    Vector3 position{};
    Vector3 normal{0, 0, -1};
    Vector4 tangent{1, 0, 0, -1};
    Color32 color{255, 255, 255, 255};
    Vector4 uv0{}, uv1{}, uv2{}, uv3{};

    static UIVertex Simple() { return {}; }
    friend bool operator==(const UIVertex&, const UIVertex&) = default;
};

enum class IndexFormat { UInt16 = 0, UInt32 = 1 };

class Mesh : public Object {
public:
    static constexpr std::size_t kMaxVertices16 = 65535;

    explicit Mesh(std::string name = "Mesh") : m_name(std::move(name)) {}
    Mesh(const Mesh& other) : Object() { CopyFrom(other); }
    // Takes every channel, the index format and the name of `other`.
    void CopyFrom(const Mesh& other);
    const std::string& Name() const override { return m_name; }

    IndexFormat GetIndexFormat() const { return m_indexFormat; }
    // Refused (false) when the current vertices do not fit the new format.
    bool SetIndexFormat(IndexFormat f);
    void MarkDynamic() { m_dynamic = true; }
    bool IsDynamic() const { return m_dynamic; }

    // Sets every channel at once (the ones not given are cleared); false, logged and
    // nothing changed when the vertex count does not fit the index format, an index points
    // past the vertices or a channel's size differs from the vertex count.
    bool SetData(std::vector<Vector3> vertices, std::vector<Color32> colors,
                 std::array<std::vector<Vector4>, 4> uvs, std::vector<int> triangles,
                 std::vector<Vector3> normals = {}, std::vector<Vector4> tangents = {});
    bool SetVertices(std::vector<Vector3> v);
    bool SetTriangles(std::vector<int> t);
    bool SetColors(std::vector<Color32> c);
    bool SetUVs(int channel, std::vector<Vector4> uv);
    bool SetUVs(int channel, const std::vector<Vector2>& uv);
    void Clear();

    const std::vector<Vector3>& Vertices() const { return m_vertices; }
    const std::vector<Vector3>& Normals() const { return m_normals; }
    const std::vector<Vector4>& Tangents() const { return m_tangents; }
    const std::vector<Color32>& Colors32() const { return m_colors; }
    const std::vector<Vector4>& UVs(int channel) const {
        return m_uvs[static_cast<std::size_t>(channel & 3)];
    }
    const std::vector<int>& Triangles() const { return m_triangles; }
    std::size_t VertexCount() const { return m_vertices.size(); }
    Bounds GetBounds() const;

    struct CombineInstance {
        const Mesh* mesh = nullptr;
        Matrix4x4 transform = Matrix4x4::Identity();
    };
    // Replaces this mesh with the given meshes merged into one sub-mesh, each moved by its
    // matrix when useMatrices. Channels missing on some meshes are filled with defaults.
    bool CombineMeshes(const std::vector<CombineInstance>& parts, bool useMatrices = true);

private:
    friend class VertexHelper;
    bool Fits(std::size_t vertexCount) const;

    std::string m_name;
    IndexFormat m_indexFormat = IndexFormat::UInt16;
    bool m_dynamic = false;
    std::vector<Vector3> m_vertices, m_normals;
    std::vector<Vector4> m_tangents;
    std::vector<Color32> m_colors;
    std::array<std::vector<Vector4>, 4> m_uvs;
    std::vector<int> m_triangles;
};

// Vertices and triangles of a graphic while it is built; reused between builds.
class VertexHelper {
public:
    VertexHelper() = default;
    // Starts from an existing mesh's vertices and triangles.
    explicit VertexHelper(const Mesh& mesh);

    void Clear();
    int CurrentVertCount() const { return static_cast<int>(m_vertices.size()); }
    int CurrentIndexCount() const { return static_cast<int>(m_indices.size()); }
    void AddVert(const UIVertex& v) { m_vertices.push_back(v); }
    void AddVert(Vector3 position, Color32 color, Vector4 uv0);
    void AddVert(Vector3 position, Color32 color, Vector4 uv0, Vector4 uv1, Vector3 normal, Vector4 tangent);
    void AddTriangle(int a, int b, int c);
    // Four vertices in order, as two triangles (0, 1, 2) and (2, 3, 0).
    void AddUIVertexQuad(const UIVertex (&quad)[4]);
    // Triangles given as a vertex stream, three per triangle.
    void AddUIVertexTriangleStream(const std::vector<UIVertex>& stream);
    // False for an index out of range (v unchanged).
    bool PopulateUIVertex(UIVertex& v, int index) const;
    bool SetUIVertex(const UIVertex& v, int index);
    // The triangles as a vertex stream.
    void GetUIVertexStream(std::vector<UIVertex>& stream) const;
    // False (mesh unchanged) when the mesh refuses the vertices.
    bool FillMesh(Mesh& mesh) const;
    const std::vector<UIVertex>& Vertices() const { return m_vertices; }
    const std::vector<int>& Indices() const { return m_indices; }

private:
    std::vector<UIVertex> m_vertices;
    std::vector<int> m_indices;
};

}  // namespace Engine
