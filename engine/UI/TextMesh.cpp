/*
 * Shows text as a mesh in the scene. The setters store a value and mark the component dirty;
 * Rebuild then lays the text out and copies the scaled quads into the mesh that its filter shares.
 */
#include "engine/UI/TextMesh.hpp"

#include "engine/SceneObject.hpp"

namespace Engine {

// Copies the text and its look only; the mesh and generator are not taken from the other
// component.
TextMesh::TextMesh(const TextMesh& other)
    : Component(other),
      m_text(other.m_text),
      m_font(other.m_font),
      m_fontSize(other.m_fontSize),
      m_characterSize(other.m_characterSize),
      m_anchor(other.m_anchor),
      m_color(other.m_color) {}

void TextMesh::SetText(std::string value) {
    if (value == m_text) return;
    m_text = std::move(value);
    Dirty();
}

void TextMesh::SetFont(std::shared_ptr<Font> f) {
    m_font = std::move(f);
    Dirty();
}

void TextMesh::SetFontSize(int s) {
    m_fontSize = std::max(1, s);
    Dirty();
}

void TextMesh::SetCharacterSize(float s) {
    m_characterSize = s;
    Dirty();
}

void TextMesh::SetAnchor(TextAnchor a) {
    m_anchor = a;
    Dirty();
}

void TextMesh::SetColor(Color c) {
    m_color = c;
    Dirty();
}

void TextMesh::Rebuild() {
    m_dirty = false;
    SceneObject* o = GetSceneObject();
    if (!o) return;
    auto* filter = o->GetComponent<MeshFilter>();
    if (!filter) filter = o->AddComponent<MeshFilter>();
    auto* renderer = o->GetComponent<MeshRenderer>();
    if (!renderer) renderer = o->AddComponent<MeshRenderer>();
    filter->SetSharedMesh(m_mesh);
    // Emptied before the font check, so losing the font also removes the old glyphs.
    m_mesh->Clear();
    if (!m_font) return;
    renderer->SetSharedMaterial(m_font->GetMaterial());
    TextGenerationSettings s;
    s.font = m_font.get();
    s.fontSize = m_fontSize;
    s.color = m_color;
    s.textAnchor = m_anchor;
    s.horizontalOverflow = HorizontalWrapMode::Overflow;
    s.verticalOverflow = VerticalWrapMode::Overflow;
    const int anchor = static_cast<int>(m_anchor);
    s.pivot = {static_cast<float>(anchor % 3) * 0.5f, 1 - static_cast<float>(anchor / 3) * 0.5f};
    // The generator's cache does not notice a changed atlas, so equal input could otherwise keep
    // old texture coordinates.
    m_generator.Invalidate();
    m_generator.Populate(m_text, s);
    VertexHelper vh;
    const auto& verts = m_generator.Verts();
    // A character size of 1 makes a glyph 20 units wide span 2 in the mesh.
    const float k = m_characterSize / 10;
    for (std::size_t i = 0; i + 3 < verts.size(); i += 4) {
        UIVertex q[4] = {verts[i], verts[i + 1], verts[i + 2], verts[i + 3]};
        for (auto& v : q) v.position = v.position * k;
        vh.AddUIVertexQuad(q);
    }
    vh.FillMesh(*m_mesh);
}

}  // namespace Engine
