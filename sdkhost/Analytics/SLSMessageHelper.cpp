#include "sdkhost/Analytics/SLSMessageHelper.hpp"

#include <nlohmann/json.hpp>

#include "common/Runtime/Debug/D.hpp"
#include "engine/Backtrace.hpp"
#include "engine/Text/Format.hpp"

namespace Qvn {

void SLSMessageHelper::AppendValue(StringBuilder& builder, float value) {
    builder.Append(Engine::Format("{0}", value));
}

void SLSMessageHelper::AppendValue(StringBuilder& builder, double value) {
    builder.Append(Engine::Format("{0}", value));
}

void SLSMessageHelper::AppendDictionaryParameter(StringBuilder& builder, std::string_view name,
                                                 const Dictionary* dictionary) {
    if (!dictionary || dictionary->empty()) return;
    std::string json;
    try {
        nlohmann::ordered_json object = nlohmann::ordered_json::object();
        for (const auto& [key, value] : *dictionary) object[key] = value;
        json = object.dump();
    } catch (const std::exception& error) {
        D::Error(std::string(error.what()) + "\n" + Engine::CurrentBacktrace());
        return;
    }
    builder.Append("&").Append(name).Append("=").Append(json);
}

}  // namespace Qvn
