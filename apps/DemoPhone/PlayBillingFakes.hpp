#pragma once
// A recording fake of the maker's Android billing class "com.kvo.sdkpay.google.GooglePay" and
// the billing library behind it, for the Java-bridge stand-in. Every listener is answered on
// the fake Java thread, never inline:
//  - initial(activity, purchasesUpdatedListener) keeps the purchase listener, true;
//  - startConnection(stateListener) answers onBillingSetupFinished with the next scripted code;
//  - queryProductDetailsAsync(ids, type, listener) answers the store's products of that type
//    among the ids, in the store's catalogue order, or the next scripted failure;
//  - launchBillingFlow(details, accountId, profileId, activity) answers the purchase listener
//    with the next scripted outcome; a completed purchase is signed with the store key the back
//    end holds (DemoPhone::LocalStore::Sign over the purchase JSON) and stays owned until consumed;
//  - queryPurchasesAsync(type, listener) answers the owned purchases of that type;
//  - consumeAsync(token, listener) / acknowledgePurchase(token, listener) answer 0 once per
//    owned token, 8 (ITEM_NOT_OWNED) otherwise.
// Purchase tokens are secret arguments in the bridge's journal.
// Needs JavaFakes::InstallArrayList (installed by Install).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace DemoPhone::PlayBillingFakes {

inline constexpr const char* GooglePayClass = "com.kvo.sdkpay.google.GooglePay";

struct PricingPhase {
    int64_t micros = 0;
    std::string currency = "USD";
    std::string formattedPrice;
    std::string period = "P1M";
};

struct Product {
    std::string id;
    std::string type = "inapp";  // "inapp" or "subs"
    std::string formattedPrice;  // one-time offer
    std::string currency = "USD";
    bool hasOffer = true;              // a one-time product without an offer answers null
    std::vector<PricingPhase> phases;  // subscriptions
};

// A library answer: a response code and its debug message.
struct Answer {
    int32_t code = 0;
    std::string debugMessage;
};

struct Script {
    std::vector<Product> products;
    std::string signingKey;
    bool featureSupported = true;
};

// Registers the classes (and java.util.ArrayList with addAll) and forgets earlier state.
void Install(const Script& script);
// Answers of the next calls, in order; code 0 with "" once a list runs out.
void QueueSetup(std::vector<Answer> answers);
void QueueDetails(std::vector<Answer> answers);
// Code 0 completes the purchase; any other code answers it with no purchases.
void QueuePurchases(std::vector<Answer> answers);
// The next launchBillingFlow throws (the activity is finishing); no flow opens.
void FailNextLaunch();
// The billing service goes away: onBillingServiceDisconnected to the last state listener.
bool Disconnect();
// A purchase owned outside this process (for example an active subscription); returns its token.
std::string AddOwnedPurchase(const std::string& productId, const std::string& accountId,
                             const std::string& profileId, bool acknowledged = false);

// What the fake saw.
std::vector<std::string> Consumed();
std::vector<std::string> Acknowledged();
// Obfuscated (account id, profile id) of each launch, in order.
std::vector<std::pair<std::string, std::string>> Launches();
// Product types asked by queryProductDetailsAsync, in order.
std::vector<std::string> DetailQueries();
size_t CallCount(const std::string& method);

}  // namespace DemoPhone::PlayBillingFakes
