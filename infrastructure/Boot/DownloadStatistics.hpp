#pragma once
// Download speed per content host: every finished asset download is a sample of the group
// whose root path prefixes its URL, and every 5 seconds each group that got a new sample is
// reported as an application-log record "cdn_summary_v1". Samples are never dropped, so a
// summary covers everything since Init. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "common/Runtime/Utils/InsertionOrderedMap.hpp"
#include "engine/Event.hpp"
#include "resources/Runtime/Bundle/UpdateType.hpp"
#include "sdkhost/SDK/StatisticsModule.hpp"

namespace Qvn {

struct DownloadItem {
    float speedAvg = 0;  // bytes per second
    uint64_t size = 0;   // bytes
};

// Ascending speed.
struct SpeedComparer {
    int Compare(const DownloadItem& x, const DownloadItem& y) const {
        if (&x == &y || x.speedAvg == y.speedAvg) return 0;
        return x.speedAvg < y.speedAvg ? -1 : 1;
    }
};

class DownloadGroup {
public:
    std::string Host;
    bool Dirty = false;

    // speed in kilobytes per second, size in bytes.
    void Add(float speed, uint64_t size);

    // The readings need at least one sample.
    uint64_t SumBytes() const;
    int32_t Count() const { return static_cast<int32_t>(m_Items.size()); }
    float SumBps() const;
    float MinBps() const { return m_Items.front().speedAvg; }
    float MaxBps() const { return m_Items.back().speedAvg; }
    float BpsQ50() const { return CalculatePercentile(50); }
    float BpsQ05() const { return CalculatePercentile(5); }
    float CalculatePercentile(int percentile) const;
    const std::vector<DownloadItem>& Items() const { return m_Items; }

private:
    std::vector<DownloadItem> m_Items;  // sorted by ascending speed
    SpeedComparer m_Comparer;
};

class DownloadStatistics {
public:
    static constexpr float SubmitInterval = 5;

    static void Init();
    static void DeInit();
    static bool Initialized() { return m_Initialized; }

    static void OnStreamingManagerInitialized();
    static void OnManifestPulled(const std::vector<ResourceManagement::UpdateType>& updateTypes);
    static void OnAssetDownloaded(const std::string& url, float speed, uint64_t size);
    static void OnRootPathChanged(const std::string& path);
    static void OnPerSecondUpdate(float dt);

    // The first group, in the order groups were made, whose root path starts the URL.
    static DownloadGroup* GetStatisticsGroup(const std::string& url);
    static void Submit();
    static const ApplicationLogAttrs& Format(const DownloadGroup& group);

    static ApplicationLogAttrs& JsonAttrs() { return m_JsonAttrs; }
    static void SetJsonAttrs(ApplicationLogAttrs value) { m_JsonAttrs = std::move(value); }
    static int32_t DownloadingCount() { return m_DownloadingCount; }
    static void SetDownloadingCount(int32_t value) { m_DownloadingCount = value; }

    static const InsertionOrderedMap<std::string, DownloadGroup>& Groups() { return m_DownloadGroups; }

private:
    static void AddDownloading(int64_t count);

    static inline bool m_Initialized = false;
    static inline InsertionOrderedMap<std::string, DownloadGroup> m_DownloadGroups;
    static inline float m_IntervalTimer = 0;
    static inline float m_Timer = 0;
    static inline ApplicationLogAttrs m_JsonAttrs;
    static inline int32_t m_DownloadingCount = 0;
    static inline Engine::EventHandle m_StreamingHandle = 0;
    static inline Engine::EventHandle m_ManifestHandle = 0;
    static inline Engine::EventHandle m_DownloadedHandle = 0;
    static inline Engine::EventHandle m_RootPathHandle = 0;
};

}  // namespace Qvn
