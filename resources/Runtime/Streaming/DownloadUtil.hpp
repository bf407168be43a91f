#pragma once
// Paths of the download cache and the small number helpers of downloads.
//
// Layout: <cache path>/<name>/<hash>/ holding "__data", "__data_tmp" while a transfer is
// incomplete, and "__info" (see Engine::BundleCache). <name> is the URL's file name without
// extension, <hash> 32 hex digits. Names and hashes come from downloaded manifests: the
// builders refuse anything that is not one path component and 32 hex digits, answering ""
// (or false) instead of a path.

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/Bundle/Hash128.hpp"

namespace Qvn::ResourceManagement {

class DownloadUtil {
public:
    static std::string GetTmpPath(std::string_view localPath);
    // Into `out` (cleared first), reusing its storage.
    static void GetTmpPathUnsafe(std::string_view localPath, std::string& out);
    // Length of the temporary file; 0 when it does not exist (or is not a regular file).
    static uint64_t GetTempFileSize(std::string_view localPath);
    static uint64_t GetDownloadedSize(std::string_view localPath);

    // Whether the URL begins with "http" (ordinal): only those have a cache path.
    static bool IsHttp(std::string_view url) { return url.rfind("http", 0) == 0; }

    static std::string GetCacheFolder(std::string_view url, const Engine::Hash128& hash);
    // "" when the hash text is not 32 hex digits (it is normalised otherwise).
    static std::string GetCacheFolder(std::string_view url, std::string_view hash);
    // The hash text as given; false (out empty) when it or the name is unsafe.
    static bool GetCacheFolderUnsafe(std::string_view url, std::string_view hash, std::string& out);
    // For an "http" URL the version's "__data"; otherwise the URL itself.
    static std::string GetCacheFilePath(std::string_view url, const Engine::Hash128& hash);
    static std::string GetCacheFilePath(std::string_view url, std::string_view hash);
    // Empty for a URL that is not "http", or an unsafe name or hash.
    static bool GetCacheFilePathUnsafe(std::string_view url, std::string_view hash, std::string& out);
    // For an "http" URL the version's "__info"; otherwise the URL itself ("" when unsafe).
    static std::string GetCacheFileInfoPath(std::string_view url, std::string_view hash);
    static bool GetCacheFileInfoPathUnsafe(std::string_view url, std::string_view hash, std::string& out);

    // Creates the folder of the file path with its parents; throws std::filesystem errors.
    static void CheckDir(std::string_view filePath);

    // 1 when remainder is below the smallest positive float; else the part of `remainder`
    // covered by downloaded - (total - remainder), clamped to 0..1.
    static float GetProgress(float remainder, float downloaded, float total);
    // Bytes per second to KB/s cut to two decimals; 0 for NaN and infinities (an elapsed
    // time of zero must not report a wrapped negative speed).
    static float RoundSpeedInKbs(double bytesPerSecond);

private:
    static bool AppendFolder(std::string_view url, std::string_view hash, std::string& out);
};

}  // namespace Qvn::ResourceManagement
