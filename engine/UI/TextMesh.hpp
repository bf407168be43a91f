#pragma once
// The two text meshes: TextMesh draws in the world through a mesh renderer, TextMeshUGUI on
// a canvas as a UI text. Both lay out with the text generator and share a base with an
// overridable text.

#include <memory>
#include <string>

#include "engine/UI/Renderer.hpp"
#include "engine/UI/Text.hpp"

namespace Engine {

class TextMeshBase {
public:
    virtual ~TextMeshBase() = default;
    virtual const std::string& GetText() const = 0;
    virtual void SetText(std::string value) = 0;
};

// On a canvas: a UI text reached through the common base.
class TextMeshUGUI : public Text, public TextMeshBase {
public:
    TextMeshUGUI() = default;
    TextMeshUGUI(const TextMeshUGUI& other) : Text(other) {}
    const std::string& GetText() const override { return Text::GetText(); }
    void SetText(std::string value) override { Text::SetText(std::move(value)); }
};

// In the world: the laid-out glyph quads become the mesh of the object's mesh filter (added
// when missing), drawn by its mesh renderer with the font's material. One font pixel is
// characterSize / 10 world units; the text is not wrapped and is placed by its anchor
// around the object's origin.
class TextMesh : public Component, public TextMeshBase {
public:
    TextMesh() = default;
    TextMesh(const TextMesh& other);

    const std::string& GetText() const override { return m_text; }
    void SetText(std::string value) override;
    const std::shared_ptr<Font>& GetFont() const { return m_font; }
    void SetFont(std::shared_ptr<Font> f);
    int FontSize() const { return m_fontSize; }
    void SetFontSize(int s);
    float CharacterSize() const { return m_characterSize; }
    void SetCharacterSize(float s);
    TextAnchor Anchor() const { return m_anchor; }
    void SetAnchor(TextAnchor a);
    Color GetColor() const { return m_color; }
    void SetColor(Color c);
    // Rebuilds the mesh now (it is otherwise rebuilt in the late update after a change).
    void Rebuild();

protected:
    void OnEnable() override { Rebuild(); }
    void LateUpdate() override {
        if (m_dirty) Rebuild();
    }

private:
    void Dirty() { m_dirty = true; }

    std::string m_text;
    std::shared_ptr<Font> m_font;
    int m_fontSize = 13;
    float m_characterSize = 1;
    TextAnchor m_anchor = TextAnchor::UpperLeft;
    Color m_color = Color::White();
    bool m_dirty = true;
    TextGenerator m_generator;
    std::shared_ptr<Mesh> m_mesh = std::make_shared<Mesh>("TextMesh");
};

}  // namespace Engine
