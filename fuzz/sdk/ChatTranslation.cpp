// The translation service's answers fed with arbitrary bytes: the reader of the first
// entry (one target) and the reader of every entry by language (one request).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzSupport.hpp"
#include "sdk/chat/TranslationManager.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (FuzzSupport::QuietLog(), true);
    (void)quiet;
    using namespace Zel::Chat;
    const std::string body(reinterpret_cast<const char*>(data), size);
    TranslationResponseItem item;
    try {
        TranslationManager::ReadFirstTranslation(body, item);
        if (!item.suceeded) std::abort();
    } catch (const std::exception&) {
        if (item.suceeded) std::abort();
    }
    SDKTranslate::Response response;
    SDKTranslate::ReadAnswer(body, response);
    if (response.success == !response.errorMessage.empty() && response.success) std::abort();
    if (!response.success && response.errorMessage.empty()) std::abort();
    return 0;
}
