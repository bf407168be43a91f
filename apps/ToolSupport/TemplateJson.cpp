#include "apps/ToolSupport/TemplateJson.hpp"

#include <stdexcept>

#include "engine/Bundle/BundleFormat.hpp"
#include "engine/Text/JsonDepth.hpp"

namespace QvnTools {

Engine::ObjectTemplate ReadTemplateJson(const nlohmann::json& j, int depth) {
    if (depth > Engine::BundleFormat::kMaxTemplateDepth) throw std::runtime_error("template nested too deep");
    if (!j.is_object()) throw std::runtime_error("an object template must be a JSON object");
    Engine::ObjectTemplate t;
    t.name = j.value("name", "");
    t.active = j.value("active", true);
    if (j.contains("components"))
        for (const auto& c : j.at("components")) {
            Engine::ComponentTemplate ct;
            ct.type = c.at("type").get<std::string>();
            if (c.contains("fields"))
                for (const auto& [k, v] : c.at("fields").items())
                    ct.fields.emplace_back(k, v.is_string() ? v.get<std::string>() : v.dump());
            t.components.push_back(std::move(ct));
        }
    if (j.contains("children"))
        for (const auto& c : j.at("children")) t.children.push_back(ReadTemplateJson(c, depth + 1));
    return t;
}

std::string ParseTemplateJson(const std::string& text, Engine::ObjectTemplate& out) {
    // Objects and their lists take two levels each.
    const auto limit = static_cast<std::size_t>(Engine::BundleFormat::kMaxTemplateDepth) * 2 + 8;
    if (Engine::JsonNestingDepth(text, limit) > limit) return "template nested too deep";
    try {
        out = ReadTemplateJson(nlohmann::json::parse(text));
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

}  // namespace QvnTools
