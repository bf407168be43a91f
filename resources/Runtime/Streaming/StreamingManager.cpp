/*
 * Schedules group downloads over one process-wide State. A request enters through RetrieveGroup,
 * which either starts the group at once or puts it in the waiting list; Update, run once a frame,
 * moves waiting entries into background slots. StartRetrieve hands a group callbacks that relay to
 * events and listeners and finally free its place through OnGroupEnded. Init must run first: it
 * resets the state, hooks Update in, builds the groups, then restores saved tasks before asking
 * for those in the settings. Pausing or cancelling everything writes the unfinished tasks to a
 * preference for the next start.
 */
#include "resources/Runtime/Streaming/StreamingManager.hpp"

#include <algorithm>

#include "common/Runtime/Debug/D.hpp"
#include "engine/MainThread.hpp"
#include "engine/Prefs.hpp"
#include "engine/Text/Format.hpp"
#include "resources/Runtime/Asset/AssetManager.hpp"
#include "resources/Runtime/Asset/ResourceMgr.hpp"
#include "resources/Runtime/Bundle/BundleManager.hpp"
#include "resources/Runtime/Bundle/BundleSource.hpp"
#include "resources/Runtime/Streaming/CacheWatcher.hpp"

namespace Qvn::ResourceManagement {

namespace {

// Registration order, as listeners are called.
using Listeners = InsertionOrderedMap<std::string, StreamingManager::GroupRetrieveListener>;

// Names in insertion order, each once.
class NameSet {
public:
    bool Contains(const std::string& n) const {
        return std::find(m_names.begin(), m_names.end(), n) != m_names.end();
    }
    // A name already present keeps its place, so adding it again never changes the order or the
    // count used for the slot limit.
    void Add(const std::string& n) {
        if (!Contains(n)) m_names.push_back(n);
    }
    bool Remove(const std::string& n) {
        auto it = std::find(m_names.begin(), m_names.end(), n);
        if (it == m_names.end()) return false;
        m_names.erase(it);
        return true;
    }
    size_t size() const { return m_names.size(); }
    bool empty() const { return m_names.empty(); }
    void clear() { m_names.clear(); }
    // A live reference: code that calls into groups or listeners while looping must copy it first,
    // because OnGroupEnded and CancelGroup remove names.
    const std::vector<std::string>& Names() const { return m_names; }

private:
    std::vector<std::string> m_names;
};

struct State {
    Engine::Event<> initialized;
    Engine::Event<Engine::NetworkReachability, Engine::NetworkReachability> networkChanged;
    Engine::Event<const std::string&> groupCompleted;
    Engine::Event<const std::string&, const RetrieveResult&> downloadException;

