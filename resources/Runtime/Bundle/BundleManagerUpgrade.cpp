// The bundle manager's content update: which boot-time bundles changed, and their sequential
// download into the download cache with retries, progress and extraction.

#include <mutex>
#include <system_error>
#include <unordered_map>

#include "common/Runtime/Debug/D.hpp"
#include "engine/Network.hpp"
#include "engine/Text/Format.hpp"
#include "engine/Time.hpp"
#include "resources/Runtime/Bundle/BundleHandle.hpp"
#include "resources/Runtime/Bundle/BundleManager.hpp"
#include "resources/Runtime/Bundle/BundleSource.hpp"
#include "resources/Runtime/Streaming/WebRequest.hpp"
#include "resources/Runtime/Utility/BundleUtility.hpp"

namespace Qvn::ResourceManagement {
namespace {

// The callbacks lent by the resource facade, kept as one process-wide instance whose mutex guards
// every read and write of services.
struct Upgrade {
    std::mutex mutex;
    BundleManager::UpgradeServices services;
};
Upgrade& U() {
    static Upgrade u;
    return u;
}

// Hands out a copy, so the lock is released before a callback runs. A later SetUpgradeServices
// then takes effect at the next call here and leaves a callback already fetched untouched.
BundleManager::UpgradeServices Services() {
    std::lock_guard lock(U().mutex);
    return U().services;
}

// Completes once the network is reachable, or ends early through the token. UpgradeBundles awaits
// it after every failed attempt, so attempts are not used up while the device is offline.
Engine::Task<void> WaitForNetwork(Engine::CancellationToken token) {
    std::function<bool()> reachable = [] { return Engine::Network::IsReachable(); };
    auto wait = Engine::WaitUntil(reachable, token);
    co_await wait;
}

}  // namespace

void BundleManager::SetUpgradeServices(UpgradeServices services) {
    std::lock_guard lock(U().mutex);
    U().services = std::move(services);
}

// Adds to datas without clearing it first, so a caller can collect several update types in one
// map. Sources are walked in list order and Set overwrites, so for a bundle named by two manifests
// the record met last stays, provided it passes the predicate. Null records are skipped, which is
// why callers may dereference the records they get.
void BundleManager::GetRemoteBundleDatas(BundleMap& datas, UpdateType updateType,
                                         const std::function<bool(const BundleData&)>& predicate) {
    auto remote = BundleSourceMgr::Remote();
    if (!remote) return;
    for (const auto& source : remote->sources) {
        if (!source || source->update_type != updateType || !source->manifests) continue;
        for (const auto& manifest : *source->manifests) {
            if (!manifest) continue;
            for (const auto& [name, data] : manifest->Datas())
                if (data && (!predicate || predicate(*data))) datas.Set(name, data);
        }
    }
}

// Nothing is remembered between calls: each one walks the remote manifests and tests every
// boot-time bundle again, so a bundle that has reached the cache since then is no longer listed.
// ChangedCount and GetChangedBundleSize each pay for that full walk.
BundleManager::BundleMap BundleManager::GetChangedList() {
    BundleMap changed(false);
    GetRemoteBundleDatas(changed, UpdateType::UpdateInLogo, [](const BundleData& d) {
        return !IsBundleInPackOrCached(d.bundleName, d.bundleHash);
    });
    return changed;
}

size_t BundleManager::ChangedCount() { return GetChangedList().size(); }

int64_t BundleManager::GetChangedBundleSize() {
    int64_t size = 0;
    for (const auto& [name, data] : GetChangedList()) size += data->bundleSize;
    return size;
}

void BundleManager::UnloadChangedBundles() {
    // The list is a map of its own, so unloading a handle cannot disturb the loop.
    for (const auto& [name, data] : GetChangedList()) UnloadAssetBundle(std::string(name));
}

Engine::Task<void> BundleManager::UpgradeChangedBundles(DownloadingCallback onDownloading,
                                                        FinishedCallback onDownloadFinished,
                                                        ErrorCallback errorCallback,
                                                        Engine::CancellationToken token) {
    // Taken once, so the logged count and size describe exactly the set that is downloaded, even
    // if the cache changes meanwhile.
    auto changed = GetChangedList();
    if (changed.size() == 0) {
        // Nothing to fetch is a finished update: a caller waiting for the callback goes on.
        if (onDownloadFinished) onDownloadFinished(true);
        co_return;
    }
    if (auto* d = D::I()) {
        int64_t size = 0;
        for (const auto& [name, data] : changed) size += data->bundleSize;
        // Bytes to MB: 3145728 bytes become 3072 after the first factor and 3 after the second.
        const double mb = static_cast<double>(size) * (1.0 / 1024) * (1.0 / 1024);
        d->Log(
            Engine::Format("[BundleManager] {0} bundles need update, total size: {1}MB", changed.size(), mb),
            "UpgradeChangedBundles");
    }
    // The list is moved away here, so the log above has to come first.
    auto upgrade = UpgradeBundles(std::move(changed), std::move(onDownloading), std::move(onDownloadFinished),
                                  std::move(errorCallback), token);
    co_await upgrade;
}

// Runs up to MaxDownloadTryCount rounds per bundle, where a round is UpgradeBundle followed by
// ExtractBundleAsync and a failure of either starts a new round with the download step.
// onDownloadFinished is called once, after the last bundle, and gets false if even one bundle was
// given up. A wait canceled by the token ends the task before that call.
Engine::Task<void> BundleManager::UpgradeBundles(BundleMap bundles, DownloadingCallback onDownloading,
                                                 FinishedCallback onDownloadFinished,
                                                 ErrorCallback errorCallback,
                                                 Engine::CancellationToken token) {
    int64_t total = 0;
    for (const auto& [name, data] : bundles)
        if (data) total += data->bundleSize;
    // Bytes counted per bundle, and their sum kept as they change: the handler runs every
    // frame of every download, so it must not walk all bundles each time.
    struct Downloaded {
        std::unordered_map<std::string, double> perBundle;
        double sum = 0;
    };
    auto downloaded = std::make_shared<Downloaded>();
    const double start = Engine::Time::RealtimeSinceStartup();
    // Goes down only after download and extraction have both succeeded, so zero at the end means
    // that everything is in place. An empty map starts at zero and therefore counts as success.
    size_t remaining = bundles.size();

    // Captures bundles by reference, which holds because the map is a parameter living in this
    // coroutine's frame. The handler must therefore not be called after this task has ended.
    ProgressHandle handle = [&bundles, downloaded, onDownloading, total](const std::string& name,
                                                                         float progress, bool) {
        const auto* data = bundles.Find(name);
        const double size = data && *data ? static_cast<double>((*data)->bundleSize) : 0.0;
        double& bytes = downloaded->perBundle[name];
        const double now = std::max(progress, 0.f) * size;
        // Only the difference to the bundle's last report enters the sum. For a bundle of 1000
        // bytes, progress 0.5 adds 500 and then 0.75 adds 250; if a retry starts again at 0, 750
        // is taken off, so nothing is counted twice and the total shown may go down.
        downloaded->sum += now - bytes;
        bytes = now;
        if (onDownloading) onDownloading(static_cast<float>(downloaded->sum), static_cast<float>(total));
    };

    for (const auto& [name, data] : bundles) {
        // Counts 5, 4, 3, 2, 1 and stops at 0, which makes five attempts. A failed download and a
        // failed extraction use up the same budget.
        for (int attemptsLeft = MaxDownloadTryCount;; --attemptsLeft) {
            // Given up: the bundle stays counted as remaining; the others go on.
            if (attemptsLeft < 1) break;
            auto attempt = UpgradeBundle(data, handle, errorCallback);
            if (!co_await attempt) {
                co_await WaitForNetwork(token);
                continue;
            }
            auto extraction = ExtractBundleAsync(data);
            RetrieveResult result = co_await extraction;
            if (result.Code == ErrorCode::Success) {
                --remaining;
                break;
            }
            // Only extraction failures are reported here, since UpgradeBundle has already reported
            // its own. The callback is awaited, so it can hold back the next attempt, for instance
            // while a dialog is open.
            if (errorCallback) {
                auto reported = errorCallback(result);
                co_await reported;
            }
            co_await WaitForNetwork(token);
        }
    }
    if (onDownloadFinished) onDownloadFinished(remaining == 0);
    if (auto* d = D::I())
        d->Log(Engine::Format("[Bundles] Upgrade Assets UseTime: {0} s",
                              Engine::Time::RealtimeSinceStartup() - start),
               "UpgradeBundles");
}

// Polls the request once per frame until it is done, then reports the outcome. Exceptions thrown
// while the request is made, sent or polled become a false result, so the caller's retry loop
// handles them like any other failure. A null record gives false without calling errorCallback.
Engine::Task<bool> BundleManager::UpgradeBundle(std::shared_ptr<BundleData> bundleData, ProgressHandle handle,
                                                ErrorCallback errorCallback) {
    if (!bundleData) co_return false;
    const std::string name = bundleData->bundleName;
    std::shared_ptr<WebRequest> request;
    bool success = false;
    std::string sendError;
    try {
        const std::string url = BundleUtility::GetBundleUrl(name, bundleData->bundleHash);
        // Size and CRC of the record are checked before the file counts as cached.
        request = WebRequestAssetBundle::GetAssetBundle(
            url, bundleData->bundleHash, bundleData->bundleCrc, false,
            static_cast<uint64_t>(std::max<int64_t>(0, bundleData->bundleSize)));
        request->SendWebRequest();
        while (!request->IsDone()) {
            if (handle) handle(name, request->Progress(), false);
            co_await Engine::NextFrame();
        }
        success = request->Result.Code == ErrorCode::Success;
    } catch (const std::exception& e) {
        // Only the text is kept, because C++ does not allow co_await inside a catch block and the
        // error callback has to be awaited. The reporting therefore happens further down.
        sendError = e.what();
        success = false;
    }
    if (success) {
        if (auto trace = Services().traceAssetDownload)
            trace(request->Url, request->SpeedAvg(), request->Size());
        // The loop may leave before it has seen full progress, so this last report brings the
        // bundle's byte count up to its whole size.
        if (handle) handle(name, 1, true);
    } else {
        // A request that could not be made or sent reports why in its result.
        RetrieveResult result = request ? request->Result : RetrieveResult{};
        // The exception text is filled in only when the result carries no reason of its own; a
        // specific code or message from the request is kept.
        if (!sendError.empty() && result.Code == ErrorCode::Unknown && result.Error.empty()) {
            result.Target = name;
            result.Error = sendError;
        }
        D::Error("[Logo] Failed to download bundle: " + name + ", hash: " + bundleData->bundleHash +
                 ", error: " + result.Error);
        if (errorCallback) {
            auto reported = errorCallback(result);
            co_await reported;
        }
    }
    // Comes last because the trace and the error report still read the request. It is null when
    // building the URL or the request threw.
    if (request) request->Dispose();
    co_return success;
}

// Turns each outcome into a RetrieveResult, with std::exception types caught here, so
// UpgradeBundles can treat it as one more step of an attempt. Bundles without streamed assets
// succeed at once, even when no extractor is set.
Engine::Task<RetrieveResult> BundleManager::ExtractBundleAsync(std::shared_ptr<BundleData> bundle) {
    if (!bundle || !bundle->isStreamedAssets) co_return RetrieveResult::success;
    const std::string name = bundle->bundleName;
    try {
        // The local copy keeps the callable alive in this coroutine's frame during the await. If
        // the extractor is a coroutine lambda, its captures live in that object and have to
        // outlast the suspension.
        auto extract = Services().extractBundle;
        if (!extract)
            co_return RetrieveResult{name, "No extractor for streamed assets", ErrorCode::DataProcessFailed};
        auto extraction = extract(name);
        // A refusal is a failure, not a success.
        if (!co_await extraction)
            co_return RetrieveResult{name, "Extraction failed: " + name, ErrorCode::DataProcessFailed};
    } catch (const std::system_error& e) {
        const ErrorCode code = HResult::ToErrorCode(HResult::FromErrno(e.code().value()));
        co_return RetrieveResult{name, e.what(),
                                 code == ErrorCode::DiskFull ? ErrorCode::DiskFull : ErrorCode::IOException};
    } catch (const std::exception& e) {
        co_return RetrieveResult{name, e.what(), ErrorCode::IOException};
    }
    co_return RetrieveResult::success;
}

}  // namespace Qvn::ResourceManagement
