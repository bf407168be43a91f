#include "sdk/core/Names/FlatJson.hpp"

#include <algorithm>

#include "engine/Text/Hex.hpp"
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
        out.keys.reserve(16);
        out.values.reserve(16);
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

    // A string's text from the opening quote on. A first pass finds its end: a text without
    // escapes goes in whole, else it is decoded.
    bool ReadString(std::string& out) {
        const size_t begin = ++m_pos;  // after '"'
        bool escaped = false;
        size_t end = begin;
        for (; end < m_text.size(); ++end) {
            const auto c = static_cast<unsigned char>(m_text[end]);
            if (c == '"') break;
            if (c < 0x20) return false;
            if (c == '\\') {
                escaped = true;
                if (++end >= m_text.size()) return false;  // the escaped character is skipped
            }
        }
        if (end >= m_text.size()) return false;
        m_pos = end + 1;
        if (!escaped) {
            out.append(m_text.data() + begin, end - begin);
            return true;
        }
        out.reserve(out.size() + (end - begin));
        for (size_t i = begin; i < end; ++i) {
            const char c = m_text[i];
            if (c != '\\') {
                out += c;
                continue;
            }
            switch (m_text[++i]) {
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
                    if (i + 4 >= end) return false;
                    char32_t code = 0;
                    for (size_t k = 1; k <= 4; ++k) {
                        const int digit = Engine::Hex::Value(m_text[i + k]);
                        if (digit < 0) return false;
                        code = code * 16 + static_cast<char32_t>(digit);
                    }
                    // Surrogate pairs are left to the full reader.
                    if (code >= 0xD800 && code <= 0xDFFF) return false;
                    Engine::Utf16::AppendUtf8(out, code);
                    i += 4;
                    break;
                }
                default:
                    return false;
            }
        }
        return true;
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
