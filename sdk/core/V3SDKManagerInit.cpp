// The start-up chain of V3SDKManager: identity, switches, game-id switch, discovery, one
// report; the time-out. The channel SDK, the login configuration and the push badge are
// reached through the floors above the core (UpperFloors, installed by sdk/manager).

#include "engine/Http/HttpRequest.hpp"
#include "engine/Log.hpp"
#include "engine/SystemInfo.hpp"
#include "sdk/core/Collector/HttpStatsManager.hpp"
#include "sdk/core/Collector/UploadLogUtil.hpp"
#include "sdk/core/Device/Foundation.hpp"
#include "sdk/core/HotUpdate/HotUpdateLoader.hpp"
#include "sdk/core/Manager/UpperFloors.hpp"
#include "sdk/core/Names/Names.hpp"
#include "sdk/core/SDKAppInfo.hpp"
#include "sdk/core/Threading/ZelFrameHook.hpp"
#include "sdk/core/Threading/ZelThreadMgr.hpp"
#include "sdk/core/Utils/CommonUtil.hpp"
#include "sdk/core/Utils/GlobalUtil.hpp"
#include "sdk/core/Utils/LogUtil.hpp"
#include "sdk/core/Utils/SdkTimer.hpp"
#include "sdk/core/Utils/ZELLifeCycleDelegator.hpp"
#include "sdk/core/V3SDKManager.hpp"

