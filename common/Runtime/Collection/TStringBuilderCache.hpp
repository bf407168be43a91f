#pragma once
// Up to five reusable TStringBuilders per thread. A builder taken from here belongs to
// its taker until it comes back through Release, GetContentAndRelease,
// GetStringAndRelease or Dispose; builders the cache would not take are simply dropped.

#include <memory>
#include <string>
#include <string_view>

#include "common/Runtime/Collection/TStringBuilder.hpp"

namespace Qvn {

using TStringBuilderPtr = std::shared_ptr<TStringBuilder>;

class TStringBuilderCache {
public:
    static constexpr int MAX_BUFFER_SIZE = 4096;
    static constexpr int MAX_BUILDER_COUNT = 5;

    static TStringBuilderPtr Acquire(int capacity = 256);
    // Strict: a builder the cache did not hand out is ignored.
    static void Release(const TStringBuilder* strBuilder);
    static void Release(const TStringBuilderPtr& strBuilder) { Release(strBuilder, true); }
    // Non-strict release adopts a foreign builder (see the .cpp).
    static void Release(const TStringBuilderPtr& sb, bool bStrictCheck);
    // Copies of the text, independent of the builder afterwards.
    static std::u16string GetContentAndRelease(const TStringBuilderPtr& strBuilder);
    static std::u16string GetStringAndRelease(const TStringBuilderPtr& sb);
    static TStringBuilderPtr StartAppend(std::u16string_view src);
    // Adds up to `count` free builders of `capacity`, as far as the list has room.
    static void Preserve(int count, int capacity);

    // Inspection of the calling thread's cache.
    static int UsedCount();
    static int BuilderCount();
    static const TStringBuilder* BuilderAt(int index);
};

}  // namespace Qvn
