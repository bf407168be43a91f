#pragma once
// Lays out a text for a font in a rect: lines, per-unit cursor positions and advances, and
// four vertices per visible glyph (top-left, top-right, bottom-right, bottom-left).
//
// Indices count UTF-16 units of the text, as the text code of the framework does; a code
// point above U+FFFF takes two units, its second with no advance. Invalid UTF-8 shows
// U+FFFD; a lone surrogate shows the missing-glyph box. Texts beyond kMaxUnits units are cut
// there.
//
// Rich text: <b> </b>, <i> </i>, <size=N> </size>, <color=name|#RRGGBB|#RRGGBBAA> </color>,
// <material=...> </material>, and <quad size=N width=W ... /> (one placeholder quad N high
// and N x W wide at its '<'). Tag units advance 0 and own no quad; a closing tag closes only
// the innermost open tag of its kind; unknown or broken tags, and tags nested deeper than
// kMaxNesting, stay literal text. Spaces advance and own no quad.
//
// Wrapping breaks at spaces; a word longer than the line breaks inside. With vertical
// truncation, lines past the rect's height are dropped (characterCountVisible tells how
// many units are shown). Best fit picks the largest size from max down to min at which the
// text fits. The output is deterministic for a font, size, settings and text.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Math.hpp"
#include "engine/UI/Font.hpp"
#include "engine/UI/Layout.hpp"
#include "engine/UI/Mesh.hpp"

namespace Engine {

enum class HorizontalWrapMode { Wrap = 0, Overflow = 1 };
enum class VerticalWrapMode { Truncate = 0, Overflow = 1 };

struct TextGenerationSettings {
    Font* font = nullptr;
    Color color = Color::White();
    int fontSize = 14;
    float lineSpacing = 1;
    bool richText = true;
    float scaleFactor = 1;
    FontStyle fontStyle = FontStyle::Normal;
    TextAnchor textAnchor = TextAnchor::UpperLeft;
    bool alignByGeometry = false;
    bool resizeTextForBestFit = false;
    int resizeTextMinSize = 10;
    int resizeTextMaxSize = 40;
    bool updateBounds = false;
    VerticalWrapMode verticalOverflow = VerticalWrapMode::Truncate;
    HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
    Vector2 generationExtents{};
    Vector2 pivot{0.5f, 0.5f};
    bool generateOutOfBounds = false;
};

struct UILineInfo {
    int startCharIdx = 0;
    int height = 0;
    float topY = 0;
    float leading = 0;
};

// cursorPos: the unit's left edge, at the top of its line.
struct UICharInfo {
    Vector2 cursorPos{};
    float charWidth = 0;
};

class TextGenerator {
public:
    static constexpr std::size_t kMaxUnits = 16000;
    static constexpr int kMaxNesting = 32;

    // False when nothing could be laid out (no font); the results are then empty.
    bool Populate(std::string_view text, const TextGenerationSettings& settings);
    // Forgets the last result, so the next Populate lays out again.
    void Invalidate() { m_valid = false; }
    // Width of the text on one line per explicit break, at the settings' size.
    float GetPreferredWidth(std::string_view text, const TextGenerationSettings& settings);
    // Height of the text wrapped at the settings' width.
    float GetPreferredHeight(std::string_view text, const TextGenerationSettings& settings);

    const std::vector<UIVertex>& Verts() const { return m_verts; }
    const std::vector<UICharInfo>& Characters() const { return m_chars; }
    const std::vector<UILineInfo>& Lines() const { return m_lines; }
    int VertexCount() const { return static_cast<int>(m_verts.size()); }
    int CharacterCount() const { return static_cast<int>(m_chars.size()); }
    int CharacterCountVisible() const { return m_visible; }
    int LineCount() const { return static_cast<int>(m_lines.size()); }
    int FontSizeUsedForBestFit() const { return m_bestFitSize; }
    Rect RectExtents() const { return m_extents; }
    // Populate calls that laid the text out (a repeated call with the same input does not).
    long long LayoutCount() const { return m_layouts; }

private:
    struct Unit {
        char32_t cp = 0;
        int size = 0;
        FontStyle style = FontStyle::Normal;
        Color color{};
        bool tag = false;             // part of a tag: no advance, no quad
        bool second = false;          // second unit of a surrogate pair
        float quadW = -1, quadH = 0;  // a quad placeholder at this '<'
        float advance = 0;
    };
    bool Layout(const TextGenerationSettings& s, int size, bool emit, float& width, float& height);
    void Decode(std::string_view text, const TextGenerationSettings& s, int size);

    std::vector<Unit> m_units;
    std::vector<UIVertex> m_verts;
    std::vector<UICharInfo> m_chars;
    std::vector<UILineInfo> m_lines;
    std::vector<float> m_shaped;
    std::u32string m_run;
    int m_visible = 0;
    int m_bestFitSize = 0;
    Rect m_extents{};
    bool m_valid = false;
    std::string m_lastText;
    TextGenerationSettings m_lastSettings;
    long long m_layouts = 0;
};

}  // namespace Engine
