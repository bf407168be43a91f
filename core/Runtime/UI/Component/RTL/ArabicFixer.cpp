/*
 * Prepares text with Arabic letters for a renderer that draws characters from left to right, while
 * keeping rich tags and link tags whole. Shape replaces letters by their joined forms and keeps
 * the length of the text, so indices taken before it still fit; RemoveLigatureFill then drops the
 * cells that ligatures left over. Reorder puts a line into visual order, which can turn tag pairs
 * round, and FixTags swaps them back line by line. BalanceTags makes tag pairs end and restart at
 * line breaks and cut markers. The scratch buffers of Shape and Reorder are kept per thread and
 * refilled on each call.
 */
#include "core/Runtime/UI/Component/RTL/ArabicFixer.hpp"

#include <fribidi.h>

#include <string>

#include "engine/Log.hpp"

namespace Qvn::UI {
namespace {

// kObject stands for a whole tag or left-to-right stretch during the bidi pass, where it is a
// neutral character. The isolate pair keeps such a stretch from affecting the direction of its
// surroundings.
constexpr char32_t kLri = 0x2066, kPdi = 0x2069, kRlm = 0x200F, kObject = 0xFFFC;
constexpr std::u32string_view kLtrOpen = U"<ltr>", kLtrClose = U"</ltr>", kCut = U"<cut/>",
                              kClip = U"<clip/>";

bool IsAsciiLetter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char32_t c) { return c >= '0' && c <= '9'; }

// Returns the length with both angle brackets, or 0 when no tag starts at i. A letter must follow
// '<' or '</', so "<b>" gives 3 and "</b>" gives 4, while "<3" or "a < b" remain plain text.
int RichTagLength(std::u32string_view s, int i) {
    const int n = static_cast<int>(s.size());
    if (i < 0 || i >= n || s[i] != '<') return 0;
    int j = i + 1;
    if (j < n && s[j] == '/') ++j;
    if (j >= n || !IsAsciiLetter(s[j])) return 0;
    // Stops at the next '<' as well, so scanning every '<' of a text stays linear.
    for (int k = j + 1; k < n; ++k) {
        if (s[k] == '>') return k - i + 1;
        if (s[k] == '<') return 0;
    }
    return 0;
}

// The head of a link tag at i ("[-", digits, '#'): the index just after '#', or -1.
int LinkHeadEnd(std::u32string_view s, int i) {
    const int n = static_cast<int>(s.size());
    if (i + 1 >= n || s[i] != '[' || s[i + 1] != '-') return -1;
    int j = i + 2;
    while (j < n && IsDigit(s[j])) ++j;
    // The digits may be missing: "[-#" is accepted as well as "[-12#", for which the result is 5.
    if (j >= n || s[j] != '#') return -1;
    return j + 1;
}

// Finds ']' from an index, remembering the last answer so that a scan over a whole text
// (many heads, few closers) stays linear.
struct CloseFinder {
    std::u32string_view s;
    int known = -2;  // last found ']' (-1: none at or after knownFrom)
    int knownFrom = 0;
    int From(int from) {
        // The first ']' found from knownFrom is also the first from any later start up to it, and
        // a failed search stays failed further on. A start before knownFrom is searched afresh.
        if (known != -2 && from >= knownFrom && (known == -1 || known >= from)) return known;
        const auto at = s.find(U']', static_cast<std::size_t>(from));
        known = at == std::u32string_view::npos ? -1 : static_cast<int>(at);
        knownFrom = from;
        return known;
    }
};

int LinkTagLength(std::u32string_view s, int i, CloseFinder& closes) {
    const int body = LinkHeadEnd(s, i);
    if (body < 0 || body >= static_cast<int>(s.size())) return 0;
    // For "[-12#ab]" the body starts at 5, the search at 6 finds the bracket at 7, and the length
    // is 8. In "[-1#]" the bracket right after '#' counts as the name, so a further one is needed.
    const int close = closes.From(body + 1);  // the name has at least one character
    return close < 0 ? 0 : close - i + 1;
}

struct TagInfo {
    std::u32string_view name;
    bool closing = false;
    bool selfClosing = false;
};

// Expects a whole tag as measured by RichTagLength. The name ends at '=', a space, '/' or '>', so
// "<color=red>" and "</color>" both yield "color" and can be paired. It is a view into the tag's
// text and lives no longer than that text.
TagInfo ParseTag(std::u32string_view tag) {
    TagInfo info;
    std::size_t j = 1;
    if (j < tag.size() && tag[j] == '/') {
        info.closing = true;
        ++j;
    }
    std::size_t k = j;
    while (k < tag.size() && tag[k] != '=' && tag[k] != ' ' && tag[k] != '>' && tag[k] != '/') ++k;
    info.name = tag.substr(j, k - j);
    info.selfClosing = tag.size() >= 2 && tag[tag.size() - 2] == '/';
    return info;
}

std::u32string ClosingOf(std::u32string_view name) {
    std::u32string out = U"</";
    out += name;
    out += U">";
    return out;
}

std::string Utf8(std::u32string_view s) {
    CodePointBuffer b;
    b.Append(s);
    return b.ToString();
}

// Swaps the turned-round pairs of one line: a closing tag with no opening tag before it
// takes the text of the next matching opening tag, which becomes the closing tag.
void RepairLine(std::u32string_view line, std::u32string& out) {
    struct Span {
        int start, length;
        TagInfo info;
        std::u32string replacement;
        bool replaced = false;
    };
    std::vector<Span> tags;
    const int n = static_cast<int>(line.size());
    for (int i = 0; i < n;) {
        const int len = RichTagLength(line, i);
        if (len == 0) {
            ++i;
            continue;
        }
        tags.push_back({i,
                        len,
                        ParseTag(line.substr(static_cast<std::size_t>(i), static_cast<std::size_t>(len))),
                        {},
                        false});
        i += len;
    }
    std::vector<int> open, pending;  // indices into tags
    for (int t = 0; t < static_cast<int>(tags.size()); ++t) {
        Span& tag = tags[t];
        if (tag.info.selfClosing) continue;
        if (tag.info.closing) {
            bool matched = false;
            // A closing tag takes the latest open tag of its name, even if others were opened in
            // between. Pairs already in the right order are thus left as they are.
            for (int k = static_cast<int>(open.size()) - 1; k >= 0; --k) {
                if (tags[open[k]].info.name == tag.info.name) {
                    open.erase(open.begin() + k);
                    matched = true;
                    break;
                }
            }
            if (!matched) pending.push_back(t);
            continue;
        }
        bool paired = false;
        // Searching from the latest pending closer handles nesting. In "</color>x<color=red>" the
        // first tag waits, then receives the text "<color=red>", and the second becomes
        // "</color>"; the attribute moves along with the opening tag.
        for (int k = static_cast<int>(pending.size()) - 1; k >= 0; --k) {
            Span& closer = tags[pending[k]];
            if (closer.info.name != tag.info.name) continue;
            closer.replacement =
                line.substr(static_cast<std::size_t>(tag.start), static_cast<std::size_t>(tag.length));
            closer.replaced = true;
            tag.replacement = ClosingOf(tag.info.name);
            tag.replaced = true;
            pending.erase(pending.begin() + k);
            paired = true;
            break;
        }
        if (!paired) open.push_back(t);
    }
    // Rebuilds the line from the spans: text between tags is copied as it is, and swapped tags are
    // written from their replacement.
    int at = 0;
    for (const Span& tag : tags) {
        out.append(line.substr(static_cast<std::size_t>(at), static_cast<std::size_t>(tag.start - at)));
        if (tag.replaced)
            out += tag.replacement;
        else
            out.append(
                line.substr(static_cast<std::size_t>(tag.start), static_cast<std::size_t>(tag.length)));
        at = tag.start + tag.length;
    }
    out.append(line.substr(static_cast<std::size_t>(at)));
}

}  // namespace

