#pragma once
// Readers of the mail server's answers: the body as a JSON object, its SDK dictionary form,
// id lists (JSON numbers or numeric texts), and the id text the server reads.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/core/Results/TextForm.hpp"
#include "sdk/services/mail/MailData.hpp"

namespace Zel::MailAnswers {

// Answers nested deeper than this are refused before they are parsed.
inline constexpr size_t kMaxDepth = 64;

// The body as a JSON object; nothing for a blank body, a body that does not parse, one
// nested too deeply, or any value that is not an object.
std::optional<MailJson> ParseObject(std::string_view body);

// The SDK's dictionary form: integers as 64-bit integers (an unsigned one above the signed
// range as a double), other numbers as doubles, arrays as lists, objects as dictionaries.
Object ToObject(const MailJson& value);
ObjectMap ToDictionary(const MailJson& object);

// The member as an id list: JSON integers and decimal texts; other elements are skipped.
// Nothing when the member is missing or not a list.
std::optional<std::vector<int64_t>> IdList(const MailJson& object, std::string_view key);
// An id of the dictionary form (integer or decimal text).
std::optional<int64_t> IdOf(const Object& value);

// Decimal ids joined by "," without spaces.
std::string JoinIds(const std::vector<int64_t>& ids);
// Splits at "," and reads each piece as a decimal int64; a piece that does not read is 0.
std::vector<int64_t> SplitIdsOrZero(std::string_view text);
// Splits at "," keeping only the pieces that read as a decimal int64.
std::vector<int64_t> SplitIdsSkipping(std::string_view text);
// A decimal int32 / int64 text; 0 when it does not read.
int32_t Int32OrZero(std::string_view text);
int64_t Int64OrZero(std::string_view text);

}  // namespace Zel::MailAnswers