namespace Zel {
namespace {

using Utils::LogUtil;

void Log(const std::string& text) {
    if (auto* log = LogUtil::I()) log->Log(text, "V3SDKManager");
}

void Milestone(const std::string& message) {
    UploadLogUtil::Instance().UploadCallbackByGameIdWithDefaultSwitchOn(UploadLogUtil::V3SdkManagerInit, "",
                                                                        message, "");
}

std::function<void()> g_stepHook;

}  // namespace

// One Init call: its callbacks and address; the callback is cleared once it reported.
struct V3SDKManager::InitCall {
    ManagerCallback callback;
    FoundationCallback foundationCallback;
    std::string nameAddress;
    std::shared_ptr<Utils::SdkTimer> timer;
    // This call's own requests, aborted by its time-out.
    std::shared_ptr<Engine::Http::Request> switchRequest, nameRequest;
};

void V3SDKManager::SetInitStepHookForTests(std::function<void()> hook) { g_stepHook = std::move(hook); }

void V3SDKManager::ResetInitForTests() {
    if (m_call) {
        if (m_call->timer) m_call->timer->Stop();
        m_call->callback = nullptr;
        m_call->foundationCallback = nullptr;
    }
    m_call.reset();
    // Empty, not absent: a continuation of that Init may still write the game id.
    m_appInfo = std::make_shared<SDKAppInfo>();
    m_originGameId.clear();
    m_isInit = false;
    ClientID.clear();
    ClientKey.clear();
    ClientVersion.clear();
    Env = Names::Env::gold;
    IsInit = false;
}

void V3SDKManager::Init(const SDKAppInfo& info, ManagerCallback callback,
                        FoundationCallback foundationCallback) {
    Log("V3SDKManager...init");
    m_originGameId = info.GameId;
    if (IsBlank(info.NameAddress)) {
        Engine::Log::Error("Name address invalid,Check and set it into SDKAppInfo.");
        if (callback) callback(false, "Name address 参数为空,请检查并传入合法的地址。", std::nullopt);
        if (foundationCallback) foundationCallback(false);
        return;
    }
    if (info.DisableNewUpdateRegister) {
        Log("Use old RegisterUpdate.");
        RegisterOldUpdate();
    } else {
        Log("Use new RegisterUpdate.");
        RegisterUpdate();
    }
    Utils::ZELLifeCycleDelegator::CheckInstance();
    m_appInfo = std::make_shared<SDKAppInfo>(info);
    if (m_call && m_call->timer) m_call->timer->Stop();
    auto call = std::make_shared<InitCall>();
    call->callback = std::move(callback);
    call->foundationCallback = std::move(foundationCallback);
    call->nameAddress = info.NameAddress;
    m_call = call;

    if (info.InitTimeOut.count() > 0) {
        std::weak_ptr<InitCall> weak = call;
        call->timer = Utils::SdkTimer::Once(info.InitTimeOut.count(), [weak] {
            Log("V3SDKManager Init timeout.");
            auto timedOut = weak.lock();
            if (!timedOut) return;
            if (timedOut->timer) timedOut->timer->Stop();
            // Cleared before the aborts: their answers reach the main thread before the queue's
            // next drain, and must find the chain silenced.
            auto report = std::move(timedOut->callback);
            timedOut->callback = nullptr;
            CancelRequest(timedOut->switchRequest);
            CancelRequest(timedOut->nameRequest);
            Chat::Utils::ZelThreadMgr::RunInMainThread(
                [report = std::move(report)] {
                    Milestone("V3SDKManager Init timeout.");
                    if (report) report(false, "V3SDKManager Init timeout.", std::string());
                },
                false);
        });
    } else if (info.InitTimeOut.count() < 0) {
        Engine::Log::Error("SDKAppInfo.InitTimeOut is negative: no time limit");
    }

    Foundation::Init(false, true,
                     [this, call](bool foundationSuccess) { OnFoundation(call, foundationSuccess); });

    auto floors = UpperFloors();
    floors->StartChannelSdk();
    try {
        Utils::GlobalUtil::sBundleId.Set(Utils::CommonUtil::GetBundleId());
        Utils::GlobalUtil::sDeviceInfo.Set(Foundation::DeviceInfo());
        Utils::GlobalUtil::sDeviceId.Set(Engine::SystemInfo::Get().deviceUniqueIdentifier);
    } catch (const std::exception& e) {
        Log(std::string("Exception zel internal init.e=") + e.what());
    }
    floors->LoadChannelParameters();
    floors->ClearBadgeNumber();
    HotUpdate::HotUpdateLoader::Instance().LoadLocalDll();  // not awaited
}

void V3SDKManager::OnFoundation(const std::shared_ptr<InitCall>& call, bool foundationSuccess) {
    Log(std::string("Finish init foundation.succeed=") + (foundationSuccess ? "True" : "False"));
    if (!call->callback) return;
    const SDKAppInfo& info = appInfo();
    // The switch request sets the HTTP client up, and with it the SDK's per-frame hook.
    ZelFrameHook::CheckInstance();
    call->switchRequest = Names::SharedInstance().GetSDKSwitch(
        info.GameId, info.GameVersion, info.Env, [this, call](bool, const std::string&) { OnSwitch(call); },
        call->nameAddress);
    if (call->foundationCallback) call->foundationCallback(foundationSuccess);
}

void V3SDKManager::OnSwitch(const std::shared_ptr<InitCall>& call) {
    if (!call->callback) return;
    const bool clearCache = CheckNeedSaveSwitchGameId();
    const SDKAppInfo& info = appInfo();
    call->nameRequest = Names::SharedInstance().InitForOutcome(
        info.GameId, info.GameVersion, info.Env,
        [this, call](bool success, const Names::Outcome& outcome) { OnDiscovery(call, success, outcome); },
        call->nameAddress, clearCache);
}

void V3SDKManager::OnDiscovery(const std::shared_ptr<InitCall>& call, bool success,
                               const Names::Outcome& outcome) {
    Log("V3SDKManager...init finish");
    bool reportedSuccess = success;
    std::string reportedMessage = success ? std::string() : outcome.Text();
    std::string data;
    try {
        m_isInit = false;
        if (success) outcome.ReadBack(reportedMessage, data);
        if (g_stepHook) g_stepHook();
        HotUpdate::HotUpdateLoader::Instance().SlientDownloadDll();  // not awaited
        UploadLogUtil::Instance().UploadBatchLog();
        HttpStatsManager::UploadFileIfNeed();
        m_isInit = success;
        if (!success) Milestone("init fail msg: " + reportedMessage);
    } catch (const std::exception& e) {
        Log(std::string("V3SDKManager...init finish e:") + e.what());
        Milestone(std::string("V3SDKManager...init finish e:") + e.what());
        reportedSuccess = false;
        reportedMessage = "Init Exception!";
        data = e.what();
    }
    Report(call, reportedSuccess, reportedMessage, data);
}

void V3SDKManager::Report(const std::shared_ptr<InitCall>& call, bool success, const std::string& message,
                          const std::optional<std::string>& data) {
    if (call->timer) call->timer->Stop();
    if (!call->callback) return;
    auto report = std::move(call->callback);
    call->callback = nullptr;  // one report per Init
    report(success, message, data);
}

}  // namespace Zel
