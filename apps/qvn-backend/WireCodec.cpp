#include "apps/qvn-backend/WireCodec.hpp"

#include "engine/Text/Base64.hpp"
#include "engine/Text/Hex.hpp"
#include "engine/Text/StrictNumber.hpp"

namespace QvnBackend {
namespace {

int HexValue(char c) { return Engine::Hex::Value(c); }

bool IEquals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i] >= 'A' && a[i] <= 'Z' ? char(a[i] + 32) : a[i];
        char y = b[i] >= 'A' && b[i] <= 'Z' ? char(b[i] + 32) : b[i];
        if (x != y) return false;
    }
    return true;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Header parameters such as `form-data; name="a\"b"; filename*=utf-8''%C3%BC`.
struct HeaderValue {
    std::string type;
    Pairs params;  // names lower-cased; values unquoted
};

std::optional<HeaderValue> ParseParams(std::string_view text) {
    HeaderValue out;
    size_t i = 0;
    auto skipWs = [&] {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    };
    skipWs();
    size_t start = i;
    while (i < text.size() && text[i] != ';') ++i;
    out.type = AsciiLower(Trim(text.substr(start, i - start)));
    while (i < text.size()) {
        ++i;  // ';'
        skipWs();
        if (i >= text.size()) break;
        size_t nameStart = i;
        while (i < text.size() && text[i] != '=' && text[i] != ';') ++i;
        std::string name = AsciiLower(Trim(text.substr(nameStart, i - nameStart)));
        if (i >= text.size() || text[i] == ';') {
            if (name.empty()) continue;
            return std::nullopt;  // a parameter without a value
        }
        ++i;  // '='
        skipWs();
        std::string value;
        if (i < text.size() && text[i] == '"') {
            ++i;
            bool closed = false;
            while (i < text.size()) {
                char c = text[i++];
                if (c == '\\' && i < text.size()) {
                    value += text[i++];
                } else if (c == '"') {
                    closed = true;
                    break;
                } else {
                    value += c;
                }
            }
            if (!closed) return std::nullopt;
            skipWs();
            if (i < text.size() && text[i] != ';') return std::nullopt;
        } else {
            size_t valueStart = i;
            while (i < text.size() && text[i] != ';') ++i;
            value = std::string(Trim(text.substr(valueStart, i - valueStart)));
        }
        if (name.empty()) return std::nullopt;
        out.params.emplace_back(std::move(name), std::move(value));
    }
    return out;
}

const std::string* FindParam(const HeaderValue& v, std::string_view name) {
    for (const auto& [k, val] : v.params)
        if (k == name) return &val;
    return nullptr;
}

