#pragma once
// The JSON form of a UI template, as the tools take it on the command line:
//   {"name", "active", "components": [{"type", "fields": {...}}], "children": [...]}
// Field values are text; other JSON values are taken in their JSON spelling.

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/Bundle/AssetBundle.hpp"
#include "engine/Bundle/AssetObjects.hpp"

namespace QvnTools {

// Throws std::runtime_error (or nlohmann::json::exception) on a form that does not read,
// or nesting deeper than the bundle format allows.
Engine::ObjectTemplate ReadTemplateJson(const nlohmann::json& j, int depth = 0);

// The whole text: a nesting check before parsing, then the form. "" or the reason.
std::string ParseTemplateJson(const std::string& text, Engine::ObjectTemplate& out);

// The template's mistakes, one line each naming the object and the field: unknown component
// types, unknown fields, values a field refuses and asset paths nothing holds (looked up in
// `bundle` first, when there is one). Needs a live loop.
void CheckTemplate(const Engine::ObjectTemplate& node, const std::string& path,
                   const std::shared_ptr<Engine::AssetBundle>& bundle, std::vector<std::string>& out);

}  // namespace QvnTools
