#pragma once
// The right-to-left shaping and reordering of Arabic and Persian text, on fribidi.
//
// Shaping gives each letter its contextual presentation form (and lam-alef ligatures);
// reordering lays one line out for display in a right-to-left paragraph through the
// bidirectional algorithm, with brackets mirrored. Rich-text tags ("<b>", "<color=...>",
// "</size>", "<quad .../>") and link tags ("[-12#name]") travel as single units and are
// written forwards; a "<ltr>...</ltr>" run is written as its inner text in its own order
// (an isolate), and "<cut/>" ends the left-to-right run before it; neither marker is written.
// Tag repair then swaps the opening and closing tags that reordering put the wrong way round.
//
// Every operation takes any input: unpaired tags, broken markers and long lines never fail.
// Main thread only.

#include <string_view>
#include <vector>

#include "core/Runtime/UI/Component/RTL/CodePointBuffer.hpp"

namespace Qvn::UI {

class ArabicFixer {
public:
    // The error line of a tag pairing failure (followed by the failure's message).
    static constexpr std::string_view PairingErrorPrefix = "阿语富文本标记配对异常: ";

    struct Diacritic {
        int index = 0;  // in the buffer before removal
        char32_t cp = 0;
    };

    // U+0600..U+06FF, U+0870..U+089F, U+08A0..U+08FF, U+FB50..U+FDFF, U+FE70..U+FEFF.
    static bool IsArabicChar(char32_t unit);
    // The Arabic marks taken out around shaping (harakat, superscript alef, Quranic marks).
    static bool IsDiacritic(char32_t cp);

    static void RemoveDiacritics(CodePointBuffer& buffer, std::vector<Diacritic>& removed);
    // Puts the marks back at their old places into a buffer of the stripped length.
    static void RestoreDiacritics(CodePointBuffer& buffer, const std::vector<Diacritic>& removed);
    // Shadda with a following (or preceding) fatha, damma, kasra, dammatan, kasratan or
    // superscript alef becomes the combined form (U+FC5E..U+FC63).
    static void FixShaddaCombinations(CodePointBuffer& buffer);

    // Presentation forms into output (same length as input: the second letter of a lam-alef
    // ligature becomes kLigatureFill, see RemoveLigatureFill). Digits become Persian
    // (farsi) or Arabic-Indic digits unless preserveNumbers; with fixTextTags, tags are left
    // alone and do not break the joining of the letters around them.
    static void Shape(const CodePointBuffer& input, CodePointBuffer& output, bool preserveNumbers, bool farsi,
                      bool fixTextTags);
    static constexpr char32_t kLigatureFill = 0x110000;
    static void RemoveLigatureFill(CodePointBuffer& buffer);

    // Appends the display form of one line (no line feed in it) to output. The answer tells
    // whether the display order differs from the logical order.
    static bool Reorder(const CodePointBuffer& line, CodePointBuffer& output, bool fixTextTags);

    // Swaps back the opening and closing tags of each line that reordering turned round.
    static void FixTags(CodePointBuffer& buffer);
    // Closes every tag still open at a "\n", "<cut/>" or "<clip/>" before it and reopens it
    // after. An unpaired closing tag logs the pairing error and ends the balancing there.
    static void BalanceTags(CodePointBuffer& buffer);

    // The next rich-text tag at or after from: '<', an optional '/', a letter, then anything
    // but '<' and '>' up to '>'. end is the index of its '>'.
    static bool FindNextTag(const CodePointBuffer& buffer, int from, int& start, int& end);
    // The next link tag at or after from: "[-", digits, '#', at least one character, ']'.
    static bool FindNextLinkTag(const CodePointBuffer& buffer, int from, int& start, int& length);
    // The length of the tag (rich or link) starting exactly at index, or 0.
    static int TagLengthAt(const CodePointBuffer& buffer, int index, bool richTags);
};

}  // namespace Qvn::UI
