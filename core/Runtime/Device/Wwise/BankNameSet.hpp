#pragma once
// A set of bank names that keeps the order the names were added in (the order the tables
// store them): dependencies are loaded, counted and joined in that order. Small sets, so a
// linear search is enough.

#include <algorithm>
#include <concepts>
#include <initializer_list>
#include <iterator>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace Qvn::Wwise {

class BankNameSet {
public:
    using key_type = std::string;
    using value_type = std::string;
    using const_iterator = std::vector<std::string>::const_iterator;
    using iterator = const_iterator;

    BankNameSet() = default;
    BankNameSet(std::initializer_list<std::string> names) {
        for (const auto& n : names) insert(n);
    }
    // Any range of names, in its own order (a sorted set gives sorted order).
    template <class Range>
    requires(!std::same_as<std::remove_cvref_t<Range>, BankNameSet>) && requires(const Range& r) {
        std::string(*std::begin(r));
    }
    BankNameSet(const Range& names) {  // NOLINT: converts as the container it replaces did
        for (const auto& n : names) insert(std::string(n));
    }

    std::pair<const_iterator, bool> insert(std::string name) {
        auto it = std::find(m_names.begin(), m_names.end(), name);
        if (it != m_names.end()) return {it, false};
        m_names.push_back(std::move(name));
        return {std::prev(m_names.cend()), true};
    }
    bool contains(const std::string& name) const {
        return std::find(m_names.begin(), m_names.end(), name) != m_names.end();
    }
    const_iterator begin() const { return m_names.begin(); }
    const_iterator end() const { return m_names.end(); }
    size_t size() const { return m_names.size(); }
    bool empty() const { return m_names.empty(); }
    void clear() { m_names.clear(); }

    // Same names in the same order.
    friend bool operator==(const BankNameSet&, const BankNameSet&) = default;

private:
    std::vector<std::string> m_names;
};

}  // namespace Qvn::Wwise
