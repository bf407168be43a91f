// The push facade's outside texts: the message service's registration answer and the
// stored upload record. Reading never crashes; a record the facade wrote reads back to the
// token, character and time it was written with.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/FuzzSupport.hpp"
#include "sdk/services/push/PushRecords.hpp"

namespace {

// Bytes as a name the facade could be given (letters, digits and a few signs).
std::string Name(std::string_view bytes) {
    static constexpr std::string_view kChars = "abcdefghijklmnopqrstuvwxyz0123456789:-_ \"\\/";
    std::string out;
    for (unsigned char c : bytes) out += kChars[c % kChars.size()];
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (FuzzSupport::QuietLog(), true);
    (void)quiet;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)Zel::PushRecords::ReadRegisterAnswer(text);
    (void)Zel::PushRecords::ReadUploadRecord(text, "token", "character");
    if (size < 3) return 0;
    const size_t split = 1 + data[0] % (size - 1);
    const std::string token = Name(text.substr(1, split - 1));
    const std::string character = Name(text.substr(split));
    if (token.empty() || token == Zel::PushRecords::kRoleKey) return 0;
    const int64_t minutes = static_cast<int64_t>(size) * 7919 - 40000;
    const auto read = Zel::PushRecords::ReadUploadRecord(
        Zel::PushRecords::WriteUploadRecord(token, character, minutes), token, character);
    if (read.outcome != Zel::PushRecords::UploadRecord::Outcome::Found || read.minutes != minutes)
        __builtin_trap();
    return 0;
}
