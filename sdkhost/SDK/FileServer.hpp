#pragma once
// The game's file uploads and downloads over the game-service SDK's file-server client: a
// block of bytes goes up with the strong content check and the provider chosen at start,
// and the answer is the file's public address; a file comes down by its address. Progress
// reaches the caller as (total, done). Failures reach the logs and the failure callbacks
// only; every callback may be empty. A successful upload whose answer holds no address
// ("result" -> "en" -> "visit_url") reports nothing.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sdk/services/file/SDKFileServer.hpp"

namespace Qvn {

class FileServer {
public:
    using Provider = Zel::SDKFileServer::FileCheckProvider;
    using Bytes = std::vector<uint8_t>;
    using OnUploadSuccess = std::function<void(const std::string& url)>;
    using OnFailed = std::function<void(const std::string& error)>;
    using OnProgress = std::function<void(int64_t total, int64_t done)>;
    using OnDownloadSucceed =
        std::function<void(const Bytes& data, const std::string& text1, const std::string& text2)>;

    // The service environment name ("dev", "beta", "gold"); a domestic build checks with
    // Aliyun, others with Google.
    static void Init(const std::string& env, bool domestic);
    static void Init(const std::string& env, Provider provider);
    static void UploadData(const Bytes& data, OnUploadSuccess onUploadSuccess, OnFailed onUploadFailed,
                           OnProgress onUploadProgress, const std::string& dataMIME,
                           const std::string& fileName, const std::string& dirPrefix);
    static void DownloadData(const std::string& downloadUrl, OnDownloadSucceed onDownloadSucceed,
                             OnFailed onDownloadFailed, OnProgress onDownloadProgress);

    // The public address in an upload answer: "result" -> "en" -> "visit_url"; nothing for
    // an answer of another shape.
    static std::optional<std::string> VisitUrl(const std::string& content);

    static const std::string& Env();
    static Provider CheckProvider();
};

}  // namespace Qvn
