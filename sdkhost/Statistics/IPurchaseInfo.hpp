/*
 * Offers a purchase report as an abstract set of getters, with a plain struct that answers them
 * from its own public fields. A caller fills the fields and passes the struct on as the interface,
 * and each getter returns its field unchecked and unchanged.
 */
#pragma once
// What a purchase report carries, for the statistics facade and the vendors' wrappers.

#include <cstdint>
#include <string>

namespace Qvn {

class IPurchaseInfo {
public:
    // Virtual, so deleting a report through an interface pointer also destroys the strings of the
    // derived object.
    virtual ~IPurchaseInfo() = default;
    virtual bool IsOldUser() const = 0;
    virtual std::string Name() const = 0;
    virtual float Price() const = 0;
    virtual std::string Currency() const = 0;
    virtual std::string ProductType() const = 0;
    virtual std::string ProductId() const = 0;
    virtual int32_t ItemCount() const = 0;
    virtual std::string Provider() const = 0;
    virtual std::string OrderID() const = 0;
};

// A plain report, for callers that have the values at hand.
struct PurchaseInfo final : IPurchaseInfo {
    bool m_IsOldUser = false;
    std::string m_Name;
    // A float holds 19.99 as about 19.9899998, so round when printing and avoid exact comparison.
    float m_Price = 0;
    std::string m_Currency, m_ProductType, m_ProductId;
    int32_t m_ItemCount = 0;
    std::string m_Provider, m_OrderID;

    bool IsOldUser() const override { return m_IsOldUser; }
    std::string Name() const override { return m_Name; }
    float Price() const override { return m_Price; }
    std::string Currency() const override { return m_Currency; }
    std::string ProductType() const override { return m_ProductType; }
    std::string ProductId() const override { return m_ProductId; }
    int32_t ItemCount() const override { return m_ItemCount; }
    std::string Provider() const override { return m_Provider; }
    std::string OrderID() const override { return m_OrderID; }
};

}  // namespace Qvn
