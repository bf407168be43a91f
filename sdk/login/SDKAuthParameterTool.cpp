#include "sdk/login/SDKAuthParameterTool.hpp"

#include "sdk/core/Utils/LogUtil.hpp"

namespace Zel {

void SDKAuthParameterTool::LoadZelConfig() {
    if (auto* log = Utils::LogUtil::I()) log->Log("LoadZelConfig: no login configuration in this build yet");
}

}  // namespace Zel
