#include "apps/ToolSupport/TemplateJson.hpp"

#include <stdexcept>

#include "engine/Bundle/AssetBundle.hpp"
#include "engine/Bundle/BundleFormat.hpp"
#include "engine/ComponentFields.hpp"
#include "engine/Object.hpp"
#include "engine/SceneObject.hpp"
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

void CheckTemplate(const Engine::ObjectTemplate& node, const std::string& path,
                   const std::shared_ptr<Engine::AssetBundle>& bundle, std::vector<std::string>& out) {
    auto scratch = Engine::SceneObject::CreateTemplate("check");
    for (const auto& ct : node.components) {
        if (ct.type == "Transform") continue;
        const Engine::ComponentTypeInfo* type = Engine::ComponentFields::Find(ct.type);
        if (!type || !type->add) {
            out.push_back(path + ": unknown component type '" + ct.type + "'");
            continue;
        }
        Engine::Component* probe = type->add(*scratch);
        const auto fields = Engine::ComponentFields::Fields(*type);
        for (const auto& [name, value] : ct.fields) {
            const Engine::FieldInfo* f = nullptr;
            for (const auto* candidate : fields)
                if (candidate->name == name) f = candidate;
            if (!f) {
                out.push_back(path + ": " + ct.type + " has no field '" + name + "'");
            } else if (f->isReference || f->isReferenceList || value.empty()) {
                // References are checked against the built tree by the build itself.
            } else if (f->isAsset) {
                auto asset = Engine::ComponentFields::ResolveAsset(value, f->assetKind, bundle);
                if (!asset || (probe && !f->setAsset(*probe, asset, value)))
                    out.push_back(path + ": " + ct.type + "." + name + ": no asset '" + value +
                                  "' of the field's type");
            } else if (probe && f->setText && !f->setText(*probe, value)) {
                out.push_back(path + ": " + ct.type + "." + name + ": bad value '" + value + "'");
            }
        }
    }
    Engine::DestroyImmediate(scratch.get());
    for (const auto& child : node.children) CheckTemplate(child, path + "/" + child.name, bundle, out);
}

}  // namespace QvnTools
