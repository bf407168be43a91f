#pragma once
// Building an absolute URL with a new query, and reading the query of one.

#include <string>
#include <string_view>

#include "sdk/login/OAuth/JsonHelper.hpp"

namespace Zel::OAuth::Utils {

class UrlBuilder {
public:
    // Throws std::invalid_argument for a text that is not an absolute URL.
    static UrlBuilder New(const std::string& url);
    // Sets each pair in the query (a later pair of a name replaces the earlier one).
    UrlBuilder& SetQueryParameters(const ParameterMap& parameters);
    // The URL with the query written (names and values percent-encoded, pairs joined by
    // "&"); any query the URL carried is replaced.
    std::string ToString() const;

    // RFC 3986 percent-encoding: letters, digits and "-._~" stay, every other byte is %XX.
    static std::string Escape(std::string_view text);
    // Percent-decoding with "+" read as a space, as query strings and forms are read.
    static std::string Unescape(std::string_view text);
    // The query part of a URL (after the first "?", without a fragment), decoded.
    static NameValueCollection ParseQueryOf(std::string_view url);
    // A query string ("a=1&b=2", no "?"), decoded.
    static NameValueCollection ParseQuery(std::string_view query);
    // An http or https URL whose host is 127.0.0.1, localhost or [::1].
    static bool IsLoopbackUrl(std::string_view url);

private:
    std::string m_base;  // the URL without query or fragment
    std::string m_fragment;
    ParameterMap m_query;
};

}  // namespace Zel::OAuth::Utils
