#pragma once
// Emoji tagging: every emoji sequence of a text becomes startTag + its code points in
// upper-case hexadecimal joined by "_" + endTag ("[0#1F600]", "[0#2764_FE0F]"). The code
// points that count are the surrogate units (each pair one code point), U+200D, U+FE0F and
// the character U+FE0F follows; a sequence is joined by U+200D, U+FE0F and the skin-tone
// modifiers U+1F3FB..U+1F3FF. Works on UTF-16 units, so any caller holding UTF-16 can use it.
//
// Text outside the code points is copied in place; nothing is lost or repeated: an entry
// that would join a tag but has no open tag before it, or has text between it and the tag,
// opens a tag of its own, and a tag still open at the end is closed. A lone surrogate stands
// alone as a one-unit code point. Main thread only: the list of code points is shared.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Qvn::UI {

class Foundation {
public:
    struct EmojiCodePoint {
        int32_t FirstPoint = -1;
        int32_t FirstPointIndex = -1;
        int32_t LastPoint = -1;
        int32_t LastPointIndex = -1;
        int32_t EmojiPoint = -1;
        int32_t Length = -1;
        bool operator==(const EmojiCodePoint&) const = default;
    };

    // The expression the surrogate scan matches: one surrogate unit.
    static constexpr std::string_view Pattern = "\\p{Cs}";

    static std::u16string ReplaceEmojiInStringWithTag(std::u16string_view originString,
                                                      std::u16string_view startTag = u"",
                                                      std::u16string_view endTag = u"",
                                                      bool keepEmojiCode = true);
    // emojiCodePointList receives the shared list, sorted by FirstPointIndex, valid until the next call.
    static std::u16string ReplaceEmojiInStringWithTagEx(
        std::u16string_view originString, const std::vector<EmojiCodePoint>*& emojiCodePointList,
        std::u16string_view startTag = u"", std::u16string_view endTag = u"", bool keepEmojiCode = true);
    // UTF-8 forms of the same.
    static std::string ReplaceEmojiInStringWithTag(std::string_view originString,
                                                   std::string_view startTag = "",
                                                   std::string_view endTag = "", bool keepEmojiCode = true);
    static std::string ReplaceEmojiInStringWithTagEx(std::string_view originString,
                                                     const std::vector<EmojiCodePoint>*& emojiCodePointList,
                                                     std::string_view startTag = "",
                                                     std::string_view endTag = "", bool keepEmojiCode = true);

    static EmojiCodePoint DealWithEmoCodePoint(int32_t firstChar, int32_t firstIndex, int32_t lastChar,
                                               int32_t lastIndex);
    static EmojiCodePoint EmptyCodePoint() { return {}; }

    static const std::vector<EmojiCodePoint>& EmojiCodePointList();
};

}  // namespace Qvn::UI
