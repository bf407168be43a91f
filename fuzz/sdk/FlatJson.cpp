// The quick read of the name service's answer and the discovery report, from arbitrary
// bytes: whatever it accepts, the full reader must read to the same members, in the same
// order, with the same texts.

#include "sdk/core/Names/FlatJson.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

namespace {

bool Same(const Zel::FlatJson::Value& quick, const nlohmann::ordered_json& full) {
    if (!quick.isObject) return full.is_string() && full.get_ref<const std::string&>() == quick.text;
    if (!full.is_object() || full.size() != quick.keys.size()) return false;
    size_t i = 0;
    for (auto it = full.begin(); it != full.end(); ++it, ++i)
        if (it.key() != quick.keys[i] || !Same(quick.values[i], it.value())) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto quick = Zel::FlatJson::Read(text);
    if (!quick) return 0;
    const auto full = nlohmann::ordered_json::parse(text, nullptr, false);
    if (full.is_discarded() || !Same(*quick, full)) std::abort();
    return 0;
}
