/*
 * Turns a JsonParseException into nullopt; other exceptions pass through, and malformed structure
 * still gives a null value.
 */
#include "common/Runtime/Utils/TryDeserialize.hpp"

#include "common/Runtime/Utils/TMiniJSON.hpp"

namespace Qvn {

std::optional<JsonValue> TryDeserialize(std::string_view json) {
    try {
        return TMiniJSON::Deserialize(json);
    } catch (const JsonParseException&) {
        return std::nullopt;
    }
}

}  // namespace Qvn
