// The product catalogue: the Pay service's buy list joined with the store's prices, by the
// older path (a plain id list to the channel) or the newer one (the parsed catalogue).

#include <stdexcept>

#include "sdk/channel/GlobalSDK.hpp"
#include "sdk/channel/PayReports.hpp"
#include "sdk/channel/ZelProductList.hpp"
#include "sdk/channel/ZelSdk.hpp"
#include "sdk/core/Http/SDKCore.hpp"
#include "sdk/core/Manager/LoginRecords.hpp"
#include "sdk/core/Threading/ThreadManager.hpp"
#include "sdk/core/Utils/CommonUtil.hpp"
#include "sdk/core/Utils/GlobalUtil.hpp"
#include "sdk/core/V3SDKManager.hpp"
#include "sdk/pay/SDKPayV3.hpp"
#include "sdk/pay/Stores/AggregatePay.hpp"

namespace Zel {

using PayReports::Fmt;
using PayReports::Log;
using C = SDKPayV3ErrorCode;

namespace {

// An empty text stands for having no current character. Both catalogue paths hand the result to
// GetBuyList as the user id, so the request then carries an empty user_id instead of leaving the
// field out.
std::string CharacterId() {
    auto character = V3SDKManager::Instance().CharacterInfo();
    return character ? character->CharacterId : std::string();
}

// Used only in log and report texts.
std::string Bool(bool value) { return value ? "True" : "False"; }

// The JSON writer's form of a value (a text becomes a quoted string; absent "null").
std::string JsonForm(const std::optional<std::string>& text) {
    return Qvn::TMiniJSON::Serialize(text ? Object(*text) : Object());
}

// The text form of the game's extension object, empty text for none.
std::string ExtensionText(const std::any& extension) { return AnyText(extension).value_or(""); }

// Reports a failure of the older path; it does not answer the game, so callers run the callback
// themselves first. The action names the stage that failed: "zel_gpl" for the Pay service's buy
// list, "channel_gpl" for the store query.
void UploadGetProductListFailure(const char* action, C code, const std::string& message,
                                 const std::string& provider) {
    PayReports::Upload(action, CodeName(code), message, provider, "");
    PayReports::SaveBatch("cp_pay_get_product_list_callback", message, provider);
    PayReports::UploadByGameId("SDK_Pay_V3_Get_Product_List", CodeName(code), "msg: " + message, provider,
                               "");
}

// Catalogue entry of `productId` in `map` with the store entry's three members set (in
// place), or nothing.
std::optional<ObjectMap> InflateProductInfo(std::optional<ObjectMap>* map, const ObjectMap* providerProduct) {
    // An absent map is an ordinary case, not an error: the empty result only tells the caller that
    // this map has no such product, and Get3RdProductList then tries its other map.
    if (!map || !*map || !providerProduct) return std::nullopt;
    auto id = providerProduct->find("product_id");
    if (id == providerProduct->end() || id->second.IsNull()) return std::nullopt;
    // The catalogue is looked up by the text form of the store's product_id. A store product that
    // the catalogue doesn't know ends here with nothing.
    auto entry = (*map)->find(TextForm(id->second).value_or(""));
    if (entry == (*map)->end()) return std::nullopt;
    // The pointer leads into the catalogue itself, so everything written below stays there after
    // this function returns. The caller receives a separate copy of the finished entry.
    ObjectMap* target = entry->second.GetMap();
    if (!target) return std::nullopt;
    for (const char* key : {"formatted_price", "price_country", "discount_price"}) {
        auto member = providerProduct->find(key);
        // All three members are written every time. One the store left out becomes a null value,
        // replacing what the entry held before, while one it sent is stored as text whatever its
        // JSON type was.
        target->InsertOrAssign(
            key, member == providerProduct->end() ? Object() : Object(TextForm(member->second).value_or("")));
    }
    // The Play store writes its answer into the catalogue's own entry, pricing phases
    // included; here the entries are copies, so the phases are carried over.
    if (auto phases = providerProduct->find("original_data"); phases != providerProduct->end())
        target->InsertOrAssign("original_data", phases->second);
    return *target;
}

// The entry with the Pay service's own price, when the store gave it none.
std::optional<ObjectMap> TryInflateProductPrice(ObjectMap providerProduct,
                                                const ZelProductList& zelProductList) {
    // The entry is taken by value, so the edits below touch a private copy and the caller's entry
    // stays as it was until the result is assigned over it.
    const std::string id = PayReports::Member(&providerProduct, "product_id");
    if (IsBlank(id)) return std::nullopt;
    // One non-blank price member is enough to leave the entry alone, so a store's price is never
    // mixed with the Pay service's currency. For example, an entry with only currency "EUR" set is
    // not filled in, while one with all three blank is.
    for (const char* key : {"formatted_price", "price", "currency"})
        if (!IsBlank(PayReports::Member(&providerProduct, key))) return std::nullopt;
    const ObjectMap* product = zelProductList.FindProductDict(id);
    if (!product) return std::nullopt;
    // The three values are taken together from one catalogue product and written even if some of
    // them are blank.
    const std::string formatted = PayReports::Member(product, "formatted_price");
    const std::string currency = PayReports::Member(product, "currency");
    const std::string price = PayReports::Member(product, "price");
    providerProduct.InsertOrAssign("formatted_price", Object(formatted));
    providerProduct.InsertOrAssign("currency", Object(currency));
    providerProduct.InsertOrAssign("price", Object(price));
    Log("Inflate product price with zel product item.providerProductId=" + id +
        " providerFormattedPrice=" + formatted + " providerPrice=" + price + " providerCurrency=" + currency);
    return providerProduct;
}

// Each element filled in from the catalogue where the store gave no price.
template <class List, class Get>
void InflateAll(List& list, const ZelProductList& catalogue, Get&& mapOf) {
    // The two paths keep their entries in different element types, so mapOf supplies the map
    // inside each element. A null map means the element is not a JSON object, and it is left
    // unchanged.
    for (auto& element : list) {
        ObjectMap* map = mapOf(element);
        if (!map) continue;
        if (auto inflated = TryInflateProductPrice(*map, catalogue)) *map = std::move(*inflated);
    }
}

}  // namespace

// Builds the buy list request shared by both catalogue paths. Absent arguments are sent as empty
// texts, so the five fields are present in every request, and an empty provider or group is a
// valid input that callers use on purpose.
void SDKPayV3::GetBuyList(const std::optional<std::string>& ClientID,
                          const std::optional<std::string>& Provider, SDKPayV3CallBack CallBack,
                          const std::optional<std::string>& UserID,
                          const std::optional<std::string>& productGroupName,
                          const std::optional<std::string>& countryCode) {
    PayReports::SaveBatch("sdk_pay_get_buy_list",
                          "ClientID: " + ClientID.value_or("") + ", Provider: " + Provider.value_or(""),
                          Provider.value_or(""));
    ObjectMap fields;
    fields.InsertOrAssign("client_id", Object(ClientID.value_or("")));
    fields.InsertOrAssign("provider", Object(Provider.value_or("")));
    fields.InsertOrAssign("user_id", Object(UserID.value_or("")));
    fields.InsertOrAssign("country_code", Object(countryCode.value_or("")));
    fields.InsertOrAssign("goods_group_name", Object(productGroupName.value_or("")));
    // The hook gets the fields by reference and can change them, so it has to run before they are
    // moved into the request. A provider with no channel, or a channel that doesn't implement the
    // interface, gives a null cast and the request goes out as built.
    if (auto hook = std::dynamic_pointer_cast<IBeforeGetBuyList>(SDKPayV3Proxy::P(Provider)))
        hook->BeforeGetBuyList(fields);
    Get("/buylist", std::move(fields), std::move(CallBack));
}

// Picks the path by provider: the two Google providers go to GetProductsList, all others to
// GetProductList. Both paths make their own channel and repeat-call checks, so none are made here.
void SDKPayV3::GetAllProductList(const std::optional<std::string>& providerIn,
                                 GetProductListCallBack callBack,
                                 const std::optional<std::string>& productGroupName,
                                 const std::any& extension, const std::optional<std::string>& countryCode) {
    std::string provider = providerIn.value_or("");
    // The generic Android provider is resolved before the path is chosen. Outside the domestic
    // channel it may therefore turn into a Google provider and take the newer path; on the
    // domestic channel it stays as it is and takes the older one.
    if (provider == SDKPayV3Proxy::Provider::ANDROID && !ZelSdk::IsDomesticChannel()) {
        provider = GlobalSDK::Instance().GetGlobalPayProvider();
        Log("GetAllProductList. android global.provider: " + provider);
    }
    const std::string group = productGroupName.value_or("");
    const std::string country = countryCode.value_or("");
    if (provider == SDKPayV3Proxy::Provider::GOOGLE_PAY ||
        provider == SDKPayV3Proxy::Provider::GOOGLE_CHANNEL_PAY) {
        Log("Go to new method get product list for gp provider.provider=" + provider +
            " productGroupName=" + group + " countryCode=" + country);
        GetProductsList(
            provider,
            [callBack](C code, const std::string& message,
                       const std::optional<std::vector<ObjectMap>>& list) {
                // The newer path returns plain maps, while the game's callback expects a list of
                // objects, so each map is wrapped. An absent list stays absent and is not turned
                // into an empty one, which keeps the two cases distinct for the game.
                std::optional<ObjectList> objects;
                if (list) {
                    objects.emplace();
                    for (const auto& map : *list) objects->push_back(Object(map));
                }
                if (callBack) callBack(code, message, objects);
            },
            productGroupName, extension, countryCode);
        return;
    }
    Log("Go to old method get product list for not gp provider.provider=" + provider +
        " productGroupName=" + group);
    GetProductList(provider, std::move(callBack), productGroupName, extension, countryCode);
}

// The older path: check the provider, fetch the buy list, collect its product ids, and let
// Handle3rdGetProductList ask the store and join the prices. Answers reach the game on whatever
// thread the step that produced them runs on; nothing here moves them to the main thread.
void SDKPayV3::GetProductList(const std::optional<std::string>& providerIn, GetProductListCallBack callBack,
                              const std::optional<std::string>& productGroupName, const std::any& extension,
                              const std::optional<std::string>& countryCode) {
    std::string provider = providerIn.value_or("");
    const std::string country = countryCode.value_or("");
    const std::string group = productGroupName.value_or("");
    Log("GetProductList..provider: " + provider + " countryCode:" + country);
    PayReports::SaveBatch("cp_pay_get_product_list", ExtensionText(extension), provider);

    // A refusal runs the callback before GetProductList returns, so the game must be ready for an
    // answer inside its own call. Capturing by reference is fine because the lambda is not kept
    // beyond this call.
    const auto refuse = [&](C code, const std::string& message) {
        if (callBack) callBack(code, message, std::nullopt);
        PayReports::SaveBatch("cp_pay_get_product_list_callback", message, provider);
        PayReports::UploadByGameId("SDK_Pay_V3_Get_Product_List", CodeName(code), message, provider, "");
    };
    if (!SDKPayV3Proxy::P(provider)) {
        refuse(C::PAY_CP_CHANNEL_NOT_EXIST, "Provider :" + provider + " not support!");
        return;
    }
    // The key contains the provider name as passed in, so calls for different providers don't hold
    // each other up. The newer path uses another key prefix and is counted separately.
    if (Utils::CommonUtil::Instance().IsApiInvokedTooQuick("PAY_V3_GetProductList_" + provider, 200)) {
        refuse(C::IAS_IN_PROGRESS, std::string(Utils::GlobalUtil::sApiRequestInProgress));
        return;
    }
    // Two names are kept from here on. provider selects the store channel and labels the reports,
    // while realProvider is what the Pay service is asked for. For Android only realProvider
    // changes, so the store query still goes to the Android channel.
    std::string realProvider = provider;
    if (provider == SDKPayV3Proxy::Provider::ANDROID) realProvider = ZelSdk::GetProviderFromCcn();
    if (provider == SDKPayV3Proxy::Provider::IOS) {
        const std::string replacement = GetIosProviderConfig(provider);
        // A configured replacement changes both names, so the buy list and the store query move to
        // the new provider together. A blank or identical setting changes nothing.
        if (!IsBlank(replacement) && replacement != provider) {
            Log("Replace ios pay GetProductList provider from config." + provider + " " + replacement);
            provider = replacement;
            realProvider = replacement;
        }
    }
    // This must follow the replacements above, which would otherwise set the name again. With a
    // product group the request is made by group alone: group "vip" sends goods_group_name "vip"
    // and an empty provider, whatever the channel is.
    if (realProvider == "internal" || !IsBlank(group)) realProvider.clear();
    const std::string characterId = CharacterId();
    Log("get product list realProvider: " + realProvider + " provider:" + provider +
        " productGroupName:" + group + " characterId:" + characterId + " countryCode:" + country);

    // The answer may come after this method has returned, so the lambda captures copies, and
    // provider is the name after any iOS replacement.
    GetBuyList(
        SDKCore::ClientId(), realProvider,
        [provider, characterId, callBack, extension](bool success, const std::string& message,
                                                     const std::optional<std::string>& data) {
            const std::string dataText = data.value_or("");
            Log(Fmt(
                "Finish get zel product list.success={0} provider={1} message={2} characterId={3} data={4}",
                Bool(success), provider, message, characterId, dataText));
            PayReports::SaveBatch("sdk_pay_get_buy_list_callback",
                                  Fmt("success: {0}, message: {1}, characterId：{2}，data: {3}",
                                      Bool(success), message, characterId, dataText),
                                  provider);
            PayReports::Upload(
                "sdk_pay_get_buy_list_callback", "GetBuyListCallback",
                Fmt("success: {0}, message: {1}, characterId：{2}", Bool(success), message, characterId),
                provider, JsonForm(data));
            // The game is answered first and the failure reported second. The lambda refers to
            // locals of this callback and must not be stored for later use.
            const auto fail = [&](C code, const std::string& text) {
                if (callBack) callBack(code, text, std::nullopt);
                UploadGetProductListFailure("zel_gpl", code, text, provider);
            };
            if (!success) {
                fail(C::IAS_ERROR_UNKNOWN_ERROR,
                     Fmt("Get ZEL product list failed! msg:{0}, data:{1} characterId:{2}", message, dataText,
                         characterId));
                return;
            }
            const std::string jsonError =
                Fmt("Get ZEL product list is json error! msg:{0}, characterId:{1} data:{2}", message,
                    characterId, dataText);
            try {
                Object root = PayReports::ParseJson(data);
                const ObjectMap* answer = root.GetMap();
                if (!answer) return fail(C::IAS_ERROR_JSON_ERROR, jsonError);
                const Object& buyList = answer->at("buy_list");
                const ObjectList* items = buyList.GetList();
                if (!items) return fail(C::IAS_ERROR_JSON_ERROR, jsonError);
                // An empty buy_list counts as a failure with its own message, so a successful
                // answer on this path means the Pay service returned at least one item.
                if (items->empty()) {
                    return fail(C::IAS_ERROR_JSON_ERROR,
                                Fmt("Get ZEL product list is empty! msg:{0}, characterId:{1} data:{2}",
                                    message, characterId, dataText));
                }
                // ids goes to the store and entries is kept for the join. If two elements share
                // the cp_product "gem", ids holds "gem" twice, but entries holds only the later
                // element.
                std::vector<std::string> ids;
                ObjectMap entries;
                const auto collect = [&](const ObjectList& list) {
                    for (const Object& element : list) {
                        const ObjectMap* entry = element.GetMap();
                        // An element that isn't an object fails the whole list through the catch
                        // below, whereas one whose cp_product is empty or not a text is merely
                        // skipped.
                        if (!entry) throw std::invalid_argument("a buy list element is not an object");
                        const std::string* key = entry->at("cp_product").GetString();
                        if (!key || key->empty()) continue;
                        ids.push_back(*key);
                        entries.InsertOrAssign(*key, element);
                    }
                };
                collect(*items);
                // Subscriptions come in a list of their own, which is optional: missing, empty or
                // not a list, it is passed over. If the configuration replaced the iOS provider by
                // another name, this branch is not taken.
                if (provider == SDKPayV3Proxy::Provider::IOS) {
                    auto subscriptions = answer->find("subscription_buy_list");
                    if (subscriptions != answer->end() && subscriptions->second.GetList() &&
                        !subscriptions->second.GetList()->empty())
                        collect(*subscriptions->second.GetList());
                }
                // The aggregate provider needs no store query. Its items are kept in
                // AggregatePay::productList and go to the game unjoined. Because this precedes the
                // check for empty ids, items without a usable cp_product are still delivered here.
                if (provider == SDKPayV3Proxy::Provider::AGGREGATE) {
                    AggregatePay::productList() = *items;
                    if (callBack) callBack(C::IAS_SUCCESS, message, *items);
                    return;
                }
                // Reached when the buy list had items but none of them gave a usable cp_product,
                // so there is nothing to ask the store about.
                if (ids.empty()) {
                    return fail(C::IAS_ERROR_UNKNOWN_ERROR,
                                Fmt("Get ZEL product list is empty! msg:{0}, characterId：{1}, data:{2}",
                                    message, characterId, dataText));
                }
                Handle3rdGetProductList(
                    provider, ids, entries,
                    [callBack, data](C code, const std::string& text, const std::optional<ObjectList>& list) {
                        // The list arrives as const, so prices are filled in on a copy. The buy
                        // list text is parsed again here as a ZelProductList, the form that the
                        // price lookup needs; if that gives no catalogue, the joined list is
                        // passed on unfilled.
                        std::optional<ObjectList> joined = list;
                        if (joined) {
                            auto parsed = ZelProductList::Parse(Object(data.value_or("")));
                            if (const auto& catalogue = parsed.GetData())
                                InflateAll(*joined, *catalogue, [](Object& o) { return o.GetMap(); });
                        }
                        if (callBack) callBack(code, text, joined);
                    },
                    extension);
            } catch (const std::exception& e) {
                // Turns exceptions from parsing, reading or collecting into an ordinary failure
                // answer, so that the game still hears back. The exception text goes into the
                // message.
                fail(C::IAS_ERROR_JSON_ERROR,
                     Fmt("Exception get ZEL product list is json error! e:{0}, characterId:{1} data:{2}",
                         std::string(e.what()), characterId, dataText));
            }
        },
        characterId, productGroupName, countryCode);
}

// Asks the store channel for the ids, then joins its JSON answer with the buy list entries.
// paramList holds what is asked for and cpProductDict, keyed by the same ids, holds what the
// answers are joined to.
void SDKPayV3::Handle3rdGetProductList(const std::string& provider,
                                       const std::optional<std::vector<std::string>>& paramList,
                                       const std::optional<ObjectMap>& cpProductDict,
                                       GetProductListCallBack callback, const std::any& extension) {
    // A logged -1 means the argument was absent, while 0 means it was present but empty.
    Log(Fmt("Handle3rdGetProductList..provider: {0} count={1} length={2}", provider,
            paramList ? static_cast<int64_t>(paramList->size()) : int64_t{-1},
            cpProductDict ? static_cast<int64_t>(cpProductDict->size()) : int64_t{-1}));
    // Captures by value because a copy travels into the channel's callback, which can run after
    // this method has returned.
    const auto fail = [provider, callback](C code, const std::string& message) {
        if (callback) callback(code, message, std::nullopt);
        UploadGetProductListFailure("channel_gpl", code, message, provider);
    };
    try {
        ObjectList idList;
        if (paramList)
            for (const auto& id : *paramList) idList.push_back(Object(id));
        PayReports::SaveBatch("sdk_third_product_list", Qvn::TMiniJSON::Serialize(Object(idList)), provider);
        auto channel = SDKPayV3Proxy::P(provider);
        // The throw is caught at the end of this method, so a missing channel ends in the same
        // failure answer and reports as an exception from the channel call.
        if (!channel) throw std::runtime_error("no channel is registered for the provider");
        channel->ProductList(
            paramList.value_or(std::vector<std::string>{}),
            [provider, cpProductDict, callback, fail](C code, const std::string& message,
                                                      const std::any& data) {
                const std::optional<std::string> dataText = AnyText(data);
                PayReports::Upload("sdk_third_product_list_callback", CodeName(code),
                                   "third product list: " + V3SDKManager::Instance().AccountId(), provider,
                                   JsonForm(dataText));
                PayReports::SaveBatch(
                    "sdk_third_product_list_callback",
                    Fmt("code: {0}, message: {1}, data: {2}", CodeName(code), message, dataText.value_or("")),
                    provider);
                if (code != C::IAS_SUCCESS || !dataText || dataText->empty()) {
                    fail(code, Fmt("Fail parse ZEL 3rd product list. msg={0} data={1}", message,
                                   dataText.value_or("")));
                    return;
                }
                ObjectList result;
                // The try covers only parsing and joining. The success callback runs after it, so
                // an exception thrown by the game's code is not mistaken for a bad store answer.
                try {
                    Object parsed = Qvn::TMiniJSON::Deserialize(*dataText);
                    const ObjectList* storeEntries = parsed.GetList();
                    if (!storeEntries) throw std::invalid_argument("the store's answer is not a JSON array");
                    // The result follows the order of the store's answer and contains only
                    // products known to both sides. If a, b and c were asked for and the store
                    // answers c, a and x, the result is c, a.
                    for (const Object& storeEntry : *storeEntries) {
                        const ObjectMap* fields = storeEntry.GetMap();
                        const std::string id = PayReports::Member(fields, "product_id");
                        if (!cpProductDict) continue;
                        auto found = cpProductDict->find(id);
                        if (found == cpProductDict->end()) continue;
                        const ObjectMap* product = found->second.GetMap();
                        if (!product) {
                            Log("Fail parse pay product data while productData is null.");
                            continue;
                        }
                        // The join works on a copy, so the captured buy list entries don't change.
                        // The three price members are replaced by the store's, and the other
                        // members keep the Pay service's values.
                        ObjectMap joined = *product;
                        for (const char* key : {"formatted_price", "discount_price", "price_country"})
                            joined.InsertOrAssign(key, Object(PayReports::Member(fields, key)));
                        result.push_back(Object(std::move(joined)));
                    }
                } catch (const std::exception& e) {
                    fail(C::IAS_ERROR_JSON_ERROR,
                         Fmt("Exception parse ZEL 3rd product list. e={0} msg={1} data={2}",
                             std::string(e.what()), message, *dataText));
                    return;
                }
                // If no product matched, the answer is still a success with an empty list. The
                // newer path differs here: it leaves the list absent in that case.
                if (callback) callback(C::IAS_SUCCESS, message, result);
                PayReports::SaveBatch(
                    "cp_pay_get_product_list_callback",
                    Fmt("code: {0}, message: {1}, data: {2}", CodeName(C::IAS_SUCCESS), message, *dataText),
                    provider);
            },
            extension);
    } catch (const std::exception& e) {
        fail(C::IAS_ERROR_UNKNOWN_ERROR,
             Fmt("Exception get ZEL 3rd product list. e={0} provider={1}", std::string(e.what()), provider));
    }
}

// The newer path: the buy list is parsed into a ZelProductList, which goes to the store channel as
// a whole instead of a list of ids. Get3RdProductList does the join, and prices still missing are
// filled in just before the game's callback runs.
void SDKPayV3::GetProductsList(const std::optional<std::string>& providerIn,
                               OnSkuDetailsQueryResponse callBack,
                               const std::optional<std::string>& productGroupName, const std::any& extension,
                               const std::optional<std::string>& countryCode) {
    const std::string provider = providerIn.value_or("");
    const std::string group = productGroupName.value_or("");
    const std::string country = countryCode.value_or("");
    // Answers are posted to the main thread, including the refusals just below, which the older
    // path gives directly. The inner lambda owns its message, since the caller's text may be gone
    // by the time it runs.
    const auto answerOnMain = [callBack](C code, std::string message) {
        ThreadManager::RunInMainThread([callBack, code, message = std::move(message)] {
            if (callBack) callBack(code, message, std::nullopt);
        });
    };
    if (!SDKPayV3Proxy::P(provider)) {
        answerOnMain(C::PAY_CP_CHANNEL_NOT_EXIST, "Provider :" + provider + " not support!");
        return;
    }
    if (Utils::CommonUtil::Instance().IsApiInvokedTooQuick("PAY_V3_GetAllProductList_" + provider, 200)) {
        answerOnMain(C::IAS_IN_PROGRESS, std::string(Utils::GlobalUtil::sApiRequestInProgress));
        return;
    }
    PayReports::Upload("channel_gpl", "GetProductsList",
                       Fmt("Start GetProductsList.productGroupName={0} countryCode={1} extension={2}", group,
                           country, ExtensionText(extension)),
                       provider, "");
    // As in the older path, a product group replaces the provider in the request. The provider
    // name is otherwise sent unchanged, without the Android and iOS replacements made there.
    GetBuyList(
        SDKCore::ClientId(), IsBlank(group) ? provider : std::string(),
        [provider, group, country, callBack, extension, answerOnMain](
            bool success, const std::string& message, const std::optional<std::string>& data) {
            PayReports::Upload("sdk_pay_get_buy_list_callback", "GetBuyListCallback",
                               Fmt("Start GetProductsList. success: {0}, message: {1} productGroupName={2}",
                                   Bool(success), message, group) +
                                   " countryCode=" + country,
                               provider, data ? JsonForm(data) : std::string());
            // Failures at this stage reach the game as IAS_ERROR_UNKNOWN_ERROR, whatever code the
            // parser gave; the parser's reason survives only in the message text.
            const auto fail = [&](const std::string& text) {
                Log(text);
                answerOnMain(C::IAS_ERROR_UNKNOWN_ERROR, text);
                PayReports::Upload("zel_gpl", "IAS_ERROR_UNKNOWN_ERROR", text, provider, "");
            };
            if (!success) {
                fail(Fmt("Get ZEL all product list failed! msg:{0}, data:{1}", message, data.value_or("")));
                return;
            }
            auto parsed = ZelProductList::Parse(Object(data.value_or("")), provider);
            if (parsed.Code != C::IAS_SUCCESS || !parsed.GetData()) {
                fail(parsed.Message + " message=" + message + " data=" + data.value_or(""));
                return;
            }
            Log("To get provider all product list after ZEL list finish.");
            // The parse result ends with this callback, but the store may answer later. The shared
            // copy keeps the catalogue alive for the join and for the price filling that follows
            // it.
            auto catalogue = std::make_shared<ZelProductList>(*parsed.GetData());
            Get3RdProductList(catalogue, provider,
                              [callBack, catalogue](C code, const std::string& text,
                                                    const std::optional<std::vector<ObjectMap>>& list) {
                                  std::optional<std::vector<ObjectMap>> joined = list;
                                  if (joined)
                                      InflateAll(*joined, *catalogue, [](ObjectMap& m) { return &m; });
                                  if (callBack) callBack(code, text, joined);
                              });
        },
        CharacterId(), productGroupName, countryCode);
}

// Asks the channel for store entries and writes them into the matching catalogue entries, so the
// catalogue passed in is changed by the join. Results are posted to the main thread.
void SDKPayV3::Get3RdProductList(const std::shared_ptr<ZelProductList>& zelProductList,
                                 const std::string& provider, OnSkuDetailsQueryResponse callBack) {
    if (!zelProductList) {
        Log("Fail get product list from 3rd while zel product list null.provider=" + provider);
        return;
    }
    const auto answerOnMain = [callBack](C code, std::string message,
                                         std::optional<std::vector<ObjectMap>> list) {
        ThreadManager::RunInMainThread(
            [callBack, code, message = std::move(message), list = std::move(list)] {
                if (callBack) callBack(code, message, list);
            });
    };
    try {
        Log("To get product list from 3rd.provider=" + provider);
        auto channel = SDKPayV3Proxy::P(provider);
        if (!channel) throw std::runtime_error("no channel is registered for the provider");
        // The channel receives only a raw pointer. The callback's captured shared pointer keeps
        // the catalogue alive for as long as the channel holds that callback.
        channel->ProductList(
            zelProductList.get(),
            [zelProductList, provider, answerOnMain](
                C code, const std::string& message,
                const std::optional<std::vector<ObjectMap>>& storeEntries) {
                if (code != C::IAS_SUCCESS || !storeEntries) {
                    const std::string text =
                        Fmt("Get 3rd product list failed: code={0} message={1}", CodeName(code), message);
                    Log(text);
                    answerOnMain(code, text, std::nullopt);
                    PayReports::Upload("channel_gpl", CodeName(code), text, provider, "");
                    return;
                }
                ObjectList entries;
                for (const auto& entry : *storeEntries) entries.push_back(Object(entry));
                PayReports::Upload("channel_gpl", CodeName(code),
                                   "third product list: " + V3SDKManager::Instance().AccountId(), provider,
                                   Qvn::TMiniJSON::Serialize(Object(std::move(entries))));
                // The list is created on the first match, so a successful answer without any known
                // product reaches the game with no list instead of an empty one.
                std::optional<std::vector<ObjectMap>> result;
                for (const auto& entry : *storeEntries) {
                    // Subscriptions are searched before one-time products, so an id present in
                    // both maps yields the subscription entry, and only that entry is updated.
                    auto found = InflateProductInfo(&zelProductList->SubscriptionProductList(), &entry);
                    if (!found) found = InflateProductInfo(&zelProductList->InAppProductList(), &entry);
                    if (!found) continue;
                    if (!result) result.emplace();
                    result->push_back(std::move(*found));
                }
                answerOnMain(code, message, std::move(result));
            },
            std::any());
    } catch (const std::exception& e) {
        // Handles a missing channel and whatever the channel throws while the query is being
        // started. An exception from a callback that the channel runs later does not arrive here.
        const std::string text = Fmt("Exception get 3rd product list: {0}", std::string(e.what()));
        Log(text);
        answerOnMain(C::IAS_ERROR_UNKNOWN_ERROR, text, std::nullopt);
        PayReports::Upload("channel_gpl", "IAS_ERROR_UNKNOWN_ERROR", text, provider, "");
    }
}

}  // namespace Zel
