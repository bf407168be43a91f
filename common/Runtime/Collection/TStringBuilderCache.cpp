/*
 * Keeps a list of reusable text builders for each thread. Acquire hands out a free builder or
 * makes one, and the release functions return it to the free part of the list. Both work by
 * swapping entries across the border marked by usedCount, so no entry is erased. Callers share
 * ownership with the cache, so a builder that the cache drops or never lists still lives on with
 * its holder.
 */
#include "common/Runtime/Collection/TStringBuilderCache.hpp"

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

namespace Qvn {

namespace {

// Entries in [0, usedCount) are handed out, and those from usedCount to the end are free. Order
// within each part carries no meaning.
struct Cache {
    std::vector<TStringBuilderPtr> builders;
    int usedCount = 0;

    Cache() { builders.reserve(TStringBuilderCache::MAX_BUILDER_COUNT); }

    int Size() const { return static_cast<int>(builders.size()); }

    void Swap(int a, int b) {
        if (a != b) std::swap(builders[static_cast<size_t>(a)], builders[static_cast<size_t>(b)]);
    }

    int IndexOf(const TStringBuilder* sb) const {
        for (int i = 0; i < Size(); ++i) {
            if (builders[static_cast<size_t>(i)].get() == sb) return i;
        }
        return -1;
    }

    // Takes a listed builder back; false when the cache does not list it.
    bool TakeBack(const TStringBuilder* sb) {
        // An entry already in the free part is left where it is and still reported as found, so a
        // second release changes nothing.
        const int index = IndexOf(sb);
        if (index < 0) return false;
        if (index < usedCount) {
            // The last used entry fills the gap: with 3 in use, releasing index 0 swaps 0 and 2
            // and leaves 2 in use.
            Swap(index, usedCount - 1);
            --usedCount;
        }
        return true;
    }

    // The index must lie in the free part. With 2 in use, index 4 moves to position 2 and the
    // count becomes 3.
    TStringBuilderPtr HandOut(int index) {
        Swap(index, usedCount);
        return builders[static_cast<size_t>(usedCount++)];
    }
};

// One cache per thread, so no lock is taken, and a lookup does not see builders listed by another
// thread.
Cache& ThreadCache() {
    thread_local Cache cache;
    return cache;
}

}  // namespace

TStringBuilderPtr TStringBuilderCache::Acquire(int capacity) {
    Cache& cache = ThreadCache();
    for (int i = cache.usedCount; i < cache.Size(); ++i) {
        const auto& candidate = cache.builders[static_cast<size_t>(i)];
        if (candidate && candidate->Capacity() >= capacity) {
            // Text is cleared on acquisition, not on release, so a view taken before the release
            // stays readable until the builder is changed or handed out again.
            candidate->Clear();
            return cache.HandOut(i);
        }
    }
    // No free builder was large enough, so the last entry, which is free here, is grown rather
    // than adding another.
    if (cache.usedCount < cache.Size()) {
        const int last = cache.Size() - 1;
        auto& builder = cache.builders[static_cast<size_t>(last)];
        if (!builder) builder = std::make_shared<TStringBuilder>(capacity);
        builder->Clear();
        builder->EnsureCapacity(capacity);
        return cache.HandOut(last);
    }
    auto made = std::make_shared<TStringBuilder>(capacity);
    // Such a builder is not listed; it belongs to the caller alone.
    if (capacity > MAX_BUFFER_SIZE || cache.Size() >= MAX_BUILDER_COUNT) return made;
    cache.builders.push_back(made);
    return cache.HandOut(cache.Size() - 1);
}

// A raw pointer carries no ownership, so this form can only free an entry already listed and never
// adds one.
void TStringBuilderCache::Release(const TStringBuilder* strBuilder) {
    if (!strBuilder) throw std::invalid_argument("TStringBuilderCache::Release: builder is null");
    if (strBuilder->Capacity() > MAX_BUFFER_SIZE) return;
    ThreadCache().TakeBack(strBuilder);
}

void TStringBuilderCache::Release(const TStringBuilderPtr& sb, bool bStrictCheck) {
    if (!sb) throw std::invalid_argument("TStringBuilderCache::Release: builder is null");
    if (sb->Capacity() > MAX_BUFFER_SIZE) return;
    Cache& cache = ThreadCache();
    // TakeBack runs first, so a listed builder is returned in either mode; the strict flag only
    // stops unlisted ones from being adopted below.
    if (cache.TakeBack(sb.get()) || bStrictCheck) return;
    if (cache.usedCount == cache.Size() && cache.usedCount >= 2) {
        // The builder at position 0 drops out of the cache; its holder keeps it.
        cache.builders[0] = sb;
        // Moves the adopted builder to the border and frees it: [A,B,C], all used, becomes
        // [S,B,C], then [C,B,S] with 2 in use.
        cache.Swap(0, cache.usedCount - 1);
        --cache.usedCount;
    } else if (cache.Size() < MAX_BUILDER_COUNT) {
        cache.builders.push_back(sb);
    }
}

std::u16string TStringBuilderCache::GetContentAndRelease(const TStringBuilderPtr& strBuilder) {
    if (!strBuilder)
        throw std::invalid_argument("TStringBuilderCache::GetContentAndRelease: builder is null");
    // The copy must come first: once released, the builder may be handed out again and cleared.
    std::u16string text = strBuilder->str();
    Release(strBuilder, true);
    return text;
}

std::u16string TStringBuilderCache::GetStringAndRelease(const TStringBuilderPtr& sb) {
    if (!sb) throw std::invalid_argument("TStringBuilderCache::GetStringAndRelease: builder is null");
    std::u16string text = sb->str();
    Release(sb);
    return text;
}

// The caller receives a builder in use and has to release it.
TStringBuilderPtr TStringBuilderCache::StartAppend(std::u16string_view src) {
    auto sb = Acquire(256);
    sb->Append(src);
    return sb;
}

void TStringBuilderCache::Preserve(int count, int capacity) {
    if (count < 1) throw ArgumentOutOfRangeException("count", "ArgumentOutOfRange_MustBePositive");
    if (capacity < 1) throw ArgumentOutOfRangeException("capacity", "ArgumentOutOfRange_MustBePositive");
    Cache& cache = ThreadCache();
    // A full cache leaves no room, and the call then adds nothing. New entries go behind
    // usedCount, so they are free at once.
    const int room = std::min(count, MAX_BUILDER_COUNT - cache.Size());
    for (int i = 0; i < room; ++i) cache.builders.push_back(std::make_shared<TStringBuilder>(capacity));
}

int TStringBuilderCache::UsedCount() { return ThreadCache().usedCount; }

int TStringBuilderCache::BuilderCount() { return ThreadCache().Size(); }

// Swaps move entries, so an index may name another builder after an acquire or release. The
// pointer returned does not keep the builder alive.
const TStringBuilder* TStringBuilderCache::BuilderAt(int index) {
    Cache& cache = ThreadCache();
    if (index < 0 || index >= cache.Size()) return nullptr;
    return cache.builders[static_cast<size_t>(index)].get();
}

}  // namespace Qvn
