#include "engine/Browser/HeadlessBrowser.hpp"

#include <cctype>
#include <chrono>
#include <optional>
#include <string_view>

#include "engine/Http/HttpRequest.hpp"
#include "engine/Log.hpp"
#include "engine/Text/Hex.hpp"
#include "engine/Text/StringCompare.hpp"

namespace Engine::Browser {

namespace {

constexpr size_t kMaxPageBytes = 1u << 20;

// The scheme of an absolute URL ("" when the text has none).
std::string SchemeOf(std::string_view url) {
    if (url.empty() || !std::isalpha(static_cast<unsigned char>(url[0]))) return {};
    for (size_t i = 1; i < url.size(); ++i) {
        char c = url[i];
        if (c == ':') return Engine::ToLowerInvariant(url.substr(0, i));
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return {};
    }
    return {};
}

// `reference` resolved against `base` (an absolute http(s) URL).
std::optional<std::string> Resolve(const std::string& base, const std::string& reference) {
    if (!SchemeOf(reference).empty()) return reference;
    return Engine::Http::ResolveUrl(base, reference);
}

std::string DecodeEntities(std::string_view text) {
    static const std::pair<std::string_view, char> kEntities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}, {"&apos;", '\''}};
    std::string out;
    for (size_t i = 0; i < text.size();) {
        bool matched = false;
        if (text[i] == '&')
            for (const auto& [name, c] : kEntities)
                if (text.substr(i, name.size()) == name) {
                    out.push_back(c);
                    i += name.size();
                    matched = true;
                    break;
                }
        if (!matched) out.push_back(text[i++]);
    }
    return out;
}

// One start tag's attributes, names lower-cased, values with entities decoded.
struct Tag {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::optional<std::string> Get(std::string_view key) const {
        for (const auto& [k, v] : attributes)
            if (k == key) return v;
        return std::nullopt;
    }
};

// The start tags of an HTML text, in order (comments and end tags skipped).
std::vector<Tag> StartTags(std::string_view html) {
    std::vector<Tag> tags;
    size_t i = 0;
    auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while ((i = html.find('<', i)) != std::string_view::npos) {
        if (html.substr(i, 4) == "<!--") {
            size_t end = html.find("-->", i + 4);
            if (end == std::string_view::npos) break;
            i = end + 3;
            continue;
        }
        ++i;
        if (i >= html.size() || !std::isalpha(static_cast<unsigned char>(html[i]))) continue;
        Tag tag;
        while (i < html.size() && (std::isalnum(static_cast<unsigned char>(html[i])) || html[i] == '-'))
            tag.name.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(html[i++]))));
        while (i < html.size() && html[i] != '>') {
            if (isSpace(html[i]) || html[i] == '/') {
                ++i;
                continue;
            }
            std::string key;
            while (i < html.size() && !isSpace(html[i]) && html[i] != '=' && html[i] != '>' && html[i] != '/')
                key.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(html[i++]))));
            std::string value;
            if (i < html.size() && html[i] == '=') {
                ++i;
                if (i < html.size() && (html[i] == '"' || html[i] == '\'')) {
                    char quote = html[i++];
                    size_t end = html.find(quote, i);
                    if (end == std::string_view::npos) end = html.size();
                    value = DecodeEntities(html.substr(i, end - i));
                    i = end < html.size() ? end + 1 : end;
                } else {
                    size_t start = i;
                    while (i < html.size() && !isSpace(html[i]) && html[i] != '>') ++i;
                    value = DecodeEntities(html.substr(start, i - start));
                }
            }
            if (!key.empty()) tag.attributes.emplace_back(std::move(key), std::move(value));
        }
        tags.push_back(std::move(tag));
    }
    return tags;
}

