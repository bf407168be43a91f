#include "sdk/core/Names/FlatJson.hpp"

#include <algorithm>

#include "engine/Text/Utf16.hpp"

namespace Zel::FlatJson {
namespace {

constexpr int kMaxDepth = 8;
// Duplicate names are looked for pairwise: larger objects go to the full reader.
constexpr size_t kMaxMembers = 64;

class Reader {
public:
    explicit Reader(std::string_view text) : m_text(text) {}

    bool ReadDocument(Value& out) {
        SkipSpace();
        if (!ReadValue(out, 0)) return false;
        SkipSpace();
        return m_pos == m_text.size();
    }

private:
    void SkipSpace() {
        while (m_pos < m_text.size()) {
            const char c = m_text[m_pos];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
            ++m_pos;
        }
    }

    bool Take(char c) {
        SkipSpace();
        if (m_pos >= m_text.size() || m_text[m_pos] != c) return false;
        ++m_pos;
        return true;
    }

    bool ReadValue(Value& out, int depth) {
        SkipSpace();
        if (m_pos >= m_text.size()) return false;
        if (m_text[m_pos] == '"') return ReadString(out.text);
        if (m_text[m_pos] == '{') return ReadObject(out, depth + 1);
        return false;
    }

    bool ReadObject(Value& out, int depth) {
        if (depth > kMaxDepth) return false;
        ++m_pos;  // '{'
        out.isObject = true;
        if (Take('}')) return true;
        do {
            SkipSpace();
            if (m_pos >= m_text.size() || m_text[m_pos] != '"') return false;
            std::string key;
            if (!ReadString(key) || !Take(':')) return false;
            if (out.keys.size() >= kMaxMembers ||
                std::find(out.keys.begin(), out.keys.end(), key) != out.keys.end())
                return false;
            out.keys.push_back(std::move(key));
            out.values.emplace_back();
            if (!ReadValue(out.values.back(), depth)) return false;
        } while (Take(','));
        return Take('}');
    }

    static int HexDigit(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    bool ReadString(std::string& out) {
        ++m_pos;  // '"'
        size_t run = m_pos;
        while (m_pos < m_text.size()) {
            const auto c = static_cast<unsigned char>(m_text[m_pos]);
            if (c == '"') {
                out.append(m_text.data() + run, m_pos - run);
                ++m_pos;
                return true;
            }
            if (c < 0x20) return false;
            if (c != '\\') {
                ++m_pos;
                continue;
            }
            out.append(m_text.data() + run, m_pos - run);
            if (++m_pos >= m_text.size()) return false;
            switch (m_text[m_pos]) {
                case '"':
                    out += '"';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case '/':
                    out += '/';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    if (m_pos + 4 >= m_text.size()) return false;
                    unsigned code = 0;
                    for (int k = 1; k <= 4; ++k) {
                        const int digit = HexDigit(m_text[m_pos + k]);
                        if (digit < 0) return false;
                        code = code * 16 + static_cast<unsigned>(digit);
                    }
                    // Surrogate pairs are left to the full reader.
                    if (code >= 0xD800 && code <= 0xDFFF) return false;
                    AppendUtf8(out, code);
                    m_pos += 4;
                    break;
                }
                default:
                    return false;
            }
            run = ++m_pos;
        }
        return false;
    }

    static void AppendUtf8(std::string& out, unsigned code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    std::string_view m_text;
    size_t m_pos = 0;
};

}  // namespace

const Value* Value::Find(std::string_view key) const {
    for (size_t i = 0; i < keys.size(); ++i)
        if (keys[i] == key) return &values[i];
    return nullptr;
}

std::optional<Value> Read(std::string_view text) {
    // Bytes outside strings are ASCII, so a well-formed whole means well-formed strings.
    const bool ascii =
        std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!ascii && !Engine::Utf16::IsValidUtf8(text)) return std::nullopt;
    Value value;
    Reader reader(text);
    if (!reader.ReadDocument(value)) return std::nullopt;
    return value;
}

}  // namespace Zel::FlatJson