    // Limit on background retrievals only; Init replaces it with the settings' streamingThreshold.
    int retrieveMax = 4;
    bool groupsInit = false;
    // The reachability that Update last acted on. Init sets it to the current one, so the first
    // frame reports no change.
    Engine::NetworkReachability currentNetwork = Engine::NetworkReachability::NotReachable;
    StreamingManager::GroupMap groups;
    // Queue in request order, each name at most once: RetrieveGroup changes the timing of an
    // existing entry instead of adding a second.
    std::vector<std::pair<std::string, RetrieveTiming>> waiting;
    // Groups holding a background slot. A suspended group stays here and keeps its slot until it
    // ends or is cancelled.
    NameSet background;
    // Groups fetched outside the slot limit. While one is listed, Update starts nothing from the
    // queue; background retrievals already running go on.
    NameSet immediately;
    // Keyed by group name, then by listener key. It is separate from the groups map, so a listener
    // can be registered before its group is made.
    std::map<std::string, Listeners> listeners;
};

// Lives for the process: game states and groups destroyed at exit still reach its events.
State& S() {
    static State* s = new State();
    return *s;
}

// Falls back to default settings when no asset is found, so callers need no null test. The
// fallback is a new object on each call: hold the pointer for as long as anything inside it is
// used.
std::shared_ptr<StreamingSettings> Config() {
    auto settings = Settings::ProjectSettings::Get<StreamingSettings>();
    return settings ? settings : std::make_shared<StreamingSettings>();
}

bool IsWaiting(const std::string& name) {
    const auto& w = S().waiting;
    return std::any_of(w.begin(), w.end(), [&](const auto& e) { return e.first == name; });
}

void RemoveWaiting(const std::string& name) {
    auto& w = S().waiting;
    w.erase(std::remove_if(w.begin(), w.end(), [&](const auto& e) { return e.first == name; }), w.end());
}

// A copy, so that a callback may register or unregister listeners.
std::vector<StreamingManager::GroupRetrieveListener> ListenersOf(const std::string& group) {
    std::vector<StreamingManager::GroupRetrieveListener> out;
    auto it = S().listeners.find(group);
    if (it == S().listeners.end()) return out;
    for (const auto& [key, listener] : it->second) out.push_back(listener);
    return out;
}

// Group names become entries of the ','/'|' separated preference text.
bool IsStorableName(const std::string& name) {
    return !name.empty() && name.find_first_of(",|") == std::string::npos;
}

// The per-frame step chained onto the facade's hook, after whatever was there.
struct ChainedUpdate {
    // Empty when no hook was set before ours, hence the test before the call.
    std::function<void()> previous;
    void operator()() const {
        if (previous) previous();
        StreamingManager::Update();
    }
};

// Attached exactly once: a hook that is already ours stays as it is.
void AttachUpdate() {
    // The hook runs from the sweeping proxy; make sure it exists.
    AssetManager::Proxy();
    auto& hook = ResourceMgr::OnUpdate();
    if (hook && hook.target<ChainedUpdate>()) return;
    // The old hook is moved into the new object before the assignment replaces it, so it is
    // carried along as previous.
    hook = ChainedUpdate{std::move(hook)};
}

}  // namespace

Engine::Event<>& StreamingManager::Initialized() { return S().initialized; }
Engine::Event<Engine::NetworkReachability, Engine::NetworkReachability>&
StreamingManager::OnNetworkReachabilityChanged() {
    return S().networkChanged;
}
Engine::Event<const std::string&>& StreamingManager::OnGroupRetrieveCompleted() { return S().groupCompleted; }
Engine::Event<const std::string&, const RetrieveResult&>& StreamingManager::OnDownloadException() {
    return S().downloadException;
}

// Both ToString texts are the ones ParseRetrieveTask compares against. Change them together, or
// saved tasks no longer read.
std::string_view StreamingManager::ToString(RetrieveTiming timing) {
    return timing == RetrieveTiming::WifiAvailable ? "WifiAvailable" : "AnyTime";
}
std::string_view StreamingManager::ToString(RetrieveType type) {
    return type == RetrieveType::Background ? "Background" : "Immediately";
}

// ---- lifecycle ------------------------------------------------------------------------

Engine::Task<void> StreamingManager::Init(Engine::CancellationToken cancelToken) {
    QVN_ASSERT_MAIN_THREAD();
    auto& s = S();
    s.currentNetwork = Engine::Network::Reachability();
    s.background.clear();
    s.immediately.clear();
    s.groups.clear();
    s.waiting.clear();
    // Listeners registered before Init are lost here, while handlers on the four events stay.
    s.listeners.clear();
    s.groupsInit = false;
    s.retrieveMax = Config()->streamingThreshold;
    // Update may already run while the groups are still being built; with an empty waiting list it
    // returns before touching any group.
    AttachUpdate();
    auto fromSettings = RetrieveStreamingGroupFromSettings(cancelToken);
    co_await fromSettings;
    // Raised only once the groups exist and the restored and configured retrievals have been
    // requested.
    s.initialized.Raise();
}

void StreamingManager::OnApplicationPause() { SaveWaitAndRetrievingTasks(); }

void StreamingManager::OnApplicationQuit() { CancelAllGroups(); }

void StreamingManager::DeInit() {
    QVN_ASSERT_MAIN_THREAD();
    CancelAllGroups();
}

// Handles a network change first, then fills free background slots, so that queued groups are
// judged by the network just read.
void StreamingManager::Update() {
    QVN_ASSERT_MAIN_THREAD();
    auto& s = S();
    const auto network = Engine::Network::Reachability();
    if (network != s.currentNetwork) {
        const bool wifi = network == Engine::NetworkReachability::ReachableViaLocalAreaNetwork;
        const bool carrier = network == Engine::NetworkReachability::ReachableViaCarrierDataNetwork;
        // Losing the network altogether suspends nothing here; only a change to Wi-Fi or carrier
        // data acts on the Wi-Fi-only groups.
        if (wifi || carrier) {
            // A copy of both sets, so that a name removed during a resume or suspend cannot break
            // the loop.
            std::vector<std::string> names = s.immediately.Names();
            names.insert(names.end(), s.background.Names().begin(), s.background.Names().end());
            for (const auto& name : names) {
                std::shared_ptr<StreamingGroup> group;
                if (!TryGetGroup(name, group) || group->RetrieveTiming() != RetrieveTiming::WifiAvailable)
                    continue;
                if (wifi)
                    group->ResumeRetrieve();
                else
                    group->SuspendRetrieve();
            }
        }
        const auto previous = s.currentNetwork;
        // Stored before the event is raised, so handlers run with the change already recorded and
        // it is reported once.
        s.currentNetwork = network;
        s.networkChanged.Raise(previous, network);
    }

    // The slot test also protects the subtraction below: past this line retrieveMax is larger than
    // the background count, so the cast to size_t cannot wrap round a negative number.
    if (s.waiting.empty() || !s.immediately.empty() || static_cast<int>(s.background.size()) >= s.retrieveMax)
        return;
    if (network == Engine::NetworkReachability::NotReachable) return;
    // With a limit of 4, three groups in the background and five waiting, n is min(5, 1) = 1.
    size_t n = std::min(s.waiting.size(),
                        static_cast<size_t>(s.retrieveMax - static_cast<int>(s.background.size())));
    std::vector<std::pair<std::string, RetrieveTiming>> taken;
    for (auto it = s.waiting.begin(); it != s.waiting.end() && taken.size() < n;) {
        // A Wi-Fi-only entry is passed over without losing its place. On carrier data with one
        // free slot, the queue A (Wi-Fi), B (any), C (any) gives up B and keeps A, C.
        if (network != Engine::NetworkReachability::ReachableViaLocalAreaNetwork &&
            it->second != RetrieveTiming::AnyTime) {
            ++it;
            continue;
        }
        // Entries leave the queue before any is started, so a callback that queues or cancels
        // groups cannot invalidate this iterator.
        taken.push_back(*it);
        it = s.waiting.erase(it);
    }
    for (const auto& [name, timing] : taken) {
        auto group = GetGroup(name);
        // A group that became ready while queued (or vanished) must not hold a slot.
        if (!group) continue;
        if (group->IsReady()) {
            // RetrieveGroup set Waiting when it queued the group, and no retrieval will run to
            // change it, so the status is settled here. Any other status is left alone.
            if (group->Status() == RetrieveStatus::Waiting) group->SetStatus(RetrieveStatus::Completed);
            continue;
        }
        // The slot is taken before the start, so OnGroupEnded finds the name however early the
        // retrieval ends.
        s.background.Add(name);
        StartRetrieve(group, timing);
        // A retrieval that could not start (already retrieving elsewhere) holds no slot.
        if (!group->IsRetrieving()) s.background.Remove(name);
    }
}

// ---- queries ---------------------------------------------------------------------------

bool StreamingManager::IsGroupsInit() { return S().groupsInit; }

const StreamingManager::GroupMap& StreamingManager::AllGroups() { return S().groups; }

bool StreamingManager::TryGetGroup(const std::string& groupName, std::shared_ptr<StreamingGroup>& group) {
    auto it = S().groups.find(groupName);
    if (it == S().groups.end()) return false;
    group = it->second;
    return true;
}

// Logs an error for an unknown name, unlike TryGetGroup, which is for callers that expect a miss.
std::shared_ptr<StreamingGroup> StreamingManager::GetGroup(const std::string& groupName) {
    std::shared_ptr<StreamingGroup> group;
    if (TryGetGroup(groupName, group)) return group;
    D::Error("Streaming Group named " + groupName + " not found.");
    return nullptr;
}

// An unknown group counts as ready, after an error in the log, so code waiting on a name that was
// never made is not held up for ever.
bool StreamingManager::IsGroupReady(const std::string& groupName) {
    std::shared_ptr<StreamingGroup> group;
    if (TryGetGroup(groupName, group)) return group->IsReady();
    D::Error("Streaming group named \"" + groupName + "\" not found.");
    return true;
}

bool StreamingManager::IsGroupSuspended(const std::string& groupName) {
    std::shared_ptr<StreamingGroup> group;
    return TryGetGroup(groupName, group) && group->Status() == RetrieveStatus::Suspended;
}

bool StreamingManager::IsGroupWaiting(const std::string& groupName) { return IsWaiting(groupName); }

// Wider than the group's own IsRetrieving: queued and suspended groups count too.
bool StreamingManager::IsGroupRetrieving(const std::string& groupName) {
    return IsWaiting(groupName) || S().background.Contains(groupName) || S().immediately.Contains(groupName);
}

int64_t StreamingManager::GetGroupSize(const std::string& groupName) {
    auto group = GetGroup(groupName);
    return group ? group->GetSize() : 0;
}

int64_t StreamingManager::GetGroupUnDownloadedSize(const std::string& groupName) {
    auto group = GetGroup(groupName);
    return group ? group->GetUnDownloadedSize() : 0;
}

// Zero before the groups are settled, so zero alone does not mean that everything is present. A
// bundle belonging to two groups is counted twice.
size_t StreamingManager::GetChangedCount() {
    if (!IsGroupsInit()) return 0;
    size_t count = 0;
    for (const auto& [name, group] : S().groups) count += group->ChangedCount();
    return count;
}

int StreamingManager::RetrieveMax() { return S().retrieveMax; }

// ---- control ---------------------------------------------------------------------------

void StreamingManager::StartRetrieve(const std::shared_ptr<StreamingGroup>& group, RetrieveTiming timing) {
    const std::string name = group->Name();
    // The error callback holds the group weakly, so the callback does not keep it alive; it only
    // needs the group to read its result.
    std::weak_ptr<StreamingGroup> weak = group;
    // Listeners are looked up on each call, so one registered halfway through a download receives
    // the progress from then on.
    auto onProgress = [name](float done, float total) {
        for (const auto& l : ListenersOf(name))
            if (l.onProgress) l.onProgress(done, total);
    };
    auto onComplete = [name] {
        // Taken before the event is raised: a handler that registers or unregisters listeners does
        // not change who is told this time.
        auto listeners = ListenersOf(name);
        S().groupCompleted.Raise(name);
        for (const auto& l : listeners)
            if (l.onComplete) l.onComplete();
        // Last on purpose of order: while the event and the listeners run, IsGroupRetrieving still
        // answers true for this group.
        OnGroupEnded(name);
    };
    auto onError = [name, weak] {
        auto live = weak.lock();
        const RetrieveResult result = live ? live->Result() : RetrieveResult::clear;
        auto listeners = ListenersOf(name);
        S().downloadException.Raise(name, result);
        for (const auto& l : listeners)
            if (l.onError) l.onError(result);
        OnGroupEnded(name);
    };
    group->Retrieve(timing, onProgress, onComplete, onError);
}

void StreamingManager::OnGroupEnded(const std::string& groupName) {
    S().immediately.Remove(groupName);
    S().background.Remove(groupName);
}

// Decides by the group's state: a ready group is left alone, a retrieving one can only be promoted
// or resumed, an idle one is started or queued. Ready groups return without calling any listener.
void StreamingManager::RetrieveGroup(const std::string& groupName, RetrieveTiming timing,
                                     RetrieveType retrieveType) {
    QVN_ASSERT_MAIN_THREAD();
    std::shared_ptr<StreamingGroup> group;
    if (!TryGetGroup(groupName, group)) {
        D::Error("'" + groupName + "' not found, confirm if it is a streaming group");
        return;
    }
    auto* d = D::I();
    if (group->IsReady()) {
        if (d) d->Log("Streaming group '" + groupName + "' is ready", "RetrieveGroup");
        return;
    }
    if (group->IsRetrieving()) {
        if (d) d->Log("Streaming group '" + groupName + "' is retrieving", "RetrieveGroup");
        // Promotion only moves the name between the sets; the download itself goes on. It frees a
        // background slot, but the queue then waits until this group ends.
        if (retrieveType == RetrieveType::Immediately && S().background.Contains(groupName)) {
            if (d)
                d->Log("Switch Streaming group '" + groupName + "' to immediately retrieving.",
                       "RetrieveGroup");
            S().background.Remove(groupName);
            S().immediately.Add(groupName);
        }
        if (group->Status() == RetrieveStatus::Suspended) {
            if (d) d->Log("Streaming group '" + groupName + "' is suspended, resume it", "RetrieveGroup");
            // The new timing reaches a running retrieval only through this resume; if the group is
            // not suspended, the timing asked for is ignored.
            group->ResumeRetrieve(timing);
        }
        return;
    }
    if (retrieveType == RetrieveType::Immediately) {
        // Dropped from the queue, or Update would later take the same group again for a background
        // slot.
        RemoveWaiting(groupName);
        S().immediately.Add(groupName);
        StartRetrieve(group, timing);
        return;
    }
    auto& w = S().waiting;
    auto it = std::find_if(w.begin(), w.end(), [&](const auto& e) { return e.first == groupName; });
    // A repeated request keeps its place in the queue and takes the newest timing. Nothing is
    // downloaded yet; Update starts it when a slot and the network allow.
    if (it != w.end())
        it->second = timing;
    else
        w.emplace_back(groupName, timing);
    group->SetStatus(RetrieveStatus::Waiting);
}

// The name is taken out of all three places here instead of relying on a callback from the
// cancelled retrieval. This happens even when no such group exists.
void StreamingManager::CancelGroup(const std::string& groupName) {
    QVN_ASSERT_MAIN_THREAD();
    if (auto group = GetGroup(groupName)) group->CancelRetrieve();
    RemoveWaiting(groupName);
    S().background.Remove(groupName);
    S().immediately.Remove(groupName);
}

void StreamingManager::SuspendGroup(const std::string& groupName) {
    QVN_ASSERT_MAIN_THREAD();
    if (auto group = GetGroup(groupName)) group->SuspendRetrieve();
}

void StreamingManager::ResumeGroup(const std::string& groupName) {
    QVN_ASSERT_MAIN_THREAD();
    std::shared_ptr<StreamingGroup> group;
    if (TryGetGroup(groupName, group)) group->ResumeRetrieve();
}

void StreamingManager::ResumeGroup(const std::string& groupName, RetrieveTiming timing) {
    QVN_ASSERT_MAIN_THREAD();
    if (auto group = GetGroup(groupName)) group->ResumeRetrieve(timing);
}

void StreamingManager::CancelAllGroups() {
    QVN_ASSERT_MAIN_THREAD();
    // Must come first: the tasks are read from the sets and the queue that are emptied below.
    SaveWaitAndRetrievingTasks();
    auto& s = S();
    // Copies: the sets are emptied here whatever the groups do when cancelled.
    const std::vector<std::string> background = s.background.Names();
    for (const auto& name : background)
        if (auto group = GetGroup(name)) group->CancelRetrieve();
    s.background.clear();
    const std::vector<std::string> immediately = s.immediately.Names();
    for (const auto& name : immediately)
        if (auto group = GetGroup(name)) group->CancelRetrieve();
    s.immediately.clear();
    s.waiting.clear();
}

// ---- building groups ---------------------------------------------------------------------

namespace {
std::shared_ptr<StreamingGroup> FindOrCreate(const std::string& name) {
    // A new name gets an empty pointer from the lookup and is filled at once, so the map never
    // keeps a null group and loops over it need no test.
    auto& slot = S().groups[name];
    if (!slot) slot = StreamingGroup::Create(name);
    return slot;
}
}  // namespace

void StreamingManager::AddGroup(const BundleManifest::DataMap* bundleDatas) {
    if (!bundleDatas) return;
    for (const auto& [bundleName, data] : *bundleDatas) {
        if (!data || data->groups.empty()) continue;
        // A bundle joins every group it names, so groups can share one record.
        for (const auto& groupName : data->Groups()) FindOrCreate(groupName)->AddBundleData(data);
    }
    // Refreshes all groups, including those that gained nothing in this call.
    for (const auto& [name, group] : S().groups) group->Refresh();
}

void StreamingManager::AddGroup(const std::string& groupName, const BundleManifest::DataMap* bundleDatas) {
    // An empty map makes no group. The hotfix group relies on this: with no in-game bundles it
    // does not come into being here.
    if (!bundleDatas || bundleDatas->empty() || groupName.empty()) return;
    auto group = FindOrCreate(groupName);
    for (const auto& [bundleName, data] : *bundleDatas) group->AddBundleData(data);
    group->Refresh();
}

// Unlike the map overload, an empty list still creates the group, so the manifest overload tests
// for that before calling.
void StreamingManager::AddGroup(const std::string& groupName,
                                const std::vector<std::shared_ptr<BundleData>>* bundleDatas) {
    if (!bundleDatas || groupName.empty()) return;
    auto group = FindOrCreate(groupName);
    for (const auto& data : *bundleDatas) group->AddBundleData(data);
    group->Refresh();
}

Engine::Task<bool> StreamingManager::AddGroup(std::string groupName,
                                              std::shared_ptr<BundleManifest> bundleManifest,
                                              Engine::CancellationToken cancelToken) {
    if (!bundleManifest || groupName.empty()) co_return false;
    // The cache lookups in the scan need the watcher to be ready, so this waits for it before
    // leaving the main thread.
    std::function<bool()> ready = [] { return CacheWatcher::Ready(); };
    auto wait = Engine::WaitUntil(ready, cancelToken);
    co_await wait;
    // The worker reads a copy of the record list; the manifest itself is not shared.
    std::vector<std::shared_ptr<BundleData>> records;
    for (const auto& [name, data] : bundleManifest->Datas())
        if (data) records.push_back(data);
    // Captures nothing and takes the list by value, so the coroutine owns all it reads while on
    // the pool.
    auto scan = [](std::vector<std::shared_ptr<BundleData>> all)
        -> Engine::Task<std::vector<std::shared_ptr<BundleData>>> {
        co_await Engine::SwitchToThreadPool();
        std::vector<std::shared_ptr<BundleData>> changed;
        for (const auto& d : all)
            if (!BundleManager::IsBundleInPack(d->bundleName, d->bundleHash) &&
                !CacheWatcher::Exists(d->bundleHash))
                changed.push_back(d);
        // Back to the main thread before returning, because the caller goes on to change the
        // groups.
        co_await Engine::SwitchToMainThread();
        co_return changed;
    };
    auto task = scan(std::move(records));
    auto changed = co_await task;
    // A cancellation during the scan takes effect here, before any group is created or changed.
    cancelToken.ThrowIfCancellationRequested();
    if (changed.empty()) co_return false;
    AddGroup(groupName, &changed);
    co_return true;
}

// Rebuilds all groups from the merged manifest, then adds the in-game bundles to the hotfix group.
// Restoring comes last because RetrieveGroup refuses names that have no group yet.
Engine::Task<void> StreamingManager::SettleGroups(Engine::CancellationToken cancelToken) {
    co_await Engine::NextFrame();
    S().groups.clear();
    cancelToken.ThrowIfCancellationRequested();
    AddGroup(&BundleManager::Datas());
    BundleManifest::DataMap inGame(false);
    BundleManager::GetRemoteBundleDatas(inGame, UpdateType::UpdateInGame, nullptr);
    AddGroup(Config()->hotfixGroup, &inGame);
    S().groupsInit = true;
    RestoreWaitAndRetrievingTasks();
}

Engine::Task<void> StreamingManager::RetrieveStreamingGroupFromSettings(
    Engine::CancellationToken cancelToken) {
    auto settle = SettleGroups(cancelToken);
    co_await settle;
    // Held in a local for the loop and the lines after it, since the settings may be a fallback
    // object owned by this pointer alone.
    auto settings = Config();
    // Saved tasks have been restored by now. A group restored to the queue keeps its place and
    // takes the timing from the settings, while one already retrieving is not started again.
    for (const auto& [name, setting] : settings->streamingGroups)
        RetrieveGroup(name, setting.retrieveTiming, setting.retrieveType);
    const std::string hotfix = settings->hotfixGroup;
    std::shared_ptr<StreamingGroup> group;
    if (TryGetGroup(hotfix, group)) {
        const std::string key = "Streaming_" + hotfix;
        // Removes its own listener while being called, which works because StartRetrieve loops
        // over a copy. After a failed retrieval it stays registered, so a later success still
        // saves the manifest.
        RegisterGroupRetrieveEvent(
            key, hotfix, nullptr,
            [key, hotfix] {
                BundleSourceMgr::SaveRemoteSourceManifestToCache(false).Forget();
                UnregisterGroupRetrieveEvent(key, hotfix);
            },
            nullptr);
        RetrieveGroup(hotfix, settings->defaultRetrieveTiming, RetrieveType::Background);
    } else if (auto* d = D::I()) {
        d->Log("Hotfix group not found, skipped.", "RetrieveStreamingGroupFromSettings");
    }
}

// ---- listeners -----------------------------------------------------------------------------

void StreamingManager::RegisterGroupRetrieveEvent(const std::string& listener, const std::string& groupName,
                                                  ProgressCallback onProgress,
                                                  std::function<void()> onComplete, ErrorCallback onError) {
    // Creates the group's entry when there is none; UnregisterGroupRetrieveEvent removes it again
    // with its last listener.
    auto& map = S().listeners[groupName];
    if (map.find(listener) != map.end())
        D::Error(
            Engine::Format("Group event listener {0} on group {1} exist, overwrite it", listener, groupName));
    map[listener] = GroupRetrieveListener{std::move(onProgress), std::move(onComplete), std::move(onError)};
}

void StreamingManager::UnregisterGroupRetrieveEvent(const std::string& listener,
                                                    const std::string& groupName) {
    auto it = S().listeners.find(groupName);
    if (it == S().listeners.end()) return;
    it->second.Erase(listener);
    if (it->second.empty()) S().listeners.erase(it);
}

// ---- persistence ---------------------------------------------------------------------------

void StreamingManager::GetWaitAndRetrievingTasks(std::vector<RetrieveTask>& list) {
    auto timingOf = [](const std::string& name) {
        std::shared_ptr<StreamingGroup> group;
        return TryGetGroup(name, group) ? group->RetrieveTiming() : RetrieveTiming::AnyTime;
    };
    for (const auto& name : S().immediately.Names())
        list.push_back({name, timingOf(name), RetrieveType::Immediately});
    for (const auto& name : S().background.Names())
        list.push_back({name, timingOf(name), RetrieveType::Background});
    // A waiting group has not been given its timing yet, so it is read from the queue entry and
    // not from the group.
    for (const auto& [name, timing] : S().waiting) list.push_back({name, timing, RetrieveType::Background});
}

void StreamingManager::SaveWaitAndRetrievingTasks() {
    std::vector<RetrieveTask> tasks;
    GetWaitAndRetrievingTasks(tasks);
    std::string text;
    // Each task ends with a bar: group "a", Wi-Fi-only and in the background, becomes
    // "a,WifiAvailable,Background|".
    for (const auto& t : tasks) {
        if (!IsStorableName(t.name)) {
            D::Error("Failed to save streaming task: " + t.name);
            continue;
        }
        text += t.name;
        text += ',';
        text += ToString(t.timing);
        text += ',';
        text += ToString(t.type);
        text += '|';
    }
    // Nothing to save leaves the stored text as it is. Quitting and then calling DeInit cancels
    // twice, and the second, empty pass must not wipe what the first one saved.
    if (text.empty()) return;
    Engine::Prefs::SetString(RetrieveTaskPrefKey, text);
    Engine::Prefs::Save();
}

std::optional<StreamingManager::RetrieveTask> StreamingManager::ParseRetrieveTask(std::string_view piece) {
    std::vector<std::string_view> parts;
    size_t p = 0;
    for (;;) {
        size_t comma = piece.find(',', p);
        parts.push_back(
            piece.substr(p, comma == std::string_view::npos ? std::string_view::npos : comma - p));
        if (comma == std::string_view::npos) break;
        p = comma + 1;
    }
    std::optional<RetrieveTiming> timing;
    std::optional<RetrieveType> type;
    // Needs exactly three fields with exact spelling: "a,AnyTime,Background" reads, while
    // "a,AnyTime" has two fields and "a,b,AnyTime,Background" has four, so both give nothing.
    if (parts.size() == 3) {
        if (parts[1] == "AnyTime") timing = RetrieveTiming::AnyTime;
        if (parts[1] == "WifiAvailable") timing = RetrieveTiming::WifiAvailable;
        if (parts[2] == "Immediately") type = RetrieveType::Immediately;
        if (parts[2] == "Background") type = RetrieveType::Background;
    }
    if (!timing || !type) return std::nullopt;
    return RetrieveTask{std::string(parts[0]), *timing, *type};
}

void StreamingManager::RestoreWaitAndRetrievingTasks() {
    if (!Engine::Prefs::HasKey(RetrieveTaskPrefKey)) return;
    const std::string text = Engine::Prefs::GetString(RetrieveTaskPrefKey);
    size_t start = 0;
    // Start may equal the text's length: "a,AnyTime,Background|" has 21 characters, its bar is at
    // 20, so the second round starts at 21, finds an empty piece and skips it. The next start is
    // 22, which ends the loop.
    while (start <= text.size()) {
        size_t bar = text.find('|', start);
        if (bar == std::string::npos) bar = text.size();
        const std::string piece = text.substr(start, bar - start);
        start = bar + 1;
        if (piece.empty()) continue;
        auto task = ParseRetrieveTask(piece);
        if (!task) {
            D::Error("Failed to restore streaming task: " + piece);
            continue;
        }
        RetrieveGroup(task->name, task->timing, task->type);
    }
    // The text is used once. Tasks still unfinished are written again at the next pause or
    // cancellation; pieces that did not read or whose group is gone are dropped.
    Engine::Prefs::DeleteKey(RetrieveTaskPrefKey);
}

}  // namespace Qvn::ResourceManagement
