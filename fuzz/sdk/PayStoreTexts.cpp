// The payment layer's readers of the store library's texts fed with arbitrary bytes: the
// product record and its one-time offer, the store listeners' purchase and product-details
// answers (as the Java side hands them over), a stored secret's text and the member-name
// rule of the masks. Files go to a folder under TMPDIR that is removed at exit.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.hpp"
#include "fuzz/sdk/LoginPayScratch.hpp"
#include "sdk/channel/PayReports.hpp"
#include "sdk/channel/StoreListeners.hpp"
#include "sdk/pay/PayStoreFiles.hpp"
#include "sdk/pay/SDKPayV3.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::QuietLog();
    LoginPayScratch::Use("paystore");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (auto detail = Zel::ProductDetail::FromJson(text)) {
        (void)detail->GetProductId(std::nullopt);
        (void)detail->GetProductType("");
        (void)detail->GetTitle("");
        (void)detail->GetName("");
        (void)detail->GetDescription("");
        const Zel::Object member = detail->Get(Zel::ProductDetail::ONE_TIME_PURCHASE_OFFER_DETAIL);
        if (const Zel::ObjectMap* map = member.GetMap()) {
            const Zel::OneTimePurchaseOfferDetail offer(map);
            (void)offer.GetPriceAmountMicros();
            (void)offer.GetFormattedPrice();
            (void)offer.GetOfferIdToken();
        }
    }
    // The Java side's answer: code, message and data cut from the input.
    const size_t cut = size / 3;
    const std::string message = text.substr(0, cut), answer = text.substr(cut);
    const int32_t code = size > 0 && (data[0] & 1) ? 2000 : static_cast<int32_t>(size);
    auto purchase = std::make_shared<Zel::OnNativeProductPurchaseResponseListener>(
        [](bool, int32_t, const std::string&, const std::optional<Zel::ProductDetail>&) {});
    (void)purchase->Invoke("onSdkFinish", {code, message, answer});
    auto details = std::make_shared<Zel::OnNativeProductDetailsResponseListener>(
        [](Zel::SDKPayV3ErrorCode, const std::string&, const std::optional<Zel::ObjectList>&) {});
    (void)details->Invoke("onSdkFinish", {code, message, answer});
    // A stored text that is not sealed reads as it is; a sealed one opens or gives "".
    const std::string opened = Zel::PayStoreFiles::Open(text);
    if (!opened.empty() && opened != text && opened.size() > text.size()) __builtin_trap();
    (void)Zel::PayReports::IsSecretMember(text);
    return 0;
}