// HTML forms (and curl) write '"', CR and LF in quoted names as %22, %0D and %0A.
std::string DecodeFormNameEscapes(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            std::string_view code = s.substr(i + 1, 2);
            if (IEquals(code, "22")) {
                out += '"';
                i += 2;
                continue;
            }
            if (IEquals(code, "0d")) {
                out += '\r';
                i += 2;
                continue;
            }
            if (IEquals(code, "0a")) {
                out += '\n';
                i += 2;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

// RFC 2231 extended value: charset'language'percent-encoded.
std::optional<std::string> DecodeExtendedValue(std::string_view s) {
    size_t q1 = s.find('\'');
    if (q1 == std::string_view::npos) return std::nullopt;
    size_t q2 = s.find('\'', q1 + 1);
    if (q2 == std::string_view::npos) return std::nullopt;
    std::string charset = AsciiLower(s.substr(0, q1));
    if (charset != "utf-8" && charset != "us-ascii" && !charset.empty()) return std::nullopt;
    return PercentDecode(s.substr(q2 + 1), false);
}

// A parameter by name, its RFC 2231 form ("name*") winning over the plain one.
std::optional<std::string> DispositionParam(const HeaderValue& v, std::string_view name, bool* bad) {
    std::string star = std::string(name) + "*";
    if (const std::string* ext = FindParam(v, star)) {
        auto decoded = DecodeExtendedValue(*ext);
        if (!decoded) *bad = true;
        return decoded;
    }
    if (const std::string* plain = FindParam(v, name)) return DecodeFormNameEscapes(*plain);
    return std::nullopt;
}

std::optional<std::string> DecodeBase64(std::string_view s) {
    auto bytes = Engine::Base64::Decode(s);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

std::optional<std::string> DecodeQuotedPrintable(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '=') {
            out += s[i];
            continue;
        }
        if (i + 1 < s.size() && s[i + 1] == '\n') {
            i += 1;
            continue;
        }
        if (i + 2 < s.size() && s[i + 1] == '\r' && s[i + 2] == '\n') {
            i += 2;
            continue;
        }
        if (i + 2 >= s.size()) return std::nullopt;
        int hi = HexValue(s[i + 1]), lo = HexValue(s[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += char(hi * 16 + lo);
        i += 2;
    }
    return out;
}

bool Fail(std::string* error, const char* why) {
    if (error) *error = why;
    return false;
}

}  // namespace

std::string AsciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    return out;
}

std::optional<std::string> PercentDecode(std::string_view text, bool plusIsSpace) {
    return Engine::Hex::PercentDecode(text, plusIsSpace, Engine::Hex::BadEscape::Strict);
}

std::optional<Pairs> ParsePairs(std::string_view text, bool plusIsSpace, const WireLimits& limits,
                                std::string* error) {
    Pairs out;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t amp = text.find('&', pos);
        if (amp == std::string_view::npos) amp = text.size();
        std::string_view piece = text.substr(pos, amp - pos);
        pos = amp + 1;
        if (piece.empty()) {
            if (amp == text.size()) break;
            continue;
        }
        if (out.size() >= limits.maxFields) {
            Fail(error, "too many fields");
            return std::nullopt;
        }
        size_t eq = piece.find('=');
        auto name = PercentDecode(piece.substr(0, eq), plusIsSpace);
        auto value = eq == std::string_view::npos ? std::optional<std::string>(std::string())
                                                  : PercentDecode(piece.substr(eq + 1), plusIsSpace);
        if (!name || !value) {
            Fail(error, "bad percent escape");
            return std::nullopt;
        }
        out.emplace_back(std::move(*name), std::move(*value));
        if (amp == text.size()) break;
    }
    return out;
}

std::optional<std::string> MultipartBoundary(std::string_view contentType) {
    auto parsed = ParseParams(contentType);
    if (!parsed || parsed->type != "multipart/form-data") return std::nullopt;
    const std::string* boundary = FindParam(*parsed, "boundary");
    // RFC 2046: 1 to 70 characters, not ending in a space.
    if (!boundary || boundary->empty() || boundary->size() > 70 || boundary->back() == ' ')
        return std::nullopt;
    for (char c : *boundary)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) return std::nullopt;
    return *boundary;
}

