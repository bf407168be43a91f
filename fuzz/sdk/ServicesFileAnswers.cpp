// The file services' answers as the SDK reads them (upload, avatar and profile answers):
// whatever the bytes, reading them neither crashes nor runs deep, and an answer that reads
// can be written for a log line.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/FuzzSupport.hpp"
#include "sdk/services/file/Avatar.hpp"
#include "sdk/services/file/FileAnswers.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (FuzzSupport::QuietLog(), true);
    (void)quiet;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const nlohmann::json answer = Zel::FileAnswers::Parse(text);
    if (Zel::FileAnswers::ForLog(text).size() > Zel::FileAnswers::kLogBytes + 3) __builtin_trap();
    if (answer.is_discarded()) return 0;
    if (Zel::FileAnswers::ValueForLog(answer).size() > Zel::FileAnswers::kLogBytes + 3) __builtin_trap();
    Zel::Avatars::CreateFromDict(&answer, "result");
    Zel::Avatars::CreateFromDict(&answer, "");
    if (answer.is_object())
        if (const auto code = answer.find("code"); code != answer.end()) (void)code->dump();
    return 0;
}
