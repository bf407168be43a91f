/*
 * Shows sprites and clickable links inside a text. GetOutputText replaces sprite tags with quad
 * placeholders and link tags with their names, and notes where each lies as four times its UTF-16
 * offset, since a character takes four vertices. When the mesh is built, DealSpriteTagInfo turns
 * these offsets into vertex positions and DealHrefInfo into boxes; UpdateDrawSprite then hands the
 * sprites to the manager, and OnPointerClick tests the boxes. The lists belong to the last
 * GetOutputText call, so the mesh must be built from the same text.
 */
#include "core/Runtime/UI/Component/RichText/QvnRichText.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

#include "common/Runtime/Debug/D.hpp"
#include "core/Runtime/UI/Component/Emoji/Foundation.hpp"
#include "engine/Backtrace.hpp"
#include "engine/SceneObject.hpp"
#include "engine/Text/Format.hpp"
#include "engine/Text/Utf16.hpp"
#include "engine/UI/Camera.hpp"
#include "engine/UI/Canvas.hpp"
#include "engine/UI/Mesh.hpp"
#include "engine/UI/RectTransform.hpp"

namespace Qvn::UI {
namespace {

// "[", an optional '-', digits, '#', at least one character, then the first ']' after it.
template <class Char>
void Scan(std::basic_string_view<Char> s, std::vector<QvnRichText::TagMatch>& out) {
    // For "[-12#abc]" the match has start 0, length 9, nameStart 5, nameLength 3 and number -12.
    out.clear();
    const std::size_t n = s.size();
    std::size_t nextClose = 0;  // the first ']' at or after a position, remembered
    bool noClose = false;
    for (std::size_t i = 0; i < n && !noClose;) {
        if (s[i] != Char('[')) {
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        const bool minus = j < n && s[j] == Char('-');
        if (minus) ++j;
        const std::size_t digits = j;
        while (j < n && s[j] >= Char('0') && s[j] <= Char('9')) ++j;
        if (j >= n || s[j] != Char('#') || j + 1 >= n) {
            ++i;
            continue;
        }
        const std::size_t nameStart = j + 1;
        // The search starts one past the first name character, so the name is never empty and may
        // itself begin with a bracket: "[1#]]" has the name "]".
        if (nextClose < nameStart + 1) {
            std::size_t k = nameStart + 1;
            while (k < n && s[k] != Char(']')) ++k;
            if (k >= n) {
                // No later '[' could find a closing bracket either, so the scan ends here instead
                // of reading the rest again for each one.
                noClose = true;
                continue;
            }
            nextClose = k;
        }
        int64_t value = 0;
        bool fits = true;
        for (std::size_t d = digits; d < j; ++d) {
            value = value * 10 + (s[d] - Char('0'));
            // One above the int32 maximum is let through until the sign is known, because
            // "[-2147483648#x]" is valid and "[2147483648#x]" is not. Stopping early also keeps a
            // long digit run from overflowing the int64.
            if (value > int64_t{std::numeric_limits<int32_t>::max()} + 1) {
                fits = false;
                break;
            }
        }
        if (minus) value = -value;
        if (!fits || value > std::numeric_limits<int32_t>::max() ||
            value < std::numeric_limits<int32_t>::min()) {
            i = nextClose + 1;  // the expression still matched here: no tag, and the search goes on after it
            continue;
        }
        QvnRichText::TagMatch m;
        m.start = i;
        m.length = nextClose - i + 1;
        m.nameStart = nameStart;
        m.nameLength = nextClose - nameStart;
        m.number = static_cast<int32_t>(value);
        out.push_back(m);
        i = nextClose + 1;
    }
}

std::string Number(float v) { return Engine::FormatValue(Engine::FormatArg(v)); }

}  // namespace

// Offsets in the matches count units of the view passed in: bytes here, UTF-16 units in the
// overload below.
void QvnRichText::FindTags(std::string_view text, std::vector<TagMatch>& out) { Scan(text, out); }
void QvnRichText::FindTags(std::u16string_view text, std::vector<TagMatch>& out) { Scan(text, out); }

// Only the settings are copied. The manager, the parsed tags and the built text are not, so the
// copy parses its own text when GetText first sees it.
QvnRichText::QvnRichText(const QvnRichText& other)
    : QvnText(other),
      WithoutUnderLine(other.WithoutUnderLine),
      KeepColor(other.KeepColor),
      UnderLineColor(other.UnderLineColor),
      emojiScaleFactor(other.emojiScaleFactor) {}

const SpriteInforGroup* QvnRichText::Group(int pack, std::string_view name) {
    auto& registry = QvnTextManager::IndexSpriteInfo();
    auto p = registry.find(pack);
    if (p == registry.end()) return nullptr;
    auto g = p->second.find(name);
    return g == p->second.end() ? nullptr : &g->second;
}

QvnTextManager* QvnRichText::GetTextManagerIfNeeded() {
    // Searched again whenever none is known: a text may move under a window after it was set.
    if (QvnTextManager* m = m_InlineManager.Get()) return m;
    for (Engine::SceneObject* p = GetSceneObject() ? GetSceneObject()->Parent() : nullptr; p; p = p->Parent())
        if (auto* m = p->GetComponent<QvnTextManager>()) {
            m_InlineManager = m;
            return m;
        }
    return nullptr;
}

std::string QvnRichText::GetOutputText(std::string_view input) {
    m_SpriteInfo.clear();
    m_ListHrefInfos.clear();
    const std::string tagged =
        Foundation::ReplaceEmojiInStringWithTag(input, EmojiStartTag, EmojiEndTag, true);
    if (tagged.empty()) return tagged;
    if (!GetTextManagerIfNeeded() || tagged.find(RegexTag) == std::string::npos) return tagged;
    thread_local std::vector<TagMatch> matches;
    FindTags(std::string_view(tagged), matches);
    m_TextBuilder.clear();
    std::size_t units = 0;  // UTF-16 units in the builder
    // A byte count would misplace whatever follows a non-ASCII character, because the generator's
    // characters are counted in UTF-16 units.
    auto append = [&](std::string_view piece) {
        m_TextBuilder.append(piece);
        units += Engine::Utf16::Length(piece);
    };
    std::size_t start = 0, matched = 0;
    bool unknownTag = false, emojiTag = false;
    const std::string_view all(tagged);
    for (const TagMatch& m : matches) {
        matched += m.length;
        const std::string_view name = all.substr(m.nameStart, m.nameLength);
        if (m.number < 0) {
            append(all.substr(start, m.start - start));
            HrefInfo href;
            if (KeepColor) {
                // For "Hi [-7#Bob]" this gives 3 * 4 = 12 and the end 6 * 4 = 24. In the other
                // branch the 15-character color tag and the bracket come first, so the range is 76
                // to 88 and the brackets are not part of the link.
                href.startIndex = static_cast<int>(units) * 4;
                append(name);
                href.endIndex = static_cast<int>(units) * 4;
            } else {
                append("<color=#3E9C1A>");
                append("[");
                href.startIndex = static_cast<int>(units) * 4;
                append(name);
                href.endIndex = static_cast<int>(units) * 4;
                append("]");
                append("</color>");
            }
            // Negating the int32 minimum would overflow, so it becomes the maximum.
            href.id = m.number == std::numeric_limits<int32_t>::min() ? std::numeric_limits<int32_t>::max()
                                                                      : -m.number;
            href.name = std::string(name);
            m_ListHrefInfos.push_back(std::move(href));
            start = m.start + m.length;
            continue;
        }
        const SpriteInforGroup* group = Group(m.number, name);
        if (!group) {
            // start stays where it is, so the unknown tag is copied as plain text with the next
            // piece.
            unknownTag = true;
            continue;
        }
        append(all.substr(start, m.start - start));
        SpriteTagInfo info;
        info.index = static_cast<int>(units) * 4;
        append("<quad size=" + Number(emojiScaleFactor * group->Size) + " width=" + Number(group->Width) +
               " />");
        info.id = m.number;
        info.tag = std::string(name);
        info.size = {group->Size * group->Width, group->Size};
        const auto& uv = group->ListSpriteInfor.front().Uv;
        for (std::size_t k = 0; k < 4 && k < uv.size(); ++k) info.uvs[k] = uv[k];
        info.xOffset = static_cast<float>(group->XOffset) * group->Width * emojiScaleFactor;
        info.yOffset = static_cast<float>(group->YOffset) * group->Width * emojiScaleFactor;
        m_SpriteInfo.push_back(std::move(info));
        if (m.number == 0) emojiTag = true;
        start = m.start + m.length;
    }
    // matched adds up the lengths of the tags in bytes, so it equals tagged.size() only if nothing
    // stands between them; one space is enough to clear the flag.
    m_EmojiOnly = !unknownTag && !emojiTag && matched == tagged.size() &&
                  static_cast<int>(m_SpriteInfo.size()) <= EmojiOnlyCount;
    append(all.substr(start));
    return m_TextBuilder;
}

const std::string& QvnRichText::GetText() const {
    auto* self = const_cast<QvnRichText*>(this);
    const std::string& base = self->QvnText::GetText();
    // Catches a raw text that changed without passing through SetText. The base class is named
    // above because a plain GetText() would call this method again.
    if (base != m_BaseText) {
        m_BaseText = base;
        _text = self->GetOutputText(m_BaseText);
    }
    return _text;
}

void QvnRichText::SetText(std::string value) {
    const std::string current = QvnText::GetText();
    if (value.empty()) {
        if (current.empty()) return;
        QvnText::SetText(std::move(value));
        SetVerticesDirty();
    } else if (value != current) {
        QvnText::SetText(std::move(value));
        SetVerticesDirty();
        SetLayoutDirty();
    }
    // GetOutputText does not touch the flag when it returns early, so a value from the previous
    // text has to be cleared first.
    m_EmojiOnly = false;
    m_BaseText = QvnText::GetText();
    // Runs for an unchanged value too, which picks up a manager or registry entry that has
    // appeared since.
    _text = GetOutputText(m_BaseText);
}

void QvnRichText::Rebuild() {
    // GetText parses again only when the raw text changes; this forces it for changes elsewhere,
    // such as a setting or the sprite registry.
    _text = GetOutputText(m_BaseText);
    SetVerticesDirty();
    SetLayoutDirty();
}

void QvnRichText::SetVerticesDirty() {
    QvnText::SetVerticesDirty();
    if (QvnTextManager* m = m_InlineManager.Get())
        m->IterateAllSpriteGraphic([](QvnSpriteGraphic* g) { g->SetVerticesDirty(); });
}

void QvnRichText::OnEnable() {
    QvnText::OnEnable();
    SetSupportRichText(true);
    if (!m_InlineManager) m_InlineManager = GetComponentInParent<QvnTextManager>();
    _text = GetOutputText(m_BaseText);
}

void QvnRichText::Start() {
    QvnText::Start();
    if (!m_InlineManager) m_InlineManager = GetComponentInParent<QvnTextManager>();
}

void QvnRichText::OnDisable() {
    QvnText::OnDisable();
    // With the list emptied first, UpdateDrawSprite takes the branch that withdraws each pack
    // drawn before.
    m_SpriteInfo.clear();
    m_ListHrefInfos.clear();
    UpdateDrawSprite();
}

void QvnRichText::OnPopulateMesh(Engine::VertexHelper& vh) {
    if (!GetFont()) {
        vh.Clear();
        return;
    }
    QvnText::OnPopulateMesh(vh);
    // The previous value is put back rather than false, so a caller that had already switched the
    // callback off keeps it off.
    const bool earlier = DisableFontTextureRebuiltCallback();
    SetDisableFontTextureRebuiltCallback(true);
    // DealHrefInfo reads the m_CharacterPos table that DealSpriteTagInfo fills, and
    // UpdateDrawSprite sends the positions it computes, so this order is fixed.
    DealSpriteTagInfo(vh);
    DealHrefInfo(vh);
    SetDisableFontTextureRebuiltCallback(earlier);
    UpdateDrawSprite();
}

void QvnRichText::DealSpriteTagInfo(Engine::VertexHelper& toFill) {
    m_Characters = CachedTextGenerator().Characters();
    m_CharacterPos.clear();
    const std::u16string units = Engine::Utf16::FromUtf8(_text);
    const int n = static_cast<int>(m_Characters.size());
    const int v = toFill.CurrentVertCount();
    int quad = 0;
    for (int i = 0; i < n; ++i) {
        // The number of quads before character i, which is the index of its own quad if it has
        // one.
        m_CharacterPos.push_back(quad);
        // With vertices for nearly all characters, each counts as one quad; 40 vertices are ten
        // quads of slack. For n = 30 the bound is 80: a mesh of 120 vertices takes this path, one
        // of 60 counts only characters that should have a quad.
        if (v >= 4 * n - 40) {
            ++quad;
        } else if (static_cast<std::size_t>(i) < units.size()) {
            const float w = m_Characters[static_cast<std::size_t>(i)].charWidth;
            const char16_t c = units[static_cast<std::size_t>(i)];
            const bool zero = std::fabs(w) < std::max(1e-6f * std::fabs(w), 8 * FLT_MIN);
            // ASCII characters of zero width, such as the letters of a tag, and spaces get no
            // quad.
            if (!(zero && c < 128) && c != u' ') ++quad;
        }
    }
    Engine::SceneObject* self = GetSceneObject();
    for (std::size_t r = 0; r < m_SpriteInfo.size(); ++r) {
        SpriteTagInfo& info = m_SpriteInfo[r];
        const int c = info.index / 4;
        if (c >= static_cast<int>(m_CharacterPos.size())) {
            // The placeholder was cut off: this sprite and every later one go, and the text ends before it.
            if (static_cast<int>(units.size()) >= c)
                _text =
                    Engine::Utf16::ToUtf8(std::u16string_view(units).substr(0, static_cast<std::size_t>(c)));
            m_SpriteInfo.erase(m_SpriteInfo.begin() + static_cast<std::ptrdiff_t>(r), m_SpriteInfo.end());
            break;
        }
        const int f = 4 * m_CharacterPos[static_cast<std::size_t>(c)];
        if (f + 4 > v) continue;
        for (int k = 0; k < 4; ++k) {
            Engine::UIVertex vert;
            toFill.PopulateUIVertex(vert, f + k);
            // The placeholder's own quad keeps its place but loses its texture area, because the
            // sprite is drawn through the manager.
            vert.uv0 = Engine::Vector4{0, 0, 0, 0};
            // World space, because another object draws the sprite; this is why Update has to
            // notice movement. The offsets are added after the transform, so the object's scale
            // does not affect them.
            const Engine::Vector3 world = self ? self->TransformPoint(vert.position) : vert.position;
            info.positions[static_cast<std::size_t>(k)] = {world.x + info.xOffset, world.y + info.yOffset,
                                                           world.z};
            toFill.SetUIVertex(vert, f + k);
        }
    }
}

void QvnRichText::DealHrefInfo(Engine::VertexHelper& toFill) {
    const int count = toFill.CurrentVertCount();
    for (HrefInfo& href : m_ListHrefInfos) {
        const int s = href.startIndex / 4, e = href.endIndex / 4;
        if (s >= static_cast<int>(m_CharacterPos.size()) || e >= static_cast<int>(m_CharacterPos.size()))
            continue;
        href.boxes.clear();
        const int a = m_CharacterPos[static_cast<std::size_t>(s)];
        if (4 * a >= count) continue;
        Engine::UIVertex vert;
        toFill.PopulateUIVertex(vert, 4 * a);
        Engine::Vector2 lo{vert.position.x, vert.position.y}, hi = lo;
        // The quad at endIndex belongs to the character after the name, so the range stops before
        // it.
        const int end = 4 * m_CharacterPos[static_cast<std::size_t>(e)];
        for (int i = 4 * a; i < end && i < count; ++i) {
            toFill.PopulateUIVertex(vert, i);
            // A vertex left of the box means the link has wrapped. A name from x 50 to 90 that
            // goes on at 0 closes a box 40 wide and starts a new one at 0.
            if (vert.position.x < lo.x) {
                href.boxes.push_back({lo.x, lo.y, hi.x - lo.x, hi.y - lo.y});
                lo = hi = {vert.position.x, vert.position.y};
            } else {
                lo = {std::min(lo.x, vert.position.x), std::min(lo.y, vert.position.y)};
                hi = {std::max(hi.x, vert.position.x), std::max(hi.y, vert.position.y)};
            }
        }
        href.boxes.push_back({lo.x, lo.y, hi.x - lo.x, hi.y - lo.y});
    }
    DrawHrefUnderline(toFill);
}

void QvnRichText::DrawHrefUnderline(Engine::VertexHelper& toFill) {
    if (WithoutUnderLine) return;
    thread_local Engine::TextGenerator generator;
    // The generator is shared by the texts of this thread, so the previous result is dropped
    // before "_" is laid out. Its glyph supplies the texture area that is stretched into the line.
    generator.Invalidate();
    generator.Populate("_", GetGenerationSettings(GetRectTransform() ? GetRectTransform()->GetRect().Size()
                                                                     : Engine::Vector2{}));
    if (generator.VertexCount() < 4) return;
    const Engine::Color white = Engine::Color::White();
    const float dr = UnderLineColor.r - white.r, dg = UnderLineColor.g - white.g,
                db = UnderLineColor.b - white.b, da = UnderLineColor.a - white.a;
    // White stands for not set, with a squared distance below 1e-10 counting as equal. The
    // fallback is then the text's own color under KeepColor, or else the green of the color tag in
    // GetOutputText: 0x3E / 255 = 0.2431.
    Engine::Color color = dr * dr + dg * dg + db * db + da * da >= 9.9999994e-11f ? UnderLineColor
                          : KeepColor                                             ? GetColor()
                                      : Engine::Color{0.2431373f, 0.6117647f, 0.1019608f, 1};
    const float thick = 0.2f * static_cast<float>(FontSize());
    for (const HrefInfo& href : m_ListHrefInfos) {
        for (const Engine::Rect& box : href.boxes) {
            // The line hangs below the box, a fifth of the font size thick (6 for size 30), so it
            // is not part of the clickable area.
            const Engine::Vector3 c0{box.x, box.y, 0};
            const Engine::Vector3 c1 = c0 + Engine::Vector3{box.width, 0, 0};
            const Engine::Vector3 corners[4] = {c0, c1, c1 + Engine::Vector3{0, -thick, 0},
                                                c0 + Engine::Vector3{0, -thick, 0}};
            Engine::UIVertex quad[4];
            for (int k = 0; k < 4; ++k) {
                quad[k] = generator.Verts()[static_cast<std::size_t>(k)];
                quad[k].color = Engine::Color32::From(color);
                quad[k].position = corners[k];
            }
            toFill.AddUIVertexQuad(quad);
        }
    }
}

void QvnRichText::UpdateDrawSprite() {
    QvnTextManager* manager = m_InlineManager.Get();
    // The else branch is for a text that has just lost its last sprite: the packs drawn before are
    // withdrawn. Here only packs no longer in use are, through a null list.
    if (!m_SpriteInfo.empty() || m_LastRenderIndices.empty()) {
        if (manager)
            for (int id : m_LastRenderIndices)
                if (std::none_of(m_SpriteInfo.begin(), m_SpriteInfo.end(),
                                 [id](const SpriteTagInfo& s) { return s.id == id; }))
                    manager->UpdateTextInfo(this, id, nullptr);
        m_LastRenderIndices.clear();
        for (const SpriteTagInfo& info : m_SpriteInfo) {
            // m_LastRenderIndices also marks the packs already sent in this loop, so each pack
            // goes out once with its sprites together.
            if (std::find(m_LastRenderIndices.begin(), m_LastRenderIndices.end(), info.id) !=
                m_LastRenderIndices.end())
                continue;
            std::vector<SpriteTagInfo> same;
            for (const SpriteTagInfo& s : m_SpriteInfo)
                if (s.id == info.id) same.push_back(s);
            if (manager) manager->UpdateTextInfo(this, info.id, &same);
            m_LastRenderIndices.push_back(info.id);
        }
    } else {
        if (manager)
            for (int id : m_LastRenderIndices) manager->UpdateTextInfo(this, id, nullptr);
        m_LastRenderIndices.clear();
    }
    if (manager) manager->UpdateRenderIndicesNew();
}

void QvnRichText::PostProcessSpriteInfo(std::vector<SpriteTagInfo>& spriteTags) const {
    for (SpriteTagInfo& s : spriteTags) {
        // Scales the height around the bottom edge: top 30, bottom 10 and factor 1.5 give h = 30
        // and a new top of 40. A second call would scale again.
        const float h = (s.positions[0].y - s.positions[3].y) * emojiScaleFactor;
        s.positions[0].y = s.positions[3].y + h;
        s.positions[1].y = s.positions[2].y + h;
    }
}

void QvnRichText::OnPointerClick(Engine::PointerEventData& e) {
    const Engine::RectTransform* rt = GetRectTransform();
    if (!rt) return;
    Engine::Vector2 local{};
    if (!Engine::RectTransformUtility::ScreenPointToLocalPointInRectangle(*rt, e.position,
                                                                          e.pressEventCamera.Get(), local))
        return;
    // The boxes come from the last mesh. Their right and top edges are excluded, so touching boxes
    // do not share a point, and the first hit ends the search.
    for (const HrefInfo& href : m_ListHrefInfos)
        for (const Engine::Rect& box : href.boxes)
            if (box.x <= local.x && local.x < box.x + box.width && box.y <= local.y &&
                local.y < box.y + box.height) {
                OnHrefClick.Raise(href.name, href.id);
                return;
            }
}

void QvnRichText::Update() {
    Engine::SceneObject* o = GetSceneObject();
    if (!o) return;
    const Engine::Vector3 pos = o->Position(), scale = o->LossyScale();
    const Engine::Quaternion rot = o->Rotation();
    const auto sqr = [](Engine::Vector3 a, Engine::Vector3 b) {
        const Engine::Vector3 d = a - b;
        return d.x * d.x + d.y * d.y + d.z * d.z;
    };
    // The squared limit of 1e-10 means a move of 0.00001. The stored values change only on a hit,
    // so slow drift adds up until it passes the limit.
    if (sqr(pos, m_OriginalPos) >= 9.9999994e-11f || sqr(scale, m_OriginalScale) >= 9.9999994e-11f ||
        Engine::Quaternion::Dot(rot, m_OriginalRotation) <= 0.999999f) {
        SetVerticesDirty();
        m_OriginalPos = pos;
        m_OriginalScale = scale;
        m_OriginalRotation = rot;
    }
}

// Gives the longest end of the text that fits the width, measured from the last character
// backwards. With widths of 10 and a rect of 25 the sums are 10, 20 and 30, so the last two are
// kept.
std::string QvnRichText::GetVisibleRichTextRightToLeftInRect(std::string_view inputText, Engine::Rect rect) {
    if (inputText.empty()) return std::string(inputText);
    try {
        const std::u16string text = Engine::Utf16::FromUtf8(inputText);
        std::vector<SpriteInfo> units;
        std::vector<TagMatch> matches;
        FindTags(std::u16string_view(text), matches);
        const bool manager = m_InlineManager.Get() != nullptr;
        for (const TagMatch& m : matches) {
            if (m.number < 0) continue;
            const SpriteInforGroup* group =
                manager ? Group(m.number, Engine::Utf16::ToUtf8(
                                              std::u16string_view(text).substr(m.nameStart, m.nameLength)))
                        : nullptr;
            units.push_back({group ? group->Size * group->Width : 0.0f, static_cast<int>(m.start),
                             static_cast<int>(m.length)});
        }
        const std::vector<Foundation::EmojiCodePoint>* list = nullptr;
        Foundation::ReplaceEmojiInStringWithTagEx(text, list, u"", u"", true);
        for (const auto& cp : *list) {
            const SpriteInforGroup* group =
                manager ? Group(0, Engine::Format("{0:X}", cp.EmojiPoint)) : nullptr;
            SpriteInfo unit{group ? group->Size * group->Width : 0.0f, cp.FirstPointIndex, cp.Length};
            // Keeps units sorted by start, so that back() is the last one not yet passed in the
            // walk from the end.
            auto at = std::find_if(units.begin(), units.end(),
                                   [&](const SpriteInfo& u) { return u.startIndex > unit.startIndex; });
            units.insert(at, unit);
        }
        Engine::TextGenerationSettings settings = GetGenerationSettings(rect.Size());
        settings.generateOutOfBounds = true;
        Engine::TextGenerator& generator = CachedTextGeneratorForLayout();
        int g = static_cast<int>(text.size()) - 1;
        int answer = g;
        float sum = 0;
        bool first = true;
        while (g >= 0) {
            float width;
            int unitStart;
            if (!units.empty() && units.back().startIndex + units.back().len - 1 == g) {
                // Sprite sizes are in text units, generator widths in pixels.
                width = units.back().width * PixelsPerUnit();
                unitStart = units.back().startIndex;
                units.pop_back();
            } else {
                generator.Populate(
                    Engine::Utf16::ToUtf8(std::u16string_view(text).substr(static_cast<std::size_t>(g), 1)),
                    settings);
                width = 0;
                for (const auto& c : generator.Characters()) width += c.charWidth;
                unitStart = g;
            }
            sum += width;
            // Not even the last unit fits: answer it whole, never a fragment of a tag or emoji.
            if (sum >= rect.width) {
                if (first) answer = unitStart;
                break;
            }
            first = false;
            answer = unitStart;
            g = unitStart - 1;
        }
        return Engine::Utf16::ToUtf8(
            std::u16string_view(text).substr(static_cast<std::size_t>(std::max(answer, 0))));
    } catch (const std::exception& e) {
        // On failure the text comes back whole, without being cut to the width.
        D::Error(std::string(e.what()) + "\n" + Engine::CurrentBacktrace());
        return std::string(inputText);
    }
}

}  // namespace Qvn::UI
