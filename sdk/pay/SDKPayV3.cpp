#include "sdk/pay/SDKPayV3.hpp"

#include <mutex>

#include "common/Runtime/Utils/TryDeserialize.hpp"
#include "sdk/core/Results/Codes.hpp"

namespace Zel {
namespace {
struct Verifier {
    std::mutex mutex;
    SDKPayV3::VerifyHandler fn;
};
Verifier& TheVerifier() {
    static Verifier* verifier = new Verifier();
    return *verifier;
}
}  // namespace

std::optional<ProductDetail> ProductDetail::FromJson(const std::string& text) {
    if (IsBlank(text)) return std::nullopt;
    const Object parsed = Qvn::TryDeserialize(text).value_or(Object());
    const ObjectMap* map = parsed.GetMap();
    if (!map) return std::nullopt;
    return ProductDetail{*map};
}

void SDKPayV3::HandleVerifyOrder(const std::string& data, const std::string& provider,
                                 OnZelFinish<std::string> callback,
                                 const std::map<std::string, std::string>& headers) {
    VerifyHandler handler;
    {
        std::lock_guard lock(TheVerifier().mutex);
        handler = TheVerifier().fn;
    }
    if (handler) {
        handler(data, provider, std::move(callback), headers);
    } else if (callback) {
        callback(false, Codes::CODE_ERROR, "pay service not available", "");
    }
}

void SDKPayV3::SetVerifyHandler(VerifyHandler handler) {
    std::lock_guard lock(TheVerifier().mutex);
    TheVerifier().fn = std::move(handler);
}

}  // namespace Zel
