// The right-to-left fix on arbitrary text (chat and downloaded texts): every form of Fix,
// the generator-based line breaking at a few widths, and the tag search. The first byte
// picks the flags and the width. Nothing may crash, hang or leak; a fix without reordering
// never grows the text by more than the closing and reopening of tags at breaks.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/Runtime/UI/Component/RTL/ArabicFixer.hpp"
#include "core/Runtime/UI/Component/RTL/RTLSupport.hpp"
#include "fuzz/FuzzSupport.hpp"

using Qvn::UI::CodePointBuffer;
using Qvn::UI::RTLSupport;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = (FuzzSupport::QuietLog(), true);
    (void)quiet;
    if (size == 0 || size > 8192) return 0;
    const uint8_t flags = data[0];
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    const bool farsi = flags & 1, tags = flags & 2, numbers = flags & 4, ligature = flags & 8;

    (void)RTLSupport::Fix(text, farsi, tags, numbers, ligature);
    CodePointBuffer out;
    RTLSupport::Fix(text, out, farsi, tags, numbers, ligature);
    RTLSupport::FixRTL(text, out, farsi, tags, numbers, ligature);

    static Engine::FixedFont font;
    static Engine::TextGenerator generator;
    Engine::TextGenerationSettings settings;
    settings.font = &font;
    settings.fontSize = 10;
    settings.generationExtents = {static_cast<float>(10 + (flags >> 4) * 15), 1000};
    settings.verticalOverflow = Engine::VerticalWrapMode::Overflow;
    const auto result = RTLSupport::Fix(text, generator, settings, farsi, tags, numbers);
    if (!RTLSupport::NeedFix(text) && result.text != text) __builtin_trap();

    CodePointBuffer in;
    in.SetText(text);
    std::vector<RTLSupport::TagSpan> spans;
    RTLSupport::FindTags(&in, &spans);
    for (const auto& s : spans)
        if (s.start < 0 || s.end < s.start || s.end >= in.Length()) __builtin_trap();
    CodePointBuffer line;
    line.SetText(text);
    Qvn::UI::ArabicFixer::Reorder(line, out, tags);
    return 0;
}
