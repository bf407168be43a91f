#pragma once
// The payment configuration that the game hands to the payment facade's Init. The SDK core
// only keeps the reference (GlobalUtil::sPayConfig); the channels read it from there.
// The two secrets never reach a log, an upload or a file.

#include <optional>
#include <string>
#include <vector>

namespace Zel {

enum class AggregatePayment : int { Xsolla = 0, Paypal = 1, Adyen = 2, Airwallex = 3 };
const char* AggregatePaymentName(AggregatePayment payment);

class PayConfig {
public:
    using Text = std::optional<std::string>;
    Text PayEnvironment;
    Text AliPayAppId;
    Text AliPayPrivateKey;
    std::optional<std::vector<AggregatePayment>> AggregatePaymentFilter;
    Text PaypalClientId;
    Text PaypalSecret;
    Text WechatAppId;

    Text GetPayEnv() const { return PayEnvironment; }
    void SetPayEnv(Text env) { PayEnvironment = std::move(env); }

    // Environment values the channels know.
    struct PayEnv {
        static constexpr const char* FlexionEnvTest = "test";
        static constexpr const char* FlexionEnvLive = "live";
        static constexpr const char* PaypalEnvLive = "live";
        static constexpr const char* PaypalEnvSandbox = "sandbox";
        static constexpr const char* AliPayOnline = "online";
        static constexpr const char* AliPaySandbox = "sandbox";
        static constexpr const char* AggregateTest = "TEST";
        static constexpr const char* AggregateLive = "LIVE";
    };

    // The base addresses (scheme and host, no path) of the web payment site for the beta and
    // the live environment. Settings; defaults:
    //   test  "https://webpay-beta.zelgame.example"
    //   live  "https://webpay.zelgame.example"
    static std::string TestReturnUrl();
    static std::string LiveReturnUrl();
    // Both must be http(s) addresses without a path, query or fragment (a trailing "/" is
    // cut); answers the reason and changes nothing otherwise.
    static std::optional<std::string> SetReturnUrls(const std::string& test, const std::string& live);
    static void ResetReturnUrlsForTests();

    // Environment and the two app ids; the PayPal client id shows as "***" when set, and the
    // secrets are not part of the text.
    std::string ToString() const;
};

}  // namespace Zel
