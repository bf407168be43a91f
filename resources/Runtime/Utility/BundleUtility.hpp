#pragma once
// Every address and file name of the content pipeline: content-server addresses of bundles
// and bundle manifests, the device folders, platform folder names, bundle names of asset
// paths, streamed and text-asset names, and the 32-bit string hash of the string pools.
//
// Content-server layout: <root>/<platform>/content/<hash[0..2]>/<hash> for bundles and
// <root>/<platform>/manifest/<source>/<version> for bundle manifests.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace Qvn::ResourceManagement {

enum class AssetSource : int32_t { Local = 0, RemoteMain = 1, RemoteDynamic = 2 };
const char* AssetSourceName(AssetSource source);

class BundleUtility {
public:
    static constexpr std::string_view BundleSaveName = "AssetBundles";
    static constexpr std::string_view MainSourceName = "Main";
    static constexpr std::string_view VideoSaveName = "Video";
    static constexpr std::string_view DynamicBundleSaveName = "DynamicLoadAssetBundles";
    static constexpr std::string_view SourceManifest = "SourceManifest";
    static constexpr std::string_view StreamedAbExt = ".__streamed.ab";
    static constexpr std::string_view InstallTimeAssetPackName = "MainAssetPack";
    static constexpr std::string_view InstallTimeVideoPackName = "VideoAssetPack";
    static std::string_view LogoLoadingPrefabName() { return "LogoLoading.prefab.ab"; }

    // The persistent data folder + "/ManifestCache", fixed at first use.
    static const std::string& ManifestCache();

    // "android", "ios", "windows" or "mac" for the running platform; nothing elsewhere.
    static std::optional<std::string> GetPlatformName();
    // The same for an engine platform name ("android", "ios", "windows", "osx", ...).
    static std::optional<std::string> GetPlatformForAssetBundles(std::string_view platform);

    // The remote asset root: the root set at run time (the asset manager installs the
    // provider); nothing when none is set, and the builders then use "AssetBundles".
    using RootProvider = std::function<std::optional<std::string>()>;
    static void SetAssetRootPathProvider(RootProvider provider);
    static std::optional<std::string> AssetRootPath();
    // The merged manifest's hash of a bundle ("" when unknown); installed by the bundle
    // manager.
    using HashLookup = std::function<std::string(std::string_view bundleName)>;
    static void SetBundleHashLookup(HashLookup lookup);

    // "" and the error "Bundle hash not found for bundle: <name>" when the hash is empty.
    static std::string GetBundleUrl(std::string_view bundleName);
    static std::string GetBundleUrl(std::string_view bundleName, std::string_view bundleHash);
    // The same address written into `out` (cleared first), reusing its storage; false
    // (and `out` empty) when the hash is missing.
    static bool GetBundleUrlUnsafe(std::string_view bundleName, std::string& out);
    static bool GetBundleUrlUnsafe(std::string_view bundleName, std::string_view bundleHash,
                                   std::string& out);

    // "" when the root is absent or empty, or the name or the version is empty.
    static std::string GetBundleManifestPath(std::string_view manifestName, std::string_view version);
    static std::string GetBundleManifestPath(std::string_view rootPath, std::string_view manifestName,
                                             std::string_view version);
    static std::string GetBundleManifestCachePath(std::string_view manifestName, std::string_view version);
    static std::string GetBundleManifestCachePath(std::string_view manifestName);

    // The package's content folder + "/AssetBundles/" + path.
    static std::string GetInternalPath(std::string_view path);
    // "AssetBundles/" + path, prefixed with the remote root when remote.
    static std::string GetDataPath(std::string_view path, bool remote);
    static std::string GetRemoteUrl(std::string_view relativePath);

    // Throws std::invalid_argument when the resource settings name no resRoot.
    static std::string ConvertToBundleName(std::string_view assetPath, bool merge = false,
                                           std::string_view mergeSuffix = {});
    static std::string GetStreamedBundleName(std::string_view bundleName);
    static bool IsStreamedAssetBundle(std::string_view bundleName);
    static std::string GetTextAssetExt(std::string_view path);
    static void FixTextAssetExt(std::string& path);
    static bool HasTextAssetExt(std::string_view path);
    static void TrimTextAssetExt(std::string& path);
    static bool ConvertToAtlasName(std::string_view atlasPath, std::string& atlasName);

    // h = 3; per UTF-16 unit (lower-cased first unless caseSensitive): h = (h ^ c) * 16777619,
    // wrapping in 32 bits.
    static int32_t CalculateHash(std::string_view input, bool caseSensitive);

private:
    static void AppendRoot(std::string& out, std::string_view root);
};

class PathManager {
public:
    static constexpr std::string_view BundleSaveName = "AssetBundles";
    static constexpr std::string_view VideoSaveName = "Video";
    static constexpr std::string_view DynamicBundleSaveName = "DynamicLoadAssetBundles";
    static std::string_view LogoLoadingPrefabName() { return "LogoLoading.prefab.ab"; }

    static void Initialize();
    static void RegisterAssetSource(AssetSource source, std::string path);
    static std::string GetFullPath(AssetSource source, std::string_view relativePath);
    static std::string GetLocalFullPath(std::string_view relativePath);
    static std::string GetRemoteMainFullPath(std::string_view sourcePath, std::string_view relativePath);
    static std::string GetRemoteDynamicFullPath(std::string_view sourcePath, std::string_view relativePath);
    static bool IsInitialized();
};

struct StringExtentions {
    // The first occurrence of oldValue (ordinal, ignoring case) replaced by newValue.
    static std::string ReplaceIgnoreCase(std::string_view str, std::string_view oldValue,
                                         std::string_view newValue);
};

}  // namespace Qvn::ResourceManagement
