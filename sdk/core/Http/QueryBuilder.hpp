#pragma once
// The one query builder of the SDK: names and values percent-encoded (upper-case hex),
// keeping only unreserved characters and ":", "@", "/", so a value can neither add
// parameters nor break the URL ("game:1.0" stays as it is; "&", "=", "+", "#", "%" and
// blanks are escaped).

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Zel {

class QueryBuilder {
public:
    static std::string Escape(std::string_view text);
    // RFC 3986 data: only unreserved characters kept (form values).
    static std::string EscapeData(std::string_view text);
    // base + "?" (or "&" when base already holds a query) + name=value pairs, in order.
    static std::string Append(const std::string& base,
                              const std::vector<std::pair<std::string, std::string>>& params);

private:
    static std::string EscapeWith(std::string_view text, std::string_view alsoKept);
};

}  // namespace Zel
