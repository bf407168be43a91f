// The resource hot update at start-up: bundle sources, host choice, downloads with progress,
// manifests, patches from the fresh bundles, download groups, quality variant, clean-up and
// the background pre-download.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/Runtime/Debug/D.hpp"
#include "core/Runtime/Device/GameQuality.hpp"
#include "core/Runtime/Device/ShaderVariantMgr.hpp"
#include "core/Runtime/Localization/LocalizationMgr.hpp"
#include "core/Runtime/UI/Window/UIMgr.hpp"
#include "engine/Backtrace.hpp"
#include "engine/Http/HttpRequest.hpp"
#include "engine/Text/Format.hpp"
#include "infrastructure/App/AppInfos.hpp"
#include "infrastructure/Boot/BootTrace.hpp"
#include "infrastructure/Boot/GameBoot.hpp"
#include "infrastructure/Boot/GameBootConfig.hpp"
#include "resources/Runtime/Bundle/BundleManager.hpp"
#include "resources/Runtime/Bundle/BundleSource.hpp"
#include "resources/Runtime/Streaming/StreamingManager.hpp"
#include "resources/Runtime/WebAssets/WebAssetManager.hpp"
#include "sdkhost/SDK/Entrance.hpp"
#include "sdkhost/SDK/FirebaseCrashlytics.hpp"
#include "sdkhost/SDK/SDKManager.hpp"