// The address of a refresh instruction ("<seconds>;url=<address>").
std::optional<std::string> RefreshTarget(const std::vector<Tag>& tags) {
    for (const auto& tag : tags) {
        if (tag.name != "meta") continue;
        auto equiv = tag.Get("http-equiv");
        auto content = tag.Get("content");
        if (!equiv || !content || !Engine::EqualsOrdinalIgnoreCase(*equiv, "refresh")) continue;
        // ASCII folding keeps byte offsets, so the position maps back onto the content.
        std::string lower = *content;
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        size_t at = lower.find("url=");
        if (at == std::string::npos) continue;
        std::string target = content->substr(at + 4);
        while (!target.empty() && (target.front() == '\'' || target.front() == '"' || target.front() == ' '))
            target.erase(target.begin());
        while (!target.empty() && (target.back() == '\'' || target.back() == '"' || target.back() == ' '))
            target.pop_back();
        if (!target.empty()) return target;
    }
    return std::nullopt;
}

// application/x-www-form-urlencoded as browsers write it.
std::string FormEncode(std::string_view text) { return Hex::PercentEncode(text, Hex::kBrowserForm); }

struct Submission {
    std::string method;  // "GET" or "POST"
    std::string action;  // as written ("" = the page itself)
    std::string body;
};

// The first form of the page, filled from `values`; nothing when a field the player must
// type has no value.
std::optional<Submission> FillForm(const std::vector<Tag>& tags,
                                   const std::vector<std::pair<std::string, std::string>>& values) {
    bool inForm = false;
    Submission form;
    bool typed = false;
    for (const auto& tag : tags) {
        if (tag.name == "form") {
            if (inForm) break;  // only the first form
            inForm = true;
            form.method =
                Engine::ToUpperInvariant(tag.Get("method").value_or("GET")) == "POST" ? "POST" : "GET";
            form.action = tag.Get("action").value_or("");
            continue;
        }
        if (!inForm || tag.name != "input") continue;
        auto name = tag.Get("name");
        if (!name || name->empty()) continue;
        std::string type = Engine::ToLowerInvariant(tag.Get("type").value_or("text"));
        std::optional<std::string> value;
        for (const auto& [k, v] : values)
            if (k == *name) value = v;
        if (type == "text" || type == "password" || type == "email") {
            if (!value) return std::nullopt;
            typed = true;
        } else if (!value) {
            if (type == "checkbox" || type == "radio") continue;
            value = tag.Get("value").value_or("");
        }
        if (!form.body.empty()) form.body.push_back('&');
        form.body += FormEncode(*name) + "=" + FormEncode(*value);
    }
    if (!inForm || !typed) return std::nullopt;
    return form;
}

}  // namespace

HeadlessBrowser::HeadlessBrowser(HeadlessBrowserOptions options) : m_options(std::move(options)) {}

HeadlessBrowser::~HeadlessBrowser() {
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(m_mutex);
        threads.swap(m_threads);
    }
    for (auto& t : threads)
        if (t.joinable()) t.join();
}

bool HeadlessBrowser::Open(const std::string& url) {
    std::string scheme = SchemeOf(url);
    bool app = false;
    for (const auto& s : m_options.appUrlSchemes)
        if (Engine::EqualsOrdinalIgnoreCase(s, scheme)) app = true;
    if (scheme != "http" && scheme != "https" && !app) return false;
    std::lock_guard lock(m_mutex);
    m_threads.emplace_back([this, url] { Navigate(url); });
    return true;
}

std::vector<HeadlessBrowser::Visit> HeadlessBrowser::Visits() const {
    std::lock_guard lock(m_mutex);
    return m_visits;
}

std::vector<HeadlessBrowser::End> HeadlessBrowser::Ends() const {
    std::lock_guard lock(m_mutex);
    return m_ends;
}

bool HeadlessBrowser::WaitForNavigations(size_t count, int timeoutMs) const {
    std::unique_lock lock(m_mutex);
    return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_ends.size() >= count; });
}

