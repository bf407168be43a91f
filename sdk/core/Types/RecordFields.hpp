#pragma once
// Conversions of parsed answer values for the login records, with the reader's rules: a
// number, a flag or their decimal text converts; null is 0 (false); anything else throws
// std::invalid_argument or std::overflow_error with a message the records log as is.

#include <cstdint>
#include <string>

#include "sdk/core/Results/TextForm.hpp"

namespace Zel::RecordFields {

int64_t ToInt64(const Object& value);
int32_t ToInt32(const Object& value);
// A flag, "true"/"false" in any case, or a number (non-zero is true).
bool ToBool(const Object& value);
// Decimal text (surrounding blanks allowed) as a 64-bit or 32-bit number; throws otherwise.
int64_t TextToInt64(const std::string& text);
int32_t TextToInt32(const std::string& text);
// The member's value; throws std::out_of_range when the key is missing.
const Object& Required(const ObjectMap& dict, const std::string& key);
// The member's text form; throws std::invalid_argument when it is null.
std::string RequiredText(const ObjectMap& dict, const std::string& key);
// The member's text form; "" when the key is missing or the value null.
std::string Text(const ObjectMap& dict, const std::string& key);

}  // namespace Zel::RecordFields
