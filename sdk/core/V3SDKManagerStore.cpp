// The stored values of V3SDKManager: the refresh token in the protected storage, the last
// login platform in the preferences, and their part of Logout.

#include "engine/Prefs.hpp"
#include "engine/ProtectedStorage.hpp"
#include "sdk/core/Manager/LoginRecords.hpp"
#include "sdk/core/V3SDKManager.hpp"

namespace Zel {

std::string V3SDKManager::RefreshToken() {
    if (!_refreshToekn.empty()) return _refreshToekn;
    std::optional<std::string> stored = Engine::ProtectedStorage::Get(ZEL_REFRESH_TOKEN_KEY);
    if (!stored || stored->empty()) {
        const std::string clear = Engine::Prefs::GetString(ZEL_REFRESH_TOKEN_KEY);
        if (!clear.empty() && Engine::ProtectedStorage::Set(ZEL_REFRESH_TOKEN_KEY, clear)) {
            Engine::Prefs::DeleteKey(ZEL_REFRESH_TOKEN_KEY);
            Engine::Prefs::Save();
            stored = clear;
        }
    }
    _refreshToekn = stored.value_or("");
    return _refreshToekn;
}

void V3SDKManager::SetRefreshToken(const std::string& token) {
    _refreshToekn = token;
    Engine::ProtectedStorage::Set(ZEL_REFRESH_TOKEN_KEY, token);
}

std::string V3SDKManager::LastLoginPalform() {
    if (_lastLoginPalform.empty()) _lastLoginPalform = Engine::Prefs::GetString(ZEL_LAST_PLATFORM_KEY);
    return _lastLoginPalform;
}

void V3SDKManager::SetLastLoginPalform(const std::string& platform) {
    _lastLoginPalform = platform;
    Engine::Prefs::SetString(ZEL_LAST_PLATFORM_KEY, platform);
    Engine::Prefs::Save();
}

std::shared_ptr<SDKAuthResultInfo> V3SDKManager::AuthResultInfo() {
    if (!mAuthResultInfo) mAuthResultInfo = std::make_shared<SDKAuthResultInfo>();
    return mAuthResultInfo;
}

std::shared_ptr<SDKGateWayResultInfo> V3SDKManager::GateWayResultInfo() {
    if (!mGateWayResultInfo) mGateWayResultInfo = std::make_shared<SDKGateWayResultInfo>();
    return mGateWayResultInfo;
}

std::shared_ptr<SDKCharacterInfo> V3SDKManager::CharacterInfo() {
    if (!mCharacterInfo) mCharacterInfo = std::make_shared<SDKCharacterInfo>();
    return mCharacterInfo;
}

std::shared_ptr<SDKServiceStatus> V3SDKManager::ServiceStatus() {
    if (!mServiceStatus) mServiceStatus = std::make_shared<SDKServiceStatus>();
    return mServiceStatus;
}

std::string V3SDKManager::AccountToken() { return AuthResultInfo()->jwt; }
std::string V3SDKManager::AccountId() { return AuthResultInfo()->account_id_str; }
std::string V3SDKManager::CharacterIdToken() { return GateWayResultInfo()->character_id_token; }

void V3SDKManager::Logout() {
    mAuthResultInfo.reset();
    mGateWayResultInfo.reset();
    mCharacterInfo.reset();
    mServiceStatus.reset();
    _refreshToekn.clear();
    _lastLoginPalform.clear();
    Engine::ProtectedStorage::Delete(ZEL_REFRESH_TOKEN_KEY);
    Engine::Prefs::DeleteKey(ZEL_REFRESH_TOKEN_KEY);
    Engine::Prefs::DeleteKey(ZEL_LAST_PLATFORM_KEY);
    Engine::Prefs::Save();
    // The character token stays until the next gateway answer: the heartbeat and the
    // character calls still on their way carry it.
}

}  // namespace Zel
