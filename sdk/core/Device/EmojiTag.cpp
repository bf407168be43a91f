// Emoji tagging of Foundation: every emoji sequence becomes startTag, its code points in
// upper-case hex joined by "_", endTag. Positions are UTF-16 units.

#include <algorithm>

#include "engine/Text/Hex.hpp"
#include "engine/Text/Utf16.hpp"
#include "sdk/core/Device/Foundation.hpp"

namespace Zel {
namespace {

constexpr int32_t kJoiner = 0x200D;
constexpr int32_t kSelector = 0xFE0F;

bool IsSkinTone(int32_t c) { return c >= 0x1F3FB && c <= 0x1F3FF; }
bool Continues(int32_t c) { return c == kJoiner || c == kSelector || IsSkinTone(c); }
bool IsSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDFFF; }
bool IsHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// The code point in upper-case hex, no leading zeros, appended.
void AppendHex(std::u16string& out, int32_t value) {
    char16_t digits[8];
    int n = 0;
    auto v = static_cast<uint32_t>(value);
    do {
        digits[n++] = static_cast<char16_t>(Engine::Hex::Digit(v & 15u, Engine::Hex::Case::Upper));
        v >>= 4;
    } while (v);
    while (n) out += digits[--n];
}

// One past the last unit of an item.
size_t EndOf(const EmojiCodePoint& item) {
    return static_cast<size_t>(item.LastPointIndex >= 0 ? item.LastPointIndex : item.FirstPointIndex) + 1;
}

void AppendRange(std::u16string& out, const std::u16string& text, size_t from, size_t to) {
    if (from < to && to <= text.size()) out.append(text, from, to - from);
}

}  // namespace

EmojiCodePoint Foundation::DealWithEmoCodePoint(int32_t firstChar, int32_t firstIndex, int32_t lastChar,
                                                int32_t lastIndex) {
    EmojiCodePoint item{firstChar, firstIndex, lastChar, lastIndex, 0, 0};
    if (lastChar < 1 || lastIndex < 0) {
        item.EmojiPoint = firstChar;
        item.Length = 1;
    } else {
        item.EmojiPoint = firstChar * 1024 + lastChar - 56613888;
        item.Length = 2;
    }
    return item;
}

std::u16string Foundation::ReplaceEmojiInStringWithTagEx(const std::u16string& text,
                                                         std::vector<EmojiCodePoint>* emojiCodePointList,
                                                         const std::u16string& startTag,
                                                         const std::u16string& endTag, bool keepEmojiCode) {
    std::vector<EmojiCodePoint> items;
    const auto n = static_cast<int32_t>(text.size());

    // 1. Surrogates: a high one pairs with the low one right after it; every other
    // surrogate stands alone (pairing with a later one would swallow the text between).
    for (int32_t i = 0; i < n; ++i) {
        const char16_t unit = text[static_cast<size_t>(i)];
        if (!IsSurrogate(unit)) continue;
        if (IsHigh(unit) && i + 1 < n && IsLow(text[static_cast<size_t>(i + 1)])) {
            items.push_back(DealWithEmoCodePoint(unit, i, text[static_cast<size_t>(i + 1)], i + 1));
            ++i;
        } else {
            items.push_back(DealWithEmoCodePoint(unit, i, -1, -1));
        }
    }
    std::vector<bool> held(text.size(), false);  // positions of the items of step 1
    for (const auto& item : items) held[static_cast<size_t>(item.FirstPointIndex)] = true;
    auto heldAt = [&](int32_t index) { return held[static_cast<size_t>(index)]; };

    // 2. Joiners and variation selectors, walking by code point.
    std::optional<EmojiCodePoint> pending;
    for (int32_t i = 0; i < n;) {
        const char16_t unit = text[static_cast<size_t>(i)];
        EmojiCodePoint cp = IsHigh(unit) && i + 1 < n && IsLow(text[static_cast<size_t>(i + 1)])
                                ? DealWithEmoCodePoint(unit, i, text[static_cast<size_t>(i + 1)], i + 1)
                                : DealWithEmoCodePoint(unit, i, -1, -1);
        i += cp.Length;
        if (cp.EmojiPoint == kSelector) {
            if (pending) {
                if (!heldAt(pending->FirstPointIndex)) items.push_back(*pending);
                items.push_back(cp);
                pending.reset();
            } else {
                pending = cp;
            }
        } else if (cp.EmojiPoint == kJoiner) {
            items.push_back(cp);
        } else {
            pending = cp;
        }
    }

    // 3-4.
    std::stable_sort(items.begin(), items.end(), [](const EmojiCodePoint& a, const EmojiCodePoint& b) {
        return a.FirstPointIndex < b.FirstPointIndex;
    });
    if (emojiCodePointList) *emojiCodePointList = items;
    if (items.empty()) return text;

    // 5. A group continues only while its items touch one another, so no plain text is
    // ever dropped or moved into a tag, and an open group is always closed. A group goes
    // straight into the result: nothing else is written while it is open.
    std::u16string result;
    result.reserve(text.size() + text.size() / 2);
    bool open = false;
    size_t textAt = 0;  // where plain text not yet copied begins
    for (size_t k = 0; k < items.size(); ++k) {
        const EmojiCodePoint& item = items[k];
        const auto start = static_cast<size_t>(item.FirstPointIndex);
        const int32_t c = item.EmojiPoint;
        const bool previousJoiner = k > 0 && items[k - 1].EmojiPoint == kJoiner;
        const bool touches = k > 0 && start == EndOf(items[k - 1]);
        if (open && touches && (previousJoiner || Continues(c))) {
            result += u'_';
        } else {
            if (open) result += endTag;
            AppendRange(result, text, textAt, start);
            result += startTag;
            open = true;
        }
        AppendHex(result, c);
        textAt = std::max(textAt, EndOf(item));
        const bool last = k + 1 == items.size();
        if (c != kJoiner && (last || !Continues(items[k + 1].EmojiPoint))) {
            result += endTag;
            open = false;
        }
    }
    if (open) result += endTag;
    // 6.
    AppendRange(result, text, textAt, text.size());
    return result;
}

std::u16string Foundation::ReplaceEmojiInStringWithTag(const std::u16string& originString,
                                                       const std::u16string& startTag,
                                                       const std::u16string& endTag, bool keepEmojiCode) {
    return ReplaceEmojiInStringWithTagEx(originString, nullptr, startTag, endTag, false);
}

std::string Foundation::ReplaceEmojiInStringWithTag(const std::string& originString,
                                                    const std::string& startTag, const std::string& endTag,
                                                    bool keepEmojiCode) {
    return Engine::Utf16::ToUtf8(ReplaceEmojiInStringWithTag(Engine::Utf16::FromUtf8(originString),
                                                             Engine::Utf16::FromUtf8(startTag),
                                                             Engine::Utf16::FromUtf8(endTag), keepEmojiCode));
}

}  // namespace Zel
