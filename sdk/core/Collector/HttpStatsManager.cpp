#include "sdk/core/Collector/HttpStatsManager.hpp"

#include "sdk/core/Utils/LogUtil.hpp"

namespace Zel {

void HttpStatsManager::UploadFileIfNeed() {
    if (auto* log = Utils::LogUtil::I()) log->Log("UploadFileIfNeed: no statistics upload in this build yet");
}

}  // namespace Zel
