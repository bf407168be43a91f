// Typed server strings: {"typ": kind, "txt": ..., "args": [...], "val": n, "precision": p}.
#include <algorithm>
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <utility>

#include "core/Runtime/Localization/LocalizationMgr.hpp"
#include "engine/Text/JsonDepth.hpp"
#include "engine/Text/NumberParse.hpp"

namespace Qvn::Localization {

namespace {

using Json = nlohmann::json;
using Parser = std::string (*)(const Json&);

// Any failure while rendering: the caller answers the input unchanged.
struct ParseFailure {};

std::vector<std::pair<int, std::string>> Units(std::initializer_list<std::pair<int, std::string>> list) {
    return std::vector<std::pair<int, std::string>>(list);
}

// Each pair is the digit count from which a unit applies and the unit's name; ParseIntUnit divides
// by ten to the power of count minus one. Within a language the counts must rise, because the
// search there stops at the first one too large.
const std::map<std::string, std::vector<std::pair<int, std::string>>>& IntUnitMapping() {
    static const std::map<std::string, std::vector<std::pair<int, std::string>>> map = [] {
        std::map<std::string, std::vector<std::pair<int, std::string>>> m;
        m["cn"] = Units({{5, "万"}, {9, "亿"}, {12, "兆"}});
        m["en"] = Units({{4, "K"}, {7, "M"}, {10, "B"}, {13, "T"}});
        m["de"] = Units({{4, "Tsd."}, {7, "Mio."}, {10, "Md."}, {13, "Bio."}});
        m["ru"] = Units({{4, "тыс"}, {7, "млн"}, {10, "млрд"}, {13, "трлн"}});
        m["fr"] = Units({{4, "K"}, {7, "M"}, {10, "Md"}, {13, "B"}});
        m["jp"] = Units({{5, "万"}, {9, "億"}, {12, "兆"}});
        m["kr"] = Units({{5, "만"}, {9, "억"}, {12, "조"}});
        for (const char* code : {"sp", "po", "vi", "tr"})
            m[code] = Units({{4, "K"}, {7, "M"}, {10, "Md"}, {13, "B"}});
        return m;
    }();
    return map;
}

std::map<std::string, LocalizationMgr::LocalizationParse::LuaFuncInvoke>& FunctionDic() {
    static std::map<std::string, LocalizationMgr::LocalizationParse::LuaFuncInvoke> dic;
    return dic;
}

// A missing member aborts the whole rendering through ParseFailure, which Parse turns into the
// unchanged input. The result refers into obj, so it is valid only while the document lives.
const Json& Member(const Json& obj, const char* name) {
    auto it = obj.find(name);
    if (it == obj.end()) throw ParseFailure{};
    return *it;
}

// The managed runtime's Convert.ToInt64 of a JSON value (doubles round half to even).
int64_t ToInt64(const Json& v) {
    if (v.is_number_integer()) {
        // The library's is_number_integer also holds for unsigned values, so one above INT64_MAX
        // has to be refused here or it would wrap to a negative number.
        if (v.is_number_unsigned() && v.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX))
            throw ParseFailure{};
        return v.get<int64_t>();
    }
    if (v.is_number_float()) {
        // Under the default rounding mode ties go to the even neighbour: 2.5 gives 2 and 3.5 gives
        // 4.
        double d = std::nearbyint(v.get<double>());
        // The negated test also rejects NaN, which fails both comparisons. The upper bound is
        // exclusive because 2^63 is exact as a double but does not fit int64_t.
        if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) throw ParseFailure{};
        return static_cast<int64_t>(d);
    }
    if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
    if (v.is_null()) return 0;
    if (v.is_string()) {
        if (auto n = Engine::TryParseInt64(v.get_ref<const std::string&>())) return *n;
    }
    throw ParseFailure{};
}

float ToSingle(const Json& v) {
    // Signed and unsigned values are stored apart, so each is read with its own type before
    // narrowing. Integers above 2^24 can lose their last digits: 16777217 becomes 16777216.
    if (v.is_number_integer())
        return v.is_number_unsigned() ? static_cast<float>(v.get<uint64_t>())
                                      : static_cast<float>(v.get<int64_t>());
    if (v.is_number_float()) return static_cast<float>(v.get<double>());
    if (v.is_boolean()) return v.get<bool>() ? 1.0f : 0.0f;
    if (v.is_null()) return 0.0f;
    if (v.is_string()) {
        if (auto f = Engine::TryParseSingle(v.get_ref<const std::string&>())) return *f;
    }
    throw ParseFailure{};
}

