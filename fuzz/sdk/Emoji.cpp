// Emoji tagging of chat text from other players, on arbitrary UTF-16 (lone surrogates,
// joiners, selectors): nothing is read out of range, every item is one code point of a
// tag, and the text outside the items comes out unchanged and in order.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sdk/core/Device/Foundation.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::u16string text;
    for (size_t i = 0; i + 1 < size; i += 2)
        text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    const char16_t start = 0xE000, end = 0xE001;  // tags that the input does not hold
    for (char16_t& u : text) {
        if (u == start || u == end) u = u'x';
    }
    std::vector<Zel::EmojiCodePoint> items;
    const std::u16string out = Zel::Foundation::ReplaceEmojiInStringWithTagEx(
        text, &items, std::u16string(1, start), std::u16string(1, end), false);

    std::vector<bool> inItem(text.size(), false);
    for (const auto& item : items) {
        if (item.FirstPointIndex < 0 || static_cast<size_t>(item.FirstPointIndex) >= text.size())
            __builtin_trap();
        inItem[static_cast<size_t>(item.FirstPointIndex)] = true;
        if (item.LastPointIndex >= 0) {
            if (static_cast<size_t>(item.LastPointIndex) != static_cast<size_t>(item.FirstPointIndex) + 1)
                __builtin_trap();
            inItem[static_cast<size_t>(item.LastPointIndex)] = true;
        }
    }
    std::u16string plainIn, plainOut;
    for (size_t i = 0; i < text.size(); ++i) {
        if (!inItem[i]) plainIn.push_back(text[i]);
    }
    size_t codes = 0;
    bool inTag = false;
    for (char16_t u : out) {
        if (u == start) {
            if (inTag) __builtin_trap();
            inTag = true;
            ++codes;
        } else if (u == end) {
            if (!inTag) __builtin_trap();
            inTag = false;
        } else if (inTag) {
            if (u == u'_') ++codes;
        } else {
            plainOut.push_back(u);
        }
    }
    if (inTag) __builtin_trap();
    if (plainIn != plainOut) __builtin_trap();
    if (codes != items.size()) __builtin_trap();
    return 0;
}
