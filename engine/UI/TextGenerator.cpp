/*
 * Turns UTF-8 text and settings into lines, cursor positions and quads in two steps. Decode fills
 * m_units with one entry per UTF-16 unit, holding its code point, size, style and colour; Layout
 * measures those units, breaks them into lines and, when asked to emit, writes the results.
 * Populate runs both and remembers its input, so an equal call returns at once; the preferred-size
 * methods run both without emitting. Layout reads whatever Decode left in m_units, so Decode must
 * come first, with the same size. Layout computes in scaled pixels and divides the scale out of
 * its results.
 */
#include "engine/UI/TextGenerator.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "engine/Text/Hex.hpp"
#include "engine/Text/Utf16.hpp"

namespace Engine {
namespace {

// Decides whether Populate may keep its last result. alignByGeometry, updateBounds and
// generateOutOfBounds are left out because neither Decode nor Layout reads them; a setting that
// starts to affect the layout must be added here, or changing it would leave stale output.
bool SameSettings(const TextGenerationSettings& a, const TextGenerationSettings& b) {
    return a.font == b.font && a.color == b.color && a.fontSize == b.fontSize &&
           a.lineSpacing == b.lineSpacing && a.richText == b.richText && a.scaleFactor == b.scaleFactor &&
           a.fontStyle == b.fontStyle && a.textAnchor == b.textAnchor &&
           a.resizeTextForBestFit == b.resizeTextForBestFit && a.resizeTextMinSize == b.resizeTextMinSize &&
           a.resizeTextMaxSize == b.resizeTextMaxSize && a.verticalOverflow == b.verticalOverflow &&
           a.horizontalOverflow == b.horizontalOverflow &&
           a.generationExtents.ExactlyEquals(b.generationExtents) && a.pivot.ExactlyEquals(b.pivot);
}

bool ParseInt(std::u16string_view t, int lo, int hi, int& out) {
    // Nine digits at most keep v within an int: 999999999 still fits, so the range check below
    // sees the true value.
    if (t.empty() || t.size() > 9) return false;
    int v = 0;
    for (char16_t c : t) {
        if (c < u'0' || c > u'9') return false;
        v = v * 10 + (c - u'0');
    }
    if (v < lo || v > hi) return false;
    out = v;
    return true;
}

bool ParseFloat(std::u16string_view t, float& out) {
    std::string s;
    for (char16_t c : t) {
        // Refused before the narrowing cast, which could otherwise turn a wide character into a
        // digit.
        if (c > 127) return false;
        s.push_back(static_cast<char>(c));
    }
    if (s.empty()) return false;
    float v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The number must use up the whole string, so "1.5x" fails; out is written only on success,
    // leaving the caller's default in place.
    if (ec != std::errc() || p != s.data() + s.size() || !std::isfinite(v) || v < 0 || v > 1000) return false;
    out = v;
    return true;
}

bool ParseColor(std::u16string_view t, Color& out) {
    if (!t.empty() && (t.front() == u'"' || t.front() == u'\'') && t.size() >= 2 && t.back() == t.front())
        t = t.substr(1, t.size() - 2);
    if (!t.empty() && t[0] == u'#') {
        if (t.size() != 7 && t.size() != 9 && t.size() != 4 && t.size() != 5) return false;
        // The range test comes before the cast because narrowing would let U+0141 pass as 'A'.
        auto hex = [](char16_t c) -> int { return c < 0x80 ? Hex::Value(static_cast<char>(c)) : -1; };
        int v[8] = {15, 15, 15, 15, 15, 15, 15, 15};
        for (std::size_t i = 1; i < t.size(); ++i)
            if ((v[i - 1] = hex(t[i])) < 0) return false;
        // A short form spreads one digit over 0 to 1: "#f80" gives 15/15, 8/15 and 0.
        if (t.size() <= 5) {  // #RGB, #RGBA
            const float a = t.size() == 5 ? static_cast<float>(v[3]) / 15 : 1.0f;
            out = {static_cast<float>(v[0]) / 15, static_cast<float>(v[1]) / 15,
                   static_cast<float>(v[2]) / 15, a};
            return true;
        }
        // Joins two digits into one channel: "80" is 8 * 16 + 0 = 128, and 128 / 255 is about 0.5.
        auto byte = [&](int k) { return static_cast<float>(v[k] * 16 + v[k + 1]) / 255; };
        out = {byte(0), byte(2), byte(4), t.size() == 9 ? byte(6) : 1.0f};
        return true;
    }
    static const struct {
        const char16_t* name;
        std::uint32_t rgb;
    } kNames[] = {
        {u"aqua", 0x00ffff},   {u"black", 0x000000},     {u"blue", 0x0000ff},    {u"brown", 0xa52a2a},
        {u"cyan", 0x00ffff},   {u"darkblue", 0x0000a0},  {u"fuchsia", 0xff00ff}, {u"green", 0x008000},
        {u"grey", 0x808080},   {u"lightblue", 0xadd8e6}, {u"lime", 0x00ff00},    {u"magenta", 0xff00ff},
        {u"maroon", 0x800000}, {u"navy", 0x000080},      {u"olive", 0x808000},   {u"orange", 0xffa500},
        {u"purple", 0x800080}, {u"red", 0xff0000},       {u"silver", 0xc0c0c0},  {u"teal", 0x008080},
        {u"white", 0xffffff},  {u"yellow", 0xffff00}};
    // Names match exactly, so "Red" is not found and its tag stays in the text.
    for (const auto& n : kNames)
        if (t == n.name) {
            out = {static_cast<float>((n.rgb >> 16) & 255) / 255,
                   static_cast<float>((n.rgb >> 8) & 255) / 255, static_cast<float>(n.rgb & 255) / 255, 1};
            return true;
        }
    return false;
}

enum class TagKind { Bold, Italic, Size, Color, Material };

struct OpenTag {
    TagKind kind;
    int size = 0;
    Color color{};
};

bool StartsWith(std::u16string_view t, std::u16string_view p) { return t.substr(0, p.size()) == p; }

}  // namespace

void TextGenerator::Decode(std::string_view text, const TextGenerationSettings& s, int size) {
    std::u16string u16 = Utf16::FromUtf8(text);
    if (u16.size() > kMaxUnits) {
        std::size_t cut = kMaxUnits;
        if (cut > 0 && u16[cut - 1] >= 0xD800 && u16[cut - 1] <= 0xDBFF) --cut;  // no split pair
        u16.resize(cut);
    }
    const std::size_t n = u16.size();
    m_units.assign(n, Unit{});
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t c = u16[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && u16[i + 1] >= 0xDC00 && u16[i + 1] <= 0xDFFF) {
            // Each half of the pair gives ten bits: D83D DE00 becomes 0x10000 + 0xF400 + 0x200 =
            // 0x1F600. The code point sits on the first unit; the second is only flagged, which
            // keeps unit indices equal to text indices.
            m_units[i].cp = 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (u16[i + 1] - 0xDC00);
            m_units[i + 1].second = true;
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            m_units[i].cp = 0;  // a lone surrogate: the missing glyph
        } else {
            m_units[i].cp = c;
        }
    }
    std::vector<OpenTag> stack;
    // Works out a unit's look from the base settings and the open tags. The stack is walked from
    // the outermost tag inwards, so the innermost size or colour wins, while bold and italic add
    // up, also with the base style.
    auto apply = [&](Unit& u) {
        u.size = size;
        u.style = s.fontStyle;
        u.color = s.color;
        bool bold = s.fontStyle == FontStyle::Bold || s.fontStyle == FontStyle::BoldAndItalic;
        bool italic = s.fontStyle == FontStyle::Italic || s.fontStyle == FontStyle::BoldAndItalic;
        for (const auto& t : stack) {
            if (t.kind == TagKind::Bold) bold = true;
            if (t.kind == TagKind::Italic) italic = true;
            if (t.kind == TagKind::Size) u.size = t.size;
            if (t.kind == TagKind::Color) u.color = t.color;
        }
        u.style = bold ? (italic ? FontStyle::BoldAndItalic : FontStyle::Bold)
                       : (italic ? FontStyle::Italic : FontStyle::Normal);
    };
    for (std::size_t i = 0; i < n; ++i) {
        if (s.richText && u16[i] == u'<') {
            // Looks for the end of the tag, at most 256 units on. Another '<' stops the search, so
            // in "a < b <i>" the first '<' stays literal and the <i> is still found.
            std::size_t close = i + 1;
            while (close < n && close - i < 256 && u16[close] != u'>' && u16[close] != u'<') ++close;
            if (close < n && u16[close] == u'>') {
                const std::u16string_view body(u16.data() + i + 1, close - i - 1);
                bool ok = false, isQuad = false;
                float quadW = 0, quadH = 0;
                auto closeTag = [&](TagKind k) {
                    // With <b><i> open, </b> does not match the top of the stack and is shown as
                    // text.
                    if (!stack.empty() && stack.back().kind == k) {
                        stack.pop_back();
                        return true;
                    }
                    return false;
                };
                // Only opening tags need room; closing tags still work at the nesting limit.
                const bool room = stack.size() < static_cast<std::size_t>(kMaxNesting);
                int v = 0;
                Color c;
                if (body == u"b" && room) {
                    stack.push_back({TagKind::Bold});
                    ok = true;
                } else if (body == u"i" && room) {
                    stack.push_back({TagKind::Italic});
                    ok = true;
                } else if (body == u"/b") {
                    ok = closeTag(TagKind::Bold);
                } else if (body == u"/i") {
                    ok = closeTag(TagKind::Italic);
                } else if (StartsWith(body, u"size=") && room && ParseInt(body.substr(5), 1, 500, v)) {
                    stack.push_back({TagKind::Size, v});
                    ok = true;
                } else if (body == u"/size") {
                    ok = closeTag(TagKind::Size);
                } else if (StartsWith(body, u"color=") && room && ParseColor(body.substr(6), c)) {
                    stack.push_back({TagKind::Color, 0, c});
                    ok = true;
                } else if (body == u"/color") {
                    ok = closeTag(TagKind::Color);
                } else if (StartsWith(body, u"material=") && room) {
                    // Pushed only so that its closing tag finds a partner; apply gives this kind
                    // no effect.
                    stack.push_back({TagKind::Material});
                    ok = true;
                } else if (body == u"/material") {
                    ok = closeTag(TagKind::Material);
                } else if (StartsWith(body, u"quad") && body.size() >= 5 && body.back() == u'/' &&
                           body[4] == u' ') {
                    // Attributes "name=value" separated by spaces; size and width matter here.
                    float qsize = static_cast<float>(size), qwidth = 1;
                    bool good = true;
                    // Cuts off the leading "quad " and the final '/'. The checks above imply at
                    // least six units here, since the fifth is a space and the last a slash, so
                    // the length cannot wrap below zero.
                    std::u16string_view rest = body.substr(5, body.size() - 6);
                    while (!rest.empty() && good) {
                        while (!rest.empty() && rest.front() == u' ') rest.remove_prefix(1);
                        if (rest.empty()) break;
                        const auto sp = rest.find(u' ');
                        const std::u16string_view attr = rest.substr(0, sp);
                        rest = sp == std::u16string_view::npos ? std::u16string_view() : rest.substr(sp + 1);
                        const auto eq = attr.find(u'=');
                        if (eq == std::u16string_view::npos) {
                            // One attribute without '=' makes the whole tag literal text;
                            // attributes with other keys are skipped.
                            good = false;
                            break;
                        }
                        const auto key = attr.substr(0, eq), val = attr.substr(eq + 1);
                        if (key == u"size") good = ParseFloat(val, qsize);
                        if (key == u"width") good = ParseFloat(val, qwidth);
                    }
                    if (good) {
                        ok = true;
                        isQuad = true;
                        quadH = qsize;
                        // The width attribute is a ratio to the height: size=20 width=1.5 gives a
                        // quad 30 wide and 20 high.
                        quadW = qsize * qwidth;
                    }
                }
                if (ok) {
                    // The stack has already changed, so an opening tag's own units carry the new
                    // look. They keep their code points, which is why Layout tests the tag flag
                    // before it treats a space or newline as real.
                    for (std::size_t k = i; k <= close; ++k) {
                        apply(m_units[k]);
                        m_units[k].tag = true;
                    }
                    if (isQuad) {
                        // The '<' stops being a tag unit so that it can carry the quad's advance
                        // and take part in wrapping; the rest of the tag stays at zero width.
                        m_units[i].tag = false;
                        m_units[i].quadW = quadW;
                        m_units[i].quadH = quadH;
                    }
                    i = close;
                    continue;
                }
            }
        }
        apply(m_units[i]);
    }
}

