/*
 * Builds the cache paths for a URL and a hash, measures files on disk and turns transfer numbers
 * into fractions and speeds. The cache path builders for "http" URLs go through AppendFolder, so a
 * refused name or hash travels up from there as an empty string or false. The overloads that parse
 * the hash put its normalised text into the path, while the Unsafe ones use the caller's text
 * unchanged. No state is kept between calls.
 */
#include "resources/Runtime/Streaming/DownloadUtil.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <filesystem>

#include "engine/BundleCache/BundleCache.hpp"
#include "engine/File/PathSafety.hpp"

namespace Qvn::ResourceManagement {

std::string DownloadUtil::GetTmpPath(std::string_view localPath) {
    std::string out;
    GetTmpPathUnsafe(localPath, out);
    return out;
}

void DownloadUtil::GetTmpPathUnsafe(std::string_view localPath, std::string& out) {
    out.clear();
    out.append(localPath).append("_tmp");
}

// A failed stat, a folder and an empty file all read as 0, so callers cannot tell them apart by
// the size.
static uint64_t RegularFileSize(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    return static_cast<uint64_t>(st.st_size);
}

uint64_t DownloadUtil::GetTempFileSize(std::string_view localPath) {
    return RegularFileSize(GetTmpPath(localPath));
}

uint64_t DownloadUtil::GetDownloadedSize(std::string_view localPath) {
    std::error_code ec;
    std::string p(localPath);
    // The finished file wins: once it exists, a "_tmp" beside it is not looked at.
    if (std::filesystem::exists(p, ec)) return RegularFileSize(p);
    return GetTempFileSize(localPath);
}

bool DownloadUtil::AppendFolder(std::string_view url, std::string_view hash, std::string& out) {
    std::string name = Engine::BundleCache::NameFromUrl(url);
    // Both checks come before the first append, so a refusal leaves out untouched. GetCacheFolder
    // relies on this when it ignores the answer and returns its still empty string.
    if (!Engine::PathSafety::IsSafeComponent(name) || !Engine::PathSafety::IsHexHash(hash)) return false;
    out.append(Engine::BundleCache::Path()).append("/").append(name).append("/").append(hash);
    return true;
}

std::string DownloadUtil::GetCacheFolder(std::string_view url, const Engine::Hash128& hash) {
    std::string out;
    AppendFolder(url, hash.ToString(), out);
    return out;
}

std::string DownloadUtil::GetCacheFolder(std::string_view url, std::string_view hash) {
    auto h = Engine::Hash128::Parse(hash);
    return h ? GetCacheFolder(url, *h) : std::string();
}

bool DownloadUtil::GetCacheFolderUnsafe(std::string_view url, std::string_view hash, std::string& out) {
    out.clear();
    if (AppendFolder(url, hash, out)) return true;
    out.clear();
    return false;
}

std::string DownloadUtil::GetCacheFilePath(std::string_view url, const Engine::Hash128& hash) {
    if (!IsHttp(url)) return std::string(url);
    std::string out = GetCacheFolder(url, hash);
    // An empty folder must stay empty; with the suffix added it would become the absolute path
    // "/__data".
    return out.empty() ? out : out + "/__data";
}

std::string DownloadUtil::GetCacheFilePath(std::string_view url, std::string_view hash) {
    if (!IsHttp(url)) return std::string(url);
    auto h = Engine::Hash128::Parse(hash);
    return h ? GetCacheFilePath(url, *h) : std::string();
}

bool DownloadUtil::GetCacheFilePathUnsafe(std::string_view url, std::string_view hash, std::string& out) {
    out.clear();
    if (!IsHttp(url) || !GetCacheFolderUnsafe(url, hash, out)) return false;
    out.append("/__data");
    return true;
}

std::string DownloadUtil::GetCacheFileInfoPath(std::string_view url, std::string_view hash) {
    if (!IsHttp(url)) return std::string(url);
    std::string out;
    GetCacheFileInfoPathUnsafe(url, hash, out);
    return out;
}

bool DownloadUtil::GetCacheFileInfoPathUnsafe(std::string_view url, std::string_view hash, std::string& out) {
    out.clear();
    if (!IsHttp(url) || !GetCacheFolderUnsafe(url, hash, out)) return false;
    out.append("/__info");
    return true;
}

void DownloadUtil::CheckDir(std::string_view filePath) {
    auto parent = std::filesystem::path(std::string(filePath)).parent_path();
    if (parent.empty()) return;
    // Usually only the last folder is missing: one mkdir instead of a walk up the path.
    if (::mkdir(parent.c_str(), 0777) == 0) return;
    // EEXIST is also reported for a plain file of that name, hence the second test.
    if (errno == EEXIST && std::filesystem::is_directory(parent)) return;
    std::filesystem::create_directories(parent);
}

float DownloadUtil::GetProgress(float remainder, float downloaded, float total) {
    if (remainder < FLT_TRUE_MIN) return 1.0f;
    // With total 100 and remainder 40, 60 were there before this transfer: downloaded 70 gives 10
    // / 40 = 0.25, and downloaded 50 gives -10, cut to 0.
    float d = downloaded - (total - remainder);
    d = d < 0 ? 0 : (d > remainder ? remainder : d);
    return d / remainder;
}

float DownloadUtil::RoundSpeedInKbs(double bytesPerSecond) {
    if (!std::isfinite(bytesPerSecond)) return 0.0f;
    double scaled = bytesPerSecond * (1.0 / 1024.0) * 100.0;
    // Clamped before the cast, because converting a double outside the int32 range is undefined.
    // 1234 bytes per second scale to 120.5, are cut to 120 and return 1.2.
    if (scaled >= static_cast<double>(INT_MAX)) scaled = INT_MAX;
    if (scaled <= static_cast<double>(INT_MIN)) scaled = INT_MIN;
    return static_cast<float>(static_cast<int32_t>(scaled)) / 100.0f;
}

}  // namespace Qvn::ResourceManagement
