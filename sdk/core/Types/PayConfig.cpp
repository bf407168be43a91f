#include "sdk/core/Types/PayConfig.hpp"

#include <mutex>

namespace Zel {
namespace {
struct ReturnUrls {
    std::mutex mutex;
    std::string test = "https://webpay-beta.zelgame.example";
    std::string live = "https://webpay.zelgame.example";
};
ReturnUrls& Urls() {
    static ReturnUrls* urls = new ReturnUrls();
    return *urls;
}

// Scheme and host (with an optional port) only.
std::optional<std::string> CheckBase(std::string& url, const char* which) {
    while (!url.empty() && url.back() == '/') url.pop_back();
    const size_t scheme = url.starts_with("https://") ? 8 : url.starts_with("http://") ? 7 : 0;
    if (scheme == 0) return std::string(which) + " return address must start with http:// or https://";
    const std::string rest = url.substr(scheme);
    if (rest.empty() || rest.find_first_of("/?#@ \t\r\n") != std::string::npos)
        return std::string(which) + " return address must be a scheme and a host only";
    return std::nullopt;
}
}  // namespace

const char* AggregatePaymentName(AggregatePayment payment) {
    switch (payment) {
        case AggregatePayment::Xsolla:
            return "Xsolla";
        case AggregatePayment::Paypal:
            return "Paypal";
        case AggregatePayment::Adyen:
            return "Adyen";
        case AggregatePayment::Airwallex:
            return "Airwallex";
    }
    return "";
}

std::string PayConfig::TestReturnUrl() {
    std::lock_guard lock(Urls().mutex);
    return Urls().test;
}

std::string PayConfig::LiveReturnUrl() {
    std::lock_guard lock(Urls().mutex);
    return Urls().live;
}

std::optional<std::string> PayConfig::SetReturnUrls(const std::string& test, const std::string& live) {
    std::string t = test, l = live;
    if (auto bad = CheckBase(t, "the test")) return bad;
    if (auto bad = CheckBase(l, "the live")) return bad;
    std::lock_guard lock(Urls().mutex);
    Urls().test = std::move(t);
    Urls().live = std::move(l);
    return std::nullopt;
}

void PayConfig::ResetReturnUrlsForTests() {
    std::lock_guard lock(Urls().mutex);
    Urls().test = "https://webpay-beta.zelgame.example";
    Urls().live = "https://webpay.zelgame.example";
}

std::string PayConfig::ToString() const {
    return "PayEnvironment: " + PayEnvironment.value_or("") + ", AliPayAppId: " + AliPayAppId.value_or("") +
           ", PaypalClientId: " + (PaypalClientId.value_or("").empty() ? "" : "***") +
           ", WechatAppId: " + WechatAppId.value_or("");
}

}  // namespace Zel
