#pragma once
// Every download group by name: built from the merged manifest, the in-game sources and the
// streaming settings; downloaded at once or queued in the background (at most
// m_RetrieveMax together, Wi-Fi-only entries held back on carrier data); Wi-Fi-only
// downloads suspended on carrier data and resumed on Wi-Fi; unfinished work kept across
// restarts in one preference; progress, completion and failure relayed to events and to
// per-group listeners.
//
// The per-frame step (Update) is chained onto ResourceMgr::OnUpdate by Init (once, however
// often Init runs), so the sweeping proxy runs it each frame. Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "common/Runtime/Utils/InsertionOrderedMap.hpp"
#include "engine/Cancellation.hpp"
#include "engine/Event.hpp"
#include "engine/Network.hpp"
#include "engine/Task.hpp"
#include "resources/Runtime/Bundle/BundleManifest.hpp"
#include "resources/Runtime/Settings/ProjectSettings.hpp"
#include "resources/Runtime/Streaming/StreamingGroup.hpp"

namespace Qvn::ResourceManagement {
enum class RetrieveType : int32_t { Immediately = 0, Background = 1 };
}  // namespace Qvn::ResourceManagement

namespace Qvn {

struct RetrieveSetting {
    ResourceManagement::RetrieveTiming retrieveTiming = ResourceManagement::RetrieveTiming::AnyTime;
    ResourceManagement::RetrieveType retrieveType = ResourceManagement::RetrieveType::Immediately;
};

// The download groups' settings asset.
class StreamingSettings : public Settings::QvnProjectSetting<StreamingSettings> {
public:
    std::string hotfixGroup = "__Auto_Streaming__";
    ResourceManagement::RetrieveTiming defaultRetrieveTiming = ResourceManagement::RetrieveTiming::AnyTime;
    int streamingThreshold = 4;  // background retrievals at once
    // Group name -> how it is retrieved at start, in stored order.
    std::vector<std::pair<std::string, RetrieveSetting>> streamingGroups;

    static void RegisterAssetType();
};

}  // namespace Qvn

namespace Qvn::ResourceManagement {

class StreamingManager {
public:
    static constexpr std::string_view RetrieveTaskPrefKey = "__WaitAndRetrievingTasks";
    using ProgressCallback = StreamingGroup::ProgressCallback;
    using ErrorCallback = std::function<void(const RetrieveResult&)>;
    struct GroupRetrieveListener {
        ProgressCallback onProgress;
        std::function<void()> onComplete;
        ErrorCallback onError;
    };
    struct RetrieveTask {
        std::string name;
        RetrieveTiming timing;
        RetrieveType type;
        bool operator==(const RetrieveTask&) const = default;
    };

    // ---- events ----
    static Engine::Event<>& Initialized();
    static Engine::Event<Engine::NetworkReachability, Engine::NetworkReachability>&
    OnNetworkReachabilityChanged();
    static Engine::Event<const std::string&>& OnGroupRetrieveCompleted();
    static Engine::Event<const std::string&, const RetrieveResult&>& OnDownloadException();

    // ---- lifecycle ----
    static Engine::Task<void> Init(Engine::CancellationToken cancelToken = {});
    // The per-frame step: network changes, then the background queue.
    static void Update();
    // The app went to the background: the queue is saved; downloads go on.
    static void OnApplicationPause();
    // The app quits (and DeInit): the queue is saved and every group cancelled.
    static void OnApplicationQuit();
    static void DeInit();

    // ---- queries ----
    static bool IsGroupsInit();
    // In the order the groups were made.
    using GroupMap = InsertionOrderedMap<std::string, std::shared_ptr<StreamingGroup>>;
    static const GroupMap& AllGroups();
    static bool TryGetGroup(const std::string& groupName, std::shared_ptr<StreamingGroup>& group);
    static std::shared_ptr<StreamingGroup> GetGroup(const std::string& groupName);
    static bool IsGroupReady(const std::string& groupName);
    static bool IsGroupSuspended(const std::string& groupName);
    static bool IsGroupWaiting(const std::string& groupName);
    static bool IsGroupRetrieving(const std::string& groupName);
    static int64_t GetGroupSize(const std::string& groupName);
    static int64_t GetGroupUnDownloadedSize(const std::string& groupName);
    static size_t GetChangedCount();
    static int RetrieveMax();

    // ---- control ----
    static void RetrieveGroup(const std::string& groupName, RetrieveTiming timing, RetrieveType retrieveType);
    static void CancelGroup(const std::string& groupName);
    static void SuspendGroup(const std::string& groupName);
    static void ResumeGroup(const std::string& groupName);
    static void ResumeGroup(const std::string& groupName, RetrieveTiming timing);
    static void CancelAllGroups();

    // ---- building groups ----
    static void AddGroup(const BundleManifest::DataMap* bundleDatas);
    static void AddGroup(const std::string& groupName, const BundleManifest::DataMap* bundleDatas);
    static void AddGroup(const std::string& groupName,
                         const std::vector<std::shared_ptr<BundleData>>* bundleDatas);
    // The manifest's bundles neither in the package nor cached go into the group; false
    // (and no group) when there are none.
    static Engine::Task<bool> AddGroup(std::string groupName, std::shared_ptr<BundleManifest> bundleManifest,
                                       Engine::CancellationToken cancelToken = {});
    static Engine::Task<void> SettleGroups(Engine::CancellationToken cancelToken = {});
    static Engine::Task<void> RetrieveStreamingGroupFromSettings(Engine::CancellationToken cancelToken = {});

    // ---- listeners ----
    static void RegisterGroupRetrieveEvent(const std::string& listener, const std::string& groupName,
                                           ProgressCallback onProgress, std::function<void()> onComplete,
                                           ErrorCallback onError);
    static void UnregisterGroupRetrieveEvent(const std::string& listener, const std::string& groupName);

    // ---- persistence ----
    static void GetWaitAndRetrievingTasks(std::vector<RetrieveTask>& list);
    static void SaveWaitAndRetrievingTasks();
    static void RestoreWaitAndRetrievingTasks();
    // One "name,timing,type" piece of the saved text (pieces are separated by '|'), or
    // nothing when it does not read.
    static std::optional<RetrieveTask> ParseRetrieveTask(std::string_view piece);

    static std::string_view ToString(RetrieveTiming timing);
    static std::string_view ToString(RetrieveType type);

private:
    static void StartRetrieve(const std::shared_ptr<StreamingGroup>& group, RetrieveTiming timing);
    static void OnGroupEnded(const std::string& groupName);
};

}  // namespace Qvn::ResourceManagement