int Precision(const Json& obj) {
    int64_t p = ToInt64(Member(obj, "precision"));
    // The range is checked on the 64-bit value, before the cast, so a huge number cannot wrap into
    // the accepted 0 to 15.
    if (p < 0 || p > LocalizationMgr::LocalizationParse::kMaxPrecision) throw ParseFailure{};
    return static_cast<int>(p);
}

std::string Fixed(const Engine::FormatArg& value, int precision) {
    return Engine::FormatValue(value, "F" + std::to_string(precision));
}

// Declared ahead because the kinds table takes its address, while its body needs KindOf, which
// reads that table.
std::string ParseLC(const Json& obj);
// Serves both "plain" and "var". A txt that is not a string gives an empty text, whereas a missing
// one is a failure.
std::string ParsePlain(const Json& obj) {
    const Json& txt = Member(obj, "txt");
    return txt.is_string() ? txt.get<std::string>() : std::string();
}
std::string ParseInt(const Json& obj) {
    return LocalizationMgr::LocalizationParse::FormatIntegerByLanguage(LocalizationMgr::CurrentLanguage(),
                                                                       ToInt64(Member(obj, "val")));
}
std::string ParseFloat(const Json& obj) {
    float val = ToSingle(Member(obj, "val"));
    std::string text = Fixed(val, Precision(obj));
    auto dot = text.find('.');
    std::string integer = text.substr(0, dot);
    // Parsing "-0" as an integer would drop the sign, so -0.25 would show as 0.25; this case skips
    // the grouping.
    std::string grouped = integer == "-0"
                              ? integer
                              : LocalizationMgr::LocalizationParse::FormatIntegerByLanguage(
                                    LocalizationMgr::CurrentLanguage(), Engine::ParseInt64(integer));
    return dot == std::string::npos ? grouped : grouped + text.substr(dot);
}
// The value is a ratio: 0.256 with precision 1 gives "25.6%". No digit grouping is applied.
std::string ParsePercent(const Json& obj) {
    float val = ToSingle(Member(obj, "val")) * 100.0f;
    return Fixed(val, Precision(obj)) + "%";
}
std::string ParseIntUnit(const Json& obj) {
    int64_t val = ToInt64(Member(obj, "val"));
    int precision = Precision(obj);
    float x = static_cast<float>(val);
    int digits = 0;
    do {
        x = x / 10.0f;
        ++digits;
    } while (x > 1.0f);
    const auto& mapping = IntUnitMapping();
    auto it = mapping.find(LocalizationMgr::CurrentLanguage());
    // A language without a row of its own, such as "ar", uses the English units.
    if (it == mapping.end()) it = mapping.find("en");
    int b = 0;
    const std::string* unit = nullptr;
    for (const auto& [count, name] : it->second) {
        if (count > digits) break;
        b = count;
        unit = &name;
    }
    // No unit was reached and unit is still null, so this return must come before it is
    // dereferenced: 999 with precision 0 stays "999".
    if (b == 0) return Fixed(val, precision);
    double scaled = static_cast<double>(val) / std::pow(10.0, b - 1);
    return Fixed(scaled, precision) + " " + *unit;
}
// Integers are printed ungrouped and strings pass through untouched. Unlike ToInt64, booleans and
// null are failures here.
std::string ParseIntNoComma(const Json& obj) {
    const Json& v = Member(obj, "val");
    if (v.is_number_integer()) return v.dump();
    if (v.is_number_float()) return Engine::FormatValue(v.get<double>());
    if (v.is_string()) return v.get<std::string>();
    throw ParseFailure{};
}
std::string ParseFloatNoComma(const Json& obj) {
    int64_t val = ToInt64(Member(obj, "val")) / 10000;
    return Fixed(val, Precision(obj));
}

const std::vector<std::pair<std::string, Parser>>& ParseFunctions() {
    static const std::vector<std::pair<std::string, Parser>> functions = {
        {"lc", &ParseLC},
        {"plain", &ParsePlain},
        {"int", &ParseInt},
        {"var", &ParsePlain},
        {"float", &ParseFloat},
        {"percent", &ParsePercent},
        {"int_unit", &ParseIntUnit},
        {"int_no_comma", &ParseIntNoComma},
        {"float_no_comma", &ParseFloatNoComma},
    };
    return functions;
}

