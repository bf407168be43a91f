#pragma once
// Turns a text and a type name into a MixedValue, and vectors and colours back into the
// same texts. Numbers use en-US rules; a number that does not read becomes 0, a word
// other than true/false (any case) false, and none of that is reported.
//
// Type names (exact, case-sensitive): bool, int, float, string, vector2 ("x,y"), vector3,
// quaternion ("x,y,z,w"), color_rgba (0..1), color_rgba255, color_rgb255 (0..255, divided
// by 255), int_array / string_array / float_array ("a;b;c"), vector3_array
// ("x,y,z;x,y,z"), track_dir (fixed / tangent / target).

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/Runtime/Utils/MixedValue.hpp"
#include "engine/Math.hpp"

namespace Qvn {

class MixedValueParser {
public:
    using Parser = std::function<std::optional<MixedValue>(std::string_view)>;

    // The parsed value; nullopt for too few components, and for an unknown type name
    // (which also logs "[MixedValue] Act property type '<ctype>' not supported.").
    // A vector3_array element of fewer than three components throws std::out_of_range.
    static std::optional<MixedValue> FromString(std::string_view value, std::string_view ctype);

    // The type names in registration order.
    static std::vector<std::string> GetRegisteredTypes();

    // "x,y,z" with the floats' default text.
    static std::string ToString(const Engine::Vector3& vector3);
    // "r,g,b,a" with each component times 255 (not rounded).
    static std::string ToString(const Engine::Color& colour);

    static std::optional<MixedValue> MVParser_bool(std::string_view value);
    static std::optional<MixedValue> MVParser_int(std::string_view value);
    static std::optional<MixedValue> MVParser_float(std::string_view value);
    static std::optional<MixedValue> MVParser_string(std::string_view value);
    static std::optional<MixedValue> MVParser_vector2(std::string_view value);
    static std::optional<MixedValue> MVParser_vector3(std::string_view value);
    static std::optional<MixedValue> MVParser_quaternion(std::string_view value);
    static std::optional<MixedValue> MVParser_color_rgba(std::string_view value);
    static std::optional<MixedValue> MVParser_color_rgba255(std::string_view value);
    static std::optional<MixedValue> MVParser_color_rgb255(std::string_view value);
    static std::optional<MixedValue> MVParser_int_array(std::string_view value);
    static std::optional<MixedValue> MVParser_string_array(std::string_view value);
    static std::optional<MixedValue> MVParser_float_array(std::string_view value);
    static std::optional<MixedValue> MVParser_vector3_array(std::string_view value);
    static std::optional<MixedValue> MVParser_track_direction_type(std::string_view value);
};

}  // namespace Qvn
