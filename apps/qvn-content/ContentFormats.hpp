#pragma once
// The resource files qvn-content can dump and build: the bundle manifest, the source
// manifest and the web-assets index.

#include <vector>

#include "apps/ToolSupport/FormatVerbs.hpp"

namespace QvnContent {

const std::vector<QvnTools::FormatKind>& ContentFormats();

}  // namespace QvnContent
