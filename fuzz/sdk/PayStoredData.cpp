// The payment records read from stored or downloaded bytes: the completed-payment cache
// graph, the Pay service's buy list with its lookups, the IP lookup's answer, a purchase's
// data as the verification reads it, the web page's extra information and the masks of
// logged purchase data.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "sdk/channel/PayReports.hpp"
#include "sdk/channel/ZelProductList.hpp"
#include "sdk/pay/CompletePaymentList.hpp"
#include "sdk/pay/SDKPayV3.hpp"
#include "sdk/pay/Stores/AggregatePay.hpp"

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
    Zel::SDKPayV3::DealWithResult(text);
    Zel::SDKPayV3::CreateIapInfo(text);
    Zel::AggregatePay::BuildExtraInfo(text);
    // A masked text never grows a secret: what it shows reads again as the same mask.
    const std::string shown = Zel::PayReports::Masked(text);
    if (Zel::PayReports::Masked(shown) != shown && shown.front() != '(') __builtin_trap();
    if (const auto entry = Zel::PayReports::ParseJson(text); const auto* map = entry.GetMap())
        Zel::BuyItemInfo::DictToBuyItemInfo(*map);
    return 0;
}
