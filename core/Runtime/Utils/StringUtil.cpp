/*
 * String helpers that split and join key-value text, wrap RegexUtil with logging, turn wildcards
 * into patterns, hand out unique names and decode vectors from Base64. Text is UTF-8 throughout:
 * separators are code points encoded before the search, and character tests decode first. The
 * regex wrappers log a failure and return a fallback, whereas a repeated map key or an oversized
 * vector throws std::invalid_argument. The only state is two atomic counters, one for
 * Common::GetUniqueName and one shared by the two functions of SCommon.
 */
#include "core/Runtime/Utils/StringUtil.hpp"

#include <unicode/uchar.h>

#include <cstring>
#include <stdexcept>

#include "core/Runtime/Utils/RegexUtil.hpp"
#include "engine/Text/NumberParse.hpp"
#include "engine/Text/Utf16.hpp"

namespace Qvn {
namespace {

// Separate counters: names from Common start at 100000, while SCommon draws names and ids from the
// one starting at 1000. Neither is saved, so the values are unique only within one run.
std::atomic<int64_t> g_seqNum{100000};
std::atomic<int64_t> g_uniqueIndex{1000};

std::string Utf8Of(char32_t cp) {
    std::string out;
    Engine::Utf16::AppendUtf8(out, cp);
    return out;
}

// Split at every occurrence of sep, keeping empty pieces.
std::vector<std::string_view> SplitAll(std::string_view text, std::string_view sep) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        const size_t at = text.find(sep, start);
        if (at == std::string_view::npos) break;
        parts.push_back(text.substr(start, at - start));
        start = at + sep.size();
    }
    parts.push_back(text.substr(start));
    return parts;
}

// Trimmed of Unicode white space at both ends.
std::string_view Trim(std::string_view text) {
    size_t begin = 0;
    while (begin < text.size()) {
        size_t next = begin;
        if (!u_isUWhiteSpace(static_cast<UChar32>(Engine::Utf16::DecodeNext(text, next)))) break;
        begin = next;
    }
    size_t end = begin;
    // Walks forward again, because UTF-8 is decoded from the front, and keeps the end of the last
    // character that is not white space. Inner spaces survive, and text of white space alone
    // leaves end == begin, an empty view.
    for (size_t pos = begin; pos < text.size();) {
        size_t next = pos;
        if (!u_isUWhiteSpace(static_cast<UChar32>(Engine::Utf16::DecodeNext(text, next)))) end = next;
        pos = next;
    }
    return text.substr(begin, end - begin);
}

// Shared by both map splitters, which differ only in makeKey. With ';' and '=', "a=1;b=2;" gives
// two entries, the empty piece after the last ';' being skipped.
template <class Map, class MakeKey>
Map SplitMap(std::string_view ssm, char32_t sep, char32_t kvSep, bool isTrim, MakeKey makeKey) {
    Map result;
    const std::string sepText = Utf8Of(sep);
    const std::string kvText = Utf8Of(kvSep);
    for (std::string_view piece : SplitAll(ssm, sepText)) {
        auto kv = SplitAll(piece, kvText);
        // Pieces without kvSep are skipped silently. Parts after the second are ignored, so
        // "a=b=c" stores "b" under "a".
        if (kv.size() < 2) continue;
        std::string_view key = isTrim ? Trim(kv[0]) : kv[0];
        std::string_view value = isTrim ? Trim(kv[1]) : kv[1];
        auto k = makeKey(key);
        // Keys are compared after trimming and conversion, and a repeated one throws instead of
        // replacing the earlier value.
        if (result.find(k) != result.end())
            throw std::invalid_argument("An item with the same key has already been added. Key: " +
                                        std::string(key));
        result.InsertOrAssign(std::move(k), std::string(value));
    }
    return result;
}

