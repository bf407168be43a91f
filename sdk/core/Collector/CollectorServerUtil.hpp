#pragma once
// The collector's request signature: the query values (URL-decoded, a repeated name's
// values joined by ","), with form fields replacing query pairs of the same name, sorted
// by name and joined without names or separators, then the body and the signing key,
// hashed with MD5 (32 lower-case hex digits). The collector speaks this form, so it is kept
// as it is: values without names or separators, and the key never logged.

#include <map>
#include <optional>
#include <string>

namespace Zel {

class CollectorServerUtil {
public:
    // "" for a blank URL.
    static std::string GenerateReqSign(const std::string& url,
                                       const std::optional<std::map<std::string, std::string>>& formParams,
                                       const std::string& bodyStr);
    static std::string GenerateSign(const std::string& paramsStr, const std::string& bodyStr);
    // Percent-decoding of a query component ("+" is a blank).
    static std::string UrlDecode(const std::string& text);
};

}  // namespace Zel
