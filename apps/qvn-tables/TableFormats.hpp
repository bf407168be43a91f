#pragma once
// The table files qvn-tables can dump and build: the binary config table, the localization
// table ("<lang>.bytes") and the string-table binary.

#include <vector>

#include "apps/ToolSupport/FormatVerbs.hpp"

namespace QvnTables {

const std::vector<QvnTools::FormatKind>& TableFormats();

}  // namespace QvnTables
