// Answer readers of the SDK core fed with arbitrary bytes: the mini JSON reader into a
// DictObject and its getters, Reply.Parse, the typed entrance answer, and the log
// scrubber (log lines carry answer texts).

#include <cstddef>
#include <cstdint>
#include <string>

#include "sdk/core/Manager/EntranceResult.hpp"
#include "sdk/core/Results/DictObject.hpp"
#include "sdk/core/Results/ListObject.hpp"
#include "sdk/core/Results/Reply.hpp"
#include "sdk/core/Utils/CommonUtil.hpp"
#include "sdk/core/Utils/LogScrubber.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    auto dict = Zel::Utils::CommonUtil::String2dict(text, std::nullopt);
    if (dict) {
        Zel::DictObjectSO object(&*dict);
        for (const auto& [key, value] : object) {
            (void)object.GetString(key);
            (void)object.GetInt(key, 1);
            (void)object.GetLong(key, 2);
            (void)object.GetBool(key, false);
            (void)Zel::DictObjectSO::GetDictionary(key, nullptr, &*dict);
            Zel::ListObject<std::optional<std::string>> list(&*dict, key, [](const Zel::ObjectMap* o) {
                return o ? std::optional<std::string>(std::to_string(o->size())) : std::nullopt;
            });
        }
        auto reply =
            Zel::Reply<size_t>::Parse(true, "m", &*dict, [](const Zel::ObjectMap* o) { return o->size(); });
        (void)reply;
    }
    (void)Zel::Utils::CommonUtil::String2List(text, std::nullopt);

    if (auto entrance = sdkzel::Runtime::Manager::EntranceResult::Parse(text)) {
        // What was read writes back and reads again to the same record.
        auto again = sdkzel::Runtime::Manager::EntranceResult::Parse(entrance->ToJson().dump());
        if (!again || !(*again == *entrance)) __builtin_trap();
    }

    const std::string scrubbed = Zel::Utils::LogScrubber::Scrub(text);
    if (scrubbed.size() > text.size() * 2 + 16) __builtin_trap();
    return 0;
}
