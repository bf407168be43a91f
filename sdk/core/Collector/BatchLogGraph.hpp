#pragma once
// The batch-log store's snapshot: the runtime's generic List<T> of text-to-text
// dictionaries, one a record.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "common/Runtime/Utils/InsertionOrderedMap.hpp"
#include "sdk/core/Utils/ManagedList.hpp"

namespace Zel {

using BatchLogRecord = Qvn::InsertionOrderedMap<std::string, std::string>;
using BatchLogGraph = ManagedList<BatchLogRecord>;

using BatchLogFields = std::vector<std::pair<std::string, std::string>>;

// The bytes DataFormatter::ToBytes gives for the graph of these records (each one's fields
// inserted in order), written straight from the records: the generic path builds a node per
// field and looks its class up by name, a fold's main cost. None when a record names a
// field twice (the generic path's rules then apply).
std::optional<std::vector<uint8_t>> BatchLogGraphBytes(std::span<const BatchLogFields* const> records);

}  // namespace Zel
