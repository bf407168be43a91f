#include "sdk/login/SDKAuthParameterTool.hpp"

#include <map>
#include <mutex>
#include <nlohmann/json.hpp>

#include "sdk/core/Channel/GlobalSDK.hpp"
#include "sdk/core/Results/TextForm.hpp"
#include "sdk/core/Utils/LogUtil.hpp"

namespace Zel {
namespace {

struct Table {
    std::mutex mutex;
    std::map<std::string, std::string> values;
};
Table& TheTable() {
    static Table* table = new Table();
    return *table;
}

void Log(const std::string& text) {
    if (auto* log = Utils::LogUtil::I()) log->Log(text, "SDKAuthParameterTool");
}

}  // namespace

void SDKAuthParameterTool::LoadZelConfig() {
    std::string text;
    try {
        text = GlobalSDK::Instance().GetXmlConfigString().value_or("");
        nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
        if (IsBlank(text) || doc.is_discarded() || !doc.is_object()) {
            Log("LoadZelConfig failed.config json is: " + text);
            return;
        }
        std::lock_guard lock(TheTable().mutex);
        for (const auto& [key, value] : doc.items()) {
            if (value.is_string()) {
                TheTable().values[key] = value.get<std::string>();
            } else if (value.is_boolean()) {
                TheTable().values[key] = *TextForm(value.get<bool>());
            } else {
                TheTable().values[key] = value.dump();
            }
        }
    } catch (const std::exception& e) {
        Log(std::string("LoadZelConfig failed,IOS Channel Login config xml parse error.") + e.what());
        return;
    }
    Log("LoadZelConfig success.");
}

std::string SDKAuthParameterTool::GetValueWithKey(const std::string& key) {
    if (IsBlank(key)) return "";
    std::lock_guard lock(TheTable().mutex);
    auto it = TheTable().values.find(key);
    return it == TheTable().values.end() ? "" : it->second;
}

void SDKAuthParameterTool::Reset() {
    std::lock_guard lock(TheTable().mutex);
    TheTable().values.clear();
}

}  // namespace Zel