int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// The managed Convert.FromBase64String: white space ignored, length a multiple of four,
// at most two '=' and only at the end.
std::optional<std::vector<uint8_t>> DecodeBase64(std::string_view text) {
    std::string clean;
    clean.reserve(text.size());
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        clean += c;
    }
    if (clean.size() % 4 != 0) return std::nullopt;
    // Only the last two characters can count as padding. An '=' anywhere else reaches Base64Value,
    // which returns -1, and the decoding fails.
    size_t padding = 0;
    while (padding < 2 && padding < clean.size() && clean[clean.size() - 1 - padding] == '=') ++padding;
    std::vector<uint8_t> out;
    out.reserve(clean.size() / 4 * 3);
    uint32_t buffer = 0;
    int bits = 0;
    for (size_t i = 0; i < clean.size() - padding; ++i) {
        const int v = Base64Value(clean[i]);
        if (v < 0) return std::nullopt;
        buffer = (buffer << 6) | static_cast<uint32_t>(v);
        bits += 6;
        // Six bits arrive per character and a byte leaves as soon as eight are there: "QUI="
        // brings 18 bits, yields the bytes 0x41 and 0x42, and drops the last 2 bits. The mask
        // keeps only the bits not yet written.
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<uint8_t>(buffer >> bits));
            buffer &= (1u << bits) - 1;
        }
    }
    return out;
}

void LogRegexFailure(std::string_view what, std::string_view pattern, const RegexUtil::Error& error) {
    D::Error(std::string_view("{0} failed for pattern \"{1}\": {2}"), what, pattern, error.message);
}

}  // namespace

namespace Common {

bool IsEmpty(std::string_view str) { return str.empty(); }

std::string Concat(std::span<const std::string> parts, std::string_view seperator) {
    if (parts.empty()) return {};
    if (parts.size() == 1) return parts[0];
    std::string out = parts[0];
    for (size_t i = 1; i < parts.size(); ++i) {
        out += seperator;
        out += parts[i];
    }
    return out;
}

// An empty result means no match, a failure, or a pattern without groups; only the failure is
// logged.
std::vector<std::string> Scanf(std::string_view inputStr, std::string_view pattern) {
    RegexUtil::Error error;
    auto groups = RegexUtil::FirstMatch(inputStr, pattern, &error);
    if (!groups) {
        if (error.status != RegexUtil::Status::Ok) LogRegexFailure("Scanf", pattern, error);
        return {};
    }
    // Group 0 is the whole match; callers get just the captured groups, so index 0 is the
    // pattern's first group.
    groups->erase(groups->begin());
    return std::move(*groups);
}

std::string StringReplace(std::string_view source, std::string_view pattern, std::string_view rep) {
    RegexUtil::Error error;
    auto result = RegexUtil::Replace(source, pattern, rep, &error);
    if (!result) {
        LogRegexFailure("StringReplace", pattern, error);
        // Text without a match is not a failure and comes back from Replace unchanged, so this
        // path is reached only on an error, with the source as fallback.
        return std::string(source);
    }
    return std::move(*result);
}

StringMap SplitStringStringMap(std::string_view ssm, char32_t sep, char32_t kvSep, bool isTrim) {
    return SplitMap<StringMap>(ssm, sep, kvSep, isTrim,
                               [](std::string_view key) { return std::string(key); });
}

IntStringMap SplitIntStringMap(std::string_view ssm, char32_t sep, char32_t kvSep, bool isTrim) {
    return SplitMap<IntStringMap>(ssm, sep, kvSep, isTrim,
                                  [](std::string_view key) { return Engine::ParseInt32(key); });
}

// The inverse of SplitStringStringMap as long as no key or value contains a separator, since
// nothing is escaped.
std::string ConcatStringStringMap(const StringMap& desc, char32_t sep, char32_t kvSep) {
    const std::string sepText = Utf8Of(sep);
    const std::string kvText = Utf8Of(kvSep);
    std::string out;
    for (const auto& [key, value] : desc) out += key + kvText + value + sepText;
    // Every entry ends with sep, so the last one is cut off by its length in bytes, which is more
    // than 1 for a separator outside ASCII.
    if (!out.empty()) out.resize(out.size() - sepText.size());
    return out;
}

bool CheckStringChineseReg(std::string_view text) {
    for (char32_t cp : Engine::Utf16::CodePoints(text))
        if (cp >= 0x4E00 && cp <= 0x9FBB) return true;
    return false;
}

bool IsStringIllegal(std::string_view str) {
    // A surrogate survives the UTF-8 round trip only as half of a pair, i.e. as a code
    // point from U+10000 on; an ill-formed sequence decodes to U+FFFD.
    for (char32_t cp : Engine::Utf16::CodePoints(str))
        if (cp >= 0x10000) return true;
    return false;
}

std::string GetUrlIP(std::string_view url) {
    RegexUtil::Error error;
    auto groups = RegexUtil::FirstMatch(url, "\\d{1,3}.\\d{1,3}.\\d{1,3}.\\d{1,3}", &error);
    if (!groups) {
        if (error.status != RegexUtil::Status::Ok) LogRegexFailure("GetUrlIP", "ip", error);
        return {};
    }
    return (*groups)[0];
}

// Escaping first makes everything literal, then the escaped wildcards are turned back into regex:
// "*.txt" becomes "\*\.txt" and then "^.*\.txt$". The anchors make the pattern cover the whole
// text.
std::string WildCardToRegex(std::string_view rex) {
    const std::string escaped = RegexUtil::Escape(rex);
    std::string out = "^";
    for (size_t i = 0; i < escaped.size(); ++i) {
        if (escaped[i] == '\\' && i + 1 < escaped.size() &&
            (escaped[i + 1] == '?' || escaped[i + 1] == '*')) {
            out += escaped[i + 1] == '?' ? "." : ".*";
            // Skips the wildcard after its backslash, which would otherwise be written a second
            // time.
            ++i;
        } else {
            out += escaped[i];
        }
    }
    return out + "$";
}

// Changes the caller's string in place and returns the same reference. Only A to Z are affected,
// by setting bit 0x20 ('A' 0x41 to 'a' 0x61), so the bytes of multi-byte characters keep their
// values.
std::string& ToLowerInvariantUnsafe(std::string& text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c | 0x20);
    return text;
}