// The kind's parser; null for an empty or non-text kind; failure for an unknown one.
Parser KindOf(const Json& obj) {
    // Also applies to the elements of args: a bare number or string there fails the whole text,
    // since each argument must be a typed object.
    if (!obj.is_object()) throw ParseFailure{};
    const Json& typ = Member(obj, "typ");
    if (!typ.is_string() || typ.get_ref<const std::string&>().empty()) return nullptr;
    for (const auto& [name, fn] : ParseFunctions())
        if (name == typ.get_ref<const std::string&>()) return fn;
    throw ParseFailure{};
}

// Renders each argument with its own kind's parser, possibly ParseLC again, then fills the
// pattern. With the pattern "Got {0}" and one "int" argument of 1500, "en" gives "Got 1,500". The
// recursion is bounded by the depth limit Parse applies when reading the document.
std::string ParseLC(const Json& obj) {
    const Json& txt = Member(obj, "txt");
    if (!txt.is_string()) throw ParseFailure{};
    std::string pattern = LocalizationMgr::Get(txt.get_ref<const std::string&>());
    auto args = obj.find("args");
    // Without args the pattern is returned as it is, so braces in it are not interpreted.
    if (args == obj.end()) return pattern;
    if (!args->is_array()) throw ParseFailure{};
    std::vector<std::string> texts;
    for (const Json& element : *args) {
        Parser parser = KindOf(element);
        // One argument with an empty or non-text kind blanks the whole text, not just its own
        // place.
        if (!parser) return std::string();
        texts.push_back(parser(element));
    }
    std::vector<Engine::FormatArg> list(texts.begin(), texts.end());
    return Engine::Format(pattern, std::span<const Engine::FormatArg>(list));
}

}  // namespace

std::string LocalizationMgr::LocalizationParse::FormatInteger(std::string_view num, int digit,
                                                              std::string_view split) {
    // Works from the last digit backwards so that groups are counted from the right, then turns
    // the result round again.
    std::string reversed(num.rbegin(), num.rend());
    std::string out;
    out.reserve(reversed.size() * 2);
    int run = 0;
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    for (size_t i = 0; i < reversed.size(); ++i) {
        char c = reversed[i];
        out += c;
        if (!isDigit(c)) {
            run = 0;
            continue;
        }
        if (++run == digit) {
            run = 0;
            // A separator goes in only when another digit follows, so "-123" does not become
            // "-,123". It is appended reversed because the final reversal restores it.
            if (i + 1 < reversed.size() && isDigit(reversed[i + 1]))
                out += std::string(split.rbegin(), split.rend());
        }
    }
    return std::string(out.rbegin(), out.rend());
}

// 12345678 gives "1234 5678" for "cn" and "12,345,678" for any other code.
std::string LocalizationMgr::LocalizationParse::FormatIntegerByLanguage(std::string_view language,
                                                                        int64_t num) {
    std::string digits = std::to_string(num);
    if (language == "cn") return FormatInteger(digits, 4, " ");
    return FormatInteger(digits, 3, ",");
}

std::string LocalizationMgr::LocalizationParse::Parse(std::string_view str) {
    try {
        Json doc = Engine::ParseOutsideJson<Json>(str, kMaxDepth);
        // Ordinary text and JSON that is not an object, such as a bare number, come back
        // unchanged.
        if (doc.is_discarded() || !doc.is_object()) return std::string(str);
        Parser parser = KindOf(doc);
        if (!parser) return std::string();
        return parser(doc);
    } catch (...) {
        // Catches ParseFailure as well as exceptions from the JSON library and the formatter, so a
        // half-rendered text is never returned.
        return std::string(str);
    }
}

// The language argument is ignored: the returned function renders in whatever language is current
// when it is called.
std::function<std::string(std::string_view)> LocalizationMgr::LocalizationParse::InitParseLanguage(
    std::string_view) {
    return [](std::string_view s) { return Parse(s); };
}

void LocalizationMgr::LocalizationParse::RegisterFunction(const std::string& globaldata, LuaFuncInvoke func) {
    // emplace does not overwrite, so the first registration stays in force when a second one
    // throws.
    if (!FunctionDic().emplace(globaldata, std::move(func)).second)
        throw std::invalid_argument("An item with the same key has already been added. Key: " + globaldata);
}

}  // namespace Qvn::Localization
