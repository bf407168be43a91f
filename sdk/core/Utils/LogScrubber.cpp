#include "sdk/core/Utils/LogScrubber.hpp"

#include <array>
#include <cctype>
#include <cstdint>

#include "engine/Text/StringCompare.hpp"

namespace Zel::Utils {
namespace {

// Names that are secret as they are, or as the last word of a longer name
// (user_id_num, game_jwt); a name with one of the endings below needs no row here.
constexpr std::array<std::string_view, 13> kSecretNames = {
    "jwt",        "id_num",     "verification_code", "s3_sk",     "sk",      "iap_data",   "iap_info",
    "client_key", "secret_key", "private_key",       "store_key", "api_key", "signing_key"};

// Endings that make a name secret even when glued to the word before it, as camel-case
// names are once lower-cased (purchaseToken, PaypalSecret, ClientKey).
constexpr std::array<std::string_view, 11> kSecretEndings = {
    "token",     "password",   "secret",   "receipt", "signature", "clientkey",
    "secretkey", "privatekey", "storekey", "apikey",  "signingkey"};

constexpr std::string_view kMask = "***";

// The last two letters of every secret name and ending, as bits: most words end otherwise
// and need no comparison with the lists.
struct PairTable {
    std::array<std::array<uint64_t, 2>, 128> rows{};
    constexpr void Add(std::string_view word) {
        const auto a = static_cast<unsigned char>(word[word.size() - 2]) & 127u;
        const auto b = static_cast<unsigned char>(word[word.size() - 1]) & 127u;
        rows[a][b / 64] |= uint64_t{1} << (b % 64);
    }
    constexpr bool Has(char first, char second) const {
        const auto a = static_cast<unsigned char>(first), b = static_cast<unsigned char>(second);
        return a < 128 && b < 128 && (rows[a][b / 64] >> (b % 64) & 1u) != 0;
    }
};

constexpr PairTable kSecretPairs = [] {
    PairTable table;
    for (std::string_view name : kSecretNames) table.Add(name);
    for (std::string_view ending : kSecretEndings) table.Add(ending);
    return table;
}();

constexpr bool EndsLikeASecret(std::string_view lowered) {
    return lowered.size() >= 2 && kSecretPairs.Has(lowered[lowered.size() - 2], lowered.back());
}

constexpr bool IsWordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool EqualsLower(std::string_view lowered, std::string_view name) { return lowered == name; }

// End of a URL that starts at `from`: white space, quotes and angle brackets end it.
size_t UrlEnd(std::string_view s, size_t from) {
    size_t i = from;
    while (i < s.size()) {
        char c = s[i];
        if (std::isspace(static_cast<unsigned char>(c)) || c == '"' || c == '\'' || c == '<' || c == '>' ||
            c == '\\') {
            break;
        }
        ++i;
    }
    return i;
}

bool StartsWithAt(std::string_view s, size_t at, std::string_view prefix) {
    return s.size() - at >= prefix.size() && s.substr(at, prefix.size()) == prefix;
}

bool StartsWithAtNoCase(std::string_view s, size_t at, std::string_view prefix) {
    if (s.size() - at < prefix.size()) return false;
    for (size_t k = 0; k < prefix.size(); ++k) {
        if (Engine::ToLowerAscii(s[at + k]) != prefix[k]) return false;
    }
    return true;
}

// After a secret name ending at `pos`, masks its value. Returns the position scanning
// goes on from and appends the replaced text to `out`; npos when no value shape follows.
size_t MaskValue(std::string_view s, size_t pos, std::string& out) {
    size_t i = pos;
    // JSON shape: optional escaped or plain closing quote of the name, blanks, ':'.
    bool escaped = false;
    if (StartsWithAt(s, i, "\\\"")) {
        escaped = true;
        i += 2;
    } else if (i < s.size() && s[i] == '"') {
        i += 1;
    } else if (i < s.size() && s[i] == '=') {
        // form or query shape: the value runs to '&', white space, a quote or the end
        size_t end = i + 1;
        while (end < s.size() && s[end] != '&' && s[end] != '"' && s[end] != '\'' &&
               !std::isspace(static_cast<unsigned char>(s[end])) && s[end] != ',' && s[end] != '}' &&
               s[end] != '\\') {
            ++end;
        }
        out.append(s.substr(pos, i + 1 - pos));
        if (end > i + 1) out.append(kMask);
        return end;
    } else {
        return std::string_view::npos;
    }
    while (i < s.size() && s[i] == ' ') ++i;
    if (i >= s.size() || s[i] != ':') return std::string_view::npos;
    ++i;
    while (i < s.size() && s[i] == ' ') ++i;
    out.append(s.substr(pos, i - pos));
    if (escaped ? StartsWithAt(s, i, "\\\"") : (i < s.size() && s[i] == '"')) {
        const size_t open = escaped ? 2 : 1;
        size_t j = i + open;
        // The value ends at its closing quote. In the escaped shape the text is read one
        // outer escape at a time (\\ is an inner backslash, \" an inner quote), so an
        // inner escaped quote (\\\") does not end it.
        bool innerEscape = false;
        while (j < s.size()) {
            char inner = s[j];
            size_t step = 1;
            if (escaped && s[j] == '\\' && j + 1 < s.size()) {
                inner = s[j + 1];
                step = 2;
            }
            if (innerEscape) {
                innerEscape = false;
            } else if (inner == '\\') {
                innerEscape = true;
            } else if (inner == '"') {
                break;
            }
            j += step;
        }
        out.append(s.substr(i, open));
        out.append(kMask);
        return j > s.size() ? s.size() : j;
    }
    // a bare value (number, literal): up to ',', '}', ']', white space
    size_t j = i;
    while (j < s.size() && s[j] != ',' && s[j] != '}' && s[j] != ']' && s[j] != '\\' &&
           !std::isspace(static_cast<unsigned char>(s[j]))) {
        ++j;
    }
    if (s.substr(i, j - i) == "null") return i;
    if (j > i) out.append(kMask);
    return j;
}

}  // namespace

bool LogScrubber::IsSecretName(std::string_view name) {
    // Most words are not secret names: no allocation on this path.
    constexpr size_t kLongest = 64;
    if (name.size() < 2 || name.size() > kLongest) return false;
    char buffer[kLongest];
    for (size_t k = 0; k < name.size(); ++k) {
        buffer[k] = Engine::ToLowerAscii(name[k]);
    }
    const std::string_view lowered(buffer, name.size());
    if (!EndsLikeASecret(lowered)) return false;
    for (std::string_view ending : kSecretEndings) {
        if (lowered.ends_with(ending)) return true;
    }
    for (std::string_view secret : kSecretNames) {
        if (EqualsLower(lowered, secret)) return true;
        if (lowered.size() > secret.size() + 1 && lowered.ends_with(secret) &&
            lowered[lowered.size() - secret.size() - 1] == '_') {
            return true;
        }
    }
    return false;
}

std::string LogScrubber::Scrub(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        const bool boundary = i == 0 || !IsWordChar(s[i - 1]);
        if (boundary && (c == 'h' || c == 'H') &&
            (StartsWithAtNoCase(s, i, "http://") || StartsWithAtNoCase(s, i, "https://"))) {
            const size_t end = UrlEnd(s, i);
            std::string_view url = s.substr(i, end - i);
            const size_t q = url.find_first_of("?#");
            out.append(url.substr(0, q));
            i = end;
            continue;
        }
        if (boundary && (c == 'B' || c == 'b') && StartsWithAtNoCase(s, i, "bearer ")) {
            out.append(s.substr(i, 7));
            size_t j = i + 7;
            while (j < s.size() && s[j] == ' ') ++j;
            size_t end = j;
            while (end < s.size() && !std::isspace(static_cast<unsigned char>(s[end])) && s[end] != '"' &&
                   s[end] != '\'' && s[end] != ',' && s[end] != '\\') {
                ++end;
            }
            if (end > j) out.append(kMask);
            i = end;
            continue;
        }
        if (boundary && IsWordChar(c)) {
            size_t end = i;
            while (end < s.size() && IsWordChar(s[end])) ++end;
            std::string_view word = s.substr(i, end - i);
            out.append(word);
            i = end;
            if (IsSecretName(word)) {
                std::string masked;
                size_t next = MaskValue(s, end, masked);
                if (next != std::string_view::npos) {
                    out.append(masked);
                    i = next;
                }
            }
            continue;
        }
        // Characters that start nothing, copied as one run.
        size_t end = i + 1;
        while (end < s.size() && !IsWordChar(s[end])) ++end;
        out.append(s.substr(i, end - i));
        i = end;
    }
    return out;
}

}  // namespace Zel::Utils
