/*
 * Reads JSON text by recursive descent and writes values back as ASCII JSON. Deserialize hands a
 * UTF-8 view to a Parser, whose methods all advance one shared cursor: NextToken classifies what
 * stands there, and the method for that kind of token consumes it and may recurse for nested
 * values. Serialize runs the other way, with a Serializer that walks the value and appends to a
 * single string. Both directions build text in per-thread scratch strings, one slot for the reader
 * and another for the writer, and copy the result out before the slot is used again.
 */
#include "common/Runtime/Utils/TMiniJSON.hpp"

#include <cstring>

#include "engine/Text/Format.hpp"
#include "engine/Text/Hex.hpp"
#include "engine/Text/NumberParse.hpp"
#include "engine/Text/Utf16.hpp"

namespace Qvn {

namespace {

// The managed runtime's char.IsWhiteSpace for one UTF-16 unit (all of them are in the BMP).
bool IsWhiteSpaceCodePoint(char32_t c) {
    if (c == 0x20 || (c >= 0x09 && c <= 0x0D)) return true;
    // Leaves early for ASCII, the usual case; the remaining candidates all lie at U+0085 or above.
    if (c < 0x80) return false;
    return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
           c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

void AppendHexUnit(std::string& out, char16_t unit) {
    out += "\\u";
    out += Engine::Hex::Number(unit, Engine::Hex::Case::Lower, 4);
}

// Builders reused by every call on a thread, so a warm thread allocates only the results.
std::string& ScratchBuilder(size_t slot) {
    // Being thread_local, the strings need no lock. A second call for the same slot wipes what the
    // first caller built, so a caller must copy its text out before anything else can ask for that
    // slot.
    thread_local std::string builders[2];
    std::string& b = builders[slot];
    b.clear();
    if (b.capacity() < 1024) b.reserve(1024);
    return b;
}

// Holds one pass over one text. The parser keeps only a view, so the text must outlive it, while
// names and strings in the results are copies.
class Parser {
public:
    // NONE stands both for the end of the input and for a word that is not a known literal. It
    // differs from NULL_ inside an array: [null] has one null element, but [foo] makes the whole
    // array null.
    enum TOKEN {
        NONE = 0,
        CURLY_OPEN = 1,
        CURLY_CLOSE = 2,
        SQUARED_OPEN = 3,
        SQUARED_CLOSE = 4,
        COLON = 5,
        COMMA = 6,
        STRING = 7,
        NUMBER = 8,
        TRUE = 9,
        FALSE = 10,
        NULL_ = 11,
    };

    explicit Parser(std::string_view text) : json(text) {}

    JsonValue ParseValue() { return ParseByToken(NextToken()); }

private:
    // Takes a token already fetched, because NextToken has by then moved past a literal word and a
    // second fetch would read what follows it.
    JsonValue ParseByToken(TOKEN token) {
        switch (token) {
            case STRING:
                return JsonValue(ParseString());
            case NUMBER:
                return ParseNumber();
            case CURLY_OPEN:
                return ParseObject();
            case SQUARED_OPEN:
                return ParseArray();
            case TRUE:
                return JsonValue(true);
            case FALSE:
                return JsonValue(false);
            // Besides the literal null, an unknown word lands here, so {"a":foo} gives a map whose
            // "a" is null.
            default:
                return JsonValue();
        }
    }

    // Counts the open objects and arrays for as long as the guard lives, so every return and every
    // exception in ParseObject and ParseArray restores the count. Exactly kMaxDepth levels are
    // accepted; one more throws.
    struct DepthGuard {
        explicit DepthGuard(int& counter) : depth(counter) {
            if (++depth > TMiniJSON::kMaxDepth) {
                // A constructor that throws gets no destructor call, so the increment is undone by
                // hand.
                --depth;
                throw JsonParseException("JSON nested deeper than " + std::to_string(TMiniJSON::kMaxDepth) +
                                         " levels");
            }
        }
        ~DepthGuard() { --depth; }
        int& depth;
    };

    // Expects the cursor on the brace, which NextToken leaves in place. Commas are merely skipped,
    // so missing, doubled and trailing ones are accepted: {"a":1,,"b":2,} gives two members.
    JsonValue ParseObject() {
        DepthGuard guard(depth);
        JsonMap table;
        ++pos;  // '{'
        while (true) {
            switch (NextToken()) {
                case NONE:
                    return JsonValue();
                case COMMA:
                    continue;
                case CURLY_CLOSE:
                    return JsonValue(std::move(table));
                default: {
                    std::string name = ParseString();
                    if (NextToken() != COLON) return JsonValue();
                    ++pos;  // ':'
                    // The name is already a copy of its own, so a nested ParseString may clear the
                    // shared scratch string while the value is read.
                    table.InsertOrAssign(std::move(name), ParseValue());
                    break;
                }
            }
        }
    }

    // Commas separate nothing by themselves here either: [1 2,,3] gives three elements.
    JsonValue ParseArray() {
        DepthGuard guard(depth);
        JsonList array;
        ++pos;  // '['
        while (true) {
            TOKEN token = NextToken();
            switch (token) {
                case NONE:
                    return JsonValue();
                case COMMA:
                    continue;
                case SQUARED_CLOSE:
                    return JsonValue(std::move(array));
                case COLON:
                    // A colon would never be taken as an element: the array is malformed.
                    return JsonValue();
                default:
                    array.push_back(ParseByToken(token));
                    break;
            }
        }
    }

    // Takes the opening unit (whatever it is), then reads to an unescaped quote or the end.
    std::string ParseString() {
        // One slot is enough because ParseString never calls itself, directly or through a nested
        // value.
        std::string& s = ScratchBuilder(0);
        char16_t pendingHigh = 0;
        // Must run before any other text is appended, so that the U+FFFD for an unpaired half
        // lands in its proper place.
        auto flushPending = [&] {
            if (pendingHigh != 0) {
                Engine::Utf16::AppendUtf8(s, Engine::Utf16::ReplacementChar);
                pendingHigh = 0;
            }
        };
        if (pos < json.size()) {
            size_t start = pos;
            char32_t cp = Engine::Utf16::DecodeNext(json, pos);
            // A character outside the BMP is two units: its second half stays, alone.
            if (cp > 0xFFFF && pos - start == 4) Engine::Utf16::AppendUtf8(s, Engine::Utf16::ReplacementChar);
        }
        // Running out of input also ends the string: the text read so far is kept and no error is
        // raised here.
        while (pos < json.size()) {
            char c = json[pos];
            if (c == '"') {
                ++pos;
                break;
            }
            if (c != '\\') {
                flushPending();
                // Copies everything up to the next quote or backslash at once. Searching byte by
                // byte cannot split a character, since all bytes of a multi-byte UTF-8 sequence
                // are 0x80 or above.
                size_t end = pos + 1;
                while (end < json.size() && json[end] != '"' && json[end] != '\\') ++end;
                s.append(json.data() + pos, end - pos);
                pos = end;
                continue;
            }
            ++pos;
            if (pos >= json.size()) break;
            char e = json[pos++];
            if (e == 'u') {
                // The cursor never exceeds the size, so this unsigned subtraction cannot wrap.
                if (json.size() - pos < 4) throw JsonParseException("JSON \\u escape cut short");
                int unit = 0;
                for (int i = 0; i < 4; ++i) {
                    int d = Engine::Hex::Value(json[pos + static_cast<size_t>(i)]);
                    if (d < 0) throw JsonParseException("JSON \\u escape is not hexadecimal");
                    unit = unit * 16 + d;
                }
                pos += 4;
                char16_t u = static_cast<char16_t>(unit);
                if (pendingHigh != 0 && u >= 0xDC00 && u <= 0xDFFF) {
                    char32_t cp =
                        0x10000 + ((static_cast<char32_t>(pendingHigh) - 0xD800) << 10) + (u - 0xDC00);
                    pendingHigh = 0;
                    Engine::Utf16::AppendUtf8(s, cp);
                    continue;
                }
                flushPending();
                if (u >= 0xD800 && u <= 0xDBFF) {
                    pendingHigh = u;
                } else {
                    Engine::Utf16::AppendUtf8(s, u);  // a lone low half becomes U+FFFD
                }
                continue;
            }
            char out = 0;
            switch (e) {
                case '"':
                case '\\':
                case '/':
                    out = e;
                    break;
                case 'b':
                    out = '\b';
                    break;
                case 'f':
                    out = '\f';
                    break;
                case 'n':
                    out = '\n';
                    break;
                case 'r':
                    out = '\r';
                    break;
                case 't':
                    out = '\t';
                    break;
                default:
                    // An unknown escape is dropped with its backslash. A multi-byte
                    // character after the backslash is one unit: drop all of it.
                    {
                        // Steps back onto the character after the backslash so that the decoder
                        // starts at its first byte.
                        size_t start = --pos;
                        Engine::Utf16::DecodeNext(json, pos);
                        // Four bytes make two UTF-16 units; the escape uses up the first, and the
                        // second is left as a lone half. In the other cases a waiting high half is
                        // not flushed, so a low half after the dropped escape can still join it.
                        if (pos - start == 4) {
                            flushPending();
                            Engine::Utf16::AppendUtf8(s, Engine::Utf16::ReplacementChar);
                        }
                    }
                    continue;
            }
            flushPending();
            s.push_back(out);
        }
        flushPending();
        return std::string(s);
    }

    // The presence of a point alone picks the type: 12 is an integer, 12.0 a double, and 1e3 goes
    // to the integer parser. A failed parse gives zero, not an error.
    JsonValue ParseNumber() {
        std::string_view word = NextWord();
        if (word.find('.') == std::string_view::npos)
            return JsonValue(Engine::TryParseInt64(word).value_or(0));
        return JsonValue(Engine::TryParseDouble(word).value_or(0.0));
    }

    // Skips white space. At the very end of the input there is no unit to look at, which
    // is an error; white space that runs to the end is not.
    void EatWhitespace() {
        if (pos >= json.size()) throw JsonParseException("JSON ends where a token is expected");
        while (true) {
            // Tentative position: the cursor moves only once the character proves to be white
            // space.
            size_t next = pos;
            auto c = static_cast<unsigned char>(json[pos]);
            char32_t cp = c < 0x80 ? (++next, c) : Engine::Utf16::DecodeNext(json, next);
            if (!IsWhiteSpaceCodePoint(cp)) return;
            pos = next;
            // NextToken turns this into NONE. So "[1" throws, but "[1 " with a trailing space
            // gives null.
            if (pos >= json.size()) return;
        }
    }

    // Sets next to the end of the character in either case, so NextWord can step over it without
    // decoding it again.
    bool IsWordBreakAt(size_t at, size_t& next) const {
        auto c = static_cast<unsigned char>(json[at]);
        if (c < 0x80) {
            next = at + 1;
            switch (c) {
                case '{':
                case '}':
                case '[':
                case ']':
                case ',':
                case ':':
                case '"':
                    return true;
                default:
                    return IsWhiteSpaceCodePoint(c);
            }
        }
        next = at;
        return IsWhiteSpaceCodePoint(Engine::Utf16::DecodeNext(json, next));
    }

    // Returns a view into the text, not a copy. Both callers start on a character that is not a
    // break, so at least one character is consumed.
    std::string_view NextWord() {
        size_t start = pos;
        size_t next;
        while (pos < json.size() && !IsWordBreakAt(pos, next)) pos = next;
        return json.substr(start, pos - start);
    }

    // Moves past a comma, a closing bracket or a word, but stays on an opening bracket, quote,
    // colon or number. The caller must step over those itself, or a loop would meet the same token
    // again.
    TOKEN NextToken() {
        EatWhitespace();
        if (pos >= json.size()) return NONE;
        switch (json[pos]) {
            case '"':
                return STRING;
            case ',':
                ++pos;
                return COMMA;
            case '-':
            case '0':
            case '1':
            case '2':
            case '3':
            case '4':
            case '5':
            case '6':
            case '7':
            case '8':
            case '9':
                return NUMBER;
            case ':':
                return COLON;
            case '{':
                return CURLY_OPEN;
            case '}':
                ++pos;
                return CURLY_CLOSE;
            case '[':
                return SQUARED_OPEN;
            case ']':
                ++pos;
                return SQUARED_CLOSE;
            default:
                break;
        }
        // The whole word must match, in lower case: True and nullx both give NONE.
        std::string_view word = NextWord();
        if (word == "false") return FALSE;
        if (word == "true") return TRUE;
        if (word == "null") return NULL_;
        return NONE;
    }

    std::string_view json;
    size_t pos = 0;
    int depth = 0;
};

// Appends to a string owned by the caller and never clears it.
class Serializer {
public:
    explicit Serializer(std::string& out) : builder(out) {}

    void SerializeValue(const JsonValue& value) {
        // Each getter below is chosen by the kind just tested, which is what allows its result to
        // be dereferenced without a check.
        switch (value.GetKind()) {
            case JsonValue::Kind::Null:
                builder += "null";
                return;
            case JsonValue::Kind::String:
                SerializeString(*value.GetString());
                return;
            case JsonValue::Kind::Bool:
                builder += *value.Get<bool>() ? "true" : "false";
                return;
            case JsonValue::Kind::List:
                SerializeArray(*value.GetList());
                return;
            case JsonValue::Kind::Map:
                SerializeObject(*value.GetMap());
                return;
            // Written as a string of one unit. It skips SerializeString, which takes UTF-8,
            // because a lone surrogate half has no valid UTF-8 form.
            case JsonValue::Kind::Char:
                builder.push_back('"');
                SerializeUnit(*value.Get<char16_t>());
                builder.push_back('"');
                return;
            default:
                SerializeOther(value);
                return;
        }
    }

private:
    void SerializeObject(const JsonMap& map) {
        builder.push_back('{');
        bool first = true;
        for (const auto& [key, v] : map) {
            if (!first) builder.push_back(',');
            first = false;
            SerializeString(key);
            builder.push_back(':');
            SerializeValue(v);
        }
        builder.push_back('}');
    }

    void SerializeArray(const JsonList& list) {
        builder.push_back('[');
        bool first = true;
        for (const auto& v : list) {
            if (!first) builder.push_back(',');
            first = false;
            SerializeValue(v);
        }
        builder.push_back(']');
    }

    // Handles a single unit, without the surrounding quotes. The slash is written plain, although
    // the reader also accepts it escaped.
    void SerializeUnit(char16_t u) {
        switch (u) {
            case '"':
                builder += "\\\"";
                return;
            case '\\':
                builder += "\\\\";
                return;
            case '\b':
                builder += "\\b";
                return;
            case '\f':
                builder += "\\f";
                return;
            case '\n':
                builder += "\\n";
                return;
            case '\r':
                builder += "\\r";
                return;
            case '\t':
                builder += "\\t";
                return;
            default:
                if (u >= 0x20 && u <= 0x7E) {
                    builder.push_back(static_cast<char>(u));
                } else {
                    AppendHexUnit(builder, u);
                }
        }
    }

    void SerializeString(std::string_view s) {
        builder.push_back('"');
        size_t i = 0;
        while (i < s.size()) {
            // Plain printable ASCII is copied in runs.
            size_t run = i;
            while (run < s.size()) {
                auto c = static_cast<unsigned char>(s[run]);
                // The byte is unsigned, so any part of a multi-byte character compares above 0x7E
                // and ends the run.
                if (c < 0x20 || c > 0x7E || c == '"' || c == '\\') break;
                ++run;
            }
            builder.append(s.data() + i, run - i);
            i = run;
            if (i >= s.size()) break;
            auto c = static_cast<unsigned char>(s[i]);
            if (c < 0x80) {
                SerializeUnit(c);
                ++i;
                continue;
            }
            char32_t cp = Engine::Utf16::DecodeNext(s, i);
            if (cp > 0xFFFF) {
                // Splits the character into a surrogate pair, the reverse of the joining in
                // ParseString: 0x1F600 leaves 0xF600, whose upper bits 0x3D give d83d and whose
                // low ten bits 0x200 give de00.
                cp -= 0x10000;
                AppendHexUnit(builder, static_cast<char16_t>(0xD800 + (cp >> 10)));
                AppendHexUnit(builder, static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
            } else {
                AppendHexUnit(builder, static_cast<char16_t>(cp));
            }
        }
        builder.push_back('"');
    }

    void SerializeOther(const JsonValue& value) {
        switch (value.GetKind()) {
            case JsonValue::Kind::Int:
                builder += std::to_string(*value.Get<int64_t>());
                return;
            case JsonValue::Kind::UInt:
                builder += std::to_string(*value.Get<uint64_t>());
                return;
            // Kept apart from Double so that the shortest text is found at float precision: 0.1f
            // needs only 0.1, while the same number widened to double needs many more digits.
            case JsonValue::Kind::Float:
                Engine::AppendValue(builder, *value.Get<float>());
                return;
            case JsonValue::Kind::Double:
                Engine::AppendValue(builder, *value.Get<double>());
                return;
            default:
                return;  // every other kind is written by SerializeValue
        }
    }

    std::string& builder;
};

}  // namespace

JsonValue TMiniJSON::Deserialize(std::string_view json) {
    // Texts are UTF-8; ill-formed bytes read as U+FFFD, as the runtime's decoder gives them.
    if (!Engine::Utf16::IsValidUtf8(json)) {
        std::string clean = Engine::Utf16::Sanitize(json);
        // The cleaned copy must stay alive until parsing ends, since the parser only views it.
        // Valid text is parsed in place without a copy.
        Parser parser(clean);
        return parser.ParseValue();
    }
    Parser parser(json);
    return parser.ParseValue();
}

std::string TMiniJSON::Serialize(const JsonValue& obj) {
    std::string& builder = ScratchBuilder(1);
    Serializer serializer(builder);
    serializer.SerializeValue(obj);
    // Copies the text out, so the scratch string keeps its buffer for the next call.
    return std::string(builder);
}

std::string TMiniJSON::SafeGetString(const JsonMap* dict, const std::string& key) {
    if (dict == nullptr) return {};
    auto it = dict->find(key);
    if (it == dict->end()) return {};
    // An absent key and a null value are told apart: the first has already returned the empty
    // string.
    if (it->second.IsNull())
        throw std::invalid_argument("TMiniJSON.SafeGetString: value of '" + key + "' is null");
    return it->second.ToText();
}

}  // namespace Qvn
