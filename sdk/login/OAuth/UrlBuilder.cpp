#include "sdk/login/OAuth/UrlBuilder.hpp"

#include <cctype>
#include <stdexcept>

#include "engine/Text/Hex.hpp"

namespace Zel::OAuth::Utils {

namespace {
bool HasScheme(std::string_view url) {
    size_t colon = url.find(':');
    if (colon == 0 || colon == std::string_view::npos) return false;
    if (!std::isalpha(static_cast<unsigned char>(url[0]))) return false;
    for (size_t i = 1; i < colon; ++i) {
        char c = url[i];
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}
}  // namespace

UrlBuilder UrlBuilder::New(const std::string& url) {
    if (!HasScheme(url)) throw std::invalid_argument("Not an absolute URL");
    UrlBuilder builder;
    std::string_view rest = url;
    size_t hash = rest.find('#');
    if (hash != std::string_view::npos) {
        builder.m_fragment = std::string(rest.substr(hash));
        rest = rest.substr(0, hash);
    }
    builder.m_base = std::string(rest.substr(0, rest.find('?')));
    return builder;
}

UrlBuilder& UrlBuilder::SetQueryParameters(const ParameterMap& parameters) {
    for (const auto& [k, v] : parameters.Items()) m_query.Set(k, v);
    return *this;
}

std::string UrlBuilder::ToString() const {
    std::string out = m_base;
    if (m_query.Size() > 0) {
        out.push_back('?');
        bool first = true;
        for (const auto& [k, v] : m_query.Items()) {
            if (!first) out.push_back('&');
            first = false;
            out += Escape(k) + "=" + Escape(v);
        }
    }
    return out + m_fragment;
}

std::string UrlBuilder::Escape(std::string_view text) {
    return Engine::Hex::PercentEncode(text, Engine::Hex::kUriUnreserved);
}

std::string UrlBuilder::Unescape(std::string_view text) {
    return *Engine::Hex::PercentDecode(text, true, Engine::Hex::BadEscape::Lenient);
}

NameValueCollection UrlBuilder::ParseQuery(std::string_view query) {
    NameValueCollection pairs;
    while (!query.empty()) {
        size_t amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
        if (pair.empty()) continue;
        size_t eq = pair.find('=');
        if (eq == std::string_view::npos)
            pairs.emplace_back(Unescape(pair), "");
        else
            pairs.emplace_back(Unescape(pair.substr(0, eq)), Unescape(pair.substr(eq + 1)));
    }
    return pairs;
}

bool UrlBuilder::IsLoopbackUrl(std::string_view url) {
    std::string_view rest;
    if (url.substr(0, 7) == "http://")
        rest = url.substr(7);
    else if (url.substr(0, 8) == "https://")
        rest = url.substr(8);
    else
        return false;
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    if (authority.find('@') != std::string_view::npos) return false;
    std::string_view host = authority;
    if (!authority.empty() && authority.front() == '[') {
        host = authority.substr(0, authority.find(']') + 1);
    } else {
        host = authority.substr(0, authority.find(':'));
    }
    std::string_view port = authority.substr(host.size());
    if (!port.empty()) {
        if (port.front() != ':' || port.size() == 1) return false;
        for (char c : port.substr(1))
            if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    return host == "127.0.0.1" || host == "localhost" || host == "[::1]";
}

NameValueCollection UrlBuilder::ParseQueryOf(std::string_view url) {
    size_t hash = url.find('#');
    if (hash != std::string_view::npos) url = url.substr(0, hash);
    size_t q = url.find('?');
    if (q == std::string_view::npos) return {};
    return ParseQuery(url.substr(q + 1));
}

}  // namespace Zel::OAuth::Utils
