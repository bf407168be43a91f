/*
 * Looks up a type name in a fixed table and runs the matching parser on the text, giving a
 * MixedValue that holds the parsed C++ type. The parsers share a few helpers, which decide what
 * bad input becomes: an unreadable number or word turns into a default, while a missing component
 * makes a single vector, quaternion or colour parser return nullopt. Lists keep one element per
 * part, so a bad number does not shift the elements after it.
 */
#include "core/Runtime/Utils/MixedValueParser.hpp"

#include <stdexcept>
#include <utility>

#include "common/Runtime/Utils/InsertionOrderedMap.hpp"
#include "common/Runtime/Utils/SplitView.hpp"
#include "core/Runtime/Utils/TrackDirectionType.hpp"
#include "engine/Text/Format.hpp"
#include "engine/Text/NumberParse.hpp"

namespace Qvn {

namespace {

// A result of 0 can mean either a real zero or text that did not parse; callers cannot tell the
// two apart.
int32_t IntOrZero(std::string_view text) { return Engine::TryParseInt32(text).value_or(0); }
float FloatOrZero(std::string_view text) { return Engine::TryParseSingle(text).value_or(0.0f); }

// The range '\t' to '\r' covers tab, line feed, vertical tab, form feed and carriage return. NUL
// counts as space too, so padded text still matches.
bool IsBoolSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r') || c == '\0'; }

bool BoolOrFalse(std::string_view text) {
    while (!text.empty() && IsBoolSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBoolSpace(text.back())) text.remove_suffix(1);
    // Only a four-letter word can be "true", so other lengths leave before the copy is made. "
    // TRUE\n" trims to "TRUE" and gives true; "1" and "yes" give false.
    if (text.size() != 4) return false;
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return lower == "true";
}

// The components of a "a,b,c" form, or nullopt with fewer than n.
std::optional<std::vector<float>> Components(std::string_view text, size_t n) {
    // Only the number of parts can fail here. With n = 3, "1,x,3" gives 1, 0, 3 and "1,2,3,4"
    // gives 1, 2, 3, the extra part being ignored, but "1,2" gives nullopt.
    auto parts = SplitView(text, ',');
    if (parts.size() < n) return std::nullopt;
    std::vector<float> values;
    values.reserve(n);
    for (size_t i = 0; i < n; ++i) values.push_back(FloatOrZero(parts[i]));
    return values;
}

// One element per ';' part, so an empty text gives one element.
template <class T, class F>
MixedValue ListOf(std::string_view text, F element) {
    std::vector<T> items;
    for (auto part : SplitView(text, ';')) items.push_back(element(part));
    return MixedValue::New(std::move(items));
}

using ParserMap = InsertionOrderedMap<std::string, MixedValueParser::Parser>;

// Built once, on the first call, and read-only afterwards. The insertion order is what
// GetRegisteredTypes returns, and a new parser can be reached by name only after it gets an entry
// here.
const ParserMap& StringParserMap() {
    static const ParserMap map = [] {
        ParserMap m;
        m.InsertOrAssign("bool", &MixedValueParser::MVParser_bool);
        m.InsertOrAssign("int", &MixedValueParser::MVParser_int);
        m.InsertOrAssign("float", &MixedValueParser::MVParser_float);
        m.InsertOrAssign("string", &MixedValueParser::MVParser_string);
        m.InsertOrAssign("vector2", &MixedValueParser::MVParser_vector2);
        m.InsertOrAssign("vector3", &MixedValueParser::MVParser_vector3);
        m.InsertOrAssign("quaternion", &MixedValueParser::MVParser_quaternion);
        m.InsertOrAssign("color_rgba", &MixedValueParser::MVParser_color_rgba);
        m.InsertOrAssign("color_rgba255", &MixedValueParser::MVParser_color_rgba255);
        m.InsertOrAssign("color_rgb255", &MixedValueParser::MVParser_color_rgb255);
        m.InsertOrAssign("int_array", &MixedValueParser::MVParser_int_array);
        m.InsertOrAssign("string_array", &MixedValueParser::MVParser_string_array);
        m.InsertOrAssign("float_array", &MixedValueParser::MVParser_float_array);
        m.InsertOrAssign("vector3_array", &MixedValueParser::MVParser_vector3_array);
        m.InsertOrAssign("track_dir", &MixedValueParser::MVParser_track_direction_type);
        return m;
    }();
    return map;
}

}  // namespace

std::optional<MixedValue> MixedValueParser::FromString(std::string_view value, std::string_view ctype) {
    const auto& map = StringParserMap();
    auto it = map.find(std::string(ctype));
    if (it == map.end()) {
        D::Error(Engine::Format("[MixedValue] Act property type '{0}' not supported.", ctype));
        return std::nullopt;
    }
    // The parser's own outcome passes straight through: a nullopt for too few components is not
    // logged here, and an exception from vector3_array reaches the caller.
    return it->second(value);
}

std::vector<std::string> MixedValueParser::GetRegisteredTypes() {
    std::vector<std::string> names;
    for (const auto& entry : StringParserMap()) names.push_back(entry.first);
    return names;
}

std::string MixedValueParser::ToString(const Engine::Vector3& vector3) {
    return Engine::Format("{0},{1},{2}", vector3.x, vector3.y, vector3.z);
}

// Writes the 0..255 scale, so the text reads back through "color_rgba255", not "color_rgba". A red
// of 0.5 is written as 127.5, and 127.5 / 255 gives 0.5 again.
std::string MixedValueParser::ToString(const Engine::Color& colour) {
    return Engine::Format("{0},{1},{2},{3}", colour.r * 255.0f, colour.g * 255.0f, colour.b * 255.0f,
                          colour.a * 255.0f);
}

std::optional<MixedValue> MixedValueParser::MVParser_bool(std::string_view value) {
    return MixedValue::New<bool>(BoolOrFalse(value));
}

std::optional<MixedValue> MixedValueParser::MVParser_int(std::string_view value) {
    return MixedValue::New<int32_t>(IntOrZero(value));
}

std::optional<MixedValue> MixedValueParser::MVParser_float(std::string_view value) {
    return MixedValue::New<float>(FloatOrZero(value));
}

// Takes the text as it is, with no trimming, and copies it so that the value does not depend on
// the caller's buffer.
std::optional<MixedValue> MixedValueParser::MVParser_string(std::string_view value) {
    return MixedValue::New<std::string>(std::string(value));
}

std::optional<MixedValue> MixedValueParser::MVParser_vector2(std::string_view value) {
    auto c = Components(value, 2);
    if (!c) return std::nullopt;
    return MixedValue::New(Engine::Vector2{(*c)[0], (*c)[1]});
}

std::optional<MixedValue> MixedValueParser::MVParser_vector3(std::string_view value) {
    auto c = Components(value, 3);
    if (!c) return std::nullopt;
    return MixedValue::New(Engine::Vector3{(*c)[0], (*c)[1], (*c)[2]});
}

// Components are stored in the order x, y, z, w and are not normalised here.
std::optional<MixedValue> MixedValueParser::MVParser_quaternion(std::string_view value) {
    auto c = Components(value, 4);
    if (!c) return std::nullopt;
    return MixedValue::New(Engine::Quaternion{(*c)[0], (*c)[1], (*c)[2], (*c)[3]});
}

std::optional<MixedValue> MixedValueParser::MVParser_color_rgba(std::string_view value) {
    auto c = Components(value, 4);
    if (!c) return std::nullopt;
    return MixedValue::New(Engine::Color{(*c)[0], (*c)[1], (*c)[2], (*c)[3]});
}

// Alpha is divided like the other channels: "255,0,0,51" gives red 1 and alpha 0.2.
std::optional<MixedValue> MixedValueParser::MVParser_color_rgba255(std::string_view value) {
    auto c = Components(value, 4);
    if (!c) return std::nullopt;
    return MixedValue::New(
        Engine::Color{(*c)[0] / 255.0f, (*c)[1] / 255.0f, (*c)[2] / 255.0f, (*c)[3] / 255.0f});
}

// Alpha is always 1. A fourth part is accepted but ignored, so "255,0,0,51" is fully opaque here.
std::optional<MixedValue> MixedValueParser::MVParser_color_rgb255(std::string_view value) {
    auto c = Components(value, 3);
    if (!c) return std::nullopt;
    return MixedValue::New(Engine::Color{(*c)[0] / 255.0f, (*c)[1] / 255.0f, (*c)[2] / 255.0f, 1.0f});
}

std::optional<MixedValue> MixedValueParser::MVParser_int_array(std::string_view value) {
    return ListOf<int32_t>(value, IntOrZero);
}

std::optional<MixedValue> MixedValueParser::MVParser_string_array(std::string_view value) {
    return ListOf<std::string>(value, [](std::string_view part) { return std::string(part); });
}

std::optional<MixedValue> MixedValueParser::MVParser_float_array(std::string_view value) {
    return ListOf<float>(value, FloatOrZero);
}

// Does not use ListOf, because an element here can fail as a whole. Empty text counts as one
// element with too few components, so it throws instead of giving an empty list.
std::optional<MixedValue> MixedValueParser::MVParser_vector3_array(std::string_view value) {
    std::vector<Engine::Vector3> items;
    for (auto part : SplitView(value, ';')) {
        auto c = Components(part, 3);
        if (!c) {
            // One short element discards the whole list: "1,2,3;4,5" throws at "4,5" although the
            // first element was good. The message quotes the element so that it can be found in
            // the data.
            throw std::out_of_range("vector3_array element \"" + std::string(part) +
                                    "\" has fewer than 3 components");
        }
        items.push_back(Engine::Vector3{(*c)[0], (*c)[1], (*c)[2]});
    }
    return MixedValue::New(std::move(items));
}

// Ignores ASCII case but does not trim, so "Target" matches while " target" does not. Everything
// except "tangent" and "target", including empty text, gives Fixed without a log entry.
std::optional<MixedValue> MixedValueParser::MVParser_track_direction_type(std::string_view value) {
    std::string lower(value);
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    TrackDirectionType type = TrackDirectionType::Fixed;
    if (lower == "tangent") {
        type = TrackDirectionType::Tangent;
    } else if (lower == "target") {
        type = TrackDirectionType::Target;
    }
    return MixedValue::New(type);
}

}  // namespace Qvn