std::optional<std::vector<FormField>> ParseMultipart(std::string_view body, std::string_view boundary,
                                                     const WireLimits& limits, std::string* error) {
    std::vector<FormField> fields;
    if (boundary.empty()) {
        Fail(error, "no boundary");
        return std::nullopt;
    }
    const std::string delimiter = "--" + std::string(boundary);
    const std::string nextDelimiter = "\r\n" + delimiter;
    size_t pos;
    if (body.substr(0, delimiter.size()) == delimiter) {
        pos = 0;
    } else {
        size_t found = body.find(nextDelimiter);
        if (found == std::string_view::npos) {
            Fail(error, "boundary not found in body");
            return std::nullopt;
        }
        pos = found + 2;
    }
    for (;;) {
        pos += delimiter.size();
        if (body.substr(pos, 2) == "--") return fields;  // the close delimiter; the epilogue is ignored
        while (pos < body.size() && (body[pos] == ' ' || body[pos] == '\t')) ++pos;
        if (body.substr(pos, 2) != "\r\n") {
            Fail(error, "malformed delimiter line");
            return std::nullopt;
        }
        pos += 2;
        if (fields.size() >= limits.maxFields) {
            Fail(error, "too many parts");
            return std::nullopt;
        }
        // The header block ends at an empty line; an empty block is allowed by RFC 2046.
        size_t headerEnd;
        std::string_view headerBlock;
        if (body.substr(pos, 2) == "\r\n") {
            headerEnd = pos + 2;
        } else {
            size_t limit = std::min(body.size(), pos + limits.maxPartHeaderBytes + 4);
            size_t found = body.substr(0, limit).find("\r\n\r\n", pos);
            if (found == std::string_view::npos) {
                Fail(error, limit < body.size() ? "part header too large" : "unterminated part header");
                return std::nullopt;
            }
            headerBlock = body.substr(pos, found - pos);
            headerEnd = found + 4;
        }
        // Header lines, with folded continuations joined.
        std::vector<std::pair<std::string, std::string>> headers;
        size_t lineStart = 0;
        while (lineStart < headerBlock.size()) {
            size_t eol = headerBlock.find("\r\n", lineStart);
            if (eol == std::string_view::npos) eol = headerBlock.size();
            std::string_view line = headerBlock.substr(lineStart, eol - lineStart);
            lineStart = eol + 2;
            if (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
                if (headers.empty()) {
                    Fail(error, "malformed part header");
                    return std::nullopt;
                }
                headers.back().second += " ";
                headers.back().second += Trim(line);
                continue;
            }
            size_t colon = line.find(':');
            if (colon == std::string_view::npos || colon == 0) {
                Fail(error, "malformed part header");
                return std::nullopt;
            }
            if (headers.size() >= limits.maxPartHeaders) {
                Fail(error, "too many part headers");
                return std::nullopt;
            }
            headers.emplace_back(AsciiLower(Trim(line.substr(0, colon))),
                                 std::string(Trim(line.substr(colon + 1))));
        }
        size_t contentEnd = body.find(nextDelimiter, headerEnd);
        if (contentEnd == std::string_view::npos) {
            Fail(error, "unterminated part");
            return std::nullopt;
        }
        std::string_view raw = body.substr(headerEnd, contentEnd - headerEnd);
        if (raw.size() > limits.maxPartBytes) {
            Fail(error, "part too large");
            return std::nullopt;
        }
        FormField field;
        bool haveDisposition = false;
        std::string transferEncoding;
        std::optional<uint64_t> declaredLength;
        for (const auto& [name, value] : headers) {
            if (name == "content-disposition") {
                auto disposition = ParseParams(value);
                if (!disposition || disposition->type != "form-data") {
                    Fail(error, "part is not form-data");
                    return std::nullopt;
                }
                bool bad = false;
                auto fieldName = DispositionParam(*disposition, "name", &bad);
                auto fileName = DispositionParam(*disposition, "filename", &bad);
                if (bad || !fieldName) {
                    Fail(error, "part without a valid name");
                    return std::nullopt;
                }
                field.name = std::move(*fieldName);
                if (fileName) {
                    field.fileName = std::move(*fileName);
                    field.hasFileName = true;
                }
                haveDisposition = true;
            } else if (name == "content-type") {
                field.contentType = value;
            } else if (name == "content-transfer-encoding") {
                transferEncoding = AsciiLower(value);
            } else if (name == "content-length") {
                declaredLength = Engine::ParseStrictUInt64(value);
                if (!declaredLength) {
                    Fail(error, "bad part Content-Length");
                    return std::nullopt;
                }
            }
        }
        if (!haveDisposition) {
            Fail(error, "part without Content-Disposition");
            return std::nullopt;
        }
        // A sender that states a part length must have sent exactly that many bytes.
        if (declaredLength && *declaredLength != raw.size()) {
            Fail(error, "part Content-Length does not match its content");
            return std::nullopt;
        }
        if (transferEncoding.empty() || transferEncoding == "7bit" || transferEncoding == "8bit" ||
            transferEncoding == "binary") {
            field.value = std::string(raw);
        } else if (transferEncoding == "base64" || transferEncoding == "quoted-printable") {
            auto decoded = transferEncoding == "base64" ? DecodeBase64(raw) : DecodeQuotedPrintable(raw);
            if (!decoded) {
                Fail(error, "bad transfer encoding");
                return std::nullopt;
            }
            field.value = std::move(*decoded);
        } else {
            Fail(error, "unknown transfer encoding");
            return std::nullopt;
        }
        fields.push_back(std::move(field));
        pos = contentEnd + 2;
    }
}

bool JsonDepthWithin(std::string_view text, size_t maxDepth) {
    size_t depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == '{' || c == '[') {
            if (++depth > maxDepth) return false;
        } else if ((c == '}' || c == ']') && depth > 0) {
            --depth;
        }
    }
    return true;
}

}  // namespace QvnBackend
