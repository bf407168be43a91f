// The answers of the hourly refresh fed with arbitrary bytes: the Auth service's token
// refresh answer (account token and expiry) and the gateway's character authorisation
// answer (character token and the rest of the gateway record). No character is signed in,
// so no request leaves the process.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.hpp"
#include "fuzz/sdk/LoginPayScratch.hpp"
#include "sdk/core/Manager/LoginRecords.hpp"
#include "sdk/core/V3SDKManager.hpp"
#include "sdk/login/SDKAuthRefreshManager.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::QuietLog();
    LoginPayScratch::Use("tokens");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const size_t cut = size / 2;
    auto& manager = Zel::V3SDKManager::Instance();
    manager.SetCharacterInfo(nullptr);  // no character: the refresh stops before any request
    auto& refresh = Zel::SDKAuthRefreshManager::Instance();
    refresh.RefreshAccountTokenCallback(true, "fuzz", text.substr(0, cut));
    refresh.RefreshCharacterTokenCallback(true, "fuzz", text.substr(cut));
    refresh.RefreshAccountTokenCallback(false, "fuzz", text);
    (void)manager.AuthResultInfo()->jwt;
    (void)manager.GateWayResultInfo();
    return 0;
}
