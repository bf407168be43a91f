/*
 * Draws a string as textured quads and measures it for layout. Setters store a field and call
 * Changed, which drops the generated text and marks vertices and layout dirty; OnPopulateMesh
 * later generates the quads from the current settings. While enabled, the component also listens
 * to its font, whose atlas or layout can change without a setter being called. m_listening records
 * that those callbacks are registered, and they must be removed before the font or this object
 * goes.
 */
#include "engine/UI/Text.hpp"

#include "engine/Bundle/AssetObjects.hpp"
#include "engine/Log.hpp"
#include "engine/SceneObject.hpp"
#include "engine/UI/Canvas.hpp"
#include "engine/UI/RectTransform.hpp"

namespace Engine {

// The generators, m_listening and the callback handles are not copied: the callbacks capture the
// source's this, so the copy has to register its own in OnEnable.
Text::Text(const Text& other)
    : MaskableGraphic(other),
      m_text(other.m_text),
      m_font(other.m_font),
      m_fontFile(other.m_fontFile),
      m_fontSize(other.m_fontSize),
      m_fontStyle(other.m_fontStyle),
      m_alignment(other.m_alignment),
      m_horizontalOverflow(other.m_horizontalOverflow),
      m_verticalOverflow(other.m_verticalOverflow),
      m_richText(other.m_richText),
      m_lineSpacing(other.m_lineSpacing),
      m_bestFit(other.m_bestFit),
      m_minSize(other.m_minSize),
      m_maxSize(other.m_maxSize),
      m_disableFontTextureRebuiltCallback(other.m_disableFontTextureRebuiltCallback) {}

Text::~Text() {
    // Both callbacks capture this and would otherwise outlive the object.
    if (m_listening) {
        Font::TextureRebuilt().Remove(m_rebuiltHandle);
        if (m_font) m_font->RemoveRelayout(m_relayoutHandle);
    }
}

void Text::Changed() {
    m_generator.Invalidate();
    SetVerticesDirty();
    SetLayoutDirty();
}

void Text::SetText(std::string value) {
    if (value == m_text) return;
    m_text = std::move(value);
    Changed();
}

void Text::SetFont(std::shared_ptr<Font> font) {
    if (font == m_font) return;
    const bool listening = m_listening;
    // Must run while m_font is still the old font, since the relayout callback is removed from
    // that font and then added to the new one. OnDisable clears m_listening, hence the saved copy.
    if (listening) OnDisable();
    m_font = std::move(font);
    if (listening) OnEnable();
    Changed();
    SetMaterialDirty();
}

bool Text::SetFontFile(const std::string& path) {
    const std::string name = GetSceneObject() ? GetSceneObject()->Name() : std::string();
    std::string why;
    if (path.empty()) {
        m_fontFile.clear();
        auto font = Font::Default(&why);
        if (!font)
            Log::Warning("Text '" + name + "' draws nothing: the default font cannot be loaded (" + why +
                         ")");
        // A null font is set here too if the default failed to load; OnPopulateMesh then leaves
        // the mesh empty.
        SetFont(std::move(font));
        return true;
    }
    auto font = Font::FromFile(path, &why);
    if (!font) {
        Log::Warning("Text '" + name + "': font file " + why);
        return false;
    }
    // Stored after the load succeeds, so a bad path leaves both the earlier path and font in
    // place.
    m_fontFile = path;
    SetFont(std::move(font));
    return true;
}

#define QVN_TEXT_SETTER(Name, field, Type) \
    void Text::Name(Type v) {              \
        if (field == v) return;            \
        field = v;                         \
        Changed();                         \
    }
// Each of these fields is also read in GetGenerationSettings and copied in the copy constructor; a
// new setting needs all three places.
QVN_TEXT_SETTER(SetFontSize, m_fontSize, int)
QVN_TEXT_SETTER(SetFontStyle, m_fontStyle, FontStyle)
QVN_TEXT_SETTER(SetAlignment, m_alignment, TextAnchor)
QVN_TEXT_SETTER(SetHorizontalOverflow, m_horizontalOverflow, HorizontalWrapMode)
QVN_TEXT_SETTER(SetVerticalOverflow, m_verticalOverflow, VerticalWrapMode)
QVN_TEXT_SETTER(SetSupportRichText, m_richText, bool)
QVN_TEXT_SETTER(SetLineSpacing, m_lineSpacing, float)
QVN_TEXT_SETTER(SetResizeTextForBestFit, m_bestFit, bool)
QVN_TEXT_SETTER(SetResizeTextMinSize, m_minSize, int)
QVN_TEXT_SETTER(SetResizeTextMaxSize, m_maxSize, int)
#undef QVN_TEXT_SETTER

float Text::PixelsPerUnit() const {
    const Canvas* c = GetCanvas();
    return c ? c->ScaleFactor() : 1.0f;
}

TextGenerationSettings Text::GetGenerationSettings(Vector2 extents) const {
    TextGenerationSettings s;
    s.font = m_font.get();
    s.color = GetColor();
    s.fontSize = m_fontSize;
    s.fontStyle = m_fontStyle;
    s.textAnchor = m_alignment;
    s.horizontalOverflow = m_horizontalOverflow;
    s.verticalOverflow = m_verticalOverflow;
    s.richText = m_richText;
    s.lineSpacing = m_lineSpacing;
    s.resizeTextForBestFit = m_bestFit;
    s.resizeTextMinSize = m_minSize;
    s.resizeTextMaxSize = m_maxSize;
    s.scaleFactor = PixelsPerUnit();
    s.generationExtents = extents;
    const RectTransform* rt = GetRectTransform();
    s.pivot = rt ? rt->Pivot() : Vector2{0.5f, 0.5f};
    return s;
}

std::shared_ptr<Object> Text::MainTexture() const {
    if (m_font && m_font->Atlas()) return m_font->Atlas();
    return Graphic::MainTexture();
}

float Text::PreferredWidth() const {
    // Measuring has its own generator, so it does not disturb the text m_generator holds for
    // drawing.
    return m_layoutGenerator.GetPreferredWidth(m_text, GetGenerationSettings({0, 0}));
}

float Text::PreferredHeight() const {
    const RectTransform* rt = GetRectTransform();
    // The height depends on where lines wrap, so the rect's width has to be settled before this is
    // asked.
    const float w = rt ? rt->GetRect().width : 0.0f;
    return m_layoutGenerator.GetPreferredHeight(m_text, GetGenerationSettings({w, 0}));
}

void Text::OnPopulateMesh(VertexHelper& vh) {
    vh.Clear();
    if (!m_font) return;
    const Rect r = GetPixelAdjustedRect();
    m_generator.Populate(m_text, GetGenerationSettings(r.Size()));
    const auto& verts = m_generator.Verts();
    // Four vertices make a quad. Testing i + 3 skips an incomplete last group (10 vertices give 2
    // quads) and, unlike size() - 3, cannot wrap around when there are none.
    for (std::size_t i = 0; i + 3 < verts.size(); i += 4) {
        UIVertex q[4] = {verts[i], verts[i + 1], verts[i + 2], verts[i + 3]};
        vh.AddUIVertexQuad(q);
    }
}

void Text::FontTextureChanged() {
    if (m_disableFontTextureRebuiltCallback || !IsActiveAndEnabled()) return;
    // The generated vertices refer to the old atlas. Layout is not marked dirty here, unlike in
    // Changed.
    m_generator.Invalidate();
    SetVerticesDirty();
    SetMaterialDirty();  // the atlas is a new texture
}

void Text::OnEnable() {
    MaskableGraphic::OnEnable();
    if (!m_listening) {
        m_rebuiltHandle = Font::TextureRebuilt().Add([this](Font* f) {
            // This event is shared by all fonts, so rebuilds of other fonts are filtered out.
            if (f == m_font.get()) FontTextureChanged();
        });
        if (m_font)
            m_relayoutHandle = m_font->OnRelayout([this] {
                m_generator.Invalidate();
                SetAllDirty();
            });
        m_listening = true;
    }
}

void Text::OnDisable() {
    if (m_listening) {
        Font::TextureRebuilt().Remove(m_rebuiltHandle);
        if (m_font) m_font->RemoveRelayout(m_relayoutHandle);
        // Lets OnEnable register again and keeps the destructor from removing the same handles
        // twice.
        m_listening = false;
    }
    MaskableGraphic::OnDisable();
}

}  // namespace Engine
