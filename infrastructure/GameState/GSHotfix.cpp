/*
 * Waits for the hot-update resources, then loads the gameplay assemblies through HotFixMgr when
 * the state is entered. During that load Filter decides for a name whether it loads now, is left
 * out, or is put in m_DynamicLoadAssemblies until one of its bundle groups arrives. The streaming
 * manager's group event later brings those in through OnGroupRetrieveCompleted. Failures of the
 * first load are caught and logged, and m_Loaded tells Enter whether the load ran to its end. The
 * static m_FirstEnter lets later states skip the load once it has succeeded.
 */
#include "infrastructure/GameState/GSHotfix.hpp"

#include <algorithm>
#include <chrono>
#include <exception>
#include <stdexcept>
#include <tuple>
#include <utility>

#include "common/Runtime/Debug/D.hpp"
#include "core/Runtime/UI/Window/AppShellSeam.hpp"
#include "devtools/Noxum/Runtime/LoadedAssemblies.hpp"
#include "engine/Backtrace.hpp"
#include "engine/Log.hpp"
#include "engine/Text/Format.hpp"
#include "infrastructure/App/AppInfos.hpp"
#include "infrastructure/App/GameApp.hpp"
#include "infrastructure/Boot/GameBootConfig.hpp"
#include "infrastructure/HotFix/HotFixMgr.hpp"
#include "infrastructure/HotFix/HotUpdateConfig.hpp"
#include "resources/Runtime/Asset/ResourceMgr.hpp"
#include "resources/Runtime/Bundle/BundleManager.hpp"
#include "resources/Runtime/Streaming/StreamingManager.hpp"
#include "sdkhost/SDK/StatisticsModule.hpp"

namespace Qvn::GameState {

namespace {

void Trace(const std::string& parameter) {
    if (auto* statistics = StatisticsModule::Statistics())
        statistics->TraceApplicationLog("Game Boot", parameter);
}

// Four-part order; a missing part (-1) is below 0.
auto VersionKey(const ClientVersionNumber& v) { return std::tie(v.major, v.minor, v.build, v.revision); }

bool VersionBelow(const ClientVersionNumber& a, const ClientVersionNumber& b) {
    return VersionKey(a) < VersionKey(b);
}

const ClientVersionNumber kFirstHotUpdateClient{0, 69, 0, -1};
const ClientVersionNumber kSplitShootClient{0, 64, 0, -1};

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    if (folder.back() == '/' || folder.back() == '\\') return folder + name;
    return folder + "/" + name;
}

}  // namespace

bool GSHotfix::LoadPdb = false;
bool GSHotfix::m_FirstEnter = true;

void GSHotfix::ResetForTests() {
    LoadPdb = false;
    m_FirstEnter = true;
    // This drops the event's handler and with it the shared pointer that may be keeping the last
    // state alive.
    ResourceManagement::StreamingManager::OnGroupRetrieveCompleted().Remove(s_LastGroupSubscription);
    s_LastGroupSubscription = 0;
}

GSHotfix::GSHotfix(std::optional<Engine::Task<void>> hotResourcesTask)
    : GSBase(false), m_HotResourcesTask(std::move(hotResourcesTask)) {}

GSHotfix::~GSHotfix() {
    // A subscription holding the state is what is being destroyed (under the event's lock).
    if (!m_SubscriptionHoldsState)
        ResourceManagement::StreamingManager::OnGroupRetrieveCompleted().Remove(m_GroupSubscription);
}

Engine::Task<void> GSHotfix::Prepare() {
    // Nothing has to be prepared beforehand, so the state counts as prepared at once; the wait for
    // the resources happens in Enter.
    m_Prepared = true;
    co_await GSBase::Prepare();
}

Engine::Task<void> GSHotfix::Enter() {
    // Only a loading that ran to its end makes the later entries skip it: after a failed
    // update the boot's retry queues a new state, whose entry must load the gameplay.
    if (m_FirstEnter) {
        co_await HotFixImp();
        if (m_Loaded) m_FirstEnter = false;
    }
    // HotFixImp catches standard exceptions and reports through m_Loaded, so this step and the
    // base entry also run after such a failed load.
    GameApp::I()->ResolveGameState(this);
    co_await GSBase::Enter();
}

