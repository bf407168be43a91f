#pragma once
// One log-cache upload task of the switch "enable_upload_logcache".

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace Zel::Utils {

struct UploadLogCacheData {
    std::string id;
    std::string date;  // yyyyMMdd
    std::string upload_url;
    bool operator==(const UploadLogCacheData&) const = default;

    // Texts (or absent) members only; throws std::invalid_argument otherwise.
    static UploadLogCacheData FromJson(const nlohmann::json& json);
};

// Where the switches hand the tasks; the upload itself runs elsewhere.
class LogCacheUploads {
public:
    static void UploadLogCache(const std::vector<UploadLogCacheData>& tasks);
    static std::optional<std::vector<UploadLogCacheData>> LastTasks();
    static void Clear();
};

}  // namespace Zel::Utils
