// The payment state reports fed with arbitrary bytes as the store's data: the App Store's
// and Huawei's result texts (Huawei's holding the purchase data as a JSON text in a
// member) and Google's purchase records with their purchase data. No character is signed
// in, so no report leaves the process.

#include <any>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/Runtime/Utils/InsertionOrderedMap.hpp"
#include "engine/Application.hpp"
#include "fuzz/FuzzSupport.hpp"
#include "sdk/pay/SDKPayV3.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::QuietLog();
    // Whatever the SDK keeps on the device goes to a scratch folder.
    Engine::ApplicationSettings settings;
    settings.persistentDataPath = FuzzSupport::ScratchFolder("payreports");
    settings.temporaryCachePath = settings.persistentDataPath + "/tmp";
    (void)Engine::Application::Apply(settings);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using Provider = Zel::SDKPayV3Proxy::Provider;
    using Code = Zel::SDKPayV3ErrorCode;
    const std::string text(reinterpret_cast<const char*>(data), size);
    // A successful payment also writes its milestone; the rest report a failure or a cancel.
    const Code code = size == 0          ? Code::IAS_SUCCESS
                      : data[0] % 3 == 0 ? Code::IAS_ERROR_PAYMENT_IS_CANCEL
                      : data[0] % 3 == 1 ? Code::IAS_ERROR_UNKNOWN_ERROR
                                         : Code::IAS_SUCCESS;
    Zel::SDKPayV3::SendPayLog(code, std::string(Provider::IOS), std::string("order-1"), std::any(text));
    Zel::SDKPayV3::SendPayLog(code, std::string(Provider::HMS), std::string("order-1"), std::any(text));
    std::vector<Qvn::InsertionOrderedMap<std::string, std::string>> records(1);
    records[0].InsertOrAssign("order_id", size % 2 ? std::string() : std::string("order-2"));
    records[0].InsertOrAssign("iap_data", text);
    Zel::SDKPayV3::SendPayLog(code, std::string(Provider::GOOGLE_PAY), std::string("order-1"),
                              std::any(records));
    return 0;
}
