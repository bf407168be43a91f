#include "sdk/core/Collector/CollectorServerUtil.hpp"

#include <algorithm>
#include <cctype>

#include "engine/Text/Hex.hpp"
#include "sdk/core/SdkSettings.hpp"
#include "sdk/core/Utils/CommonUtil.hpp"
#include "sdk/core/Utils/LogUtil.hpp"

namespace Zel {

std::string CollectorServerUtil::UrlDecode(const std::string& text) {
    return *Engine::Hex::PercentDecode(text, true, Engine::Hex::BadEscape::Lenient);
}

std::string CollectorServerUtil::GenerateSign(const std::string& paramsStr, const std::string& bodyStr) {
    return Utils::CommonUtil::GetMd5(paramsStr + bodyStr + SdkSettings::CollectorSignKey());
}

std::string CollectorServerUtil::GenerateReqSign(
    const std::string& url, const std::optional<std::map<std::string, std::string>>& formParams,
    const std::string& bodyStr) {
    if (std::all_of(url.begin(), url.end(), [](unsigned char c) { return std::isspace(c) != 0; })) return "";
    std::map<std::string, std::string> pairs;  // sorted by name (ordinal)
    const size_t q = url.find('?');
    if (q != std::string::npos) {
        std::string query = url.substr(q + 1);
        if (const size_t hash = query.find('#'); hash != std::string::npos) query.erase(hash);
        size_t start = 0;
        while (start <= query.size()) {
            size_t end = query.find('&', start);
            if (end == std::string::npos) end = query.size();
            const std::string part = query.substr(start, end - start);
            if (!part.empty()) {
                const size_t eq = part.find('=');
                const std::string name = UrlDecode(part.substr(0, eq));
                const std::string value = eq == std::string::npos ? "" : UrlDecode(part.substr(eq + 1));
                auto [it, added] = pairs.emplace(name, value);
                if (!added) it->second += "," + value;
            }
            start = end + 1;
        }
    }
    if (formParams)
        for (const auto& [name, value] : *formParams) pairs[name] = value;
    std::string params;
    for (const auto& [name, value] : pairs) params += value;
    const std::string sign = GenerateSign(params, bodyStr);
    // The key never reaches a log, nor a text that holds it.
    const std::string key = SdkSettings::CollectorSignKey();
    const bool holdsKey =
        !key.empty() && (params.find(key) != std::string::npos || bodyStr.find(key) != std::string::npos);
    if (auto* log = Utils::LogUtil::I(); log && !holdsKey)
        log->Log("CollectorServerUtil:GenerateReqSign paramsStr=" + params + " bodyStr=" + bodyStr +
                     " sign=" + sign,
                 "CollectorServerUtil");
    return sign;
}

}  // namespace Zel
