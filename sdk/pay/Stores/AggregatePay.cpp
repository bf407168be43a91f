#include "sdk/pay/Stores/AggregatePay.hpp"

#include <stdexcept>

#include "engine/Browser/SystemBrowser.hpp"
#include "engine/Store/AppListing.hpp"
#include "engine/SystemInfo.hpp"
#include "sdk/channel/PayReports.hpp"
#include "sdk/core/Device/Foundation.hpp"
#include "sdk/core/Manager/LoginRecords.hpp"
#include "sdk/core/SDKAppInfo.hpp"
#include "sdk/core/Threading/ThreadManager.hpp"
#include "sdk/core/Utils/CommonUtil.hpp"
#include "sdk/core/Utils/GlobalUtil.hpp"
#include "sdk/core/V3SDKManager.hpp"

namespace Zel {

using PayReports::Log;

namespace {
// The engine's language numbers of the two Chinese scripts.
constexpr int kChineseSimplified = 40;
constexpr int kChineseTraditional = 41;

// A member read strictly: a missing one ends the operation with an error.
const Object& Required(const ObjectMap& map, const std::string& key) {
    auto it = map.find(key);
    if (it == map.end()) throw std::out_of_range("the price list entry has no " + key);
    return it->second;
}
}  // namespace

AggregatePay::AggregatePay(std::string mode) : SDKPayV3Proxy(std::move(mode)) {}

void AggregatePay::BootstrapInit() {
    if (_inst) return;
    _inst = std::make_shared<AggregatePay>(SDKPayV3Proxy::Provider::AGGREGATE);
    Register(_inst);
}

std::shared_ptr<AggregatePay> AggregatePay::Instance() { return _inst; }

ObjectList& AggregatePay::productList() {
    static ObjectList* list = new ObjectList();
    return *list;
}

void AggregatePay::Init(InitCallBack callBack, const std::any& extension) {
    Log("Aggregate pay init succeed.");
    if (callBack) callBack(SDKPayV3ErrorCode::IAS_SUCCESS, "Succeed", std::string());
}

void AggregatePay::BeforeCreateOrder(ObjectMap& paramsDict) {
    const auto config = Utils::GlobalUtil::sPayConfig;
    if (!config || !config->AggregatePaymentFilter) return;
    std::string joined;
    for (size_t i = 0; i < config->AggregatePaymentFilter->size(); ++i) {
        if (i) joined += ",";
        joined += AggregatePaymentName((*config->AggregatePaymentFilter)[i]);
    }
    for (auto& c : joined) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!joined.empty()) paramsDict.InsertOrAssign("payment_filter", Object(joined));
}

std::string AggregatePay::GetCurrentLanguage() {
    const int language = Engine::SystemInfo::Get().systemLanguage;
    if (language == kChineseTraditional) return "zhHant";
    if (language == kChineseSimplified) return "zhHans";
    return Foundation::LocaleLanguageCode();
}

std::optional<std::string> AggregatePay::GetTransformPrice(const BuyItemInfo& info) {
    std::optional<std::string> price = info.Price;
    for (const Object& item : productList()) {
        const ObjectMap* entry = item.GetMap();
        if (!entry) throw std::invalid_argument("a price list entry is not an object");
        const std::string* key = Required(*entry, "cp_product").GetString();
        if (!key || *key != info.CPProduct) continue;
        const ObjectMap* currency = Required(*entry, "currency_item").GetMap();
        if (!currency) continue;
        const std::string* value = Required(*currency, "price").GetString();
        if (value && !IsBlank(*value)) price = *value;
    }
    return price;
}

std::string AggregatePay::BuildExtraInfo(const std::optional<std::string>& originalExtraInfo) {
    Object parsed = PayReports::ParseJson(originalExtraInfo);
    ObjectMap extra = parsed.GetMap() ? *parsed.GetMap() : ObjectMap();
    const auto add = [&](const char* key, const std::string& value) {
        if (!extra.contains(key)) extra.InsertOrAssign(key, Object(value));
    };
    const auto character = V3SDKManager::Instance().CharacterInfo();
    add("game_name", Engine::AppListing::ProductName());
    add("character_id", character ? character->CharacterId : std::string());
    add("character_name", character ? character->NickName : std::string());
    add("server_id", character ? character->ServerId : std::string());
    return Qvn::TMiniJSON::Serialize(Object(std::move(extra)));
}

std::string AggregatePay::BuildBrowserUrl(const BuyItemInfo& info, const std::string& orderId) {
    const auto config = Utils::GlobalUtil::sPayConfig;
    const std::string base = config && config->PayEnvironment == PayConfig::PayEnv::AggregateLive
                                 ? PayConfig::LiveReturnUrl()
                                 : PayConfig::TestReturnUrl();
    std::string country = info.CountryCode.value_or("");
    if (IsBlank(country)) country = Utils::GlobalUtil::ExtraCountryCode.Get();
    const std::string fee = Utils::CommonUtil::ParsePriceNumber(GetTransformPrice(info)).value_or("");
    using Utils::CommonUtil;
    return base + "/?type=aggregate" + "&lang=" + GetCurrentLanguage() + "&country_code=" + country +
           "&pay_token=" + CommonUtil::UrlEncode(info.PayToken) + "&order_id=" + orderId + "&fee=" + fee +
           "&client_id=" + info.ClientID.value_or("") +
           "&name_addr=" + CommonUtil::UrlEncode(V3SDKManager::Instance().appInfo().NameAddress) +
           "&jwt=" + Utils::GlobalUtil::sCharacterJwtToken.Get() +
           "&url_scheme=" + CommonUtil::UrlEncode(info.UrlScheme) +
           "&ext_info=" + CommonUtil::UrlEncode(BuildExtraInfo(info.ExtraInfo));
}

void AggregatePay::GotoBrowser(const BuyItemInfo& info, const std::string& orderId) {
    ThreadManager::RunInMainThread([info, orderId] {
        try {
            const auto config = Utils::GlobalUtil::sPayConfig;
            Log("Aggregate pay go to browser." +
                (config ? config->PayEnvironment.value_or("") : std::string()));
            const std::string url = BuildBrowserUrl(info, orderId);
            // The character token stays out of the log.
            std::string shown = url;
            const size_t jwt = shown.find("&jwt=");
            if (jwt != std::string::npos) {
                const size_t end = shown.find('&', jwt + 1);
                shown.erase(jwt + 5, (end == std::string::npos ? shown.size() : end) - (jwt + 5));
            }
            Log("Aggregate pay launch browser." + shown);
            if (!Engine::Browser::SystemBrowser::OpenURL(url))
                throw std::runtime_error("the address does not open");
        } catch (const std::exception& e) {
            Log(std::string("Exception aggregate pay go to browser.") + e.what());
        }
    });
}

}  // namespace Zel
