/*
 * Wraps ICU regular expressions for UTF-8 callers. FirstMatch and Replace convert the input to
 * UTF-16, let Compile build a pattern and a matcher bound to that text, and step through the
 * matches with Find. Replace also runs Expand on each match to build the replacement text.
 * Failures travel as nullopt plus an Error that is reset to Ok at the start of each call, so
 * nullopt with Ok means that nothing matched. Patterns are compiled anew on every call, and the
 * only state kept between calls is the atomic step limit.
 */
#include "core/Runtime/Utils/RegexUtil.hpp"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <atomic>
#include <memory>

namespace Qvn::RegexUtil {
namespace {

std::atomic<int32_t> g_matchLimit{DefaultMatchLimit};

std::string ToUtf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

icu::UnicodeString FromUtf8(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

void SetError(Error* error, Status status, std::string message) {
    if (error) {
        error->status = status;
        error->message = std::move(message);
    }
}

// Members are destroyed in reverse order, so the matcher goes before the pattern it refers to.
// Keep this order.
struct Compiled {
    std::unique_ptr<icu::RegexPattern> pattern;
    std::unique_ptr<icu::RegexMatcher> matcher;
};

// Compiles pattern and binds a matcher to input (which must outlive it).
bool Compile(std::string_view pattern, const icu::UnicodeString& input, Compiled& out, Error* error) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parse{};
    // The parse error carries the offset within the pattern, which goes into the message. Nothing
    // below may use the pattern before this status is checked.
    out.pattern.reset(icu::RegexPattern::compile(FromUtf8(pattern), UREGEX_UNIX_LINES, parse, status));
    if (U_FAILURE(status)) {
        SetError(error, Status::BadPattern,
                 std::string("bad pattern at offset ") + std::to_string(parse.offset) + ": " +
                     u_errorName(status));
        return false;
    }
    out.matcher.reset(out.pattern->matcher(input, status));
    // The limit is read once per compiled matcher, so a later SetMatchLimit affects later calls
    // and not a Replace that is already running.
    if (U_SUCCESS(status)) out.matcher->setTimeLimit(g_matchLimit.load(), status);
    if (U_FAILURE(status)) {
        SetError(error, Status::Failed, u_errorName(status));
        return false;
    }
    return true;
}

// find() that tells a failure from the end of the matches.
bool Find(icu::RegexMatcher& matcher, bool& failed, Error* error) {
    UErrorCode status = U_ZERO_ERROR;
    const bool found = matcher.find(status);
    if (U_FAILURE(status)) {
        failed = true;
        SetError(error, status == U_REGEX_TIME_OUT ? Status::TimedOut : Status::Failed,
                 status == U_REGEX_TIME_OUT ? "match step limit exceeded" : u_errorName(status));
        return false;
    }
    return found;
}

// A group that took no part in the match gives empty text, and so does a group number ICU rejects;
// callers need no check of their own.
icu::UnicodeString Group(icu::RegexMatcher& matcher, int32_t group) {
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString text = matcher.group(group, status);
    return U_SUCCESS(status) ? text : icu::UnicodeString();
}

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Appends the managed expansion of `rep` for the current match.
void Expand(icu::RegexMatcher& matcher, const icu::RegexPattern& pattern, const icu::UnicodeString& input,
            const icu::UnicodeString& rep, icu::UnicodeString& out) {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t groups = matcher.groupCount();
    const int32_t start = matcher.start(status);
    const int32_t end = matcher.end(status);
    const int32_t n = rep.length();
    for (int32_t i = 0; i < n; ++i) {
        const char16_t c = rep.charAt(i);
        if (c != u'$' || i + 1 >= n) {
            out.append(c);
            continue;
        }
        const char16_t next = rep.charAt(i + 1);
        if (IsDigit(next)) {
            int32_t j = i + 1;
            int64_t number = 0;
            while (j < n && IsDigit(rep.charAt(j))) {
                // Stops growing once the number exceeds the group count, so a long run of digits
                // cannot overflow; the remaining digits are still skipped to find the end of the
                // run.
                if (number <= groups) number = number * 10 + (rep.charAt(j) - u'0');
                ++j;
            }
            // The whole digit run is one group number. With 2 groups, "$12" means group 12, which
            // does not exist, so "$" is written and "12" follows as plain text.
            if (number <= groups) {
                out.append(Group(matcher, static_cast<int32_t>(number)));
                i = j - 1;
            } else {
                out.append(c);
            }
            continue;
        }
        if (next == u'{') {
            const int32_t close = rep.indexOf(u'}', i + 2);
            // An empty "${}" or a missing brace fails this test and stays literal.
            if (close > i + 2) {
                icu::UnicodeString name(rep, i + 2, close - i - 2);
                int32_t number = -1;
                bool digits = true;
                int64_t value = 0;
                for (int32_t k = 0; k < name.length(); ++k) {
                    if (!IsDigit(name.charAt(k))) {
                        digits = false;
                        break;
                    }
                    if (value <= groups) value = value * 10 + (name.charAt(k) - u'0');
                }
                // A name made only of digits is a group number, so "${1}0" puts a 0 after group 1,
                // where "$10" would ask for group 10.
                if (digits) {
                    if (value <= groups) number = static_cast<int32_t>(value);
                } else {
                    UErrorCode nameStatus = U_ZERO_ERROR;
                    const int32_t found = pattern.groupNumberFromName(name, nameStatus);
                    if (U_SUCCESS(nameStatus)) number = found;
                }
                if (number >= 0) {
                    out.append(Group(matcher, number));
                    // Leaves i on the closing brace; the loop's own increment steps past it.
                    i = close;
                    continue;
                }
            }
            out.append(c);
            continue;
        }
        switch (next) {
            case u'$':
                out.append(u'$');
                break;
            case u'&':
                out.append(Group(matcher, 0));
                break;
            case u'`':
                out.append(input, 0, start);
                break;
            case u'\'':
                out.append(input, end, input.length() - end);
                break;
            case u'+':
                out.append(groups > 0 ? Group(matcher, groups) : icu::UnicodeString());
                break;
            case u'_':
                out.append(input);
                break;
            default:
                out.append(c);
                continue;  // a lone "$" is literal; the next unit is read as usual
        }
        // The recognised two-unit forms consume their second unit here, so the second "$" of "$$"
        // does not start a new form.
        ++i;
    }
}

}  // namespace

// Negative values are stored as 0, which switches the limit off.
void SetMatchLimit(int32_t steps) { g_matchLimit.store(steps < 0 ? 0 : steps); }
int32_t MatchLimit() { return g_matchLimit.load(); }

std::optional<std::vector<std::string>> FirstMatch(std::string_view input, std::string_view pattern,
                                                   Error* error) {
    SetError(error, Status::Ok, {});
    const icu::UnicodeString text = FromUtf8(input);
    Compiled re;
    if (!Compile(pattern, text, re, error)) return std::nullopt;
    bool failed = false;
    if (!Find(*re.matcher, failed, error)) return std::nullopt;
    std::vector<std::string> groups;
    // groupCount leaves out group 0, the whole match, hence the <=.
    for (int32_t g = 0; g <= re.matcher->groupCount(); ++g) groups.push_back(ToUtf8(Group(*re.matcher, g)));
    return groups;
}

std::optional<std::string> Replace(std::string_view input, std::string_view pattern,
                                   std::string_view replacement, Error* error) {
    SetError(error, Status::Ok, {});
    const icu::UnicodeString text = FromUtf8(input);
    Compiled re;
    if (!Compile(pattern, text, re, error)) return std::nullopt;
    const icu::UnicodeString rep = FromUtf8(replacement);
    icu::UnicodeString out;
    // End of the previous match in `text`. Each round copies the gap up to the next match and then
    // the expansion: "a1b" with "\d" and "<$&>" gives "a", "<1>" and finally the tail "b". The
    // offsets are UTF-16 units, so they index `text` and not the UTF-8 input.
    int32_t copied = 0;
    bool failed = false;
    while (Find(*re.matcher, failed, error)) {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t start = re.matcher->start(status);
        out.append(text, copied, start - copied);
        Expand(*re.matcher, *re.pattern, text, rep, out);
        copied = re.matcher->end(status);
    }
    // The loop also ends on a failure such as a timeout; the partly built text is then dropped
    // rather than returned.
    if (failed) return std::nullopt;
    out.append(text, copied, text.length() - copied);
    return ToUtf8(out);
}

// Works byte by byte, which is sound for UTF-8 because no byte of a multi-byte character equals an
// ASCII one. Common::WildCardToRegex relies on '*' and '?' coming out as a backslash followed by
// the character itself.
std::string Escape(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        switch (c) {
            case '\\':
            case '*':
            case '+':
            case '?':
            case '|':
            case '{':
            case '[':
            case '(':
            case ')':
            case '^':
            case '$':
            case '.':
            case '#':
            case ' ':
                out += '\\';
                out += c;
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\f':
                out += "\\f";
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace Qvn::RegexUtil
