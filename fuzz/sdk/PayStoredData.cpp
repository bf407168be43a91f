// The payment records read from stored or downloaded bytes: the completed-payment cache
// graph and the Pay service's buy list with its lookups.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "sdk/pay/CompletePaymentList.hpp"
#include "sdk/pay/ZelProductList.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        if (auto list = Qvn::DataFormatter::FromBytes<Zel::CompletePaymentList>(std::span(data, size))) {
            // What was read writes back and reads again to the same records.
            const auto bytes = Qvn::DataFormatter::ToBytes(*list);
            auto again = Qvn::DataFormatter::FromBytes<Zel::CompletePaymentList>(bytes);
            if (!again || again->Items.size() != list->Items.size()) __builtin_trap();
        }
    } catch (const std::exception&) {
    }

    const std::string text(reinterpret_cast<const char*>(data), size);
    auto result = Zel::ZelProductList::Parse(Zel::Object(text));
    if (const auto& catalogue = result.GetData()) {
        for (const auto* map : {&catalogue->InAppProductList(), &catalogue->SubscriptionProductList()}) {
            if (!*map) continue;
            for (const auto& [key, value] : **map) {
                if (!catalogue->FindProductDict(key)) __builtin_trap();
            }
        }
    }
    return 0;
}
