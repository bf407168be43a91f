#pragma once
// The batch-log store as earlier releases wrote it: the runtime's generic List<T> of
// text-to-text dictionaries. Read once at first open and moved into the current store.

#include <string>

#include "common/Runtime/Utils/InsertionOrderedMap.hpp"
#include "sdk/core/Utils/ManagedList.hpp"

namespace Zel {

using BatchLogRecord = Qvn::InsertionOrderedMap<std::string, std::string>;
using BatchLogGraph = ManagedList<BatchLogRecord>;

}  // namespace Zel