bool ArabicFixer::IsArabicChar(char32_t c) {
    return (c >= 0x0600 && c <= 0x06FF) || (c >= 0x0870 && c <= 0x089F) || (c >= 0x08A0 && c <= 0x08FF) ||
           (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);
}

// The gaps between 0x06D6 and 0x06ED are signs and small letters that take up space of their own,
// so they stay in the text.
bool ArabicFixer::IsDiacritic(char32_t c) {
    return (c >= 0x064B && c <= 0x065F) || c == 0x0670 || (c >= 0x06D6 && c <= 0x06DC) ||
           (c >= 0x06DF && c <= 0x06E4) || c == 0x06E7 || c == 0x06E8 || (c >= 0x06EA && c <= 0x06ED);
}

void ArabicFixer::RemoveDiacritics(CodePointBuffer& buffer, std::vector<Diacritic>& removed) {
    removed.clear();
    std::u32string& d = buffer.Data();
    std::size_t w = 0;
    for (std::size_t r = 0; r < d.size(); ++r) {
        if (IsDiacritic(d[r]))
            removed.push_back({static_cast<int>(r), d[r]});
        else
            d[w++] = d[r];
    }
    d.resize(w);
}

// Copies letters until the output has reached a mark's old index, then inserts the mark. This fits
// as long as the letters have kept their number and order since the removal, so it must come
// before RemoveLigatureFill shortens the text. Marks beyond the end are appended.
void ArabicFixer::RestoreDiacritics(CodePointBuffer& buffer, const std::vector<Diacritic>& removed) {
    if (removed.empty()) return;
    std::u32string& d = buffer.Data();
    std::u32string out;
    out.reserve(d.size() + removed.size());
    std::size_t r = 0;
    for (const Diacritic& mark : removed) {
        while (out.size() < static_cast<std::size_t>(mark.index) && r < d.size()) out.push_back(d[r++]);
        out.push_back(mark.cp);
    }
    out.append(d, r, std::u32string::npos);
    d.swap(out);
}

