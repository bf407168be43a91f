#pragma once
// The Pay service's buy list of one provider, parsed: in-app products and subscriptions,
// each keyed by the game's product key ("cp_product") in first-insertion order.

#include <optional>
#include <string>

#include "sdk/channel/SDKPayV3Proxy.hpp"
#include "sdk/core/Results/Reply.hpp"
#include "sdk/core/Results/TextForm.hpp"

namespace Zel {

class ZelProductList;
using ZelProductListResult = Result<SDKPayV3ErrorCode, std::optional<ZelProductList>>;

class ZelProductList {
public:
    // Never throws: every failure is a code and a message, with the catalogue built so far
    // where there is one. `provider` and `extension` are not read.
    static ZelProductListResult Parse(const Object& zelProductListObj, const std::string& provider = {},
                                      const Object& extension = {});

    // The entry under `productId`; nullptr when the id or the map is absent or the key missing.
    const Object* FindInAppProduct(const std::optional<std::string>& productId) const;
    const Object* FindSubscriptionProduct(const std::optional<std::string>& productId) const;
    // The in-app entry, else the subscription entry.
    const Object* FindProduct(const std::optional<std::string>& productId) const;
    // FindProduct's entry when it is a map.
    const ObjectMap* FindProductDict(const std::optional<std::string>& productId) const;

    const std::optional<ObjectMap>& InAppProductList() const { return m_InAppProductList; }
    std::optional<ObjectMap>& InAppProductList() { return m_InAppProductList; }
    void SetInAppProductList(std::optional<ObjectMap> list) { m_InAppProductList = std::move(list); }
    const std::optional<ObjectMap>& SubscriptionProductList() const { return m_SubscriptionProductList; }
    std::optional<ObjectMap>& SubscriptionProductList() { return m_SubscriptionProductList; }
    void SetSubscriptionProductList(std::optional<ObjectMap> list) {
        m_SubscriptionProductList = std::move(list);
    }

private:
    std::optional<ObjectMap> m_InAppProductList;
    std::optional<ObjectMap> m_SubscriptionProductList;
};

}  // namespace Zel