Engine::Task<void> GSHotfix::HotFixImp() {
    m_Loaded = false;
    try {
        // The token of an earlier run is cancelled before emplace replaces it; afterwards that run
        // could no longer be reached through this member.
        if (m_CancelToken) m_CancelToken->Cancel();
        m_CancelToken.emplace();
        Trace("GSHotFix Start. Await HotResourcesTask.");
        const bool ok = co_await WaitForHotResourcesFinished();
        // The window framework looks the further hot-update assemblies up by name.
        if (auto config = HotUpdateConfig::Reload())
            AppShellSeam::HotupdateAsmdefNames = config->HotupdateAsmdefNames;
        Trace(Engine::Format("GSHotFix HotResourcesTask End {0}.", ok));
        if (!ok) {
            Trace("GSHotFix HotResourcesTask End false.");
            co_return;
        }
        const auto started = std::chrono::steady_clock::now();
        Trace("GSHotFix HotFixMgr Initialize.");
        co_await InitializeHotfixMgrFromCache();
        Trace("GSHotFix HotFixMgr Initialize End.");
        // The list of loaded assemblies is read only after initialization has been awaited.
        Qvn::Noxum::ReferenceLoadedAssemblies(HotFix::HotFixMgr::LoadedDlls());
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        if (auto* d = D::I())
            d->Log("HotFix Initialize cost: " + std::to_string(elapsed.count()) + "ms", "HotFixImp");
        // Set as the last step, so an early return or an exception leaves it false and the next
        // entry loads again.
        m_Loaded = true;
    } catch (const std::exception& e) {
        Engine::Log::Error("HotFixImp Error: " + Engine::DescribeException(std::current_exception()) + "\n" +
                           Engine::CurrentBacktrace());
        Trace(std::string("GSHotFix Error. ") + e.what() + ".");
    }
}

// Without a task there is nothing to wait for, which counts as success. A task is polled once per
// frame; a cancelled one is complete but neither faulted nor successful, so it gives false.
Engine::Task<bool> GSHotfix::WaitForHotResourcesFinished() {
    if (!m_HotResourcesTask) co_return true;
    while (!m_HotResourcesTask->IsCompleted()) co_await Engine::NextFrame();
    if (m_HotResourcesTask->IsFaulted()) {
        (void)m_HotResourcesTask->Exception();  // observed: the failure is reported by the traces
        co_return false;
    }
    co_return m_HotResourcesTask->IsCompletedSuccessfully();
}

Engine::Task<void> GSHotfix::InitializeHotfixMgrFromCache() {
    return InitializeHotfixMgr(true, "InitializeHotfixMgrFromCache");
}

Engine::Task<void> GSHotfix::InitializeHotfixMgr() {
    return InitializeHotfixMgr(false, "InitializeHotfixMgr");
}

Engine::Task<void> GSHotfix::InitializeHotfixMgr(bool fromCache, const char* memberName) {
    // The boot config must be fresh before initialization starts, since IsDynamicAssembly reads
    // its installed groups from within the filter.
    GameBootConfig::Reload();
    m_DynamicLoadAssemblies.clear();
    auto& completed = ResourceManagement::StreamingManager::OnGroupRetrieveCompleted();
    // Dropping the previous subscription keeps a repeated initialization from handling one group
    // completion twice.
    completed.Remove(m_GroupSubscription);
    // The original's subscription keeps the state alive for the process; a state not held by
    // a shared_ptr drops it when destroyed.
    if (auto self = weak_from_this().lock()) {
        m_SubscriptionHoldsState = true;
        m_GroupSubscription =
            completed.Add([self](const std::string& group) { self->OnGroupRetrieveCompleted(group); });
    } else {
        m_SubscriptionHoldsState = false;
        m_GroupSubscription =
            completed.Add([this](const std::string& group) { OnGroupRetrieveCompleted(group); });
    }
    // Kept in a static so that ResetForTests can unsubscribe without having the state at hand.
    s_LastGroupSubscription = m_GroupSubscription;
    HotFix::HotFixMgr::LoadBytes loader;
    if (fromCache) {
        loader = [](const std::string& path) { return ResourceMgr::LoadTextBytesFromCache(path); };
    } else {
        // Bytes that cannot be loaded reach HotFixMgr as an empty vector, not as a missing value.
        loader = [](const std::string& path) {
            return ResourceMgr::LoadTextBytes(path).value_or(std::vector<uint8_t>());
        };
    }
    // memberName is a literal. The task is made before the await: g++ 12 destroys
    // temporaries of a co_await operand twice.
    HotFix::HotFixMgr::Predicate filter = [this, memberName](const std::string& name) {
        return Filter(name, memberName);
    };
    // The filter captures this, so the state must outlive the initialization.
    auto initialized = HotFix::HotFixMgr::Initialize(std::move(loader), false, std::move(filter),
                                                     LoadPdb || AppInfos::IsDebug);
    co_await initialized;
}

