// The boot pipeline's steps before the resource update: development switches, device
// identity, the first loading progress, the cache-watcher tag, the entrance answer's
// versions, consent and attribution.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/Runtime/Debug/D.hpp"
#include "common/Runtime/Utils/AndroidUtility.hpp"
#include "core/Runtime/Debug/LogDispatcher.hpp"
#include "devtools/Noxum/Context.hpp"
#include "devtools/Noxum/JsonDumper.hpp"
#include "devtools/Noxum/Runtime/EvaluationService.hpp"
#include "engine/Application.hpp"
#include "engine/Backtrace.hpp"
#include "engine/Http/HttpRequest.hpp"
#include "engine/Prefs.hpp"
#include "engine/SystemInfo.hpp"
#include "engine/Text/Format.hpp"
#include "engine/Time.hpp"
#include "engine/UI/Screen.hpp"
#include "infrastructure/App/AppInfos.hpp"
#include "infrastructure/App/DeepLinkManager.hpp"
#include "infrastructure/App/PlatformInfo.hpp"
#include "infrastructure/Boot/BootTrace.hpp"
#include "infrastructure/Boot/GameBoot.hpp"
#include "infrastructure/GameState/GSHotfix.hpp"
#include "sdk/core/Consent/ADPermissionsUtil.hpp"
#include "sdk/core/Device/Foundation.hpp"
#include "sdkhost/Analytics/AdjustAnalytics.hpp"
#include "sdkhost/Analytics/FacebookAnalytics.hpp"
#include "sdkhost/Analytics/FirebaseAnalytics.hpp"
#include "sdkhost/Analytics/VendorPlatform.hpp"
#include "sdkhost/SDK/Entrance.hpp"
#include "sdkhost/SDK/FirebaseCrashlytics.hpp"
#include "sdkhost/SDK/SDKManager.hpp"

