/*
 * Measures UTF-8 text builders in UTF-16 units and recycles them through a list kept per thread.
 * The list is split by usedCount: entries before it count as handed out, and Acquire searches
 * those from it on. Acquire and Release move a builder across that border by swapping it to the
 * edge and changing the count, so entries change position but are not erased.
 */
#include "common/Runtime/Debug/StringBuilderCache.hpp"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace Qvn {

namespace {

// UTF-16 units of a UTF-8 text: one per lead byte, two for a four-byte sequence.
int Utf16Units(std::string_view text) {
    int units = 0;
    // Each byte is judged on its own, so a character split over two appends still adds up. One
    // ASCII letter, one two-byte and one four-byte character give 1 + 1 + 2 = 4 units.
    for (unsigned char c : text) {
        if ((c & 0xC0) != 0x80) ++units;
        if (c >= 0xF0) ++units;
    }
    return units;
}

struct Pool {
    std::vector<StringBuilderPtr> builders;
    int usedCount = 0;

    Pool() {
        builders.reserve(StringBuilderCache::MAX_BUILDER_COUNT);
        builders.push_back(std::make_shared<StringBuilder>(256));
    }

    int Size() const { return static_cast<int>(builders.size()); }

    void SwapAt(int a, int b) {
        if (a != b) std::swap(builders[static_cast<size_t>(a)], builders[static_cast<size_t>(b)]);
    }

    int IndexOf(const StringBuilder* sb) const {
        for (int i = 0; i < Size(); ++i) {
            if (builders[static_cast<size_t>(i)].get() == sb) return i;
        }
        return -1;
    }
};

Pool& ThreadPool() {
    // Built at the thread's first use with one free builder. A builder released on another thread
    // is not in that thread's list and counts as foreign there.
    thread_local Pool pool;
    return pool;
}

}  // namespace

StringBuilder::StringBuilder(int capacity) : m_Capacity(std::max(capacity, 0)) {
    m_Text.reserve(static_cast<size_t>(m_Capacity));
}

void StringBuilder::Clear() {
    m_Text.clear();
    m_Length = 0;
}

void StringBuilder::EnsureCapacity(int capacity) {
    if (capacity <= m_Capacity) return;
    m_Capacity = capacity;  // an explicit request gives exactly that capacity
    m_Text.reserve(static_cast<size_t>(m_Capacity));
}

// Growth by an append, as the platform's builder grows: one new block at least as long as
// the text so far (at most 8000 units) and long enough for what did not fit.
void StringBuilder::Grow(int needed) {
    if (needed <= m_Capacity) return;
    constexpr int kMaxBlock = 8000;
    // From capacity 256, a need of 300 gives max(44, 256) and so 512, while a need of 600 gives
    // max(344, 256) and so exactly 600.
    const int64_t block = std::max<int64_t>(needed - m_Capacity, std::min(m_Capacity, kMaxBlock));
    m_Capacity = static_cast<int>(std::min<int64_t>(int64_t{m_Capacity} + block, INT32_MAX));
    m_Text.reserve(static_cast<size_t>(m_Capacity));
}

StringBuilder& StringBuilder::Append(std::string_view text) {
    const int units = Utf16Units(text);
    // Tested before anything changes, and by subtraction so that the sum cannot overflow.
    if (units > INT32_MAX - m_Length) throw std::length_error("StringBuilder: text too long");
    Grow(m_Length + units);
    m_Text.append(text);
    m_Length += units;
    return *this;
}

StringBuilderPtr StringBuilderCache::Acquire(int capacity) {
    Pool& pool = ThreadPool();
    for (int i = pool.usedCount; i < pool.Size(); ++i) {
        const auto& candidate = pool.builders[static_cast<size_t>(i)];
        if (candidate && candidate->Capacity() >= capacity) {
            // Cleared before the swap, because candidate refers to slot i, which may hold a
            // different builder afterwards.
            candidate->Clear();
            pool.SwapAt(i, pool.usedCount);
            return pool.builders[static_cast<size_t>(pool.usedCount++)];
        }
    }
    auto made = std::make_shared<StringBuilder>(capacity);
    if (capacity <= MAX_BUFFER_SIZE && pool.Size() < MAX_BUILDER_COUNT) {
        pool.builders.push_back(made);
        // The new entry moves to the border: [A, B, C] with usedCount 1 becomes [A, D, C, B] with
        // usedCount 2.
        pool.SwapAt(pool.Size() - 1, pool.usedCount);
        ++pool.usedCount;
    }
    return made;
}

void StringBuilderCache::Release(const StringBuilderPtr& sb, bool bStrictCheck) {
    if (!sb) throw std::invalid_argument("StringBuilderCache::Release: sb is null");
    if (sb->Capacity() > MAX_BUFFER_SIZE) return;
    Pool& pool = ThreadPool();
    const int index = pool.IndexOf(sb.get());
    if (index >= 0) {
        if (index < pool.usedCount) {
            // Trades places with the last used entry, so the used ones stay contiguous. A builder
            // already behind the border is left as it is.
            pool.SwapAt(index, pool.usedCount - 1);
            --pool.usedCount;
        }
        return;
    }
    if (bStrictCheck) return;
    if (pool.usedCount == pool.Size() && pool.usedCount >= 2) {
        // The builder at position 0 stays with its holder; the pool forgets it.
        pool.builders[0] = sb;
        // With A, B and C all used, adopting X gives [X, B, C], then [C, B, X] with usedCount 2,
        // which leaves X free.
        pool.SwapAt(0, pool.usedCount - 1);
        --pool.usedCount;
    } else if (pool.Size() < MAX_BUILDER_COUNT) {
        pool.builders.push_back(sb);
    }
}

std::string StringBuilderCache::GetContentAndRelease(const StringBuilderPtr& strBuilder) {
    if (!strBuilder) throw std::invalid_argument("StringBuilderCache::GetContentAndRelease: builder is null");
    // Copied before the release, since the next Acquire may clear this builder.
    std::string text = strBuilder->ToString();
    Release(strBuilder, true);
    return text;
}

std::string StringBuilderCache::GetStringAndRelease(const StringBuilderPtr& sb) {
    if (!sb) throw std::invalid_argument("StringBuilderCache::GetStringAndRelease: sb is null");
    std::string text = sb->ToString();
    // Not strict, unlike GetContentAndRelease, so a foreign builder may join the list here.
    Release(sb, false);
    return text;
}

StringBuilderPtr StringBuilderCache::StartAppend(std::string_view src) {
    auto sb = Acquire(256);
    sb->Append(src);
    return sb;
}

bool StringBuilderCache::Swap(int src, int dest) {
    // Equal positions are a no-op whatever they are, as the pool's own callers expect.
    if (src == dest) return false;
    Pool& pool = ThreadPool();
    if (src < 0 || src >= pool.Size() || dest < 0 || dest >= pool.Size())
        throw std::out_of_range("StringBuilderCache::Swap: position outside the pool");
    // usedCount stays unchanged, so a swap across the border also exchanges which of the two
    // counts as used.
    pool.SwapAt(src, dest);
    return true;
}

int StringBuilderCache::UsedCount() { return ThreadPool().usedCount; }

int StringBuilderCache::BuilderCount() { return ThreadPool().Size(); }

const StringBuilder* StringBuilderCache::BuilderAt(int index) {
    Pool& pool = ThreadPool();
    if (index < 0 || index >= pool.Size()) return nullptr;
    // A plain pointer that does not keep the builder alive.
    return pool.builders[static_cast<size_t>(index)].get();
}

}  // namespace Qvn
