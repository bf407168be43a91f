/*
 * Replaces emoji in a text with tags holding their code points in hexadecimal, and keeps a record
 * of each code point it replaced. One pass records surrogates, a second records joiners, variation
 * selectors and the characters those selectors modify; the records are then sorted by position and
 * written out, with adjacent ones that belong together sharing a tag. The work is done on UTF-16,
 * and the UTF-8 overloads convert on the way in and out. All calls share one record list.
 */
#include "core/Runtime/UI/Component/Emoji/Foundation.hpp"

#include <algorithm>
#include <iterator>

#include "engine/Text/Utf16.hpp"

namespace Qvn::UI {
namespace {

using CodePoint = Foundation::EmojiCodePoint;

// Each replace call clears and refills this one list, so a pointer or reference to it handed out
// earlier shows the records of the latest call.
std::vector<CodePoint>& List() {
    static std::vector<CodePoint> list;
    return list;
}

bool IsHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }
bool IsSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDFFF; }
bool IsSkinTone(int32_t cp) { return cp >= 0x1F3FB && cp <= 0x1F3FF; }
bool IsJoiner(int32_t cp) { return cp == 0x200D; }
// The code points that attach to the one before them: the zero-width joiner, the emoji variation
// selector and the skin tones.
bool JoinsAny(int32_t cp) { return cp == 0x200D || cp == 0xFE0F || IsSkinTone(cp); }
int32_t EndIndex(const CodePoint& cp) {
    return cp.LastPointIndex >= 0 ? cp.LastPointIndex : cp.FirstPointIndex;
}

// Upper-case hexadecimal without leading zeros.
void AppendHex(std::u16string& out, int32_t value) {
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    char16_t digits[8];
    int n = 0;
    // Unsigned, so the shift brings in zeros and the loop ends for a negative value too. The
    // do-while writes one digit for 0.
    auto v = static_cast<uint32_t>(value);
    do {
        digits[n++] = kDigits[v & 15];
        v >>= 4;
    } while (v != 0);
    while (n > 0) out.push_back(digits[--n]);
}

// Whether `entry` continues the tag that `prev` belongs to.
bool Joins(const CodePoint& prev, const CodePoint& entry) {
    // Only direct neighbours join; text between two records, or an empty record on either side,
    // separates them. Two plain emoji in a row therefore get a tag each, while 1F468, 200D, 1F469
    // share one.
    if (prev.FirstPointIndex < 0 || entry.FirstPointIndex != EndIndex(prev) + 1) return false;
    return IsJoiner(prev.EmojiPoint) || JoinsAny(entry.EmojiPoint);
}

}  // namespace

Foundation::EmojiCodePoint Foundation::DealWithEmoCodePoint(int32_t firstChar, int32_t firstIndex,
                                                            int32_t lastChar, int32_t lastIndex) {
    EmojiCodePoint cp{firstChar, firstIndex, lastChar, lastIndex, 0, 0};
    if (lastChar < 1 || lastIndex < 0) {
        cp.EmojiPoint = firstChar;
        cp.Length = 1;
    } else {
        // Combines a surrogate pair into its code point: D83D and DE00 give 55357 * 1024 + 56832 -
        // 56613888 = 128512, which is 1F600.
        cp.EmojiPoint = firstChar * 1024 + lastChar - 56613888;
        cp.Length = 2;
    }
    return cp;
}

const std::vector<Foundation::EmojiCodePoint>& Foundation::EmojiCodePointList() { return List(); }

std::u16string Foundation::ReplaceEmojiInStringWithTag(std::u16string_view originString,
                                                       std::u16string_view startTag,
                                                       std::u16string_view endTag, bool keepEmojiCode) {
    // Only the pointer is dropped; the records stay readable through EmojiCodePointList.
    const std::vector<EmojiCodePoint>* discarded = nullptr;
    return ReplaceEmojiInStringWithTagEx(originString, discarded, startTag, endTag, keepEmojiCode);
}

