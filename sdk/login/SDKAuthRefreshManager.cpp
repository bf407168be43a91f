#include "sdk/login/SDKAuthRefreshManager.hpp"

#include <cmath>

#include "common/Runtime/Utils/TMiniJSON.hpp"
#include "engine/Text/Format.hpp"
#include "sdk/core/Device/ZqOpenUDID.hpp"
#include "sdk/core/Http/SDKCore.hpp"
#include "sdk/core/Manager/LoginRecords.hpp"
#include "sdk/core/Manager/SDKGateway.hpp"
#include "sdk/core/SDKAppInfo.hpp"
#include "sdk/core/Threading/ZelThreadMgr.hpp"
#include "sdk/core/Types/RecordFields.hpp"
#include "sdk/core/Utils/GlobalUtil.hpp"
#include "sdk/core/Utils/SdkClock.hpp"
#include "sdk/core/Utils/SdkTimer.hpp"
#include "sdk/core/V3SDKManager.hpp"
#include "sdk/login/LoginSupport.hpp"
#include "sdk/login/SDKAuth.hpp"

namespace Zel {

using LoginSupport::Log;

namespace {}  // namespace

SDKAuthRefreshManager& SDKAuthRefreshManager::Instance() {
    static SDKAuthRefreshManager* instance = new SDKAuthRefreshManager();
    return *instance;
}

void SDKAuthRefreshManager::ResetForTests() {
    if (m_timer) m_timer->Stop();
    m_timer.reset();
    ++m_generation;
    isInit = false;
    V3SDKManager::Instance().UnregisterEvent("OnApplicationQuit", this);
}

void SDKAuthRefreshManager::Arm() {
    const uint64_t generation = m_generation;
    m_timer = Utils::SdkTimer::Once(refreshInterval, [this, generation] {
        Chat::Utils::ZelThreadMgr::RunInMainThread(
            [this, generation] {
                if (generation != m_generation || !m_timer) return;
                Arm();
                RefreshAccountToken();
            },
            false);
    });
}

void SDKAuthRefreshManager::Init() {
    // A running timer keeps its countdown.
    if (isInit && m_timer) return;
    try {
        Log("Init auth refresh manager.");
        ++m_generation;
        Arm();
        V3SDKManager::Instance().RegisterEvent(
            "OnApplicationQuit",
            [this](const EventArgs&) {
                Log("Auth refresh manager handle quit.");
                Stop();
            },
            this);
        isInit = true;
    } catch (const std::exception& e) {
        LoginSupport::LogError(std::string("Exception init auth refresh manager.") + e.what());
    }
}

void SDKAuthRefreshManager::Stop() {
    Log("Stop auth refresh manager.");
    if (!isInit || !m_timer) return;
    m_timer->Stop();
    m_timer.reset();
    ++m_generation;
}

void SDKAuthRefreshManager::RefreshAccountToken() {
    Log("RefreshAccountToken");
    V3SDKManager& manager = V3SDKManager::Instance();
    if (manager.AccountToken().empty()) {
        Log("RefreshAccountToken but AccountToken is empty, return, do nothing");
        return;
    }
    const std::string clientId = manager.appInfo().ClientId();
    const std::string scopes = LoginSupport::JoinedScope();
    Log(Engine::Format("name = {0} path = {1} clientId = {2} scopes = {3}", "Auth", "/refresh/token",
                       clientId, scopes));
    ObjectMap param;
    param.InsertOrAssign("client_id", Object(clientId));
    param.InsertOrAssign("scopes", Object(scopes));
    SDKCore::ZELAccountRequest(ServerName::Auth, "/refresh/token", SDKCore::Method::Get, param,
                               [this](bool success, const std::string& message, const std::string& data) {
                                   RefreshAccountTokenCallback(success, message, data);
                               });
}

void SDKAuthRefreshManager::RefreshAccountTokenCallback(bool success, const std::string& message,
                                                        const std::string& data) {
    Log(Engine::Format("RefreshAccountTokenCallback success:{0}, message:{1}", success ? "True" : "False",
                       message));
    // No data at all ends here; only a present answer that is no object goes on.
    if (!success || data.empty()) return;
    Object parsed;
    try {
        parsed = Qvn::TMiniJSON::Deserialize(data);
    } catch (const std::exception&) {
        // An answer that is no JSON object holds neither key.
    }
    const ObjectMap* dict = parsed.GetMap();
    const std::string jwt = dict ? RecordFields::Text(*dict, "jwt") : std::string();
    const std::string expireAt = dict ? RecordFields::Text(*dict, "expire_at") : std::string();
    Log("result expire_at = " + expireAt);
    auto record = V3SDKManager::Instance().AuthResultInfo();
    if (!jwt.empty()) record->jwt = jwt;
    if (!expireAt.empty()) {
        try {
            record->expire_at = RecordFields::TextToInt64(expireAt);
        } catch (const std::exception&) {
            return;
        }
    }
    RefreshCharacterToken();
}

void SDKAuthRefreshManager::RefreshCharacterToken() {
    V3SDKManager& manager = V3SDKManager::Instance();
    if (manager.AccountToken().empty()) {
        Log("Account token is empty!");
        return;
    }
    // The local wall clock read as if it were UTC, as the server's expiry is compared.
    const Engine::DateTime local = Utils::SdkClock::UtcNow().ToLocalTime();
    const int64_t now = static_cast<int64_t>(
        std::llround(static_cast<double>(local.Ticks() - Engine::DateTime::UnixEpochTicks) / 1e7));
    const int64_t expireAt = manager.AuthResultInfo()->expire_at;
    if (now >= expireAt) {
        Log(Engine::Format("Account token expire_at {0}!", expireAt));
        return;
    }
    const std::string characterId = manager.CharacterInfo()->CharacterId;
    if (characterId.empty()) {
        Log("characterId is empty!");
        return;
    }
    SDKGateway::CharacterAuthorize(
        characterId, LoginSupport::JoinedScope(),
        [this](bool success, const std::string& message, const std::string& data) {
            RefreshCharacterTokenCallback(success, message, data);
        },
        false, ZqOpenUDID::GetDeviceUniqueIdentifier());
}

void SDKAuthRefreshManager::RefreshCharacterTokenCallback(bool success, const std::string& message,
                                                          const std::string& data) {
    Log(Engine::Format("RefreshCharacterTokenCallback success = {0}, message = {1}",
                       success ? "True" : "False", message));
    if (success) V3SDKManager::Instance().GateWayResultInfo()->SetGateway2Info(data);
}

}  // namespace Zel
