/*
 * Turns mail answer bodies and id texts into typed values, and id lists back into text.
 * ParseObject rejects bad bodies before other readers see them; ToObject and ToDictionary then
 * call each other to walk nested values. Numeric texts go through ParseDecimal, and callers differ
 * in what they do with a text that does not read: nothing, zero or a skipped piece. No state is
 * kept between calls.
 */
#include "sdk/services/mail/MailAnswers.hpp"

#include <charconv>
#include <limits>

#include "engine/Text/JsonDepth.hpp"

namespace Zel::MailAnswers {
namespace {

// The whole text must be the number: "12" and "-5" read, while "", " 12", "+12", "12a" and a value
// outside T's range give nothing.
template <class T>
std::optional<T> ParseDecimal(std::string_view text) {
    T value = 0;
    const char* begin = text.data();
    const char* end = begin + text.size();
    auto [ptr, ec] = std::from_chars(begin, end, value);
    if (begin == end || ec != std::errc{} || ptr != end) return std::nullopt;
    return value;
}

// Calls `f` at least once, even for an empty text: "" gives one empty piece, and "1,,2" gives "1",
// "" and "2".
template <class F>
void ForEachPiece(std::string_view text, F&& f) {
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(',', start);
        f(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) return;
        start = comma + 1;
    }
}

}  // namespace

std::optional<MailJson> ParseObject(std::string_view body) {
    if (IsBlank(body)) return std::nullopt;
    MailJson parsed = Engine::ParseOutsideJson<MailJson>(body, kMaxDepth);
    if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
    return parsed;
}

Object ToObject(const MailJson& value) {
    switch (value.type()) {
        case MailJson::value_t::boolean:
            return Object(value.get<bool>());
        case MailJson::value_t::number_integer:
            return Object(value.get<int64_t>());
        case MailJson::value_t::number_unsigned: {
            const uint64_t u = value.get<uint64_t>();
            // 9223372036854775807 still fits and stays an integer; one more would wrap to a
            // negative number in the cast, so it becomes a double.
            if (u <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
                return Object(static_cast<int64_t>(u));
            return Object(static_cast<double>(u));
        }
        case MailJson::value_t::number_float:
            return Object(value.get<double>());
        case MailJson::value_t::string:
            return Object(value.get<std::string>());
        case MailJson::value_t::array: {
            ObjectList list;
            list.reserve(value.size());
            for (const auto& item : value) list.push_back(ToObject(item));
            return Object(std::move(list));
        }
        case MailJson::value_t::object:
            return Object(ToDictionary(value));
        // JSON null ends up here and becomes an empty Object.
        default:
            return Object();
    }
}

ObjectMap ToDictionary(const MailJson& object) {
    ObjectMap out;
    if (!object.is_object()) return out;
    for (auto it = object.begin(); it != object.end(); ++it)
        out.InsertOrAssign(it.key(), ToObject(it.value()));
    return out;
}

std::optional<std::vector<int64_t>> IdList(const MailJson& object, std::string_view key) {
    if (!object.is_object()) return std::nullopt;
    auto it = object.find(key);
    if (it == object.end() || !it->is_array()) return std::nullopt;
    std::vector<int64_t> out;
    for (const auto& item : *it) {
        // An unsigned JSON number also counts as an integer here, so one above the int64 range is
        // ruled out first or it would turn negative. [5, "7", 1.5, "x"] gives {5, 7}.
        if (item.is_number_integer() &&
            !(item.is_number_unsigned() &&
              item.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())))
            out.push_back(item.get<int64_t>());
        else if (item.is_string())
            if (auto id = ParseDecimal<int64_t>(item.get<std::string>())) out.push_back(*id);
    }
    return out;
}

// A double gives nothing, so an unsigned id that ToObject had to widen is not read back.
std::optional<int64_t> IdOf(const Object& value) {
    if (const auto* i = value.Get<int64_t>()) return *i;
    if (const auto* u = value.Get<uint64_t>())
        if (*u <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return static_cast<int64_t>(*u);
    if (const auto* s = value.GetString()) return ParseDecimal<int64_t>(*s);
    return std::nullopt;
}

std::string JoinIds(const std::vector<int64_t>& ids) {
    std::string out;
    for (size_t i = 0; i < ids.size(); ++i) {
        if (i) out += ',';
        out += std::to_string(ids[i]);
    }
    return out;
}

// Keeps positions: "3,x,5" gives {3, 0, 5}, and an empty text gives {0}, not an empty list.
std::vector<int64_t> SplitIdsOrZero(std::string_view text) {
    std::vector<int64_t> out;
    ForEachPiece(text,
                 [&](std::string_view piece) { out.push_back(ParseDecimal<int64_t>(piece).value_or(0)); });
    return out;
}

// "3,x,5" gives {3, 5} and an empty text gives an empty list, so this one reverses JoinIds for
// every list.
std::vector<int64_t> SplitIdsSkipping(std::string_view text) {
    std::vector<int64_t> out;
    ForEachPiece(text, [&](std::string_view piece) {
        if (auto id = ParseDecimal<int64_t>(piece)) out.push_back(*id);
    });
    return out;
}

int32_t Int32OrZero(std::string_view text) { return ParseDecimal<int32_t>(text).value_or(0); }
int64_t Int64OrZero(std::string_view text) { return ParseDecimal<int64_t>(text).value_or(0); }

}  // namespace Zel::MailAnswers