std::u16string Foundation::ReplaceEmojiInStringWithTagEx(
    std::u16string_view text, const std::vector<EmojiCodePoint>*& emojiCodePointList,
    std::u16string_view startTag, std::u16string_view endTag, bool /*keepEmojiCode*/) {
    auto& list = List();
    list.clear();
    emojiCodePointList = &list;
    const auto n = static_cast<int32_t>(text.size());

    // Surrogates: a high unit and the low unit right after it are one code point; any other
    // surrogate unit stands alone.
    for (int32_t i = 0; i < n; ++i) {
        if (!IsSurrogate(text[i])) continue;
        if (IsHigh(text[i]) && i + 1 < n && IsLow(text[i + 1])) {
            list.push_back(DealWithEmoCodePoint(text[i], i, text[i + 1], i + 1));
            ++i;
        } else {
            list.push_back(DealWithEmoCodePoint(text[i], i, -1, -1));
        }
    }
    const std::size_t surrogateEntries = list.size();
    // Tells whether the first pass already recorded the character at this index. That pass ran
    // left to right, so its part of the list is sorted and can be searched by halves. The
    // iterators are taken anew on each call because later additions may reallocate the list.
    auto addedBySurrogates = [&](int32_t firstIndex) {
        auto end = list.begin() + static_cast<std::ptrdiff_t>(surrogateEntries);
        auto it = std::lower_bound(list.begin(), end, firstIndex,
                                   [](const CodePoint& c, int32_t idx) { return c.FirstPointIndex < idx; });
        return it != end && it->FirstPointIndex == firstIndex;
    };

    // Joiners and variation selectors. The last code point seen (not U+200D) is kept as its
    // start only; its record is made when a U+FE0F needs it.
    int32_t last = -1;  // start of the last code point seen, -1 for the empty one
    auto record = [&](int32_t at) {
        return IsHigh(text[at]) && at + 1 < n && IsLow(text[at + 1])
                   ? DealWithEmoCodePoint(text[at], at, text[at + 1], at + 1)
                   : DealWithEmoCodePoint(text[at], at, -1, -1);
    };
    for (int32_t i = 0; i < n;) {
        const char16_t u = text[i];
        if (u == 0xFE0F) {
            // A character outside the surrogate range, such as U+2764, gets its record only here,
            // when a selector follows it. A selector with no character before it is not recorded,
            // but is kept as the last one seen.
            if (last >= 0 && record(last).EmojiPoint > 0) {
                if (!addedBySurrogates(last)) list.push_back(record(last));
                list.push_back(record(i));
                // Forgets the character, so that another selector cannot record it twice.
                last = -1;
            } else {
                last = i;
            }
            ++i;
        } else if (u == 0x200D) {
            // Leaves last as it is, so a selector after the joiner still finds the character
            // before it. For U+2764, U+200D, U+FE0F at 0, 1, 2 the records arrive in the order 1,
            // 0, 2.
            list.push_back(record(i));
            ++i;
        } else {
            last = i;
            i += IsHigh(u) && i + 1 < n && IsLow(text[i + 1]) ? 2 : 1;
        }
    }

    if (list.empty()) return std::u16string(text);
    // Two runs sorted by position each (surrogates, then joiners and selectors): one stable
    // merge; a selector's character found before an earlier joiner makes the second run
    // unsorted, which a stable sort of that run mends first.
    const auto byIndex = [](const CodePoint& a, const CodePoint& b) {
        return a.FirstPointIndex < b.FirstPointIndex;
    };
    const auto middle = list.begin() + static_cast<std::ptrdiff_t>(surrogateEntries);
    if (middle != list.end() && middle != list.begin()) {
        if (!std::is_sorted(middle, list.end(), byIndex)) std::stable_sort(middle, list.end(), byIndex);
        thread_local std::vector<CodePoint> merged;
        merged.clear();
        merged.reserve(list.size());
        std::merge(list.begin(), middle, middle, list.end(), std::back_inserter(merged), byIndex);
        // Swaps the contents only, so emojiCodePointList still points at the shared list, and the
        // old buffer is kept for the next merge.
        list.swap(merged);
    } else if (!std::is_sorted(list.begin(), list.end(), byIndex)) {
        std::stable_sort(list.begin(), list.end(), byIndex);
    }

    std::u16string out;
    out.reserve(text.size() + list.size() * (startTag.size() + endTag.size() + 6));
    bool open = false;
    int32_t copied = 0;  // text before this index is in the answer
    // With tags [ and ], the text Hi, 1F44D, 1F3FD and an exclamation mark becomes
    // Hi[1F44D_1F3FD]!. The first record copies Hi and opens the tag, the skin tone joins it and
    // closes it, and the rest is copied after the loop.
    for (std::size_t k = 0; k < list.size(); ++k) {
        const CodePoint& entry = list[k];
        const CodePoint prev = k > 0 ? list[k - 1] : EmptyCodePoint();
        const CodePoint next = k + 1 < list.size() ? list[k + 1] : EmptyCodePoint();
        if (open && Joins(prev, entry)) {
            out.push_back(u'_');
        } else {
            if (entry.FirstPointIndex > copied)
                out.append(text.substr(static_cast<std::size_t>(copied),
                                       static_cast<std::size_t>(entry.FirstPointIndex - copied)));
            out.append(startTag);
            open = true;
        }
        AppendHex(out, entry.EmojiPoint);
        copied = std::max(copied, EndIndex(entry) + 1);
        // The same test the next round makes on its previous record, so a tag stays open exactly
        // when the next record will continue it.
        if (!Joins(entry, next)) {
            out.append(endTag);
            open = false;
        }
    }
    if (open) out.append(endTag);
    if (copied < n) out.append(text.substr(static_cast<std::size_t>(copied)));
    return out;
}

std::string Foundation::ReplaceEmojiInStringWithTag(std::string_view originString, std::string_view startTag,
                                                    std::string_view endTag, bool keepEmojiCode) {
    const std::vector<EmojiCodePoint>* discarded = nullptr;
    return ReplaceEmojiInStringWithTagEx(originString, discarded, startTag, endTag, keepEmojiCode);
}

// The indices in the records count UTF-16 units of the converted text, not bytes of originString.
std::string Foundation::ReplaceEmojiInStringWithTagEx(std::string_view originString,
                                                      const std::vector<EmojiCodePoint>*& emojiCodePointList,
                                                      std::string_view startTag, std::string_view endTag,
                                                      bool keepEmojiCode) {
    using Engine::Utf16::FromUtf8;
    using Engine::Utf16::ToUtf8;
    return ToUtf8(ReplaceEmojiInStringWithTagEx(FromUtf8(originString), emojiCodePointList,
                                                FromUtf8(startTag), FromUtf8(endTag), keepEmojiCode));
}

}  // namespace Qvn::UI