void ArabicFixer::FixShaddaCombinations(CodePointBuffer& buffer) {
    auto combined = [](char32_t vowel) -> char32_t {
        switch (vowel) {
            case 0x064C:
                return 0xFC5E;  // dammatan
            case 0x064D:
                return 0xFC5F;  // kasratan
            case 0x064E:
                return 0xFC60;  // fatha
            case 0x064F:
                return 0xFC61;  // damma
            case 0x0650:
                return 0xFC62;  // kasra
            case 0x0670:
                return 0xFC63;  // superscript alef
            default:
                return 0;
        }
    };
    std::u32string& d = buffer.Data();
    std::size_t w = 0;
    for (std::size_t r = 0; r < d.size(); ++r) {
        if (r + 1 < d.size()) {
            char32_t form = 0;
            // Shadda (0x0651) and the vowel may come in either order: 0x0651 0x064E and 0x064E
            // 0x0651 both become 0xFC60. The pair shrinks to one character, so indices saved
            // earlier no longer fit after this.
            if (d[r] == 0x0651) form = combined(d[r + 1]);
            if (!form && d[r + 1] == 0x0651) form = combined(d[r]);
            if (form) {
                d[w++] = form;
                ++r;
                continue;
            }
        }
        d[w++] = d[r];
    }
    d.resize(w);
}

