#include "resources/Runtime/Bundle/BundleHandle.hpp"

#include <thread>

#include "common/Runtime/Debug/D.hpp"
#include "engine/Log.hpp"
#include "engine/MainThread.hpp"
#include "resources/Runtime/Bundle/BundleManager.hpp"
#include "resources/Runtime/Streaming/WebRequest.hpp"
#include "resources/Runtime/Utility/BundleUtility.hpp"

namespace Qvn::ResourceManagement {

// ---- Bundle ---------------------------------------------------------------------------------

Bundle::Bundle(std::string bundleName)
    : name(std::move(bundleName)), dependencyNames(BundleManager::GetBundleDependencies(name)) {}

std::string Bundle::MissingAssetMessage(const std::string& assetPath) {
    return "从AssetBundle加载资源失败: \"" + assetPath + "\", 请检查大小写与资源路径是否完全匹配";
}

void Bundle::Unload() {
    if (--references < 0) Engine::Log::Error("[Bundle] Bundle '" + name + "' ref count less than 0");
}

void Bundle::GCMark() {
    markAlive = true;
    for (const auto& dependency : dependencyNames) {
        auto handle = BundleManager::FindBundle(dependency);
        if (handle && !handle->markAlive) handle->GCMark();
    }
}

void Bundle::Dispose(bool unloadAllLoadedObjects) {
    OnDispose(unloadAllLoadedObjects);
    auto held = std::move(dependencies);
    dependencies.clear();
    for (auto& dependency : held)
        if (dependency) dependency->Unload();
}

void Bundle::DisposeSelf(bool unloadAllLoadedObjects) {
    if (_assetBundle && _assetBundle->IsLoaded()) _assetBundle->Unload(unloadAllLoadedObjects);
    _assetBundle.reset();
}

void Bundle::LoadDependencies(bool async) {
    for (const auto& dependency : dependencyNames) {
        if (BundleManager::IsInDependenciesLoadingChain(dependency)) continue;
        dependencies.push_back(async ? BundleManager::LoadBundleAsync(dependency, false)
                                     : BundleManager::LoadBundle(dependency, false));
    }
}

void Bundle::LoadThroughCache(std::shared_ptr<WebRequest>* keep) {
    std::string url;
    BundleUtility::GetBundleUrlUnsafe(name, url);
    if (url.empty()) return;
    try {
        // The size and CRC of the manifest are checked before the file counts as cached.
        auto request = WebRequestAssetBundle::GetAssetBundle(
            url, BundleManager::GetBundleHash(name), BundleManager::GetCrc32(name), true,
            static_cast<uint64_t>(std::max<int64_t>(0, BundleManager::GetBundleSize(name))));
        if (keep) *keep = request;
        request->SendWebRequest();
        request->WaitForComplete();
        _assetBundle = WebRequestHandlerAssetBundle::GetContent(request);
        request->Dispose();
    } catch (const std::exception&) {
        _assetBundle.reset();
    }
}

void Bundle::Initialize() {
    LoadThroughCache(nullptr);
    if (!_assetBundle || !_assetBundle->IsLoaded()) setError(name + " LoadFromFile failed");
    dependencyNames = BundleManager::GetBundleDependencies(name);
    LoadDependencies(false);
}

// ---- BundleDynamic --------------------------------------------------------------------------

BundleDynamic::BundleDynamic(std::string bundleName) : Bundle(std::move(bundleName)) {
    dependencyNames = BundleManager::GetBundleDependencies(name);
}

void BundleDynamic::Initialize() {
    QVN_ASSERT_MAIN_THREAD();
    LoadThroughCache(&m_WebRequest);
    if (!_assetBundle || !_assetBundle->IsLoaded()) setError(name + " Load BundleRemote failed");
    // Also after a failure: the dependencies are the chain's either way.
    LoadDependencies(false);
}

void BundleDynamic::OnDispose(bool unloadAllLoadedObjects) {
    DisposeSelf(unloadAllLoadedObjects);
    if (m_WebRequest) m_WebRequest->Dispose();
    m_WebRequest.reset();
}

std::shared_ptr<Engine::AssetBundle> Bundle::LoadableBundle() {
    if (HasError()) return nullptr;
    auto bundle = assetBundle();
    if (!bundle || !bundle->IsLoaded() || bundle->isStreamedSceneAssetBundle()) return nullptr;
    return bundle;
}

std::shared_ptr<Engine::AssetObject> Bundle::LoadAsset(const std::string& assetName, Engine::AssetKind kind) {
    auto bundle = LoadableBundle();
    if (!bundle) return nullptr;
    auto asset = bundle->LoadAsset(assetName, kind);
    if (!asset) Engine::Log::Error(MissingAssetMessage(assetName));
    return asset;
}

std::vector<std::shared_ptr<Engine::AssetObject>> Bundle::LoadAssetWithSubAssets(const std::string& assetName,
                                                                                 Engine::AssetKind kind) {
    auto bundle = LoadableBundle();
    if (!bundle) return {};
    auto assets = bundle->LoadAssetWithSubAssets(assetName, kind);
    if (assets.empty()) Engine::Log::Error(MissingAssetMessage(assetName));
    return assets;
}

std::shared_ptr<Engine::AssetBundleRequest> Bundle::LoadAssetAsync(const std::string& assetName,
                                                                   Engine::AssetKind kind) {
    auto bundle = LoadableBundle();
    return bundle ? bundle->LoadAssetAsync(assetName, kind) : nullptr;
}

std::shared_ptr<Engine::AssetBundleRequest> Bundle::LoadAssetWithSubAssetsAsync(const std::string& assetName,
                                                                                Engine::AssetKind kind) {
    auto bundle = LoadableBundle();
    return bundle ? bundle->LoadAssetWithSubAssetsAsync(assetName, kind) : nullptr;
}

bool Bundle::DependenciesDone(bool selfDone) {
    if (HasError()) return true;
    for (const auto& dependency : dependencies) {
        if (!dependency) continue;
        // Polled first: a dependency records its own failure when it sees it end.
        const bool done = dependency->isDone();
        if (dependency->HasError()) {
            setError("Failed to load dependency: " + dependency->name + ", " + *dependency->error());
            return true;
        }
        if (!done) return false;
    }
    return selfDone;
}

float Bundle::CombinedProgress(float selfProgress) {
    if (dependencies.empty()) return selfProgress;
    float sum = selfProgress;
    for (const auto& dependency : dependencies) sum += dependency ? dependency->progress() : 1.f;
    return sum / static_cast<float>(dependencies.size() + 1);
}

// ---- BundleInternal -------------------------------------------------------------------------

void BundleInternal::Initialize() {
    _assetBundle = Engine::AssetBundle::LoadFromFile(BundleUtility::GetInternalPath(name));
    if (!_assetBundle) setError(name + " LoadFromFile failed");
    dependencyNames = BundleManager::GetBundleDependencies(name);
    LoadDependencies(false);
}

// ---- BundleAsync ----------------------------------------------------------------------------

void BundleAsync::Initialize() {
    std::string url = BundleManager::IsInternalBundle(name)
                          ? "file:///" + BundleUtility::GetInternalPath(name)
                          : BundleUtility::GetBundleUrl(name);
    if (!url.empty()) {
        try {
            m_WebRequest = WebRequestAssetBundle::GetAssetBundle(
                url, BundleManager::GetBundleHash(name), BundleManager::GetCrc32(name), true,
                static_cast<uint64_t>(std::max<int64_t>(0, BundleManager::GetBundleSize(name))));
            m_WebRequest->SendWebRequest();
        } catch (const std::exception&) {
            m_WebRequest.reset();
        }
    }
    if (!m_WebRequest) setError(name + " LoadFromFileAsync failed");
    dependencyNames = BundleManager::GetBundleDependencies(name);
    LoadDependencies(true);
}

bool BundleAsync::isDone() {
    if (HasError() || !m_WebRequest) return true;
    if (!DependenciesDone(true)) return false;
    if (HasError()) return true;
    // A failed download leaves no error: reading assetBundle logs it.
    return m_WebRequest->IsDone();
}

float BundleAsync::progress() {
    if (HasError()) return 1;
    return CombinedProgress(m_WebRequest ? m_WebRequest->Progress() : 1.f);
}

std::shared_ptr<Engine::AssetBundle> BundleAsync::assetBundle() {
    if (HasError()) return nullptr;
    if (_assetBundle && _assetBundle->IsLoaded()) return _assetBundle;
    if (!m_WebRequest || !isDone() || HasError()) return nullptr;
    if (m_WebRequest->Result.Code == ErrorCode::Success) {
        _assetBundle = WebRequestHandlerAssetBundle::GetContent(m_WebRequest);
        return _assetBundle;
    }
    D::Error(name);
    D::Error(m_WebRequest->Result.Error);
    return nullptr;
}

void BundleAsync::WaitForComplete() {
    if (isDone()) return;
    if (m_WebRequest) m_WebRequest->WaitForComplete();
    for (const auto& dependency : dependencies)
        if (dependency && !dependency->isDone()) dependency->WaitForComplete();
}

void BundleAsync::OnDispose(bool unloadAllLoadedObjects) {
    if (!_assetBundle && m_WebRequest && m_WebRequest->IsDone() &&
        m_WebRequest->Result.Code == ErrorCode::Success)
        _assetBundle = WebRequestHandlerAssetBundle::GetContent(m_WebRequest);
    DisposeSelf(unloadAllLoadedObjects);
    if (m_WebRequest) m_WebRequest->Dispose();
    m_WebRequest.reset();
}

// ---- BundleInternalAsync --------------------------------------------------------------------

void BundleInternalAsync::Initialize() {
    m_AssetBundleCreateRequest = Engine::AssetBundle::LoadFromFileAsync(BundleUtility::GetInternalPath(name));
    if (!m_AssetBundleCreateRequest) setError(name + " LoadFromFileAsync failed");
    LoadDependencies(true);
}

bool BundleInternalAsync::RequestDone() const {
    return m_AssetBundleCreateRequest &&
           (m_AssetBundleCreateRequest->IsDone() || m_AssetBundleCreateRequest->assetBundle());
}

void BundleInternalAsync::TakeRequestResult() {
    if (!m_AssetBundleCreateRequest || !m_AssetBundleCreateRequest->IsDone()) return;
    _assetBundle = m_AssetBundleCreateRequest->assetBundle();
}

bool BundleInternalAsync::isDone() {
    if (HasError() || !m_AssetBundleCreateRequest) return true;
    if (!DependenciesDone(true)) return false;
    if (HasError()) return true;
    if (!RequestDone()) return false;
    TakeRequestResult();
    return true;
}

float BundleInternalAsync::progress() {
    if (HasError()) return 1;
    return CombinedProgress(m_AssetBundleCreateRequest ? m_AssetBundleCreateRequest->Progress() : 1.f);
}

std::shared_ptr<Engine::AssetBundle> BundleInternalAsync::assetBundle() {
    if (HasError()) return nullptr;
    if (_assetBundle && _assetBundle->IsLoaded()) return _assetBundle;
    if (!isDone() || HasError()) return nullptr;
    TakeRequestResult();
    return _assetBundle;
}

void BundleInternalAsync::WaitForComplete() {
    if (isDone()) return;
    for (const auto& dependency : dependencies)
        if (dependency && !dependency->isDone()) dependency->WaitForComplete();
    if (m_AssetBundleCreateRequest) {
        m_AssetBundleCreateRequest->Wait();
        TakeRequestResult();
    }
}

void BundleInternalAsync::OnDispose(bool unloadAllLoadedObjects) {
    if (!_assetBundle) TakeRequestResult();
    DisposeSelf(unloadAllLoadedObjects);
    m_AssetBundleCreateRequest.reset();
}

}  // namespace Qvn::ResourceManagement
