#pragma once
// The glue between the text widgets and the right-to-left fixer: when a text needs fixing,
// the split into segments ("\n" and "<clip/>" keep their places, each segment is fixed on
// its own), line breaking through the text generator before reordering, and the Arabic
// font and alignment substitutes. Main thread only: the pooled buffers and FontMap are shared.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/Runtime/UI/Component/RTL/CodePointBuffer.hpp"
#include "engine/UI/Font.hpp"
#include "engine/UI/Layout.hpp"
#include "engine/UI/TextGenerator.hpp"

namespace Qvn::UI {

class RTLSupport {
public:
    static constexpr int DefaultBufferSize = CodePointBuffer::DefaultBufferSize;
    static constexpr std::string_view FontFolderPath = "Assets/K5/Res/Common/Fonts";

    struct FontEntry {
        std::string fileName;
        std::shared_ptr<Engine::Font> font;  // empty until loaded
    };

    struct FixResult {
        std::string text;
        bool generateNewLines = false;
        bool serialOrder = false;
    };

    struct TagSpan {
        int start = 0;
        int end = 0;  // inclusive
    };

    // The current language is Arabic.
    static bool IsActive();
    static bool HasArabic(std::string_view text);
    static bool NeedFix(std::string_view text);

    static std::string Fix(std::string_view input, bool farsi = true, bool fixTextTags = true,
                           bool preserveNumbers = false, bool fixLigature = true);
    static void Fix(std::string_view input, CodePointBuffer& output, bool farsi = true,
                    bool fixTextTags = true, bool preserveNumbers = false, bool fixLigature = true);
    static FixResult Fix(std::string_view input, Engine::TextGenerator& textGenerator,
                         const Engine::TextGenerationSettings& generationSettings, bool farsi = true,
                         bool fixTextTags = true, bool preserveNumbers = false);

    static void FixRTL(std::string_view input, CodePointBuffer& output, bool farsi = true,
                       bool fixTextTags = true, bool preserveNumbers = false, bool fixLigature = true);
    static void FixRTL(const CodePointBuffer& input, CodePointBuffer& output, bool farsi = true,
                       bool fixTextTags = true, bool preserveNumbers = false, bool fixLigature = true);
    static bool FixLines(const CodePointBuffer& input, CodePointBuffer& output, bool farsi = true,
                         bool fixTextTags = true, bool preserveNumbers = false);
    static void FindTags(const CodePointBuffer* input, std::vector<TagSpan>* tags);

    static std::shared_ptr<Engine::Font> RemapFont(std::shared_ptr<Engine::Font> font);
    static Engine::TextAnchor RemapToRtlAlignment(Engine::TextAnchor alignment);

    // Font name -> (file name, loaded font), filled on first use.
    static std::map<std::string, FontEntry>& FontMap();
    // How RemapFont loads a font file: by default the raw file through the resource facade,
    // opened as an outline font. Tests and hosts may replace it; an empty function restores it.
    using FontLoader = std::function<std::shared_ptr<Engine::Font>(const std::string& path)>;
    static void SetFontLoaderForTests(FontLoader loader);
};

}  // namespace Qvn::UI