void ArabicFixer::Shape(const CodePointBuffer& input, CodePointBuffer& output, bool preserveNumbers,
                        bool farsi, bool fixTextTags) {
    // Starting from a copy lets skipped tags stay in place; the loop at the end overwrites just
    // the characters that went through shaping.
    output.Set(input);
    const std::u32string_view in = input.View();
    const int n = input.Length();
    if (n == 0) return;
    thread_local std::vector<FriBidiChar> str;
    thread_local std::vector<int> pos;
    str.clear();
    pos.clear();
    CloseFinder closes{in};
    for (int i = 0; i < n;) {
        if (fixTextTags) {
            // Without fixTextTags a rich tag is ordinary text here, and its digits are converted
            // like any others.
            if (const int len = RichTagLength(in, i)) {
                i += len;  // tags neither join nor break the joining around them
                continue;
            }
        }
        if (const int len = LinkTagLength(in, i, closes)) {
            for (int k = i; k < i + len; ++k) {
                str.push_back(in[k]);
                // The offset of one keeps index 0 distinguishable from a plain character: 0 is
                // stored as -1 and 4 as -5, and -1 - pos gives the index back.
                pos.push_back(-1 - k);  // shaped, but its digits stay
            }
            i += len;
            continue;
        }
        str.push_back(in[i]);
        pos.push_back(i);
        ++i;
    }
    const auto len = static_cast<FriBidiStrIndex>(str.size());
    if (len == 0) return;
    thread_local std::vector<FriBidiCharType> types;
    thread_local std::vector<FriBidiBracketType> brackets;
    thread_local std::vector<FriBidiLevel> levels;
    thread_local std::vector<FriBidiArabicProp> joining;
    types.resize(str.size());
    brackets.resize(str.size());
    levels.resize(str.size());
    joining.resize(str.size());
    fribidi_get_bidi_types(str.data(), len, types.data());
    fribidi_get_bracket_types(str.data(), len, types.data(), brackets.data());
    // The paragraph is taken as right-to-left whatever its first letter is, as in Reorder, so both
    // work with the same base direction.
    FriBidiParType base = FRIBIDI_PAR_RTL;
    if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), len, &base, levels.data()) == 0)
        return;  // out of memory in fribidi: leave the text unshaped
    fribidi_get_joining_types(str.data(), len, joining.data());
    // Joining needs the levels as well as the joining types, and shaping needs the joined result,
    // so these calls must stay in this order.
    fribidi_join_arabic(types.data(), len, levels.data(), joining.data());
    thread_local std::vector<FriBidiChar> original;
    original.assign(str.begin(), str.end());
    // These flags ask for presentation forms and ligatures but not for mirrored brackets, which
    // Reorder handles.
    fribidi_shape(FRIBIDI_FLAGS_ARABIC, levels.data(), len, joining.data(), str.data());
    std::u32string& out = output.Data();
    for (std::size_t k = 0; k < str.size(); ++k) {
        const bool inLink = pos[k] < 0;
        const int at = inLink ? -1 - pos[k] : pos[k];
        char32_t c = str[k];
        // A ligature fills one cell and leaves a fill character in the other. Comparing with the
        // original keeps a character of that value that was already in the input from being
        // removed later.
        if (c == FRIBIDI_CHAR_FILL && original[k] != FRIBIDI_CHAR_FILL) c = kLigatureFill;
        // Hamza joins nothing, so fribidi leaves it; it still has an isolated form.
        if (c == 0x0621) c = 0xFE80;
        // '3' becomes 0x0663, or 0x06F3 for farsi. Link digits stay ASCII, so LinkHeadEnd can
        // still recognise the tag afterwards.
        if (!preserveNumbers && !inLink && IsDigit(c)) c = (farsi ? 0x06F0 : 0x0660) + (c - '0');
        out[static_cast<std::size_t>(at)] = c;
    }
}

void ArabicFixer::RemoveLigatureFill(CodePointBuffer& buffer) {
    std::u32string& d = buffer.Data();
    std::erase(d, kLigatureFill);
}

