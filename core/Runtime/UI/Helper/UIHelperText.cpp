/*
 * Measures, cuts and animates text for labels. Truncation walks UTF-16 units with table widths and
 * gives markup tags no width, while StripText adds up the font's own advances, so the limits of
 * the two are not in the same unit. Both take UTF-8, cut in UTF-16 and convert back. AddNum starts
 * a routine and RollUp then changes the label over time. The tag node list is shared between
 * truncations, so one must finish before the next starts.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <unordered_map>

#include "common/Runtime/Debug/D.hpp"
#include "common/Runtime/Timer/RoutineMgr.hpp"
#include "core/Runtime/UI/Component/Text/TextExtension.hpp"
#include "core/Runtime/UI/Helper/UIHelper.hpp"
#include "core/Runtime/Utils/NumberFormat.hpp"
#include "engine/Object.hpp"
#include "engine/Routine.hpp"
#include "engine/Text/Utf16.hpp"

namespace Qvn::UI {
namespace {

// Reused by every truncation (not re-entrant, main thread only).
std::vector<TagNodes> mTagNodes;

// Works on unsigned values, where overflow wraps; in signed arithmetic it would be undefined
// behaviour.
int64_t Wrapping(int64_t a, int64_t b, bool subtract) {
    const auto ua = static_cast<uint64_t>(a), ub = static_cast<uint64_t>(b);
    return static_cast<int64_t>(subtract ? ua - ub : ua + ub);
}

// floor of a float held in 64 bits; values beyond the range saturate.
int64_t FloorToInt64(float f) {
    const double fl = std::floor(static_cast<double>(f));
    // The bound is 2^63, which a double holds exactly. Both ends are caught first because casting
    // a value outside the int64 range is undefined.
    if (fl >= 9.2233720368547758e18) return std::numeric_limits<int64_t>::max();
    if (fl <= -9.2233720368547758e18) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(fl);
}

// The label reference lives in the coroutine frame and is tested again after each wait, as the
// label may be gone by then. From 0 to 100 the label shows 0, then 20, 40, 60, 80 and 100, with
// 0.1 s between.
Engine::Routine RollUp(Engine::Ref<Engine::Text> label, int64_t originNum, int64_t targetNum) {
    if (!label) co_return;
    label->SetText(Common::FormatNumberThousands(originNum));
    const int64_t difference = Wrapping(targetNum, originNum, true);
    int step = 1;
    co_yield *DelayWaitCache::Wait(0.1f);
    for (;;) {
        if (!label) co_return;
        const auto scaled = static_cast<float>(static_cast<double>(difference) * 0.2 * step);
        // The floor goes towards negative infinity: from 10 down to 3 the first step adds
        // floor(-1.4) = -2 and shows 8.
        label->SetText(Common::FormatNumberThousands(Wrapping(originNum, FloorToInt64(scaled), false)));
        if (++step >= 6) co_return;
        co_yield *DelayWaitCache::Wait(0.1f);
    }
}

}  // namespace

const std::unordered_map<char16_t, float> UIHelper::m_PresetedDisplayLen = [] {
    std::unordered_map<char16_t, float> widths;
    for (char16_t c : std::u16string_view(u"tilj1")) widths[c] = I_LIKE;
    for (char16_t c = u'A'; c <= u'Z'; ++c) widths[c] = UPPER_CASE;
    return widths;
}();

// The preset table is asked first, so its letters win over the ranges below.
float UIHelper::DisplayLen(char16_t unit) {
    if (auto it = m_PresetedDisplayLen.find(unit); it != m_PresetedDisplayLen.end()) return it->second;
    if (unit >= CHS_START && unit <= CHS_END) return CHS_LEN;
    if (unit < 0x80) return 1;
    if (unit < 0x800) return 2;
    return 3;  // the rest of the BMP, and each half of a surrogate pair (U+FFFD alone)
}

// Returns true only when something was cut; otherwise ret holds the whole source. The source must
// not view ret's own buffer, because it is read again after ret is assigned.
bool UIHelper::TruncateStringWithLength(std::string_view source, int displayLen, std::string& ret) {
    ret = std::string(source);
    if (displayLen < 0) {
        D::Error("Illegal arguments");
        return false;
    }
    const std::u16string text = Engine::Utf16::FromUtf8(source);
    auto& nodes = mTagNodes;
    TagPairs::ParseTagPositions(text, nodes);
    thread_local std::vector<bool> inTag;
    TagPairs::TagMask(nodes, text.size(), inTag);
    float sum = 0;
    std::size_t nextClose = 0;  // the next ']' at or after a position, remembered
    bool noClose = false;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t unitLength = 1;
        float width;
        if (text[i] == u'[' && !noClose) {
            // Searches only when the remembered ']' has been passed. Once none is found, none can
            // follow later, so a text full of '[' is not rescanned each time.
            if (nextClose <= i) {
                const auto at = text.find(u']', i + 1);
                if (at == std::u16string::npos)
                    noClose = true;
                else
                    nextClose = at;
            }
        }
        if (text[i] == u'[' && !noClose && nextClose > i) {
            // The whole bracket span is one unit, so a cut cannot fall inside it.
            unitLength = nextClose - i + 1;
            width = EmojiByteLen;
        } else {
            width = inTag[i] ? 0.0f : DisplayLen(text[i]);
        }
        sum += width;
        // Text that fits exactly stays whole. With widths 1, 1, 1 and a limit of 2, the third unit
        // makes 3 and the cut is at index 2.
        if (sum > static_cast<float>(displayLen)) {
            std::u16string cut = text.substr(0, i);
            cut += TagPairs::GetEndTagText(text, nodes, static_cast<int>(i));
            ret = Engine::Utf16::ToUtf8(cut);
            return true;
        }
        i += unitLength;
    }
    return false;
}

std::string UIHelper::StripText(Engine::Text* text, std::string_view input, int maxWidth) {
    if (!text || !text->GetFont()) return std::string(input);
    Engine::Font* font = text->GetFont();
    std::u32string chars;
    for (char32_t cp : Engine::Utf16::CodePoints(input)) chars.push_back(cp);
    font->RequestCharactersInTexture(chars, text->FontSize(), text->GetFontStyle());
    const std::u16string units = Engine::Utf16::FromUtf8(input);
    int sum = 0;
    std::size_t keep = units.size();
    for (std::size_t i = 0; i < units.size(); ++i) {
        const int advance = TextExtension::UnitAdvance(*font, units[i], text->FontSize());
        if (sum + advance > maxWidth) {
            // The unit that crosses the limit is kept when it overshoots by no more than the room
            // that was left, so the result can be wider than maxWidth. With a limit of 100 and a
            // sum of 95, an advance of 10 is kept (5 over, 5 left) and one of 11 is dropped.
            keep = sum + advance - maxWidth <= maxWidth - sum ? i + 1 : i;
            break;
        }
        sum += advance;
    }
    return Engine::Utf16::ToUtf8(std::u16string_view(units).substr(0, keep));
}

void UIHelper::AddNum(Engine::Text* text, int64_t originNum, int64_t targetNum) {
    if (!text) return;
    RoutineMgr::StartRoutine(RollUp(Engine::Ref<Engine::Text>(text), originNum, targetNum));
}

}  // namespace Qvn::UI