namespace Qvn {

namespace RM = ResourceManagement;

namespace {

constexpr const char* kHotfixSource = "hotfix";
constexpr const char* kPatchSource = "patch";
constexpr const char* kShaderVariantsBundle = "shadervariants.ab";
constexpr const char* kWarmUpGroup = "Loading";
constexpr const char* kDiskFullTextKey = "LC_ERRCODE_resourcerepairtips_02";

std::string Lower(std::string text) {
    // tolower is undefined for negative values, hence the unsigned char parameter; bytes above 127
    // would otherwise be negative where char is signed.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The latest version of the named source, nothing when the manifest, the source or its
// version is missing.
std::optional<std::string> LatestVersion(const std::shared_ptr<RM::BundleSourceManifest>& manifest,
                                         const std::string& name) {
    if (!manifest) return std::nullopt;
    auto source = manifest->Get(name);
    if (!source) return std::nullopt;
    std::string latest = source->LatestVersion();
    if (latest.empty()) return std::nullopt;
    return latest;
}

FirebaseCrashlytics* CrashReports() { return SDK::SDKManager::Get<FirebaseCrashlytics>(); }

}  // namespace

// Each step feeds the next: the host probes read the version of "dynamic" from the manifest set by
// PullBundleSources, the downloads need the chosen host, and LoadPatches works on the resources
// just updated. An exception from an awaited step skips the rest and reaches the caller.
Engine::Task<void> GameBoot::HotResourcesProcess(Engine::CancellationToken token) {
    PullBundleSources();
    co_await DetermineCDNUrl(token);
    co_await PullResources(token);
    BootTrace::Step("Resource Manifests Pulled");
    co_await LoadPatches();
    BootTrace::Step("Patches Loaded");
    UpdateCustomerServiceConfig();
    co_await InitStreamingManager(token);
    ApplyGameQuality();
    co_await OnExitResourcesHotUpdate(token);
    // Started last and not awaited, so the returned task completes without waiting for the
    // pre-download.
    OnProcessPreDownloadStreaming(token).Forget();
}

void GameBoot::PullBundleSources() {
    auto remote = std::make_shared<RM::BundleSourceManifest>();
    if (const auto& items = EntranceBundleSources()) {
        for (const auto& item : *items) {
            auto source = std::make_shared<RM::BundleSource>();
            source->name = item.Name.value_or("");
            source->version = item.Version.value_or("");
            source->update_type = static_cast<RM::UpdateType>(item.UpdateType);
            remote->sources.push_back(std::move(source));
        }
    }
    if (m_LoadType != AssetType::LocalAsset) {
        if (auto config = Settings::ProjectSettings::Get<GameBootConfig>()) {
            for (const auto& extra : config->additionalBundleSources) {
                // An entrance entry of the same name wins over the project's one, so the version
                // it announces is kept.
                const bool listed =
                    std::any_of(remote->sources.begin(), remote->sources.end(),
                                [&](const auto& source) { return source->name == extra.sourceName; });
                if (listed) continue;
                auto source = std::make_shared<RM::BundleSource>();
                source->name = Lower(extra.sourceName);
                // The project setting holds no version, so the app's build version stands in for
                // it.
                source->version = AppInfos::BuildVersion;
                source->update_type = extra.updateType;
                remote->sources.push_back(std::move(source));
            }
        }
    }
    RM::BundleSourceMgr::SetRemote(std::move(remote));
}

Engine::Task<void> GameBoot::PullResources(Engine::CancellationToken token) {
    token.ThrowIfCancellationRequested();
    co_await GetVersion(token);
    // Stops a cancelled run here, before HotResourcesProcess goes on to the patches.
    token.ThrowIfCancellationRequested();
}

Engine::Task<void> GameBoot::GetVersion(Engine::CancellationToken token) {
    // With several hosts the quick choice has set the root path: the update starts on the
    // host that answered rather than on the first listed, which may be the one that is down.
    std::string rootPath;
    if (m_CDNUrls.size() > 1)
        rootPath = ResourceMgr::RootPath();
    else if (!m_CDNUrls.empty())
        rootPath = m_CDNUrls.front();
    co_await LoadRes(std::move(rootPath), token);
}

Engine::Task<void> GameBoot::LoadRes(std::string rootPath, Engine::CancellationToken token) {
    BootTrace::Log("LoadRes", "[Logo] LoadRes, resource path: " + Engine::Http::UrlForLog(rootPath));
    // With one host this is where the run first sets the root path; with several it writes back
    // the path GetVersion has just read.
    ResourceMgr::SetRootPath(rootPath);
    ResourceMgr::SetLoadType(m_LoadType);
    if (auto* webAssets = WebAssetManager::Instance()) {
        // Stepped here, a frame per step: the start only waits for the next frame.
        Engine::Routine start = webAssets->Initialize();
        while (start.MoveNext()) co_await Engine::NextFrame();
    }
    // The outcome is kept: the clean-up must not store the source list of an update that
    // did not complete (see OnExitResourcesHotUpdate).
    m_UpdateIncomplete = false;
    // The outcome callback can only raise the flag, so a success reported after a failure does not
    // hide it: failure, then success, leaves it true.
    co_await ResourceMgr::UpdateChanges(
        &GameBoot::OnAssetsDownloading,
        [this](bool success) { m_UpdateIncomplete = m_UpdateIncomplete || !success; },
        &GameBoot::HandleDownloadException);
    LogHotfixResVersion();
    GameQuality::Init();
    co_await ProcessRemoteResources(token);
    ResourceMgr::Refresh();
    WarmUpShaderVariants();
}

std::string GameBoot::DownloadLabel(float downloaded, float total) {
    // Bytes to mebibytes with two decimals: 1572864 of 5242880 bytes gives "1.50M/5.00M".
    return Engine::Format("{0:F2}", downloaded / 1024.0 / 1024.0) + "M/" +
           Engine::Format("{0:F2}", total / 1024.0 / 1024.0) + "M";
}

float GameBoot::DownloadProgress(float downloaded, float total) {
    // Nothing to download reads as a full bar rather than a division by zero.
    if (total <= 0) return 100;
    // For 100 bytes in total, 45 downloaded give 50 and 90 give 100. The result is not capped: all
    // 100 give about 111, so the receiver gets values above 100 near the end.
    return static_cast<float>(downloaded / (total * 0.9) * 100);
}

void GameBoot::OnAssetsDownloading(float downloaded, float total) {
    ShowLoadingProgress(DownloadProgress(downloaded, total), DownloadLabel(downloaded, total));
}

Engine::Task<void> GameBoot::HandleDownloadException(RM::RetrieveResult result) {
    BootTrace::Trace("Update on Launch Exception", result.Error);
    // Only a full disk holds the task open; other errors end it right after the trace, without a
    // prompt.
    if (result.Code != RM::ErrorCode::DiskFull) co_return;
    // Shared with the prompt's callback, so the completion source lives as long as either side
    // holds it. TrySetResult makes a second click harmless.
    auto clicked = std::make_shared<Engine::TaskCompletionSource<void>>();
    ShowRetryPrompt(Localization::LocalizationMgr::Get(kDiskFullTextKey),
                    [clicked] { clicked->TrySetResult(); });
    co_await clicked->Task();
}

void GameBoot::LogHotfixResVersion() {
    auto* crashReports = CrashReports();
    if (!crashReports) return;
    const auto cached = RM::BundleSourceMgr::Cached();
    // With no cached hotfix version the build version is reported, so the key is still set.
    crashReports->SetCustomKey(kHotfixSource,
                               LatestVersion(cached, kHotfixSource).value_or(AppInfos::BuildVersion));

    auto patch = cached ? cached->Get(kPatchSource) : nullptr;
    if (!patch || !patch->manifests) return;
    std::vector<std::string> versions = patch->SplitVersions();
    std::vector<std::pair<int64_t, std::string>> sorted;
    for (const auto& v : versions) {
        try {
            // stoll throws for text with no leading number and for a number too large for its
            // type; such versions are left out of the list.
            sorted.emplace_back(std::stoll(v), v);
        } catch (const std::exception&) {
            // A version that is no number cannot name a present manifest.
        }
    }
    // Ordering by the number puts "9" before "10", which text order would not.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    const auto& manifests = *patch->manifests;
    std::string text;
    // The i-th lowest version is paired with the i-th manifest, so the manifests must be held in
    // ascending version order; the smaller length keeps both indexes in range. Versions "10" and
    // "9", both present, give "9,10,".
    const size_t count = std::min(sorted.size(), manifests.size());
    for (size_t i = 0; i < count; ++i)
        if (RM::BundleManager::IsAllBundlesInPackOrCached(manifests[i].get())) text += sorted[i].second + ",";
    if (!text.empty()) crashReports->SetCustomKey(kPatchSource, text);
}

Engine::Task<void> GameBoot::ProcessRemoteResources(Engine::CancellationToken token) {
    token.ThrowIfCancellationRequested();
    std::vector<RM::UpdateType> types;
    if (m_LoadType == AssetType::RemoteBundle) {
        // Only remote bundles ask for the logo, in-game and on-demand manifests together; with
        // other load types just the on-demand ones are pulled.
        types = {RM::UpdateType::UpdateInLogo, RM::UpdateType::UpdateInGame, RM::UpdateType::UpdateOnDemand};
    } else {
        types = {RM::UpdateType::UpdateOnDemand};
    }
    co_await ResourceMgr::PullManifest(std::move(types));
}

void GameBoot::WarmUpShaderVariants() { RM::ShaderVariantMgr::WarmUp(kWarmUpGroup); }

Engine::Task<void> GameBoot::InitStreamingManager(Engine::CancellationToken token) {
    // Once per process: a handler added by every run would trace each failure once per
    // restart so far.
    if (!s_StreamingHandlersAdded) {
        // Added before Init so that a download failure during it can already reach the trace.
        RM::StreamingManager::OnDownloadException().Add(&GameBoot::OnStreamingDownloadException);
    }
    co_await RM::StreamingManager::Init(token);
    // The run may have been cancelled while Init was under way; the check keeps it from going on
    // to the quality and clean-up steps.
    token.ThrowIfCancellationRequested();
    if (!s_StreamingHandlersAdded) {
        SubscribeStreamingToAppEvents();
        s_StreamingHandlersAdded = true;
    }
}

void GameBoot::OnStreamingDownloadException(const std::string& group, const RM::RetrieveResult& result) {
    BootTrace::Trace("Streaming Exception", result.Target.value_or(group) + ": " + result.Error);
}

Engine::Task<void> GameBoot::OnExitResourcesHotUpdate(Engine::CancellationToken token) {
    // The token is passed on, so a cancelled run stops here before it releases or stores anything.
    co_await Engine::NextFrame(token);
    Localization::LocalizationMgr::ReleaseLanguage();
    if (m_LoadType == AssetType::RemoteBundle) {
        // The shader warm-up has already run in LoadRes; unloading this bundle before that point
        // would take it away from the warm-up.
        RM::BundleManager::UnloadAssetBundle(kShaderVariantsBundle);
        RM::BundleManager::UnloadUnusedBundles();
        // Only the "hotfix" versions are compared, as optionals: both missing counts as equal and
        // saves nothing, one missing counts as a change. With cached "12" and remote "13" the
        // remote list is stored, provided the update was complete; with "13" on both sides the
        // save is skipped.
        const auto remote = LatestVersion(RM::BundleSourceMgr::Remote(), kHotfixSource);
        const auto cached = LatestVersion(RM::BundleSourceMgr::Cached(), kHotfixSource);
        // After an incomplete update the cached list stays: its bundles are on this device,
        // while the remote list would send the next start to versions that are not.
        if (remote != cached && !m_UpdateIncomplete)
            co_await RM::BundleSourceMgr::SaveRemoteSourceManifestToCache(true);
    }
    UIMgr::InitMergeUI();
}

Engine::Task<void> GameBoot::OnProcessPreDownloadStreaming(Engine::CancellationToken token) {
    if (m_LoadType == AssetType::LocalAsset) co_return;
    const auto config = Entrance::PreDownloadingConfig();
    if (!config) co_return;
    try {
        std::vector<std::pair<std::string, std::string>> sources(config->begin(), config->end());
        auto manifest = co_await RM::BundleManager::PullBundleManifest(std::move(sources));
        // No manifest, or a group that could not be added, ends the pre-download quietly, with no
        // trace.
        if (!manifest) co_return;
        // An owned string, because the completion handler keeps its own copy after this coroutine
        // has ended.
        const std::string group(PreDownloadGroup);
        if (!co_await RM::StreamingManager::AddGroup(group, manifest, token)) co_return;
        RM::StreamingManager::RetrieveGroup(group, RM::RetrieveTiming::AnyTime, RM::RetrieveType::Background);
        const std::string text = nlohmann::json(*config).dump();
        // The name serves both as the group and as the key of this handler, which is why the
        // removal below passes it twice.
        RM::StreamingManager::RegisterGroupRetrieveEvent(
            group, group, nullptr,
            [group, text] {
                BootTrace::Trace("PreDownload Complete", text);
                BootTrace::Log("OnProcessPreDownloadStreaming", "PreDownload Complete: " + text);
                // The handler removes itself after the first completion, so a later retrieval of
                // the group does not write this trace again.
                RM::StreamingManager::UnregisterGroupRetrieveEvent(group, group);
            },
            nullptr);
    } catch (const std::exception& error) {
        // The boot does not hear of the background download's failures.
        D::Error("PreDownload failed: " + std::string(error.what()) + "\n" + Engine::CurrentBacktrace());
    }
}

}  // namespace Qvn
