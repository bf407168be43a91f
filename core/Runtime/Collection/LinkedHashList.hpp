#pragma once
// The linked hash list lives in common/ because the type-keyed cache pools there use it.
#include "common/Runtime/Collection/LinkedHashList.hpp"
