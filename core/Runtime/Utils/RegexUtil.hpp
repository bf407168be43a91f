#pragma once
// Regular expressions over UTF-8 text with ICU's backtracking engine, whose syntax agrees
// with the managed runtime's for the common subset: Unicode classes (\d is any decimal
// digit), categories (\p{Cs}), \uhhhh escapes, named groups (?<name>...). Only "\n" ends
// a line for ".", "^" and "$". Every match runs under a step limit, so a pattern from a
// caller cannot backtrack for ever: a match that exceeds it fails with TimedOut.
// Any thread; nothing is shared but the limit.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Qvn::RegexUtil {

enum class Status { Ok, BadPattern, TimedOut, Failed };

struct Error {
    Status status = Status::Ok;
    std::string message;
};

// Steps of the match engine per match operation (ICU counts them in units that take
// roughly a millisecond). 0 means no limit.
inline constexpr int32_t DefaultMatchLimit = 200;
void SetMatchLimit(int32_t steps);
int32_t MatchLimit();

// Groups 0..n of the first match (a group that took no part is ""), nullopt when there is
// no match or on failure (then `error`, when given, says which).
std::optional<std::vector<std::string>> FirstMatch(std::string_view input, std::string_view pattern,
                                                   Error* error = nullptr);

// Every match replaced by `replacement`, expanded with the managed runtime's rules: $n and
// ${name} for groups, $$ for "$", $& the match, $` and $' the text before and after it,
// $+ the last group, $_ the whole input; anything else is literal. nullopt on failure.
std::optional<std::string> Replace(std::string_view input, std::string_view pattern,
                                   std::string_view replacement, Error* error = nullptr);

// The pattern that matches `text` literally, escaped as the managed Regex.Escape does
// (\ * + ? | { [ ( ) ^ $ . # and white space).
std::string Escape(std::string_view text);

}  // namespace Qvn::RegexUtil
