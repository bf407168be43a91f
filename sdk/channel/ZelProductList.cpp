#include "sdk/channel/ZelProductList.hpp"

#include <stdexcept>

#include "common/Runtime/Utils/TMiniJSON.hpp"
#include "engine/Text/Format.hpp"
#include "sdk/core/Utils/LogUtil.hpp"

namespace Zel {
namespace {

const Object* FindIn(const std::optional<ObjectMap>& map, const std::optional<std::string>& productId) {
    if (!productId || !map) return nullptr;
    auto it = map->find(*productId);
    return it == map->end() ? nullptr : &it->second;
}

// Fills `target` from the array under `member`, when there is one. Throws on an element
// that is not an object or has no "cp_product": the caller turns that into a result.
void ReadArray(const ObjectMap& root, const char* member, std::optional<ObjectMap>& target) {
    auto it = root.find(member);
    if (it == root.end()) return;
    const ObjectList* list = it->second.GetList();
    if (!list) return;
    target.emplace();
    for (size_t i = 0; i < list->size(); ++i) {
        const ObjectMap* entry = (*list)[i].GetMap();
        if (!entry) {
            throw std::runtime_error(std::string(member) + "[" + std::to_string(i) + "] is not an object");
        }
        auto key = entry->find("cp_product");
        if (key == entry->end()) {
            throw std::runtime_error(std::string(member) + "[" + std::to_string(i) + "] has no cp_product");
        }
        const std::string* cpProduct = key->second.GetString();
        if (!cpProduct || cpProduct->empty()) continue;
        target->InsertOrAssign(*cpProduct, Object(*entry));
    }
}

}  // namespace

ZelProductListResult ZelProductList::Parse(const Object& zelProductListObj, const std::string&,
                                           const Object&) {
    std::optional<std::string> text = TextForm(zelProductListObj);
    if (!text || IsBlank(*text)) {
        return ZelProductListResult(SDKPayV3ErrorCode::IAS_ERROR_UNKNOWN_ERROR,
                                    "Parse ZEL product list failed! Zel product list is null.", std::nullopt);
    }
    ZelProductList catalogue;
    try {
        Object root = Qvn::TMiniJSON::Deserialize(*text);
        if (const ObjectMap* map = root.GetMap()) {
            ReadArray(*map, "subscription_buy_list", catalogue.m_SubscriptionProductList);
            ReadArray(*map, "buy_list", catalogue.m_InAppProductList);
        }
    } catch (const std::exception& e) {
        return ZelProductListResult(
            SDKPayV3ErrorCode::IAS_ERROR_JSON_ERROR,
            Engine::Format("Exception parse ZEL product list is json error! e:{0}, data:{1}", e.what(),
                           *text),
            std::move(catalogue));
    }
    const auto& inApp = catalogue.m_InAppProductList;
    const auto& subscriptions = catalogue.m_SubscriptionProductList;
    if (!inApp && !subscriptions) {
        return ZelProductListResult(SDKPayV3ErrorCode::IAS_ERROR_JSON_ERROR,
                                    "Get ZEL product list is json error!", std::move(catalogue));
    }
    if (inApp && subscriptions && inApp->empty() && subscriptions->empty()) {
        return ZelProductListResult(SDKPayV3ErrorCode::IAS_ERROR_JSON_ERROR, "Get ZEL product list is empty!",
                                    std::move(catalogue));
    }
    return ZelProductListResult(SDKPayV3ErrorCode::IAS_SUCCESS, "success", std::move(catalogue));
}

const Object* ZelProductList::FindInAppProduct(const std::optional<std::string>& productId) const {
    return FindIn(m_InAppProductList, productId);
}

const Object* ZelProductList::FindSubscriptionProduct(const std::optional<std::string>& productId) const {
    return FindIn(m_SubscriptionProductList, productId);
}

const Object* ZelProductList::FindProduct(const std::optional<std::string>& productId) const {
    if (const Object* entry = FindInAppProduct(productId)) return entry;
    return FindSubscriptionProduct(productId);
}

const ObjectMap* ZelProductList::FindProductDict(const std::optional<std::string>& productId) const {
    try {
        const Object* entry = FindProduct(productId);
        return entry ? entry->GetMap() : nullptr;
    } catch (const std::exception& e) {
        if (auto* log = Utils::LogUtil::I()) {
            log->Log(std::string("Exception find product dict.e=") + e.what() +
                     " productId=" + productId.value_or(""));
        }
        return nullptr;
    }
}

}  // namespace Zel
