// The parts of V3SDKManager that need nothing above sdk/core: the update pumps, the app
// information and version, the game-id switch and the earlier start. The start-up chain that
// reaches the channel SDK, login and push is sdk/manager's (V3SDKManagerInit.cpp).

#include <atomic>
#include <memory>

#include "engine/Log.hpp"
#include "engine/Prefs.hpp"
#include "engine/SceneObject.hpp"
#include "engine/Task.hpp"
#include "sdk/core/Collector/UploadLogUtil.hpp"
#include "sdk/core/Names/ZelSwitch.hpp"
#include "sdk/core/SDKAppInfo.hpp"
#include "sdk/core/Threading/ZELCoroutineMgr.hpp"
#include "sdk/core/Threading/ZelThreadMgr.hpp"
#include "sdk/core/Utils/GlobalUtil.hpp"
#include "sdk/core/Utils/LogUtil.hpp"
#include "sdk/core/V3SDKManager.hpp"

namespace Zel {
namespace {

using Utils::LogUtil;

void Log(const std::string& text) {
    if (auto* log = LogUtil::I()) log->Log(text, "V3SDKManager");
}

std::atomic<bool> g_hasRegisterUpdate{false};
std::weak_ptr<Engine::SceneObject> g_pumpObject;  // a pump whose object is gone runs no more
std::atomic<bool> g_oldPumpRunning{false};

Engine::Routine Pump() {
    co_yield Engine::WaitForSeconds{0.1};
    for (;;) {
        try {
            Chat::Utils::ZelThreadMgr::FixedUpdate();
        } catch (const std::exception& e) {
            Log(std::string("SDKManager FixedUpdate cause exception, e = ") + e.what());
        }
        co_yield Engine::WaitForSeconds{0.1};
    }
}

Engine::Task<void> OldPump() {
    // The loop destroys a suspended task frame when it goes: the pump is then gone too.
    struct Running {
        Running() { g_oldPumpRunning = true; }
        ~Running() {
            g_oldPumpRunning = false;
            g_hasRegisterUpdate = false;
        }
    } running;
    try {
        for (;;) {
            try {
                Chat::Utils::ZelThreadMgr::FixedUpdate();
            } catch (const std::exception& e) {
                Log(std::string("SDKManager registerUpdate cause exception inner, e = ") + e.what());
            }
            auto wait = Engine::Delay(100, Engine::DelayType::Realtime);
            co_await wait;
        }
    } catch (const std::exception& e) {
        Log(std::string("SDKManager registerUpdate cause exception, e = ") + e.what());
        g_hasRegisterUpdate = false;
        Engine::Log::Error("SDKManager ZelThreadMgr update has stopped.");
    }
}

}  // namespace

const SDKAppInfo& V3SDKManager::appInfo() const {
    static const SDKAppInfo empty;
    return m_appInfo ? *m_appInfo : empty;
}

bool V3SDKManager::HasRegisterUpdate() {
    if (g_hasRegisterUpdate && !g_oldPumpRunning) {
        auto object = g_pumpObject.lock();
        if (!object || object->Destroyed()) g_hasRegisterUpdate = false;
    }
    return g_hasRegisterUpdate.load();
}

void V3SDKManager::Init(const std::string& clientID, const std::string& clientKey,
                        const std::string& clientVersion, Names::NamesInitCallBack callBack, Names::Env env) {
    ClientID = clientID;
    ClientKey = clientKey;
    ClientVersion = clientVersion;
    Env = env;
    Names::SharedInstance().Init(clientID, clientVersion, env, std::move(callBack), "", false);
    IsInit = true;
}

void V3SDKManager::RegisterUpdate() {
    if (HasRegisterUpdate()) {
        Log("already has register update");
        return;
    }
    g_hasRegisterUpdate = true;
    Log("Start register new Update.");
    try {
        auto object = Engine::SceneObject::Create("ZELCoroutineMgr");
        if (!object) throw std::runtime_error("no scene to hold the pump");
        Engine::DontDestroyOnLoad(object.get());
        g_pumpObject = object;
        auto* host = object->AddComponent<ZELCoroutineMgr>();
        if (!host->StartRoutine(Pump()).IsRunning()) throw std::runtime_error("the pump did not start");
    } catch (const std::exception& e) {
        g_hasRegisterUpdate = false;
        const std::string text =
            std::string("SDKManager registerUpdate cause exception inner, e = ") + e.what();
        Log(text);
        UploadLogUtil::Instance().UploadCallbackByGameIdWithDefaultSwitchOn(UploadLogUtil::V3SdkManagerInit,
                                                                            "", text, "");
    }
}

void V3SDKManager::RegisterOldUpdate() {
    if (HasRegisterUpdate()) {
        Log("already has register old update");
        return;
    }
    g_hasRegisterUpdate = true;
    g_pumpObject.reset();
    Log("Start register old Update");
    OldPump();  // not awaited: it runs for the process
}

std::string V3SDKManager::GetSDKVersion() const {
    if (ISDKManager && ZelSwitch::GetSwitch(ZelSwitch::Key_HotUpdate, false))
        return ISDKManager->HotUpdateVersion();
    return std::string(Version);
}

bool V3SDKManager::CheckNeedSaveSwitchGameId() {
    const bool toK5 = ZelSwitch::GetSwitch(ZelSwitch::Key_SwitchGameIdToK5, false);
    const bool toK5cn = ZelSwitch::GetSwitch(ZelSwitch::Key_SwitchGameIdToK5CN, false);
    const bool clear = ZelSwitch::GetSwitch(ZelSwitch::Key_ClearSwitchGameId, false);
    const std::string stored = Engine::Prefs::GetString(KeySwitchGameIdCache);
    auto switchTo = [&](const char* id) {
        Engine::Prefs::SetString(KeySwitchGameIdCache, id);
        Engine::Prefs::Save();
        m_appInfo->GameId = id;
        return true;
    };
    if (!IsBlank(stored)) {
        if (toK5 && stored != "k5") return switchTo("k5");
        if (toK5cn && stored != "k5cn") return switchTo("k5cn");
        if (clear) {
            Engine::Prefs::DeleteKey(KeySwitchGameIdCache);
            Engine::Prefs::Save();
            m_appInfo->GameId = m_originGameId;
            return true;
        }
        m_appInfo->GameId = stored;
    } else {
        if (toK5) return switchTo("k5");
        if (toK5cn) return switchTo("k5cn");
    }
    Log("CheckNeedSaveSwitchGameId not need.");
    return false;
}

void V3SDKManager::SetGooglePlayServiceCheck(bool enable) {
    Utils::GlobalUtil::sGooglePlayServiceCheck = enable;
}

void V3SDKManager::SetInternalLogEnable(bool enable) { Utils::LogUtil::SetInternalLogEnable(enable); }

}  // namespace Zel
