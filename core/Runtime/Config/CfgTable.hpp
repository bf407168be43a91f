#pragma once
// The decoded rows of one config table file: a key-to-row map that enumerates in
// insertion order (rows are only ever added), with the status the recycler tracks.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Qvn::Cfg {

enum class CfgTableStatus : int32_t { InUse = 0, NotInUse = 1, DontRelease = 2 };

class ICfgStatus {
public:
    virtual ~ICfgStatus() = default;
    virtual CfgTableStatus GetStatus() const = 0;
    virtual void SetStatus(CfgTableStatus status) = 0;
    virtual const std::string& TableName() const = 0;
};

// "Ns.Sub.Name" for Ns::Sub::Name (template arguments kept as written).
template <class T>
std::string FullTypeName() {
    std::string_view name = __PRETTY_FUNCTION__;
    constexpr std::string_view key = "T = ";
    auto start = name.find(key);
    if (start == std::string_view::npos) return std::string(name);
    start += key.size();
    std::string out(name.substr(start, name.find_first_of(";]", start) - start));
    for (size_t pos; (pos = out.find("::")) != std::string::npos;) out.replace(pos, 2, ".");
    return out;
}

template <class TKey, class TValue>
class CfgTable : public ICfgStatus {
public:
    using Row = std::shared_ptr<TValue>;

    explicit CfgTable(std::string tableName) : m_TableName(std::move(tableName)) {}

    CfgTableStatus GetStatus() const override { return m_Status; }
    void SetStatus(CfgTableStatus status) override { m_Status = status; }
    const std::string& TableName() const override { return m_TableName; }

    size_t Count() const { return m_Order.size(); }
    bool ContainsKey(const TKey& key) const { return m_Map.find(key) != m_Map.end(); }
    // The row, or null.
    Row Find(const TKey& key) const {
        auto it = m_Map.find(key);
        return it == m_Map.end() ? nullptr : it->second;
    }
    bool TryGetValue(const TKey& key, Row& row) const {
        auto it = m_Map.find(key);
        if (it == m_Map.end()) return false;
        row = it->second;
        return true;
    }
    // Adds a row under a new key; a key that is present throws std::invalid_argument.
    void Add(const TKey& key, Row row) {
        auto [it, added] = m_Map.emplace(key, std::move(row));
        if (!added) throw std::invalid_argument("An item with the same key has already been added.");
        m_Order.push_back(it->first);
    }
    void Reserve(size_t n) {
        m_Map.reserve(n);
        m_Order.reserve(n);
    }

    // Keys and rows in insertion order.
    const std::vector<TKey>& Keys() const { return m_Order; }
    template <class F>
    void ForEachRow(F&& f) const {
        for (const auto& key : m_Order) f(key, m_Map.find(key)->second);
    }

private:
    std::unordered_map<TKey, Row> m_Map;
    std::vector<TKey> m_Order;
    CfgTableStatus m_Status = CfgTableStatus::InUse;
    std::string m_TableName;
};

}  // namespace Qvn::Cfg
