/*
 * Keeps the process-wide tables behind shaders (shaders by name, property names with their ids,
 * global keywords) and the per-id value maps that materials read and write. A property name is
 * first turned into an id, and that id then selects a value in one map per value type. The tables
 * live in function-local statics, so they are built on first use, whichever caller comes first.
 * Only the property name table takes a lock.
 */
#include "engine/UI/Material.hpp"

#include <deque>
#include <mutex>
#include <vector>

namespace Engine {
namespace {

std::map<std::string, std::shared_ptr<Shader>, std::less<>>& Shaders() {
    // Built on the first call, with "UI/Default" already in it, so a lookup of that name works
    // before anything calls Register.
    static std::map<std::string, std::shared_ptr<Shader>, std::less<>> shaders = [] {
        std::map<std::string, std::shared_ptr<Shader>, std::less<>> m;
        m.emplace("UI/Default", std::make_shared<Shader>("UI/Default"));
        return m;
    }();
    return shaders;
}

// Locked: bundles build materials on loader threads. A deque keeps the names in place, so
// IDToName's reference stays valid as ids are added.
struct PropertyNames {
    std::mutex mutex;
    // The two containers mirror each other: ids maps a name to its position in names, so entries
    // must be added to both under the lock and never removed.
    std::map<std::string, int, std::less<>> ids;
    std::deque<std::string> names;
};

PropertyNames& Names() {
    static PropertyNames n;
    return n;
}

}  // namespace

std::shared_ptr<Shader> Shader::Register(std::string name, int passCount) {
    // The name is copied here because it is moved into the map key below. A pass count of 0 or
    // less becomes 1.
    auto s = std::make_shared<Shader>(name, std::max(1, passCount));
    // Replacing an entry affects later lookups only; whoever holds the earlier shader pointer
    // keeps that object.
    Shaders()[std::move(name)] = s;
    return s;
}

std::shared_ptr<Shader> Shader::Find(std::string_view name) {
    auto& m = Shaders();
    auto it = m.find(name);
    return it == m.end() ? nullptr : it->second;
}

int Shader::PropertyToID(std::string_view name) {
    auto& n = Names();
    // Held across both lookup and insertion, so two threads asking for the same new name get one
    // id.
    std::lock_guard<std::mutex> lock(n.mutex);
    if (auto it = n.ids.find(name); it != n.ids.end()) return it->second;
    // The id is the next free index: the first name gets 0, the second 1. It must be read before
    // the name is appended.
    const int id = static_cast<int>(n.names.size());
    n.names.emplace_back(name);
    n.ids.emplace(std::string(name), id);
    return id;
}

const std::string& Shader::IDToName(int id) {
    static const std::string kNone;
    auto& n = Names();
    std::lock_guard<std::mutex> lock(n.mutex);
    return id >= 0 && id < static_cast<int>(n.names.size()) ? n.names[static_cast<std::size_t>(id)] : kNone;
}

float MaterialProperties::GetFloat(int id, float fallback) const {
    auto it = m_floats.find(id);
    return it == m_floats.end() ? fallback : it->second;
}

Vector4 MaterialProperties::GetVector(int id, Vector4 fallback) const {
    auto it = m_vectors.find(id);
    return it == m_vectors.end() ? fallback : it->second;
}

Color MaterialProperties::GetColor(int id, Color fallback) const {
    auto it = m_colors.find(id);
    return it == m_colors.end() ? fallback : it->second;
}

// Null means either never set or set to null; HasTexture tells the two apart.
std::shared_ptr<Object> MaterialProperties::GetTexture(int id) const {
    auto it = m_textures.find(id);
    return it == m_textures.end() ? nullptr : it->second;
}

void MaterialProperties::Clear() {
    m_floats.clear();
    m_vectors.clear();
    m_colors.clear();
    m_textures.clear();
    m_floatArrays.clear();
}

// Merges by id: with floats {1: 0.5, 2: 3} here and {2: 7} in other, the result is {1: 0.5, 2: 7}.
// Textures stay shared, while float arrays are copied.
void MaterialProperties::Apply(const MaterialProperties& other) {
    for (const auto& [k, v] : other.m_floats) m_floats[k] = v;
    for (const auto& [k, v] : other.m_vectors) m_vectors[k] = v;
    for (const auto& [k, v] : other.m_colors) m_colors[k] = v;
    for (const auto& [k, v] : other.m_textures) m_textures[k] = v;
    for (const auto& [k, v] : other.m_floatArrays) m_floatArrays[k] = v;
}

const std::vector<float>& MaterialProperties::GetFloatArray(int id) const {
    static const std::vector<float> kEmpty;
    auto it = m_floatArrays.find(id);
    return it == m_floatArrays.end() ? kEmpty : it->second;
}

namespace {
std::set<std::string, std::less<>>& GlobalKeywords() {
    static std::set<std::string, std::less<>> keywords;
    return keywords;
}
}  // namespace

void Shader::EnableKeyword(std::string_view keyword) { GlobalKeywords().emplace(keyword); }
void Shader::DisableKeyword(std::string_view keyword) {
    auto& k = GlobalKeywords();
    if (auto it = k.find(keyword); it != k.end()) k.erase(it);
}
bool Shader::IsKeywordEnabled(std::string_view keyword) { return GlobalKeywords().contains(keyword); }
void Shader::DisableAllKeywords() { GlobalKeywords().clear(); }

Material::Material(std::shared_ptr<Shader> shader, std::string name)
    : AssetObject(AssetKind::Material, std::move(name)), m_shader(std::move(shader)) {}

Material::Material(const Material& other)
    : AssetObject(AssetKind::Material, other.Name()),
      m_shader(other.m_shader),
      m_keywords(other.m_keywords),
      m_props(other.m_props) {}

bool Material::HasProperty(std::string_view name) const {
    // Looking up a name not seen before registers it, so even a query can add an id.
    const int id = Shader::PropertyToID(name);
    return m_props.HasFloat(id) || m_props.HasVector(id) || m_props.HasColor(id) || m_props.HasTexture(id);
}

const std::shared_ptr<Material>& Material::DefaultUI() {
    // Made once and shared, so a change to it shows wherever it is used. It keeps the shader found
    // on the first call, even if that name is registered again.
    static const std::shared_ptr<Material> m =
        std::make_shared<Material>(Shader::Find("UI/Default"), "Default UI Material");
    return m;
}

}  // namespace Engine