namespace Qvn {

namespace {

constexpr const char* kAdidPrefKey = "player_adid";
// Holds 1 or 0; an absent key reads as 0.
constexpr const char* kCacheWatcherPrefKey = "CacheWatcherCollectSync";
constexpr double kAdidWaitSeconds = 3;
constexpr int kInternalNetTimeoutSeconds = 10;

bool OnAndroid() { return Engine::SystemInfo::Platform() == VendorPlatform::kAndroid; }

// Accepts null, so the result of FindChild can be passed straight in, and leaves an object that is
// already active alone.
void Activate(Engine::SceneObject* object) {
    if (object && !object->ActiveSelf()) object->SetActive(true);
}

}  // namespace

// ---- runtime environment ----------------------------------------------------------------

Engine::Task<void> GameBoot::InitRuntimeEnvironment() {
    InitializeDevelopmentSettings();
    // The handler is registered before the first suspension, so an entrance answer arriving during
    // the frames waited below still reaches OnEntranceParsed.
    InitializeEntrance();
    co_await Engine::NextFrame();
    Zel::Foundation::Init(false, true, nullptr);
    co_await Engine::NextFrame();
    co_await WaitForUDIDInit();
    // Reached on every normal end of the wait, including the timeout and the early returns, so the
    // mark does not prove that an adid was found.
    PlatformInfo::I()->MarkUDIDAvailable(true);
    // The launch record carries the device id, known from here on.
    TraceLaunch();
    InitCustomerService();
    BootTrace::Log("InitRuntimeEnvironment", "InitRuntimeEnvironment end");
    BootTrace::Step("Initialize Runtime Environment");
}

void GameBoot::InitializeDevelopmentSettings() {
    Engine::Screen::SetSleepTimeout(Engine::SleepTimeout::NeverSleep);
    if (AppInfos::IsDebug) {
        if (auto* object = GetSceneObject()) Activate(object->FindChild("Dev"));
    }
    OpenStrictMode();
    SetupAirTest();
    SilenceDevToolsInit();
    LogDispatcher::Init();
    PingInternalNet();
}

// Runs at most once per boot object. The flag is set before the platform call, so a refused
// attempt is not repeated, and the polling loop cannot be started twice.
void GameBoot::OpenStrictMode() {
    if (!AppInfos::IsDebug || m_StrictModeOpened) return;
    m_StrictModeOpened = true;
    if (Android::AndroidUtility::OpenStrictMode(true)) PollStrictExceptionLog().Forget();
}

// Detached loop without an end: it first waits until the crash reporter is ready, then forwards
// strict-mode texts as "anr" traces.
Engine::Task<void> GameBoot::PollStrictExceptionLog() {
    co_await Engine::WaitUntil([] {
        auto* crashReports = SDK::SDKManager::Get<FirebaseCrashlytics>();
        return crashReports && crashReports->Initialized();
    });
    for (;;) {
        const std::string text = Android::AndroidUtility::PollStrictExceptionLog().value_or("");
        // With nothing to report the loop pauses for longer; with a text it traces and comes back
        // on the next frame, so a backlog drains at one entry per frame.
        if (text.empty())
            co_await Engine::Delay(1000);
        else
            BootTrace::Trace("anr", text);
        // Reached from both branches, so every turn gives up the thread at least once, even while
        // texts keep coming.
        co_await Engine::NextFrame();
    }
}

void GameBoot::SetupAirTest() {
    if (!DeepLinkManager::ContainsKey("air-test")) return;
    // The starter is optional, but AirTest is set whether or not one was installed.
    if (s_AirTestStarter) s_AirTestStarter();
    AppInfos::AirTest = true;
}

void GameBoot::SilenceDevToolsInit() {
    // Either switch is enough: a debug build or the "remote-debug" deep-link value.
    if (!AppInfos::IsDebug && !DeepLinkManager::GetBool("remote-debug")) return;
    // An installed starter replaces the built-in service entirely; in that case no dumper is
    // registered here.
    if (s_RemoteEvaluationStarter) {
        s_RemoteEvaluationStarter(RemoteEvaluationPort, true);
    } else {
        // The dumper is the evaluator's, process-wide; the service keeps it for its context.
        ::Noxum::Context::RegisterDumper(&::Noxum::JsonDumper::Dump);
        if (auto* service = Noxum::EvaluationService::Run(RemoteEvaluationPort, true))
            service->RegisterDumper(&::Noxum::JsonDumper::Dump);
    }
    // Needs IsDebug itself, so the deep link alone does not activate the Reporter object.
    if (AppInfos::IsDebug && !VendorPlatform::IsEditor() && s_LogoRoot)
        Activate(s_LogoRoot->FindChild("Reporter"));
}

void GameBoot::PingInternalNet() { PingInternalNetAsync().Forget(); }

Engine::Task<void> GameBoot::PingInternalNetAsync() {
    // Debug mode has already run the set-up that this check would trigger, and an empty address
    // turns the check off.
    if (AppInfos::IsDebug || s_InternalNetUrl.empty()) co_return;
    bool inside = false;
    try {
        auto request = Engine::Http::Request::Get(s_InternalNetUrl);
        request->SetTimeout(kInternalNetTimeoutSeconds);
        request->Send();
        co_await request->WaitAsync();
        // Only status 200 counts. Any other status, like an exception, leaves inside false and
        // ends the method with no switch changed.
        inside = request->ResponseCode() == 200;
    } catch (const std::exception&) {
        // Outside the maker's network the check simply fails.
    }
    if (!inside) co_return;
    // IsDebug is raised just long enough for the two calls below to pass their own guards. No
    // suspension lies between raising and clearing it, so other coroutines on this thread do not
    // see it set. LoadPdb stays on, and a polling loop started here keeps running, since it never
    // reads IsDebug.
    AppInfos::IsDebug = true;
    GameState::GSHotfix::LoadPdb = true;
    SilenceDevToolsInit();
    OpenStrictMode();
    AppInfos::IsDebug = false;
}

// Polls the stored adid once per frame until it appears or the time is up. Other platforms, and
// devices without Play services, skip the wait.
Engine::Task<void> GameBoot::WaitForUDIDInit() {
    if (!OnAndroid()) co_return;
    if (!Zel::Foundation::IsPlayServicesAvailable()) {
        BootTrace::Log("WaitForUDIDInit", "No GP Service.");
        co_return;
    }
    // Starts at -1 so that it counts the frames waited rather than the reads: an adid found on the
    // third read gives 2.
    int counter = -1;
    const double start = Engine::Time::RealtimeSinceStartup();
    std::string adid;
    for (;;) {
        // Checked before each read, so the wait ends on the first frame past 3 seconds and then
        // logs an empty adid.
        if (Engine::Time::RealtimeSinceStartup() - start > kAdidWaitSeconds) break;
        ++counter;
        adid = Engine::Prefs::GetString(kAdidPrefKey);
        if (!adid.empty()) break;
        co_await Engine::NextFrame();
    }
    BootTrace::Log("WaitForUDIDInit", Engine::Format("Try Get adid: {0}, use time:{1}, frameCnt:{2}", adid,
                                                     Engine::Time::RealtimeSinceStartup() - start, counter));
}

// ---- entrance answer --------------------------------------------------------------------

void GameBoot::InitializeEntrance() {
    // Removing the earlier handler first keeps a single subscription when the boot is initialised
    // again; otherwise one answer would be parsed twice.
    if (s_EntranceHandle) Entrance::OnEntrance().Remove(*s_EntranceHandle);
    s_EntranceHandle = Entrance::OnEntrance().Add([](Entrance::Result& result) {
        // The boot is looked up for each answer instead of being captured, so an answer that
        // arrives when there is no instance is ignored.
        if (auto* boot = Instance()) boot->OnEntranceParsed(result);
    });
}

void GameBoot::OnEntranceParsed(Entrance::Result& result) {
    // The overrides change the answer's own list, which the resource update reads later.
    if (AppInfos::IsDebug && result.BundleSource) {
        for (const char* name : {"dynamic", "ondemand", "hotfix"})
            GMUpdateBundSourceVersion(*result.BundleSource, name);
    }
    // The app's own version is the fallback and must be set before ReadVersionInfo, which
    // overwrites it only with a non-empty answer. With app version 1.4.0, an answer of 1.2.0 gives
    // 1.2.0 and a missing one leaves 1.4.0.
    m_MinimumCompatibleVersion = Version(AppInfos::Version());
    ReadVersionInfo(result);
    BootTrace::Log("OnEntranceParsed", Engine::Format("[Logo] minimumCompatibleVersion:{0}",
                                                      m_MinimumCompatibleVersion.ToString()));
}

// The preference key is the source name itself. A stored "hotfix" value of 12 rewrites the first
// item named hotfix, or appends one if the list has none; an empty preference changes nothing.
void GameBoot::GMUpdateBundSourceVersion(std::vector<BundleSourceItem>& list, const std::string& name) {
    const std::string version = Engine::Prefs::GetString(name, "");
    if (version.empty()) return;
    for (auto& item : list) {
        if (item.Name == name) {
            item.Version = version;
            return;
        }
    }
    BundleSourceItem item;
    item.Name = name;
    item.Version = version;
    // Set only on an appended item; an existing one keeps its UpdateType when its version is
    // overridden.
    item.UpdateType = 1;
    list.push_back(std::move(item));
}

void GameBoot::ReadVersionInfo(const Entrance::Result& result) {
    if (!result.MinCompatibleVersion || result.MinCompatibleVersion->empty()) {
        // Returns without touching m_MinimumCompatibleVersion, which keeps the value the caller
        // put there.
        D::Error("Failed to get minimum compatible version from entrance");
        return;
    }
    m_MinimumCompatibleVersion = Version(*result.MinCompatibleVersion);
}

const std::optional<std::vector<GameBoot::BundleSourceItem>>& GameBoot::EntranceBundleSources() {
    // Static because the method returns a reference, which must still be valid after the call when
    // there is no answer yet.
    static const std::optional<std::vector<BundleSourceItem>> none;
    const auto* answer = Entrance::entranceInfo();
    if (!answer) return none;
    return answer->BundleSource;
}

// ---- loading progress, cache watcher ----------------------------------------------------

Engine::Routine GameBoot::InitLoadingProgress() {
    // Cleared first, so anyone reading the flag during the wait for the frame's end sees the
    // progress as not ready.
    m_IsLoadingProgressInitialized = false;
    co_yield Engine::WaitForEndOfFrame{};
    bool shown = false;
    try {
        ShowLoadingProgress(0, "");
        BootTrace::Log("InitLoadingProgress", "LoadLanguageAsync end");
        BootTrace::Step("LoadLanguageAsync end");
        shown = true;
    } catch (const std::exception& error) {
        D::Error(std::string("InitLoadingProgress failed: ") + error.what() + "\n" +
                 Engine::CurrentBacktrace());
    }
    // Runs after success and failure alike; the initialised flag follows only if the progress call
    // did not throw.
    SetFixAssetButtonActive(false);
    if (shown) m_IsLoadingProgressInitialized = true;
}

void GameBoot::SetCacheWatcherCollectTag() {
    const int value = Entrance::InitCacheDataSync() ? 1 : 0;
    // Preferences are written and saved only on a change. On a first run with the option off, 0
    // equals the default and nothing is stored.
    if (value == Engine::Prefs::GetInt(kCacheWatcherPrefKey, 0)) return;
    Engine::Prefs::SetInt(kCacheWatcherPrefKey, value);
    Engine::Prefs::Save();
}

// ---- consent and attribution ------------------------------------------------------------

Engine::Task<void> GameBoot::RequestAdsPermissionsAsync() {
    const std::string country = Entrance::LocaleCountryCode();
    // The callback shares ownership of the source, and TrySetResult lets a second answer pass
    // without effect.
    auto granted = std::make_shared<Engine::TaskCompletionSource<Zel::Utils::ADPermissionType>>();
    Zel::Utils::ADPermissionsUtil::RequestPermission(
        country, [granted](Zel::Utils::ADPermissionType flags) { granted->TrySetResult(flags); });
    const auto flags = co_await granted->Task();
    FirebaseAnalytics::SetConsent(flags);
}

void GameBoot::StartAttribution() {
    // Requested before Init; the result is not awaited here.
    AdjustAnalytics::RequestTrackingAuthorization();
    AdjustAnalytics::Init(AppInfos::IsDebug, FacebookAnalytics::AppID(), AppInfos::ChannelIdentifier());
}

}  // namespace Qvn
