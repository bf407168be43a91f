#pragma once
// The address book of a bundle manifest: per group key (a variant), a map from short
// addresses to asset paths. Key comparisons are chosen at construction (ordinal, or
// ordinal ignoring case); groups the book creates take the book's comparison.

#include <memory>
#include <string>
#include <string_view>

#include "resources/Runtime/Utility/OrderedStringMap.hpp"

namespace Qvn::ResourceManagement {

class AddressableNames : public OrderedStringMap<std::string> {
public:
    explicit AddressableNames(bool ignoreCase = false) : OrderedStringMap<std::string>(ignoreCase) {}
    // Every entry of other set into this map (other's path wins); nothing for null or self.
    void Merge(const AddressableNames* other) {
        if (!other || other == this) return;
        for (const auto& [address, path] : *other) Set(address, path);
    }
};

class Address {
public:
    using Groups = OrderedStringMap<std::shared_ptr<AddressableNames>>;

    explicit Address(bool ignoreCase = false) : m_groups(ignoreCase) {}

    bool IgnoreCase() const { return m_groups.IgnoreCase(); }
    // The asset path, or nothing when the group or the address is missing.
    const std::string* Get(std::string_view key, std::string_view address) const {
        const auto* group = m_groups.Find(key);
        return group && *group ? (*group)->Find(address) : nullptr;
    }
    void Add(std::string_view key, std::string_view address, std::string path) {
        GetOrCreate(key).Set(address, std::move(path));
    }
    void Merge(const Address* other) {
        if (!other || other == this) return;
        for (const auto& [key, group] : other->m_groups) GetOrCreate(key).Merge(group.get());
    }
    AddressableNames& GetOrCreate(std::string_view key) {
        if (auto* g = m_groups.Find(key); g && *g) return **g;
        return *m_groups.Set(key, std::make_shared<AddressableNames>(IgnoreCase()));
    }
    // Takes a group map over as it is (shared, keeping its own comparison); throws
    // std::invalid_argument when an equal key is present.
    void AddGroup(std::string_view key, std::shared_ptr<AddressableNames> group) {
        m_groups.Add(key, std::move(group));
    }
    const std::shared_ptr<AddressableNames>* FindGroup(std::string_view key) const {
        return m_groups.Find(key);
    }
    bool RemoveAddress(std::string_view key, std::string_view address) {
        auto* g = m_groups.Find(key);
        return g && *g && (*g)->Remove(address);
    }

    size_t size() const { return m_groups.size(); }
    void Clear() { m_groups.Clear(); }
    auto begin() const { return m_groups.begin(); }
    auto end() const { return m_groups.end(); }

private:
    Groups m_groups;
};

}  // namespace Qvn::ResourceManagement
