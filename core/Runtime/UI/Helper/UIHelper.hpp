#pragma once
// Static UI helpers: rich-text truncation by display width, the pixel-width trim, the number
// roll-up, and the duration and date formatters of the windows. Main thread only (the
// truncation reuses one scratch list of tag pairs).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/Runtime/UI/Helper/TagNodes.hpp"
#include "engine/Text/DateTime.hpp"
#include "engine/UI/Text.hpp"

namespace Qvn::UI {

class QvnText;

class UIHelper {
public:
    using TagNodes = Qvn::UI::TagNodes;

    // ---- text effects ----
    static constexpr float I_LIKE = 0.425f;
    static constexpr float UPPER_CASE = 1.3f;
    static constexpr char16_t CHS_START = 0x4E00;
    static constexpr char16_t CHS_END = 0x9FBB;
    static constexpr float CHS_LEN = 1.6f;
    static constexpr float EmojiByteLen = 1.6f;

    // The display width of one UTF-16 unit.
    static float DisplayLen(char16_t unit);
    // True and ret = the cut text when source is wider than displayLen units; false and
    // ret = source when it fits. A negative displayLen logs "Illegal arguments".
    static bool TruncateStringWithLength(std::string_view source, int displayLen, std::string& ret);
    // The longest prefix of input that fits maxWidth pixels in the label's font and size,
    // the last character kept when it overshoots by no more than the room it had.
    static std::string StripText(Engine::Text* text, std::string_view input, int maxWidth);
    // Counts the label from originNum to targetNum in five steps 0.1 s apart (a routine of
    // the framework's runner). Nothing for a null label.
    static void AddNum(Engine::Text* text, int64_t originNum, int64_t targetNum);

    static void ParseTagPositions(std::u16string_view source, std::vector<TagNodes>& nodes) {
        TagPairs::ParseTagPositions(source, nodes);
    }
};

}  // namespace Qvn::UI
