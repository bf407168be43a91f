#include "sdk/core/Utils/UploadLogCacheData.hpp"

#include <mutex>

#include "engine/Text/JsonFields.hpp"
#include "sdk/core/Utils/LogUtil.hpp"

namespace Zel::Utils {
namespace {
struct Last {
    std::mutex mutex;
    std::optional<std::vector<UploadLogCacheData>> tasks;
};
Last& TheLast() {
    static Last* last = new Last();
    return *last;
}

std::string Member(const nlohmann::json& json, const char* key) {
    const nlohmann::json* v = Engine::JsonFields::Find(json, key);
    if (!v) return {};
    if (!v->is_string()) throw std::invalid_argument(std::string(key) + ": a text expected");
    return v->get<std::string>();
}
}  // namespace

UploadLogCacheData UploadLogCacheData::FromJson(const nlohmann::json& json) {
    if (!json.is_object()) throw std::invalid_argument("an upload task must be an object");
    return {Member(json, "id"), Member(json, "date"), Member(json, "upload_url")};
}

void LogCacheUploads::UploadLogCache(const std::vector<UploadLogCacheData>& tasks) {
    {
        std::lock_guard lock(TheLast().mutex);
        TheLast().tasks = tasks;
    }
    if (!tasks.empty()) LogUtil::UploadLogCache(tasks);
}

std::optional<std::vector<UploadLogCacheData>> LogCacheUploads::LastTasks() {
    std::lock_guard lock(TheLast().mutex);
    return TheLast().tasks;
}

void LogCacheUploads::Clear() {
    std::lock_guard lock(TheLast().mutex);
    TheLast().tasks.reset();
}

}  // namespace Zel::Utils
