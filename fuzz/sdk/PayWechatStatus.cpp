// The WeChat web checkout's order state answer and the Google Play verification payload fed
// with arbitrary bytes: the trade state is read or refused, and the payload is Base64 text
// (empty for blank input).

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/Text/Base64.hpp"
#include "fuzz/FuzzSupport.hpp"
#include "sdk/channel/PayReports.hpp"
#include "sdk/pay/Stores/WechatPayH5.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    (void)Zel::WechatPayH5::TradeStateOf(text);
    const std::string payload = Zel::PayReports::GooglePlayPayload(text);
    if (!payload.empty() && !Engine::Base64::Decode(payload)) __builtin_trap();
    return 0;
}
