#include "core/Runtime/UI/Component/RichText/QvnRichText.hpp"

#include <algorithm>
#include <limits>

#include "common/Runtime/Debug/D.hpp"
#include "core/Runtime/UI/Component/Emoji/Foundation.hpp"
#include "engine/Backtrace.hpp"
#include "engine/SceneObject.hpp"
#include "engine/Text/Format.hpp"
#include "engine/Text/Utf16.hpp"

namespace Qvn::UI {
namespace {

// "[", an optional '-', digits, '#', at least one character, then the first ']' after it.
template <class Char>
void Scan(std::basic_string_view<Char> s, std::vector<QvnRichText::TagMatch>& out) {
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
        if (nextClose < nameStart + 1) {
            std::size_t k = nameStart + 1;
            while (k < n && s[k] != Char(']')) ++k;
            if (k >= n) {
                noClose = true;
                continue;
            }
            nextClose = k;
        }
        int64_t value = 0;
        bool fits = true;
        for (std::size_t d = digits; d < j; ++d) {
            value = value * 10 + (s[d] - Char('0'));
            if (value > int64_t{std::numeric_limits<int32_t>::max()} + 1) {
                fits = false;
                break;
            }
        }
        if (minus) value = -value;
        if (!fits || value > std::numeric_limits<int32_t>::max() ||
            value < std::numeric_limits<int32_t>::min()) {
            ++i;  // a number beyond 32 bits is no tag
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

void QvnRichText::FindTags(std::string_view text, std::vector<TagMatch>& out) { Scan(text, out); }
void QvnRichText::FindTags(std::u16string_view text, std::vector<TagMatch>& out) { Scan(text, out); }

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
    if (QvnTextManager* m = m_InlineManager.Get()) return m;
    if (m_searchedManager) return nullptr;
    m_searchedManager = true;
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
            href.id = m.number == std::numeric_limits<int32_t>::min() ? std::numeric_limits<int32_t>::max()
                                                                      : -m.number;
            href.name = std::string(name);
            m_ListHrefInfos.push_back(std::move(href));
            start = m.start + m.length;
            continue;
        }
        const SpriteInforGroup* group = Group(m.number, name);
        if (!group) {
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
    m_EmojiOnly = !unknownTag && !emojiTag && matched == tagged.size() &&
                  static_cast<int>(m_SpriteInfo.size()) <= EmojiOnlyCount;
    append(all.substr(start));
    return m_TextBuilder;
}

const std::string& QvnRichText::GetText() const {
    auto* self = const_cast<QvnRichText*>(this);
    const std::string& base = self->QvnText::GetText();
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
    m_EmojiOnly = false;
    m_BaseText = QvnText::GetText();
    _text = GetOutputText(m_BaseText);
}

void QvnRichText::Rebuild() {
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
    if (QvnTextManager* m = m_InlineManager.Get()) {
        for (const auto& s : m_SpriteInfo) m->UpdateTextInfo(this, GetColor(), s.id, nullptr);
        m->UpdateRenderIndicesNew();
    }
    m_SpriteInfo.clear();
    m_ListHrefInfos.clear();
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
    if (sqr(pos, m_OriginalPos) >= 9.9999994e-11f || sqr(scale, m_OriginalScale) >= 9.9999994e-11f ||
        Engine::Quaternion::Dot(rot, m_OriginalRotation) <= 0.999999f) {
        SetVerticesDirty();
        m_OriginalPos = pos;
        m_OriginalScale = scale;
        m_OriginalRotation = rot;
    }
}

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
        D::Error(std::string(e.what()) + "\n" + Engine::CurrentBacktrace());
        return std::string(inputText);
    }
}

}  // namespace Qvn::UI
