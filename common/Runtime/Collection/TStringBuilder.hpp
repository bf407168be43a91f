#pragma once
// A growable UTF-16 text buffer for building short texts without garbage: appends write
// straight into the storage, and ToString() hands out a checked view instead of a copy.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/Runtime/Collection/ArgumentErrors.hpp"

namespace Qvn {

class TStringBuilder;

// A view of a builder's text. It stays usable only while the builder is unchanged: any
// later append, clear, growth or re-acquisition makes every access throw
// std::logic_error instead of reading stale storage. A builder owned through a
// shared_ptr (every builder of the cache) is kept alive by its views.
class TStringView {
public:
    TStringView() = default;

    bool IsValid() const;
    std::u16string_view View() const;
    operator std::u16string_view() const { return View(); }
    size_t size() const { return View().size(); }
    bool empty() const { return View().empty(); }
    // Copies, independent of the builder.
    std::u16string str() const { return std::u16string(View()); }
    std::string Utf8() const;

    friend bool operator==(const TStringView& a, std::u16string_view b) { return a.View() == b; }

private:
    friend class TStringBuilder;
    TStringView(const TStringBuilder* owner, std::shared_ptr<const TStringBuilder> keepAlive,
                uint64_t generation)
        : m_Owner(owner), m_KeepAlive(std::move(keepAlive)), m_Generation(generation) {}

    const TStringBuilder* m_Owner = nullptr;
    std::shared_ptr<const TStringBuilder> m_KeepAlive;
    uint64_t m_Generation = 0;
};

class TStringBuilder : public std::enable_shared_from_this<TStringBuilder> {
public:
    static constexpr int DefaultCapacity = 16;
    static constexpr char16_t FillChar = u' ';
    static constexpr unsigned FloatAccuracy = 3;
    static constexpr int FloatMaxAccuracy = 7;
    static constexpr unsigned DoubleAccuracy = 9;
    static constexpr int DoubleMaxAccuracy = 15;
    static constexpr int WarningCapacity = 8096;

    // Argument errors throw ArgumentOutOfRangeException and change nothing.
    explicit TStringBuilder(int capacity);
    TStringBuilder(std::u16string_view value, int capacity);
    explicit TStringBuilder(std::u16string_view value);
    TStringBuilder(std::u16string_view value, int startIndex, int length, int capacity);
    TStringBuilder(const TStringBuilder&) = delete;
    TStringBuilder& operator=(const TStringBuilder&) = delete;

    int Size() const { return m_Size; }
    int Capacity() const { return m_Capacity; }
    void Clear();
    // The current text as a checked view (see TStringView); str() copies.
    TStringView ToString() const;
    std::u16string str() const { return m_Buffer.substr(0, static_cast<size_t>(m_Size)); }
    // Gives the builder back to the calling thread's cache (strict: ignored when the
    // cache did not hand it out).
    void Dispose();
    void EnsureCapacity(int capacity);

    TStringBuilder& Append(char16_t value);
    // An ASCII character as one unit.
    TStringBuilder& Append(char value) {
        return Append(static_cast<char16_t>(static_cast<unsigned char>(value)));
    }
    TStringBuilder& Append(std::u16string_view value);
    TStringBuilder& Append(const char16_t* value) {
        return value ? Append(std::u16string_view(value)) : *this;
    }
    TStringBuilder& Append(std::u16string_view value, int startIndex, int length);
    // UTF-8 text, converted to UTF-16 units on the way in.
    TStringBuilder& Append(std::string_view utf8);
    TStringBuilder& Append(const char* utf8) { return utf8 ? Append(std::string_view(utf8)) : *this; }
    TStringBuilder& Append(bool value);
    TStringBuilder& Append(int64_t value);
    TStringBuilder& Append(int32_t value) { return Append(static_cast<int64_t>(value)); }
    TStringBuilder& Append(uint8_t value);
    // Fixed-point text, fraction digits cut (not rounded) and trailing zeros trimmed.
    TStringBuilder& Append(float value, unsigned precision = FloatAccuracy, bool trimZero = true);
    TStringBuilder& Append(double value, unsigned precision = DoubleAccuracy, bool trimZero = true);

private:
    friend class TStringView;
    void Init(std::u16string_view value, int capacity);
    void Grow(int needed);
    void Changed() { ++m_Generation; }
    template <class F>
    TStringBuilder& AppendFloating(F value, unsigned precision, bool trimZero, int maxAccuracy);
    void AppendDigits(uint64_t magnitude, int digits);

    std::u16string m_Buffer;
    int m_Capacity = 0;
    int m_Size = 0;
    uint64_t m_Generation = 0;
};

}  // namespace Qvn
