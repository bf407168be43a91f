#pragma once
// The UI text: a maskable graphic that lays out its text with a text generator for its rect
// and is a layout element (preferred width on one line, preferred height wrapped at its
// width). It draws from its font's atlas and lays itself out again when that atlas grows,
// unless told not to react; and when its font asks its texts to (Font::RelayoutTexts).
//
// The text meshes (TextMesh in the world, TextMeshUGUI on a canvas) share a common base with
// an overridable text: they are laid out by the same generator.

#include <memory>
#include <string>

#include "engine/UI/Graphic.hpp"
#include "engine/UI/Layout.hpp"
#include "engine/UI/TextGenerator.hpp"

namespace Engine {

class Text : public MaskableGraphic, public ILayoutElement {
public:
    Text() = default;
    Text(const Text& other);
    ~Text() override;

    virtual const std::string& GetText() const { return m_text; }
    virtual void SetText(std::string value);
    Font* GetFont() const { return m_font.get(); }
    const std::shared_ptr<Font>& FontRef() const { return m_font; }
    void SetFont(std::shared_ptr<Font> font);
    // The font file a template named; "" selects Font::Default() (a text built from a
    // template starts with it). False, and nothing changed, for a file that is not a font.
    const std::string& FontFile() const { return m_fontFile; }
    bool SetFontFile(const std::string& path);
    int FontSize() const { return m_fontSize; }
    void SetFontSize(int size);
    FontStyle GetFontStyle() const { return m_fontStyle; }
    void SetFontStyle(FontStyle style);
    TextAnchor Alignment() const { return m_alignment; }
    void SetAlignment(TextAnchor a);
    HorizontalWrapMode HorizontalOverflow() const { return m_horizontalOverflow; }
    void SetHorizontalOverflow(HorizontalWrapMode m);
    VerticalWrapMode VerticalOverflow() const { return m_verticalOverflow; }
    void SetVerticalOverflow(VerticalWrapMode m);
    bool SupportRichText() const { return m_richText; }
    void SetSupportRichText(bool v);
    float LineSpacing() const { return m_lineSpacing; }
    void SetLineSpacing(float v);
    bool ResizeTextForBestFit() const { return m_bestFit; }
    void SetResizeTextForBestFit(bool v);
    int ResizeTextMinSize() const { return m_minSize; }
    void SetResizeTextMinSize(int v);
    int ResizeTextMaxSize() const { return m_maxSize; }
    void SetResizeTextMaxSize(int v);
    // While set, a growth of the font atlas does not make this text lay out again.
    bool DisableFontTextureRebuiltCallback() const { return m_disableFontTextureRebuiltCallback; }
    void SetDisableFontTextureRebuiltCallback(bool v) { m_disableFontTextureRebuiltCallback = v; }

    // The canvas's scale factor (1 without a canvas).
    float PixelsPerUnit() const;
    TextGenerator& CachedTextGenerator() { return m_generator; }
    TextGenerator& CachedTextGeneratorForLayout() { return m_layoutGenerator; }
    TextGenerationSettings GetGenerationSettings(Vector2 extents) const;

    std::shared_ptr<Object> MainTexture() const override;

    void CalculateLayoutInputHorizontal() override {}
    void CalculateLayoutInputVertical() override {}
    float MinWidth() const override { return 0; }
    float PreferredWidth() const override;
    float FlexibleWidth() const override { return -1; }
    float MinHeight() const override { return 0; }
    float PreferredHeight() const override;
    float FlexibleHeight() const override { return -1; }
    int LayoutPriority() const override { return 0; }

    // The reaction to a growth of the font's atlas.
    virtual void FontTextureChanged();

protected:
    void OnPopulateMesh(VertexHelper& vh) override;
    void OnEnable() override;
    void OnDisable() override;

private:
    void Changed();

    std::string m_text;
    std::shared_ptr<Font> m_font;
    std::string m_fontFile;
    int m_fontSize = 14;
    FontStyle m_fontStyle = FontStyle::Normal;
    TextAnchor m_alignment = TextAnchor::UpperLeft;
    HorizontalWrapMode m_horizontalOverflow = HorizontalWrapMode::Wrap;
    VerticalWrapMode m_verticalOverflow = VerticalWrapMode::Truncate;
    bool m_richText = true;
    float m_lineSpacing = 1;
    bool m_bestFit = false;
    int m_minSize = 10;
    int m_maxSize = 40;
    bool m_disableFontTextureRebuiltCallback = false;
    mutable TextGenerator m_generator;
    mutable TextGenerator m_layoutGenerator;
    EventHandle m_rebuiltHandle{};
    EventHandle m_relayoutHandle{};
    bool m_listening = false;
};

}  // namespace Engine
