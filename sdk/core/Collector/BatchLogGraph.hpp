#pragma once
// The batch-log store's snapshot: the runtime's generic List<T> of text-to-text
// dictionaries, one a record.

#include <string>

#include "common/Runtime/Utils/InsertionOrderedMap.hpp"
#include "sdk/core/Utils/ManagedList.hpp"

namespace Zel {

using BatchLogRecord = Qvn::InsertionOrderedMap<std::string, std::string>;
using BatchLogGraph = ManagedList<BatchLogRecord>;

}  // namespace Zel
