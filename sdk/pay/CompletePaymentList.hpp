#pragma once
// The completed-payment caches' graph: the runtime's generic List<T> of text-to-text
// dictionaries.

#include <string>

#include "common/Runtime/Utils/InsertionOrderedMap.hpp"
#include "sdk/core/Utils/ManagedList.hpp"

namespace Zel {

using CompletePaymentRecord = Qvn::InsertionOrderedMap<std::string, std::string>;
using CompletePaymentList = ManagedList<CompletePaymentRecord>;

}  // namespace Zel
