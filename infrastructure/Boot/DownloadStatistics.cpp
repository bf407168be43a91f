/*
 * Collects download samples from resource-system events and turns them into periodic reports.
 * OnRootPathChanged creates the groups, OnAssetDownloaded files each sample under the group
 * matching its URL, and the per-second update calls Submit once the interval has passed. Submit
 * formats the groups marked Dirty by Add and clears the mark. All state is static and shared, so
 * Init and DeInit must be paired.
 */
#include "infrastructure/Boot/DownloadStatistics.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "common/Runtime/Debug/D.hpp"
#include "common/Runtime/Timer/FrameUpdateRegistry.hpp"
#include "engine/MainThread.hpp"
#include "engine/Text/Format.hpp"
#include "resources/Runtime/Asset/ResourceMgr.hpp"
#include "resources/Runtime/Bundle/BundleManager.hpp"
#include "resources/Runtime/Streaming/StreamingManager.hpp"

namespace Qvn {

namespace {

constexpr std::string_view kOwnerKey = "DownloadStatistics";

std::string FloatText(float value) { return Engine::Format("{0}", value); }

}  // namespace

void DownloadGroup::Add(float speed, uint64_t size) {
    if (auto* d = D::I())
        d->Log(Engine::Format("Add download record, speed: {0}KB/s, size: {1}", speed, size), __func__);
    // Speeds arrive in KB/s and are kept in bytes per second: 2 becomes 2048.
    const DownloadItem item{speed * 1024.0f, size};
    // The index of an equal item when there is one, else the first larger one.
    auto it = std::lower_bound(
        m_Items.begin(), m_Items.end(), item,
        [this](const DownloadItem& a, const DownloadItem& b) { return m_Comparer.Compare(a, b) < 0; });
    // Inserting at the found position keeps the list sorted, which MinBps, MaxBps and
    // CalculatePercentile rely on when they read by position. A sample with an equal speed goes in
    // front of the existing ones.
    m_Items.insert(it, item);
    Dirty = true;
}

uint64_t DownloadGroup::SumBytes() const {
    uint64_t sum = 0;
    for (const auto& item : m_Items) sum += item.size;
    return sum;
}

float DownloadGroup::SumBps() const {
    float sum = 0;
    for (const auto& item : m_Items) sum += item.speedAvg;
    return sum;
}

// Takes the sample at the rounded-down position, without interpolating. With 4 samples the 50th
// percentile is at 0.5 * 3 = 1.5, so index 1, the second slowest; the 5th is at 0.15, so index 0.
// On an empty list size() - 1 would wrap around, hence the need for a sample.
float DownloadGroup::CalculatePercentile(int percentile) const {
    const float position = static_cast<float>(percentile) / 100.0f * static_cast<float>(m_Items.size() - 1);
    const auto index = static_cast<size_t>(std::floor(position));
    return m_Items[std::min(index, m_Items.size() - 1)].speedAvg;
}

void DownloadStatistics::Init() {
    QVN_ASSERT_MAIN_THREAD();
    // A second Init would subscribe every handler again and overwrite the handles needed to remove
    // the first set.
    if (m_Initialized) return;
    m_StreamingHandle =
        ResourceManagement::StreamingManager::Initialized().Add([] { OnStreamingManagerInitialized(); });
    m_ManifestHandle = ResourceMgr::ManifestPulled().Add(
        [](const std::vector<ResourceManagement::UpdateType>& types) { OnManifestPulled(types); });
    m_DownloadedHandle = ResourceMgr::AssetDownloaded().Add(
        [](const std::string& url, float speed, uint64_t size) { OnAssetDownloaded(url, speed, size); });
    m_RootPathHandle =
        ResourceMgr::RootPathChanged().Add([](const std::string& path) { OnRootPathChanged(path); });
    // DeInit unregisters with this same key, so the two must stay in step.
    FrameUpdateRegistry::RegisterPerSecondUpdate(kOwnerKey, [](float dt) { OnPerSecondUpdate(dt); });
    m_DownloadGroups.clear();
    m_Initialized = true;
}

void DownloadStatistics::DeInit() {
    QVN_ASSERT_MAIN_THREAD();
    if (!m_Initialized) return;
    // Each handle goes back to the event that issued it; they are zeroed only after all four are
    // removed.
    ResourceManagement::StreamingManager::Initialized().Remove(m_StreamingHandle);
    ResourceMgr::ManifestPulled().Remove(m_ManifestHandle);
    ResourceMgr::AssetDownloaded().Remove(m_DownloadedHandle);
    ResourceMgr::RootPathChanged().Remove(m_RootPathHandle);
    m_StreamingHandle = m_ManifestHandle = m_DownloadedHandle = m_RootPathHandle = 0;
    FrameUpdateRegistry::UnregisterPerSecondUpdate(kOwnerKey);
    m_DownloadGroups.clear();
    m_JsonAttrs.clear();
    m_Initialized = false;
}

void DownloadStatistics::AddDownloading(int64_t count) {
    // The count is an int32 that wraps like the rest of the 32-bit arithmetic.
    m_DownloadingCount =
        static_cast<int32_t>(static_cast<uint32_t>(m_DownloadingCount) + static_cast<uint32_t>(count));
}

void DownloadStatistics::OnStreamingManagerInitialized() {
    AddDownloading(static_cast<int64_t>(ResourceManagement::StreamingManager::GetChangedCount()));
}

void DownloadStatistics::OnManifestPulled(const std::vector<ResourceManagement::UpdateType>& updateTypes) {
    // Changed bundles are counted only when the pulled manifest includes the UpdateInLogo type;
    // other pulls leave the total alone.
    if (std::find(updateTypes.begin(), updateTypes.end(), ResourceManagement::UpdateType::UpdateInLogo) ==
        updateTypes.end())
        return;
    AddDownloading(static_cast<int64_t>(ResourceManagement::BundleManager::ChangedCount()));
}

void DownloadStatistics::OnRootPathChanged(const std::string& path) {
    // Returning to an earlier root path keeps its group and the samples already in it.
    if (m_DownloadGroups.contains(path)) return;
    if (auto* d = D::I())
        d->Log("Resource root path changed, create download statistics group for: " + path, __func__);
    DownloadGroup group;
    group.Host = path;
    m_DownloadGroups.InsertOrAssign(path, std::move(group));
}

DownloadGroup* DownloadStatistics::GetStatisticsGroup(const std::string& url) {
    for (auto& [key, group] : m_DownloadGroups)
        if (url.starts_with(key)) return &group;
    return nullptr;
}

void DownloadStatistics::OnAssetDownloaded(const std::string& url, float speed, uint64_t size) {
    if (size == 0) {
        D::Error("Illegal download record, speed: {0}, size: {1}", speed, 0);
        return;
    }
    // A URL that starts with no known root path is left out of the statistics without a message.
    if (auto* group = GetStatisticsGroup(url)) group->Add(speed, size);
}

void DownloadStatistics::OnPerSecondUpdate(float dt) {
    // Two clocks run side by side: the interval restarts after each submit, while m_Timer keeps
    // growing and supplies the reported duration.
    m_IntervalTimer += dt;
    m_Timer += dt;
    if (m_IntervalTimer >= SubmitInterval) {
        m_IntervalTimer = 0;
        Submit();
    }
}

void DownloadStatistics::Submit() {
    for (auto& [key, group] : m_DownloadGroups) {
        // Only Add sets Dirty, so a group that gets past this check has at least one sample, as
        // the minimum, maximum and percentile readings in Format require.
        if (!group.Dirty) continue;
        if (auto* statistics = StatisticsModule::Statistics())
            statistics->TraceApplicationLog("cdn_summary_v1", Format(group));
        group.Dirty = false;
    }
}

// Fills the one shared attribute map and returns a reference to it, so the next call overwrites
// the result. files_total and duration_ms are common to all groups, the other values belong to
// this one. A timer of 12.5 seconds is written as 12500.
const ApplicationLogAttrs& DownloadStatistics::Format(const DownloadGroup& group) {
    m_JsonAttrs["hostname"] = group.Host;
    m_JsonAttrs["files_total"] = std::to_string(m_DownloadingCount);
    m_JsonAttrs["duration_ms"] = FloatText(m_Timer * 1000.0f);
    m_JsonAttrs["sum_bytes"] = std::to_string(group.SumBytes());
    m_JsonAttrs["files_count"] = std::to_string(group.Count());
    m_JsonAttrs["bps_sum"] = FloatText(group.SumBps());
    m_JsonAttrs["bps_min"] = FloatText(group.MinBps());
    m_JsonAttrs["bps_max"] = FloatText(group.MaxBps());
    m_JsonAttrs["bps_q50"] = FloatText(group.BpsQ50());
    m_JsonAttrs["bps_q05"] = FloatText(group.BpsQ05());
    return m_JsonAttrs;
}

}  // namespace Qvn
