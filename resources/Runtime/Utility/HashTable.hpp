#pragma once
// The string pool of the manifest files: a two-way map between 32-bit indices and texts.
// Sequential mode numbers texts 0, 1, 2, ... in order of first use; hashed mode uses the
// 32-bit string hash of BundleUtility. The empty text is always present (index 0 in
// sequential mode, 3 in hashed mode). Failures throw; the table logs nothing.

#include <cstdint>
#include <deque>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace Qvn::ResourceManagement {

// "HashTable add failed: ..." (an index already held by another text).
class HashConflictError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// "Hash not found: '7'" / "Hash value not found: 'x'".
class HashNotFoundError : public std::out_of_range {
public:
    using std::out_of_range::out_of_range;
};

class HashTable {
public:
    using Entry = std::pair<const int32_t, std::string>;

    HashTable(bool caseSensitive, bool complexHash);
    HashTable(int32_t capacity, bool caseSensitive, bool complexHash);

    int32_t Count() const { return static_cast<int32_t>(m_Table.size()); }
    // The index a text gets; in sequential mode this reserves the next index for a new
    // text even when it is never added.
    int32_t CalculateHash(std::string_view input);
    void Add(std::string_view str);
    void Add(int32_t hash, std::string_view str);

    const std::string* Get(int32_t index) const;
    bool Get(int32_t index, std::string& text) const;
    bool Get(std::string_view text, int32_t& index) const;

    // Throws HashNotFoundError.
    const std::string& operator[](int32_t index) const;
    int32_t operator[](std::string_view text) const;

    auto begin() const { return m_Order.begin(); }
    auto end() const { return m_Order.end(); }

private:
    struct SvHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };
    struct SvEq {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const noexcept { return a == b; }
    };
    using Reverse = std::unordered_map<std::string, int32_t, SvHash, SvEq>;

    void Store(int32_t index, std::string_view str);
    Reverse& ReverseTable() const;

    int32_t m_NextHash = 0;
    std::deque<Entry> m_Order;                        // forward table, insertion order
    std::unordered_map<int32_t, size_t> m_Table;      // index -> position in m_Order
    mutable std::unique_ptr<Reverse> m_ReverseTable;  // built on first need
    bool m_CaseSensitive;
    bool m_ComplexHash;
};

}  // namespace Qvn::ResourceManagement