// Appends to output without clearing it. The result tells whether any unit changed place; mirrored
// characters or dropped markers alone do not count. An empty line appends nothing, and if fribidi
// fails the line is appended unchanged; both return false.
bool ArabicFixer::Reorder(const CodePointBuffer& line, CodePointBuffer& output, bool fixTextTags) {
    const std::u32string_view in = line.View();
    const int n = line.Length();
    if (n == 0) return false;
    // A stretch of the input that moves as one piece: a single character, a whole tag, or the text
    // inside an ltr pair.
    struct Unit {
        int start, length;
    };
    thread_local std::vector<Unit> units;
    thread_local std::vector<FriBidiChar> str;
    thread_local std::vector<int> unitOf;  // -1: a marker of ours, not written
    units.clear();
    str.clear();
    unitOf.clear();
    auto add = [](char32_t c, int unit) {
        str.push_back(c);
        unitOf.push_back(unit);
    };
    CloseFinder closes{in};
    int noLtrCloseFrom = n + 1;  // no "</ltr>" at or after this index
    for (int i = 0; i < n;) {
        const int u = static_cast<int>(units.size());
        if (fixTextTags && line.MatchesAt(i, kLtrOpen)) {
            int close = -1;
            if (i + 5 < noLtrCloseFrom) {
                const auto at = in.find(kLtrClose, static_cast<std::size_t>(i + 5));
                if (at == std::u32string_view::npos)
                    noLtrCloseFrom = i + 5;
                else
                    close = static_cast<int>(at);
            }
            if (close >= 0) {
                // The unit covers the inner text alone, so the ltr tags vanish from the output and
                // the text keeps its order. "<ltr>ab 12</ltr>" gives start 5 and length 5. An
                // opening tag without a closing one falls through and is treated as an ordinary
                // rich tag.
                units.push_back({i + 5, close - (i + 5)});
                add(kLri, -1);
                add(kObject, u);
                add(kPdi, -1);
                i = close + static_cast<int>(kLtrClose.size());
                continue;
            }
        }
        if (fixTextTags && line.MatchesAt(i, kCut)) {
            // The tag is dropped, but the strong right-to-left mark in its place splits a
            // left-to-right run: "abc<cut/>def" comes out as "defabc", where "abcdef" would have
            // stayed together.
            add(kRlm, -1);
            i += static_cast<int>(kCut.size());
            continue;
        }
        int len = fixTextTags ? RichTagLength(in, i) : 0;
        if (len == 0) len = LinkTagLength(in, i, closes);
        if (len > 0) {
            units.push_back({i, len});
            add(kObject, u);
            i += len;
            continue;
        }
        units.push_back({i, 1});
        add(in[i], u);
        ++i;
    }
    const auto len = static_cast<FriBidiStrIndex>(str.size());
    thread_local std::vector<FriBidiCharType> types;
    thread_local std::vector<FriBidiBracketType> brackets;
    thread_local std::vector<FriBidiLevel> levels;
    thread_local std::vector<FriBidiStrIndex> map;
    types.resize(str.size());
    brackets.resize(str.size());
    levels.resize(str.size());
    map.resize(str.size());
    fribidi_get_bidi_types(str.data(), len, types.data());
    fribidi_get_bracket_types(str.data(), len, types.data(), brackets.data());
    FriBidiParType base = FRIBIDI_PAR_RTL;
    if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), len, &base, levels.data()) == 0) {
        output.Append(in);
        return false;
    }
    for (FriBidiStrIndex k = 0; k < len; ++k) {
        // fribidi permutes the map it is given, so it must start as the identity to yield logical
        // indices.
        map[k] = k;
        FriBidiChar mirrored;
        // At an odd level the text runs right to left, so "(" has to be drawn as ")". The kObject
        // test is needed beside the length, since an ltr stretch can also be one character long.
        if ((levels[k] & 1) && unitOf[k] >= 0 && units[unitOf[k]].length == 1 && str[k] != kObject &&
            fribidi_get_mirror_char(str[k], &mirrored))
            str[k] = mirrored;
    }
    // The flag keeps combining marks after their base letter in the reversed text. No visual
    // string is passed because the map alone is needed.
    if (fribidi_reorder_line(FRIBIDI_FLAG_REORDER_NSM, types.data(), len, 0, base, levels.data(), nullptr,
                             map.data()) == 0) {
        output.Append(in);
        return false;
    }
    bool changed = false;
    int expected = 0;  // the next unit in logical order
    for (FriBidiStrIndex v = 0; v < len; ++v) {
        const int logical = map[v];
        const int u = unitOf[logical];
        if (u < 0) continue;
        if (u != expected) changed = true;
        ++expected;
        const Unit& unit = units[u];
        // Single characters come from str, which holds the mirrored forms; everything else is
        // copied from the input.
        if (unit.length == 1 && str[logical] != kObject)
            output.Append(static_cast<char32_t>(str[logical]));
        else
            output.Append(
                in.substr(static_cast<std::size_t>(unit.start), static_cast<std::size_t>(unit.length)));
    }
    return changed;
}

void ArabicFixer::FixTags(CodePointBuffer& buffer) {
    const std::u32string_view in = buffer.View();
    if (in.find(U'<') == std::u32string_view::npos) return;
    std::u32string out;
    out.reserve(in.size());
    std::size_t start = 0;
    // The loop admits start equal to the size, so the empty line after a final newline passes
    // through too and the loop ends at its break.
    while (start <= in.size()) {
        const auto lf = in.find(U'\n', start);
        const std::size_t end = lf == std::u32string_view::npos ? in.size() : lf;
        RepairLine(in.substr(start, end - start), out);
        if (lf == std::u32string_view::npos) break;
        out.push_back(U'\n');
        start = lf + 1;
    }
    buffer.Data().swap(out);
}

