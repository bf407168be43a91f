#include "sdk/core/Http/SdkRequests.hpp"

#include "sdk/core/SdkSettings.hpp"
#include "sdk/core/Utils/LogUtil.hpp"

namespace Zel {

std::shared_ptr<Engine::Http::Request> SdkRequests::Create(const std::string& method,
                                                           const std::string& url) {
    auto request = Engine::Http::Request::Create(method, url);
    const SdkSettings::Values settings = SdkSettings::Current();
    using Engine::Http::SettingResult;
    // The values were checked when set; the CA file can still have gone since. The request
    // then verifies against the system store, and the log says so.
    const bool applied =
        request->SetConnectTimeoutMs(settings.connectTimeoutMs) == SettingResult::Applied &&
        request->SetTimeout(settings.totalTimeoutS) == SettingResult::Applied &&
        (settings.caFile.empty() || request->SetCaFile(settings.caFile) == SettingResult::Applied);
    if (!applied)
        if (auto* log = Utils::LogUtil::I())
            log->LogError("SDK request settings refused for " + Engine::Http::UrlForLog(url));
    return request;
}

}  // namespace Zel
