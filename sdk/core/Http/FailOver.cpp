#include "sdk/core/Http/FailOver.hpp"

#include "sdk/core/Results/TextForm.hpp"

namespace Zel {

bool FailOver::MayTryNext(int status, bool aborted) {
    if (aborted) return false;
    return status == 0 || status == 502 || status == 503 || status == 504;
}

std::string FailOver::NextUrl(ServerName serverName, const std::string& url) {
    if (IsBlank(url)) return "";
    std::string next = Names::SharedInstance().RetryGetServerUrl(serverName, url);
    if (IsBlank(next) || next == url) return "";
    return next;
}

}  // namespace Zel