void ArabicFixer::BalanceTags(CodePointBuffer& buffer) {
    const std::u32string_view in = buffer.View();
    if (in.find(U'<') == std::u32string_view::npos) return;
    std::u32string out;
    out.reserve(in.size() + 16);
    // These are views into the buffer, so the buffer must not change until the result is swapped
    // in.
    std::vector<std::u32string_view> open;  // whole opening tags, outermost first
    const int n = static_cast<int>(in.size());
    int i = 0;
    while (i < n) {
        int markerLength = 0;
        // The markers are tested before RichTagLength because they would also pass as self-closing
        // tags, and the open tags would then not be split around them.
        if (in[i] == '\n')
            markerLength = 1;
        else if (buffer.MatchesAt(i, kCut))
            markerLength = static_cast<int>(kCut.size());
        else if (buffer.MatchesAt(i, kClip))
            markerLength = static_cast<int>(kClip.size());
        if (markerLength) {
            // Closes from the innermost tag outwards and reopens in the original order, attributes
            // included. "<b>a", a newline and "b</b>" become "<b>a</b>", the newline and
            // "<b>b</b>", so each line can be handled by itself.
            for (auto it = open.rbegin(); it != open.rend(); ++it) out += ClosingOf(ParseTag(*it).name);
            out.append(in.substr(static_cast<std::size_t>(i), static_cast<std::size_t>(markerLength)));
            for (const auto& tag : open) out.append(tag);
            i += markerLength;
            continue;
        }
        const int len = RichTagLength(in, i);
        if (len == 0) {
            out.push_back(in[i++]);
            continue;
        }
        const auto tag = in.substr(static_cast<std::size_t>(i), static_cast<std::size_t>(len));
        const TagInfo info = ParseTag(tag);
        if (info.closing) {
            // Unlike RepairLine, this demands strict nesting. At the first mismatch the error is
            // logged, the rest is copied unchanged and the work stops; what was already balanced
            // is kept.
            if (open.empty() || ParseTag(open.back()).name != info.name) {
                const std::string message = "closing tag " + Utf8(tag) + " at " + std::to_string(i) +
                                            (open.empty() ? std::string(" has no opening tag")
                                                          : " does not close " + Utf8(open.back()));
                Engine::Log::Error(std::string(PairingErrorPrefix) + message);
                out.append(in.substr(static_cast<std::size_t>(i)));
                buffer.Data().swap(out);
                return;
            }
            open.pop_back();
        } else if (!info.selfClosing) {
            open.push_back(tag);
        }
        out.append(tag);
        i += len;
    }
    buffer.Data().swap(out);
}

// end is the index of '>' itself, so a search for the following tag starts at end + 1. A negative
// from counts as 0, and start and end are untouched when nothing is found.
bool ArabicFixer::FindNextTag(const CodePointBuffer& buffer, int from, int& start, int& end) {
    const std::u32string_view in = buffer.View();
    for (int i = from < 0 ? 0 : from; i < buffer.Length(); ++i) {
        if (in[i] != '<') continue;
        if (const int len = RichTagLength(in, i)) {
            start = i;
            end = i + len - 1;
            return true;
        }
    }
    return false;
}

bool ArabicFixer::FindNextLinkTag(const CodePointBuffer& buffer, int from, int& start, int& length) {
    const std::u32string_view in = buffer.View();
    // One finder serves the whole scan, so many link heads without a closing bracket do not each
    // search to the end of the text.
    CloseFinder closes{in};
    for (int i = from < 0 ? 0 : from; i < buffer.Length(); ++i) {
        if (in[i] != '[') continue;
        if (const int len = LinkTagLength(in, i, closes)) {
            start = i;
            length = len;
            return true;
        }
    }
    return false;
}

// Returns 0 when no tag begins at index. Link tags are recognised whatever richTags says, and the
// search for their bracket starts anew on each call; FindNextLinkTag shares it when scanning.
int ArabicFixer::TagLengthAt(const CodePointBuffer& buffer, int index, bool richTags) {
    const std::u32string_view in = buffer.View();
    if (richTags)
        if (const int len = RichTagLength(in, index)) return len;
    CloseFinder closes{in};
    return LinkTagLength(in, index, closes);
}

}  // namespace Qvn::UI
