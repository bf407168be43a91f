/*
 * Keeps texts under 32-bit indices and looks them up either way. Add gets an index from
 * CalculateHash, either a hash of the text or the next free number, and Store puts the pair in
 * m_Order, with m_Table mapping the index to its position there. Lookups by index go through
 * m_Table; lookups by text go through a reverse table built the first time it is needed.
 */
#include "resources/Runtime/Utility/HashTable.hpp"

#include <algorithm>

#include "resources/Runtime/Utility/BundleUtility.hpp"

namespace Qvn::ResourceManagement {

HashTable::HashTable(bool caseSensitive, bool complexHash) : HashTable(0, caseSensitive, complexHash) {}

HashTable::HashTable(int32_t capacity, bool caseSensitive, bool complexHash)
    : m_CaseSensitive(caseSensitive), m_ComplexHash(complexHash) {
    // A capacity is only a hint; a hostile one must not reserve memory.
    m_Table.reserve(static_cast<size_t>(std::clamp<int32_t>(capacity, 0, 1 << 20)));
    Add(std::string_view());
}

HashTable::Reverse& HashTable::ReverseTable() const {
    if (!m_ReverseTable) {
        m_ReverseTable = std::make_unique<Reverse>();
        for (const auto& [index, text] : m_Order) {
            // Add(hash, str) can put one text under two indices; the reverse table has room for
            // one, so building it then throws.
            if (!m_ReverseTable->emplace(text, index).second)
                throw std::invalid_argument("An item with the same key has already been added. Key: " + text);
        }
    }
    return *m_ReverseTable;
}

int32_t HashTable::CalculateHash(std::string_view input) {
    if (m_ComplexHash) return BundleUtility::CalculateHash(input, m_CaseSensitive);
    Reverse& rev = ReverseTable();
    auto it = rev.find(input);
    if (it != rev.end()) return it->second;
    int32_t index = m_NextHash;
    // The number is used up only after the insert succeeded, and asking again for the same text
    // finds it above.
    rev.emplace(std::string(input), index);
    ++m_NextHash;
    return index;
}

void HashTable::Store(int32_t index, std::string_view str) {
    auto it = m_Table.find(index);
    if (it != m_Table.end()) {
        // Adding (7, "a") twice keeps one entry; (7, "b") after it throws.
        const std::string& held = m_Order[it->second].second;
        if (held == str) return;
        throw HashConflictError("HashTable add failed: " + std::string(str) + ", hash conflict with '" +
                                held + "'");
    }
    // Appending to a deque moves no existing entry and nothing here erases one, so pointers from
    // Get stay good across later adds.
    m_Order.emplace_back(index, std::string(str));
    m_Table.emplace(index, m_Order.size() - 1);
}

void HashTable::Add(std::string_view str) { Store(CalculateHash(str), str); }

void HashTable::Add(int32_t hash, std::string_view str) { Store(hash, str); }

const std::string* HashTable::Get(int32_t index) const {
    auto it = m_Table.find(index);
    return it == m_Table.end() ? nullptr : &m_Order[it->second].second;
}

bool HashTable::Get(int32_t index, std::string& text) const {
    const std::string* s = Get(index);
    if (!s) return false;
    text = *s;
    return true;
}

bool HashTable::Get(std::string_view text, int32_t& index) const {
    Reverse& rev = ReverseTable();
    auto it = rev.find(text);
    if (it == rev.end()) return false;
    index = it->second;
    return true;
}

const std::string& HashTable::operator[](int32_t index) const {
    const std::string* s = Get(index);
    if (!s) throw HashNotFoundError("Hash not found: '" + std::to_string(index) + "'");
    return *s;
}

int32_t HashTable::operator[](std::string_view text) const {
    int32_t index = 0;
    if (!Get(text, index)) throw HashNotFoundError("Hash value not found: '" + std::string(text) + "'");
    return index;
}

}  // namespace Qvn::ResourceManagement