bool GSHotfix::Filter(const std::string& name, const char* memberName) {
    const auto version = AppInfos::ClientVersion();
    // Tested before the dynamic check, so an assembly ruled out by client version does not enter
    // m_DynamicLoadAssemblies and no group completion loads it later.
    if (VersionBelow(version, kFirstHotUpdateClient) && name == "Zel.HotUpdate") {
        if (auto* d = D::I())
            d->Log(Engine::Format("Filter Assembly: {0}.{1}.", name, version.ToString()), memberName);
        return false;
    }
    std::vector<std::string> groups;
    if (IsDynamicAssembly(name, groups)) {
        if (auto* d = D::I()) d->Log("Add Dynamic Assembly: " + name, memberName);
        m_DynamicLoadAssemblies[name] = std::move(groups);
        return false;
    }
    return true;
}

// True means the assembly is held back for a group. Load types other than RemoteBundle hold
// nothing back, nor is an assembly held that has no groups and whose file exists. Otherwise a
// single installed or ready group is enough to load now: with groups A and B and only B ready, the
// answer is false. In every case groups is overwritten.
bool GSHotfix::IsDynamicAssembly(const std::string& assemblyName, std::vector<std::string>& groups) {
    groups.clear();
    if (ResourceMgr::LoadType() != AssetType::RemoteBundle) return false;
    groups = GetAssemblyGroups(assemblyName);
    const std::string path = GetAssemblyPath(assemblyName);
    if (groups.empty() && ResourceMgr::Exists(path, true)) return false;
    const auto config = GameBootConfig::Instance();
    for (const auto& group : groups) {
        if (group.empty()) continue;
        if (config &&
            std::find(config->InstalledAssemblyGroups.begin(), config->InstalledAssemblyGroups.end(),
                      group) != config->InstalledAssemblyGroups.end())
            return false;
        if (ResourceManagement::StreamingManager::IsGroupReady(group)) return false;
    }
    return true;
}

// For this one client version the groups of "VadroShoot" are fixed here; otherwise they are looked
// up by the assembly's bundle path.
std::vector<std::string> GSHotfix::GetAssemblyGroups(const std::string& assemblyName) {
    if (AppInfos::ClientVersion() == kSplitShootClient && assemblyName == "VadroShoot")
        return {"VadroShoot", "VadroMiniGame"};
    return ResourceManagement::BundleManager::GetBundleGroups(GetAssemblyPath(assemblyName));
}

// Without a config, "Foo" gives "Assets/Domain/Foo.dll.bytes".
std::string GSHotfix::GetAssemblyPath(const std::string& assemblyName) {
    auto config = HotUpdateConfig::Instance();
    return JoinPath(config ? config->BundlePath : std::string("Assets/Domain/"), assemblyName + ".dll.bytes");
}

void GSHotfix::OnGroupRetrieveCompleted(const std::string& groupName) {
    if (auto* d = D::I()) d->Log("[GSHotfix] OnGroupRetrieveCompleted: '" + groupName + "'", __func__);
    // Names are copied out first because the loop below erases from the map. One matching group
    // suffices, so an assembly listed under two groups loads with whichever completes first.
    std::vector<std::string> names;
    for (const auto& [name, groups] : m_DynamicLoadAssemblies)
        if (std::find(groups.begin(), groups.end(), groupName) != groups.end()) names.push_back(name);
    if (names.empty()) return;
    const auto& order = HotFix::HotFixMgr::HotupdateDllNames();
    // Loading follows the order of HotupdateDllNames: with A, B, C there, waiting C and A load as
    // A, then C. A name not listed gets the end position and goes last, and the stable sort keeps
    // such names in their collected order.
    auto position = [&order](const std::string& name) {
        return std::find(order.begin(), order.end(), name) - order.begin();
    };
    std::stable_sort(names.begin(), names.end(),
                     [&](const std::string& a, const std::string& b) { return position(a) < position(b); });
    for (const auto& name : names) {
        if (auto* d = D::I()) d->Log("Load Dynamic Assembly: " + name + ", group = " + groupName, __func__);
        try {
            HotFix::HotFixMgr::Load(name, true, false);
        } catch (const std::exception& e) {
            // Raised from the download manager's event: a refused file must not end its raise.
            Engine::Log::Error("Load Dynamic Assembly " + name + " failed: " + e.what());
        }
        // Erased after a failed load as well, so a later completion of another of its groups does
        // not try it again.
        m_DynamicLoadAssemblies.erase(name);
    }
}

}  // namespace Qvn::GameState
