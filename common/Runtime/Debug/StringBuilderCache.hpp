#pragma once
// A small pool of reusable text builders for short texts (log lines, hierarchy paths,
// digests). Capacities count UTF-16 units, as the pool's limits are defined in them.
// Each thread has its own pool: builders may be taken on workers without a lock.

#include <charconv>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace Qvn {

// A growable UTF-8 text with a logical capacity in UTF-16 units. An append that does not fit
// grows the capacity as the platform's builder does (by a block as long as the text so far,
// at most 8000 units, or longer when the append needs it), so a pool's size limit applies
// to the same builders.
class StringBuilder {
public:
    explicit StringBuilder(int capacity = 16);

    int Capacity() const { return m_Capacity; }
    // Length in UTF-16 units.
    int Length() const { return m_Length; }
    void Clear();
    // Exactly `capacity` when that is more than now.
    void EnsureCapacity(int capacity);

    StringBuilder& Append(std::string_view text);
    StringBuilder& Append(const char* text) { return Append(std::string_view(text ? text : "")); }
    StringBuilder& Append(char c) { return Append(std::string_view(&c, 1)); }
    template <class I>
    requires(std::is_integral_v<I> && !std::is_same_v<I, bool> &&
             !std::is_same_v<I, char>) StringBuilder& Append(I value) {
        char digits[24];
        auto result = std::to_chars(digits, digits + sizeof digits, value);
        return Append(std::string_view(digits, static_cast<size_t>(result.ptr - digits)));
    }
    StringBuilder& Append(bool value) { return Append(value ? "True" : "False"); }

    // The text, copied.
    std::string ToString() const { return m_Text; }
    // The text in place; valid until the builder changes.
    const std::string& Text() const { return m_Text; }

private:
    void Grow(int needed);

    std::string m_Text;
    int m_Capacity = 16;
    int m_Length = 0;
};

using StringBuilderPtr = std::shared_ptr<StringBuilder>;

class StringBuilderCache {
public:
    static constexpr int MAX_BUFFER_SIZE = 512;
    static constexpr int MAX_BUILDER_COUNT = 5;

    // An empty builder of at least `capacity`, from the pool when one fits.
    static StringBuilderPtr Acquire(int capacity = 256);
    // Gives a builder back. A builder the pool did not hand out is adopted unless
    // bStrictCheck is set. Throws std::invalid_argument for a null builder.
    static void Release(const StringBuilderPtr& sb, bool bStrictCheck = false);
    static std::string GetContentAndRelease(const StringBuilderPtr& strBuilder);
    static std::string GetStringAndRelease(const StringBuilderPtr& sb);
    static StringBuilderPtr StartAppend(std::string_view src);
    // Exchanges two list entries; false (and no check) when src equals dest. Throws
    // std::out_of_range for two different positions of which one is outside the list.
    static bool Swap(int src, int dest);

    // Inspection of the calling thread's pool.
    static int UsedCount();
    static int BuilderCount();
    static const StringBuilder* BuilderAt(int index);
};

}  // namespace Qvn
