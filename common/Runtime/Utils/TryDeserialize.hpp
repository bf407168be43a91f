#pragma once
// The mini JSON reader for text from outside: a text the reader refuses (cut short, a bad
// \u escape, nested too deep) gives no value instead of an exception.

#include <optional>
#include <string_view>

#include "common/Runtime/Utils/JsonValue.hpp"

namespace Qvn {

std::optional<JsonValue> TryDeserialize(std::string_view json);

}  // namespace Qvn
