#pragma once
// The JSON form of a UI template, as the tools take it on the command line:
//   {"name", "active", "components": [{"type", "fields": {...}}], "children": [...]}
// Field values are text; other JSON values are taken in their JSON spelling.

#include <nlohmann/json.hpp>
#include <string>

#include "engine/Bundle/AssetObjects.hpp"

namespace QvnTools {

// Throws std::runtime_error (or nlohmann::json::exception) on a form that does not read,
// or nesting deeper than the bundle format allows.
Engine::ObjectTemplate ReadTemplateJson(const nlohmann::json& j, int depth = 0);

// The whole text: a nesting check before parsing, then the form. "" or the reason.
std::string ParseTemplateJson(const std::string& text, Engine::ObjectTemplate& out);

}  // namespace QvnTools