// Lays out m_units and returns whether the text fits the rect. width and height receive the size
// of the shown lines with the scale divided out. Without emit it stops after measuring and leaves
// the stored results alone, which the best-fit search and the preferred sizes rely on.
bool TextGenerator::Layout(const TextGenerationSettings& s, int size, bool emit, float& width,
                           float& height) {
    Font* font = s.font;
    const float scale = s.scaleFactor > 0 ? s.scaleFactor : 1.0f;
    const std::size_t n = m_units.size();
    // Font sizes are whole pixels, at least 1: size 14 at scale 1.25 is 17.5 and rounds to 18.
    auto px = [scale](int sz) {
        return std::max(1, static_cast<int>(std::lround(static_cast<float>(sz) * scale)));
    };
    // Advances: runs of plain units of one size and style are shaped together.
    std::size_t i = 0;
    while (i < n) {
        Unit& u = m_units[i];
        if (u.tag || u.second || u.cp == U'\n') {
            u.advance = 0;
            ++i;
            continue;
        }
        if (u.quadW >= 0) {
            u.advance = u.quadW * scale;
            ++i;
            continue;
        }
        std::size_t j = i;
        m_run.clear();
        // Maps each shaped code point back to its unit, since second surrogate units are left out
        // of the run and the two indices drift apart.
        std::vector<std::size_t> at;
        while (j < n && !m_units[j].tag && m_units[j].cp != U'\n' && m_units[j].quadW < 0 &&
               m_units[j].size == u.size && m_units[j].style == u.style) {
            if (!m_units[j].second) {
                m_run.push_back(m_units[j].cp);
                at.push_back(j);
            } else {
                m_units[j].advance = 0;
            }
            ++j;
        }
        font->ShapeRun(m_run, px(u.size), u.style, m_shaped);
        for (std::size_t k = 0; k < at.size(); ++k)
            m_units[at[k]].advance = k < m_shaped.size() ? m_shaped[k] : 0;
        // Moves on by at least one, because the unit at i meets the run's own conditions.
        i = j;
    }
    const float extW = s.generationExtents.x * scale, extH = s.generationExtents.y * scale;
    // A rect without width turns wrapping off, as otherwise nearly every glyph would start a new
    // line.
    const bool wrap = s.horizontalOverflow == HorizontalWrapMode::Wrap && extW > 0;
    struct Line {
        std::size_t start, end;
        float width, ascent, descent, height;
    };
    std::vector<Line> lines;
    // Closes the half-open unit range [start, end) as a line and measures it. The width stops at
    // the last unit that is not a space, so trailing spaces neither shift the alignment nor widen
    // the text. The tallest size on the line sets its ascent and descent, and a higher quad raises
    // only the height.
    auto finish = [&](std::size_t start, std::size_t end) {
        Line l{start, end, 0, 0, 0, 0};
        float x = 0, visibleEnd = 0;
        int maxSize = 0;
        float quadH = 0;
        for (std::size_t k = start; k < end; ++k) {
            const Unit& u = m_units[k];
            x += u.advance;
            if (u.cp != U' ' && u.cp != U'\n' && u.advance > 0) visibleEnd = x;
            if (!u.tag && !u.second && u.cp != U'\n') maxSize = std::max(maxSize, u.size);
            if (u.quadW >= 0) quadH = std::max(quadH, u.quadH * scale);
        }
        // An empty line, or one made of tags alone, still takes the height of the base size.
        if (maxSize == 0) maxSize = size;
        l.width = visibleEnd;
        l.ascent = font->Ascent(px(maxSize));
        l.descent = font->Descent(px(maxSize));
        l.height = std::max(l.ascent + l.descent, quadH);
        lines.push_back(l);
    };
    std::size_t lineStart = 0, lastBreak = 0;
    bool haveBreak = false;
    float x = 0;
    for (i = 0; i < n; ++i) {
        const Unit& u = m_units[i];
        if (u.cp == U'\n' && !u.tag) {
            // The newline belongs to the line it ends: "a\nb" gives the ranges [0,2) and [2,3).
            finish(lineStart, i + 1);
            lineStart = i + 1;
            x = 0;
            haveBreak = false;
            continue;
        }
        // A space never starts a new line but may hang over the edge, and x > 0 keeps a glyph
        // wider than the rect from leaving an empty line before it. The small margin absorbs float
        // rounding.
        if (wrap && u.advance > 0 && u.cp != U' ' && x + u.advance > extW + 1e-3f && x > 0) {
            if (haveBreak && lastBreak > lineStart) {
                finish(lineStart, lastBreak);
                x = 0;
                // Units after the break move to the new line, so their advances are summed again.
                // With a width of 100 and 20 per unit, "abc def" overflows at 'e'; the line ends
                // after the space, and x restarts at 20 for the 'd'.
                for (std::size_t k = lastBreak; k < i; ++k) x += m_units[k].advance;
                lineStart = lastBreak;
            } else {
                finish(lineStart, i);
                lineStart = i;
                x = 0;
            }
            haveBreak = false;
        }
        x += u.advance;
        if (u.cp == U' ' && !u.tag) {
            lastBreak = i + 1;
            haveBreak = true;
        }
    }
    // Runs for empty text too, so there is at least one line, and the caret and the preferred
    // height have something to rest on.
    finish(lineStart, n);

    // Vertical placement; truncation drops lines that end below the rect.
    const bool truncate = s.verticalOverflow == VerticalWrapMode::Truncate;
    std::vector<float> tops(lines.size());
    float y = 0, total = 0;
    std::size_t shown = 0;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        // With a height of 40 and lines of 16, the third would end at 48, so two are shown. Half a
        // pixel of overhang is tolerated.
        if (truncate && y + lines[k].height > extH + 0.5f) break;
        tops[k] = y;
        // Line spacing counts between lines but not after the last one: two lines of 16 at spacing
        // 2 total 32 + 16 = 48.
        total = y + lines[k].height;
        y += lines[k].height * s.lineSpacing;
        ++shown;
    }
    // Hidden lines get positions as well, because the line and character results below cover the
    // whole text.
    for (std::size_t k = shown; k < lines.size(); ++k) {
        tops[k] = y;
        y += lines[k].height * s.lineSpacing;
    }
    float maxW = 0;
    for (std::size_t k = 0; k < shown; ++k) maxW = std::max(maxW, lines[k].width);
    width = maxW / scale;
    height = total / scale;
    const bool fits = shown == lines.size() &&
                      (wrap || s.horizontalOverflow == HorizontalWrapMode::Overflow || maxW <= extW + 1e-3f);
    // When wrapping, a trial size also fails if a line is still wider than the rect, as with a
    // single glyph that cannot be broken.
    if (!emit) return fits && (!wrap || maxW <= extW + 1e-3f);

    m_verts.clear();
    // The extra entry is the caret position after the last unit, filled in at the end.
    m_chars.assign(n + 1, UICharInfo{});
    m_lines.clear();
    // The anchor counts through a grid of three columns and three rows: value 5 gives column 2 and
    // row 1, hence 1 and 0.5.
    const int anchor = static_cast<int>(s.textAnchor);
    const float alignX = static_cast<float>(anchor % 3) * 0.5f,
                alignY = static_cast<float>(anchor / 3) * 0.5f;
    // Positions are relative to the pivot with y upwards: a 100 x 40 rect with a centred pivot has
    // its left edge at -50 and its top at 20.
    const float xLeft = -s.pivot.x * extW, yTop = (1 - s.pivot.y) * extH;
    const float vOff = (extH - total) * alignY;
    float endX = xLeft, endTop = yTop;
    GlyphInfo g;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const Line& l = lines[k];
        const float lineTop = yTop - vOff - tops[k];
        // Height added by a quad goes above the text: with height 30, ascent 12 and descent 4, the
        // baseline lies 26 below the line's top and the descent ends exactly at its bottom.
        const float baseline = lineTop - (l.height - l.descent - l.ascent) - l.ascent;
        float pen = xLeft + (extW - l.width) * alignX;
        m_lines.push_back(
            {static_cast<int>(l.start), static_cast<int>(std::lround(l.height / scale)), lineTop / scale, 0});
        const bool visible = k < shown;
        for (std::size_t q = l.start; q < l.end; ++q) {
            const Unit& u = m_units[q];
            // Recorded for tags, newlines and hidden lines too, so that m_chars can be indexed by
            // text unit.
            m_chars[q] = {{pen / scale, lineTop / scale}, u.advance / scale};
            if (visible && !u.tag && !u.second && u.cp != U'\n') {
                const Color32 c = Color32::From(u.color);
                UIVertex v[4];
                for (auto& vert : v) vert.color = c;
                if (u.quadW >= 0) {
                    // A quad stands on the bottom of the line, not on the baseline.
                    const float bottom = baseline - l.descent, top = bottom + u.quadH * scale;
                    v[0].position = {pen / scale, top / scale, 0};
                    v[1].position = {(pen + u.advance) / scale, top / scale, 0};
                    v[2].position = {(pen + u.advance) / scale, bottom / scale, 0};
                    v[3].position = {pen / scale, bottom / scale, 0};
                    for (const auto& vert : v) m_verts.push_back(vert);
                } else if (u.cp != U' ') {
                    // A code point the font cannot supply is drawn as glyph 0. Glyphs are fetched
                    // only when emitting, so trial layouts do not ask for them.
                    if (!font->GetGlyph(u.cp, px(u.size), u.style, g))
                        font->GetGlyph(0, px(u.size), u.style, g);
                    if (g.HasInk()) {
                        const float x0 = (pen + g.minX) / scale, x1 = (pen + g.maxX) / scale;
                        const float y0 = (baseline + g.minY) / scale, y1 = (baseline + g.maxY) / scale;
                        v[0].position = {x0, y1, 0};
                        v[0].uv0 = {g.uvMin.x, g.uvMax.y, 0, 0};
                        v[1].position = {x1, y1, 0};
                        v[1].uv0 = {g.uvMax.x, g.uvMax.y, 0, 0};
                        v[2].position = {x1, y0, 0};
                        v[2].uv0 = {g.uvMax.x, g.uvMin.y, 0, 0};
                        v[3].position = {x0, y0, 0};
                        v[3].uv0 = {g.uvMin.x, g.uvMin.y, 0, 0};
                        for (const auto& vert : v) m_verts.push_back(vert);
                    }
                }
            }
            pen += u.advance;
        }
        endX = pen;
        endTop = lineTop;
        if (l.end > l.start && m_units[l.end - 1].cp == U'\n') {
            endX = xLeft;
            endTop = lineTop - l.height * s.lineSpacing;
        }
    }
    m_chars[n] = {{endX / scale, endTop / scale}, 0};
    // The first hidden line's start equals the number of units shown.
    m_visible = shown < lines.size() ? static_cast<int>(lines[shown].start) : static_cast<int>(n);
    m_extents = {xLeft / scale, (yTop - extH) / scale, extW / scale, extH / scale};
    return fits;
}

