/*
 * Turns logical-order text into display-order text in three stages: Fix splits it at line feeds
 * and clip markers, FixRTL shapes each segment, and FixLines reorders it line by line. The
 * overload with a text generator shapes first, lets the generator find where lines wrap, and
 * reorders only then, because wrapping has to follow reading order. Scratch buffers come from the
 * pool, and the diacritics taken out and put back within one FixRTL call travel through t_marks.
 * RemapFont works apart from this, on the cached entries of FontMap.
 */
#include "core/Runtime/UI/Component/RTL/RTLSupport.hpp"

#include <filesystem>

#include "core/Runtime/Localization/LocalizationMgr.hpp"
#include "core/Runtime/UI/Component/RTL/ArabicFixer.hpp"
#include "engine/Bundle/AssetObjects.hpp"
#include "engine/Text/Utf16.hpp"
#include "engine/UI/OutlineFont.hpp"
#include "resources/Runtime/Asset/ResourceMgr.hpp"

namespace Qvn::UI {
namespace {

constexpr std::u32string_view kClipMarker = U"<clip/>";

// Gives null both for a missing asset and for bytes that are no usable font; only the second case
// logs here.
std::shared_ptr<Engine::Font> LoadFontFile(const std::string& path) {
    auto asset = ResourceMgr::LoadResource<Engine::TextAsset>(path);
    if (!asset) return nullptr;
    auto bytes = asset->Bytes();
    std::string error;
    auto font = Engine::OutlineFont::Load(std::vector<std::uint8_t>(bytes.begin(), bytes.end()),
                                          std::filesystem::path(path).stem().string(), &error);
    if (!font) Engine::Log::Error("Font " + path + " cannot be used: " + error);
    return font;
}

RTLSupport::FontLoader& Loader() {
    static RTLSupport::FontLoader loader = LoadFontFile;
    return loader;
}

thread_local std::vector<ArabicFixer::Diacritic> t_marks;

}  // namespace

bool RTLSupport::IsActive() { return Localization::LocalizationMgr::IsArabic(); }

bool RTLSupport::HasArabic(std::string_view text) {
    for (char32_t cp : Engine::Utf16::CodePoints(text))
        if (ArabicFixer::IsArabicChar(cp)) return true;
    return false;
}

bool RTLSupport::NeedFix(std::string_view text) {
    if (text.empty()) return false;
    if (HasArabic(text)) return true;
    if (!IsActive()) return false;
    // Without an Arabic letter only the first colon decides, and only while the language is
    // Arabic: "HP: 5" and "HP :5" need fixing, "12:30" does not, and neither does a colon at the
    // very start.
    const auto i = text.find(':');
    if (i == std::string_view::npos || i < 1) return false;
    return text[i - 1] == ' ' || (i + 1 < text.size() && text[i + 1] == ' ');
}

std::string RTLSupport::Fix(std::string_view input, bool farsi, bool fixTextTags, bool preserveNumbers,
                            bool fixLigature) {
    if (input.empty() || !NeedFix(input)) return std::string(input);
    PooledBuffer output;
    Fix(input, *output, farsi, fixTextTags, preserveNumbers, fixLigature);
    return output->ToString();
}

void RTLSupport::Fix(std::string_view input, CodePointBuffer& output, bool farsi, bool fixTextTags,
                     bool preserveNumbers, bool fixLigature) {
    output.Clear();
    if (input.empty() || !NeedFix(input)) {
        output.SetText(input);
        return;
    }
    PooledBuffer working, segment, fixed;
    working->SetText(input);
    // Segments are fixed one by one, so a tag pair that spans a separator has to be closed and
    // reopened before the split.
    if (fixTextTags) ArabicFixer::BalanceTags(*working);
    const std::u32string_view all = working->View();
    const int n = working->Length();
    int start = 0;
    while (start < n) {
        int sep = start;
        int sepLength = 0;
        for (; sep < n; ++sep) {
            if (all[sep] == '\n') {
                sepLength = 1;
                break;
            }
            if (all[sep] == '<' && working->MatchesAt(sep, kClipMarker)) {
                sepLength = static_cast<int>(kClipMarker.size());
                break;
            }
        }
        // The separator stays out of the segment and is copied as it is: for "ab\ncd" the first
        // pass takes 0 to 2 and the next starts at 3.
        segment->SetRange(*working, start, sep - start);
        FixRTL(*segment, *fixed, farsi, fixTextTags, preserveNumbers, fixLigature);
        output.Append(*fixed);
        output.Append(all.substr(static_cast<std::size_t>(sep), static_cast<std::size_t>(sepLength)));
        start = sep + sepLength;
    }
}

void RTLSupport::FixRTL(std::string_view input, CodePointBuffer& output, bool farsi, bool fixTextTags,
                        bool preserveNumbers, bool fixLigature) {
    PooledBuffer in;
    in->SetText(input);
    FixRTL(*in, output, farsi, fixTextTags, preserveNumbers, fixLigature);
}

void RTLSupport::FixRTL(const CodePointBuffer& input, CodePointBuffer& output, bool farsi, bool fixTextTags,
                        bool preserveNumbers, bool fixLigature) {
    output.Clear();
    PooledBuffer working, shaped;
    working->Set(input);
    // The order matters. Marks come out so that Shape sees neighbouring letters side by side;
    // Shape keeps the length, so the recorded places still fit when the marks go back; the
    // ligature fill, which holds that length, can go only after that.
    ArabicFixer::RemoveDiacritics(*working, t_marks);
    ArabicFixer::Shape(*working, *shaped, preserveNumbers, farsi, fixTextTags);
    ArabicFixer::RestoreDiacritics(*shaped, t_marks);
    ArabicFixer::FixShaddaCombinations(*shaped);
    ArabicFixer::RemoveLigatureFill(*shaped);
    // Despite its name the flag decides on reordering: when false, the shaped text stays in
    // logical order.
    if (fixLigature)
        FixLines(*shaped, output, farsi, fixTextTags, preserveNumbers);
    else
        output.Set(*shaped);
    if (fixTextTags) ArabicFixer::FixTags(output);
}

RTLSupport::FixResult RTLSupport::Fix(std::string_view input, Engine::TextGenerator& textGenerator,
                                      const Engine::TextGenerationSettings& generationSettings, bool farsi,
                                      bool fixTextTags, bool preserveNumbers) {
    FixResult result;
    if (input.empty() || !NeedFix(input)) {
        result.text = std::string(input);
        return result;
    }
    PooledBuffer shaped, line, lineOut, output;
    Fix(input, *shaped, farsi, fixTextTags, preserveNumbers, false);
    std::vector<TagSpan> spans;
    std::vector<int> unitToIndex;  // UTF-16 unit -> code point of the line
    const std::u32string_view all = shaped->View();
    std::size_t start = 0;
    bool first = true;
    while (start <= all.size()) {
        const auto lf = all.find(U'\n', start);
        const std::size_t end = lf == std::u32string_view::npos ? all.size() : lf;
        if (!first) output->Append(U'\n');
        first = false;
        if (end > start) {
            line->SetRange(*shaped, static_cast<int>(start), static_cast<int>(end - start));
            textGenerator.Populate(line->ToString(), generationSettings);
            const auto& lines = textGenerator.Lines();
            if (lines.size() > 1) {
                FindTags(&*line, &spans);
                unitToIndex.clear();
                // The generator counts UTF-16 units, the buffer code points. With a, an emoji
                // above U+FFFF and b the table is 0, 1, 2, 2, 3: the second half of the pair
                // points past the emoji.
                for (int k = 0; k < line->Length(); ++k) {
                    unitToIndex.push_back(k);
                    if (line->Get(k) > 0xFFFF) unitToIndex.push_back(k + 1);
                }
                unitToIndex.push_back(line->Length());
                for (std::size_t k = lines.size() - 1; k >= 1; --k) {
                    const int unit = lines[k].startCharIdx;
                    if (unit <= 0 || unit >= static_cast<int>(unitToIndex.size())) continue;
                    // The break goes before the character that ends the previous line: if "ab cd"
                    // wraps at c, index 3, p is 2 and the space moves to the next line.
                    int p = unitToIndex[static_cast<std::size_t>(unit)] - 1;
                    // A break inside a tag would split it, so it moves to the tag's start; p equal
                    // to span.start already lies before the tag.
                    for (const TagSpan& span : spans) {
                        if (span.start < p && p <= span.end) {
                            p = span.start;
                            break;
                        }
                    }
                    if (p >= 1) line->Insert(p, U'\n');
                }
                // The new breaks can fall between an opening tag and its closing tag, and each
                // line is reordered on its own.
                ArabicFixer::BalanceTags(*line);
                result.generateNewLines = true;
            }
            // FixLines appends, and reads a non-empty output as a sign that a line feed is due.
            lineOut->Clear();
            result.serialOrder |= FixLines(*line, *lineOut, farsi, fixTextTags, preserveNumbers);
            output->Append(*lineOut);
        }
        if (lf == std::u32string_view::npos) break;
        start = lf + 1;
    }
    shaped->Set(*output);
    if (fixTextTags) ArabicFixer::FixTags(*shaped);
    result.text = shaped->ToString();
    return result;
}

bool RTLSupport::FixLines(const CodePointBuffer& input, CodePointBuffer& output, bool farsi, bool fixTextTags,
                          bool preserveNumbers) {
    (void)farsi;
    (void)preserveNumbers;
    bool serial = false;
    PooledBuffer piece;
    const std::u32string_view all = input.View();
    std::size_t start = 0;
    while (start <= all.size()) {
        const auto lf = all.find(U'\n', start);
        const std::size_t end = lf == std::u32string_view::npos ? all.size() : lf;
        if (!output.Empty()) output.Append(U'\n');
        piece->SetRange(input, static_cast<int>(start), static_cast<int>(end - start));
        serial |= ArabicFixer::Reorder(*piece, output, fixTextTags);
        if (lf == std::u32string_view::npos) break;
        start = lf + 1;
    }
    return serial;
}

void RTLSupport::FindTags(const CodePointBuffer* input, std::vector<TagSpan>* tags) {
    if (!input || !tags) return;
    tags->clear();
    int start = 0, end = 0, length = 0;
    // Spans hold the rich tags first and the link tags after them, so the list is not sorted as a
    // whole.
    for (int from = 0; ArabicFixer::FindNextTag(*input, from, start, end); from = end + 1)
        tags->push_back({start, end});
    for (int from = 0; ArabicFixer::FindNextLinkTag(*input, from, start, length); from = start + length)
        tags->push_back({start, start + length - 1});
}

std::map<std::string, RTLSupport::FontEntry>& RTLSupport::FontMap() {
    static std::map<std::string, FontEntry> map = {
        {"K5Burbank", {"SFArabicRounded-Regular.ttf", nullptr}},
        {"K5Noto", {"SFArabic-Regular.ttf", nullptr}},
    };
    return map;
}

void RTLSupport::SetFontLoaderForTests(FontLoader loader) {
    // Fonts already held in FontMap stay; the new loader serves only entries still empty.
    Loader() = loader ? std::move(loader) : LoadFontFile;
}

std::shared_ptr<Engine::Font> RTLSupport::RemapFont(std::shared_ptr<Engine::Font> font) {
    if (!font) return font;
    auto& map = FontMap();
    auto it = map.find(font->Name());
    if (it == map.end()) return font;
    if (it->second.font) return it->second.font;
    // A failed load leaves the entry empty: the caller gets null and the next call tries again.
    it->second.font = Loader()(std::string(FontFolderPath) + "/" + it->second.fileName);
    return it->second.font;
}

Engine::TextAnchor RTLSupport::RemapToRtlAlignment(Engine::TextAnchor alignment) {
    // Centred and right-aligned anchors pass through, so applying this twice changes nothing more.
    switch (alignment) {
        case Engine::TextAnchor::UpperLeft:
            return Engine::TextAnchor::UpperRight;
        case Engine::TextAnchor::MiddleLeft:
            return Engine::TextAnchor::MiddleRight;
        case Engine::TextAnchor::LowerLeft:
            return Engine::TextAnchor::LowerRight;
        default:
            return alignment;
    }
}

}  // namespace Qvn::UI
