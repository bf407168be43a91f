#include "sdk/core/HotUpdate/HotUpdateLoader.hpp"

#include "sdk/core/Utils/LogUtil.hpp"

namespace Zel::HotUpdate {

void HotUpdateLoader::LoadLocalDll() {
    if (auto* log = Utils::LogUtil::I()) log->Log("LoadLocalDll: no stored update in this build yet");
}

void HotUpdateLoader::SlientDownloadDll() {
    if (auto* log = Utils::LogUtil::I()) log->Log("SlientDownloadDll: no self-update in this build yet");
}

}  // namespace Zel::HotUpdate