bool TextGenerator::Populate(std::string_view text, const TextGenerationSettings& settings) {
    if (m_valid && text == m_lastText && SameSettings(settings, m_lastSettings)) return true;
    m_verts.clear();
    m_chars.clear();
    m_lines.clear();
    m_visible = 0;
    // Cleared before the font check, so a call that fails is not taken for a cached result later.
    m_valid = false;
    if (!settings.font) return false;
    ++m_layouts;
    int size = settings.fontSize;
    float w = 0, h = 0;
    if (settings.resizeTextForBestFit) {
        // The bounds are forced into order: a minimum of 20 with a maximum of 10 tries just 20.
        const int lo = std::max(1, settings.resizeTextMinSize), hi = std::max(lo, settings.resizeTextMaxSize);
        // The smallest size stands when no candidate fits.
        size = lo;
        for (int candidate = hi; candidate >= lo; --candidate) {
            // Decoded anew for each candidate because the size is stored in the units; text inside
            // a size tag keeps its own size.
            Decode(text, settings, candidate);
            if (Layout(settings, candidate, false, w, h)) {
                size = candidate;
                break;
            }
        }
    }
    // A glyph added to a full atlas grows it and moves every glyph already placed: lay the text
    // out again once all of its glyphs are in (the atlas then stays as it is).
    for (int pass = 0; pass < 3; ++pass) {
        // Read afresh on each pass, so the loop ends after the first pass that did not grow the
        // atlas, or after three. Each pass replaces the output of the one before.
        const unsigned atlas = settings.font->AtlasGeneration();
        Decode(text, settings, size);
        Layout(settings, size, true, w, h);
        if (settings.font->AtlasGeneration() == atlas) break;
    }
    m_bestFitSize = size;
    m_lastText = std::string(text);
    m_lastSettings = settings;
    m_valid = true;
    return true;
}