std::string GetUniqueName(std::string_view prefix) {
    return std::string(prefix) + "_" + std::to_string(g_seqNum.fetch_add(1));
}

// A level of zero or below gives an empty string.
std::string GetIndentByLeven(int indentLevel, std::string_view indentBase) {
    std::string out;
    for (int i = 0; i < indentLevel; ++i) out += indentBase;
    return out;
}

// Reads up to three floats in the machine's byte order. Undecodable text is logged and gives the
// zero vector, while more than 12 bytes would overrun xyz and throws.
Engine::Vector3 DecodeVec3Base64(std::string_view arg) {
    auto bytes = DecodeBase64(arg);
    if (!bytes) {
        D::Error("Exception: " + std::string(arg));
        return Engine::Vector3::Zero();
    }
    if (bytes->size() > 12) throw std::invalid_argument("DecodeVec3Base64: more than 12 bytes");
    // Zeroed first because shorter input is accepted: 8 bytes set x and y, and z stays 0.
    float xyz[3] = {0, 0, 0};
    if (!bytes->empty()) std::memcpy(xyz, bytes->data(), bytes->size());
    return {xyz[0], xyz[1], xyz[2]};
}

}  // namespace Common

namespace SCommon {

std::string GetUniqueName(std::string_view prefix) {
    // fetch_add returns the old value, so the + 1 puts the new one into the name: the first call
    // on a fresh counter ends in 1001, whereas GetUniqueID would return 1000.
    return std::string(prefix) + std::to_string(g_uniqueIndex.fetch_add(1) + 1);
}

int64_t GetUniqueID() { return g_uniqueIndex.fetch_add(1); }

}  // namespace SCommon
}  // namespace Qvn
