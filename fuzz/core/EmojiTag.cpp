// Emoji tagging on arbitrary UTF-16 (lone surrogates included): every unit that is not a
// collected code point comes out once and in order, and every collected one sits in a tag.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/Runtime/UI/Component/Emoji/Foundation.hpp"
#include "fuzz/FuzzSupport.hpp"

using Qvn::UI::Foundation;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 16384) return 0;
    std::u16string text;
    for (size_t i = 0; i + 1 < size; i += 2)
        text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    const std::vector<Foundation::EmojiCodePoint>* list = nullptr;
    // Markers that the input does not hold let the check tell tags from text.
    constexpr char16_t kOpen = 1, kClose = 2;
    if (text.find(kOpen) != std::u16string::npos || text.find(kClose) != std::u16string::npos) {
        (void)Foundation::ReplaceEmojiInStringWithTag(text, u"[0#", u"]");
        return 0;
    }
    const std::u16string out = Foundation::ReplaceEmojiInStringWithTagEx(text, list, std::u16string(1, kOpen),
                                                                         std::u16string(1, kClose));
    std::vector<bool> collected(text.size(), false);
    for (const auto& cp : *list) {
        if (cp.FirstPointIndex < 0 || cp.FirstPointIndex >= static_cast<int>(text.size())) __builtin_trap();
        collected[static_cast<size_t>(cp.FirstPointIndex)] = true;
        if (cp.LastPointIndex >= 0) collected[static_cast<size_t>(cp.LastPointIndex)] = true;
    }
    std::u16string outside, expected;
    bool inTag = false;
    for (char16_t u : out) {
        if (u == kOpen) {
            if (inTag) __builtin_trap();
            inTag = true;
        } else if (u == kClose) {
            if (!inTag) __builtin_trap();
            inTag = false;
        } else if (!inTag) {
            outside.push_back(u);
        }
    }
    if (inTag) __builtin_trap();
    for (size_t i = 0; i < text.size(); ++i)
        if (!collected[i]) expected.push_back(text[i]);
    if (outside != expected) __builtin_trap();
    return 0;
}