// Measures on a changed copy of the settings: with both overflows on and best fit off, only
// explicit newlines end a line, and the widest line is the result.
float TextGenerator::GetPreferredWidth(std::string_view text, const TextGenerationSettings& settings) {
    if (!settings.font) return 0;
    TextGenerationSettings s = settings;
    s.horizontalOverflow = HorizontalWrapMode::Overflow;
    s.verticalOverflow = VerticalWrapMode::Overflow;
    s.resizeTextForBestFit = false;
    Decode(text, s, s.fontSize);
    float w = 0, h = 0;
    Layout(s, s.fontSize, false, w, h);
    // Measuring has overwritten m_units, so the cached state is dropped and the next Populate lays
    // out again, even for the same input.
    m_valid = false;
    return w;
}

// Keeps the caller's horizontal mode and width, so lines wrap as they would in Populate, but lifts
// truncation so that all of them count. A width of 0 means no wrapping.
float TextGenerator::GetPreferredHeight(std::string_view text, const TextGenerationSettings& settings) {
    if (!settings.font) return 0;
    TextGenerationSettings s = settings;
    s.verticalOverflow = VerticalWrapMode::Overflow;
    s.resizeTextForBestFit = false;
    Decode(text, s, s.fontSize);
    float w = 0, h = 0;
    Layout(s, s.fontSize, false, w, h);
    m_valid = false;
    return h;
}

}  // namespace Engine