void HeadlessBrowser::Finish(End end) {
    {
        std::lock_guard lock(m_mutex);
        m_ends.push_back(end);
    }
    m_cv.notify_all();
}

std::optional<HeadlessBrowser::Step> HeadlessBrowser::FollowPage(
    const std::string& url, std::string_view html,
    const std::vector<std::pair<std::string, std::string>>& formValues) {
    auto tags = StartTags(html);
    if (auto refresh = RefreshTarget(tags)) {
        if (auto target = Resolve(url, *refresh)) return Step{"GET", *target, {}};
        return std::nullopt;
    }
    auto form = FillForm(tags, formValues);
    if (!form) return std::nullopt;
    auto target = Resolve(url, form->action.empty() ? url : form->action);
    if (!target) return std::nullopt;
    if (form->method == "POST") return Step{"POST", *target, form->body};
    return Step{"GET", target->substr(0, target->find('?')) + "?" + form->body, {}};
}

void HeadlessBrowser::Navigate(std::string url) {
    // One jar per navigation: its cookies go no further.
    const auto cookies = std::make_shared<Http::CookieJar>();

    std::string method = "GET";
    std::string body;
    End end = End::TooManySteps;
    for (int step = 0; step < m_options.maxSteps; ++step) {
        std::string scheme = SchemeOf(url);
        bool app = false;
        for (const auto& s : m_options.appUrlSchemes)
            if (Engine::EqualsOrdinalIgnoreCase(s, scheme)) app = true;
        if (app) {
            ActivateDeepLink(url);
            end = End::DeepLink;
            break;
        }
        if (scheme != "http" && scheme != "https") {
            end = End::UnsupportedScheme;
            break;
        }
        auto request = Http::Request::Create(method, url);
        // Every setting is checked: a fetch that cannot have them is not made.
        const bool set = request->SetFollowRedirects(false) == Http::SettingResult::Applied &&
                         request->SetTimeout(m_options.timeoutSeconds) == Http::SettingResult::Applied &&
                         request->SetMaxResponseBytes(kMaxPageBytes) == Http::SettingResult::Applied &&
                         request->SetCookieJar(cookies) == Http::SettingResult::Applied &&
                         request->SetRequestHeader("User-Agent", "QvnHeadlessBrowser/1.0") ==
                             Http::SettingResult::Applied &&
                         (m_options.caFile.empty() ||
                          request->SetCaFile(m_options.caFile) == Http::SettingResult::Applied) &&
                         (method != "POST" ||
                          request->SetRawBody({body.begin(), body.end()}) == Http::SettingResult::Applied);
        if (set) {
            request->Send();
            request->WaitForCompletion();
        }
        const Http::Result result = set ? request->GetResult() : Http::Result::ConnectionError;
        const bool answered = result == Http::Result::Success || result == Http::Result::ProtocolError;
        const long status = answered ? request->ResponseCode() : 0;
        {
            std::lock_guard lock(m_mutex);
            m_visits.push_back({method, Engine::Http::UrlForLog(url), status});
        }
        if (!answered) {
            end = End::Error;
            break;
        }
        method = "GET";
        body.clear();
        if (status >= 300 && status < 400) {
            const auto location = request->GetResponseHeader("Location");
            const auto target = location ? Resolve(url, *location) : std::nullopt;
            if (!target) {
                end = End::Page;
                break;
            }
            url = *target;
            continue;
        }
        const auto contentType = request->GetResponseHeader("Content-Type");
        if (status != 200 || !contentType ||
            !Engine::StartsWithOrdinalIgnoreCase(*contentType, "text/html")) {
            end = status >= 400 ? End::Error : End::Page;
            break;
        }
        auto next = FollowPage(url, request->Text(), m_options.formValues);
        if (!next) {
            end = End::Page;
            break;
        }
        method = next->method;
        body = next->body;
        url = next->url;
    }
    Finish(end);
}

}  // namespace Engine::Browser
