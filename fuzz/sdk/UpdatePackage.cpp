// The self-update's readers and the log-upload task list, from arbitrary bytes. The first
// byte picks the reader: the update package (entry selection within the caps), the
// service's version answer, or the switches' upload-task list with its dates.

#include "sdk/core/HotUpdate/UpdatePackage.hpp"

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <span>
#include <string>

#include "fuzz/FuzzSupport.hpp"
#include "sdk/core/HotUpdate/HotUpdateResVersionManager.hpp"
#include "sdk/core/Utils/LogCache.hpp"
#include "sdk/core/Utils/UploadLogCacheData.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSupport::QuietLog();
    if (size == 0) return 0;
    const std::span<const uint8_t> rest(data + 1, size - 1);
    const std::string text(reinterpret_cast<const char*>(rest.data()), rest.size());
    switch (data[0] % 3) {
        case 0: {
            std::string error;
            if (auto package = Zel::HotUpdate::UpdatePackage::Read(rest, 1 << 20, &error)) {
                if (package->assembly.size() > (1u << 20)) __builtin_trap();
                if (package->signature && package->signature->size() > 64) __builtin_trap();
            }
            break;
        }
        case 1:
            (void)Zel::HotUpdate::HotUpdateResVersionManager::VersionInfo::FromJson(text);
            break;
        default: {
            // As the switches read it: a JSON object whose "data" lists the tasks.
            nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
            if (doc.is_discarded() || !doc.is_object()) break;
            auto list = doc.find("data");
            if (list == doc.end() || !list->is_array()) break;
            for (const auto& item : *list) {
                try {
                    auto task = Zel::Utils::UploadLogCacheData::FromJson(item);
                    (void)Zel::Utils::LogCache::ParseDay(task.date);
                } catch (const std::invalid_argument&) {
                }
            }
        }
    }
    return 0;
}
