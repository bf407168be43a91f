#pragma once
// Shaders by name and materials with named properties.
//
// The shader registry is filled by content and tests (Shader::Register); "UI/Default" is
// there from the start. A material is also an asset object (bundles store materials): one
// loaded from a bundle carries the bundle's own shader object of its shader's name, not the
// registered one, until somebody rebinds it by name. Shader::Find of an unknown name gives nullptr: callers
// fall back as they see fit. Property names map to process-wide ids (Shader::PropertyToID). A material draws
// like the default UI material unless the renderer has a draw rule for its shader.

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Bundle/AssetObjects.hpp"
#include "engine/Math.hpp"
#include "engine/Object.hpp"

namespace Engine {

class Texture2D;

class Shader : public Object {
public:
    explicit Shader(std::string name, int passCount = 1) : m_name(std::move(name)), m_passCount(passCount) {}
    const std::string& Name() const override { return m_name; }
    int PassCount() const { return m_passCount; }

    // Adds (or replaces) a shader; returns it.
    static std::shared_ptr<Shader> Register(std::string name, int passCount = 1);
    static std::shared_ptr<Shader> Find(std::string_view name);
    static int PropertyToID(std::string_view name);
    static const std::string& IDToName(int id);

    // Global keywords, seen by every shader (main thread).
    static void EnableKeyword(std::string_view keyword);
    static void DisableKeyword(std::string_view keyword);
    static bool IsKeywordEnabled(std::string_view keyword);
    static void DisableAllKeywords();  // tests

private:
    std::string m_name;
    int m_passCount;
};

// Property values by id; shared by materials and per-renderer override blocks.
class MaterialProperties {
public:
    void SetFloat(int id, float v) { m_floats[id] = v; }
    void SetVector(int id, Vector4 v) { m_vectors[id] = v; }
    void SetColor(int id, Color c) { m_colors[id] = c; }
    void SetTexture(int id, std::shared_ptr<Object> t) { m_textures[id] = std::move(t); }
    void SetFloatArray(int id, std::vector<float> values) { m_floatArrays[id] = std::move(values); }
    // Empty when the array was never set.
    const std::vector<float>& GetFloatArray(int id) const;
    bool HasFloat(int id) const { return m_floats.contains(id); }
    bool HasVector(int id) const { return m_vectors.contains(id); }
    bool HasColor(int id) const { return m_colors.contains(id); }
    bool HasTexture(int id) const { return m_textures.contains(id); }
    float GetFloat(int id, float fallback = 0) const;
    Vector4 GetVector(int id, Vector4 fallback = {}) const;
    Color GetColor(int id, Color fallback = Color::White()) const;
    std::shared_ptr<Object> GetTexture(int id) const;
    bool IsEmpty() const {
        return m_floats.empty() && m_vectors.empty() && m_colors.empty() && m_textures.empty() &&
               m_floatArrays.empty();
    }
    void Clear();
    // Copies every value of `other` over these.
    void Apply(const MaterialProperties& other);

private:
    std::map<int, float> m_floats;
    std::map<int, Vector4> m_vectors;
    std::map<int, Color> m_colors;
    std::map<int, std::shared_ptr<Object>> m_textures;
    std::map<int, std::vector<float>> m_floatArrays;
};

class Material : public AssetObject {
public:
    explicit Material(std::shared_ptr<Shader> shader, std::string name = "");
    Material(const Material& other);  // a copy with the same shader, keywords and values

    void SetName(std::string n) { SetAssetName(std::move(n)); }
    const std::shared_ptr<Shader>& GetShader() const { return m_shader; }
    void SetShader(std::shared_ptr<Shader> s) { m_shader = std::move(s); }
    int PassCount() const { return m_shader ? m_shader->PassCount() : 0; }

    void EnableKeyword(std::string_view k) { m_keywords.emplace(k); }
    void DisableKeyword(std::string_view k) { m_keywords.erase(std::string(k)); }
    bool IsKeywordEnabled(std::string_view k) const { return m_keywords.contains(std::string(k)); }
    const std::set<std::string>& Keywords() const { return m_keywords; }

    void SetFloat(std::string_view name, float v) { m_props.SetFloat(Shader::PropertyToID(name), v); }
    void SetFloat(int id, float v) { m_props.SetFloat(id, v); }
    float GetFloat(std::string_view name) const { return m_props.GetFloat(Shader::PropertyToID(name)); }
    float GetFloat(int id) const { return m_props.GetFloat(id); }
    void SetVector(std::string_view name, Vector4 v) { m_props.SetVector(Shader::PropertyToID(name), v); }
    void SetVector(int id, Vector4 v) { m_props.SetVector(id, v); }
    Vector4 GetVector(std::string_view name) const { return m_props.GetVector(Shader::PropertyToID(name)); }
    Vector4 GetVector(int id) const { return m_props.GetVector(id); }
    void SetColor(std::string_view name, Color c) { m_props.SetColor(Shader::PropertyToID(name), c); }
    void SetColor(int id, Color c) { m_props.SetColor(id, c); }
    Color GetColor(std::string_view name) const { return m_props.GetColor(Shader::PropertyToID(name)); }
    Color GetColor(int id) const { return m_props.GetColor(id); }
    void SetTexture(std::string_view name, std::shared_ptr<Object> t) {
        m_props.SetTexture(Shader::PropertyToID(name), std::move(t));
    }
    void SetTexture(int id, std::shared_ptr<Object> t) { m_props.SetTexture(id, std::move(t)); }
    std::shared_ptr<Object> GetTexture(std::string_view name) const {
        return m_props.GetTexture(Shader::PropertyToID(name));
    }
    std::shared_ptr<Object> GetTexture(int id) const { return m_props.GetTexture(id); }
    bool HasProperty(std::string_view name) const;
    // "_MainTex" and "_Color".
    std::shared_ptr<Object> MainTexture() const { return GetTexture("_MainTex"); }
    void SetMainTexture(std::shared_ptr<Object> t) { SetTexture("_MainTex", std::move(t)); }
    Color GetMainColor() const {
        return m_props.HasColor(Shader::PropertyToID("_Color")) ? GetColor("_Color") : Color::White();
    }
    void SetMainColor(Color c) { SetColor("_Color", c); }
    const MaterialProperties& Properties() const { return m_props; }

    // The shared material of the UI: "UI/Default", white.
    static const std::shared_ptr<Material>& DefaultUI();

private:
    std::shared_ptr<Shader> m_shader;
    std::set<std::string> m_keywords;
    MaterialProperties m_props;
};

// Per-renderer overrides of material values, without copying the material.
class MaterialPropertyBlock : public MaterialProperties {
public:
    void SetFloat(std::string_view name, float v) {
        MaterialProperties::SetFloat(Shader::PropertyToID(name), v);
    }
    void SetColor(std::string_view name, Color c) {
        MaterialProperties::SetColor(Shader::PropertyToID(name), c);
    }
    void SetVector(std::string_view name, Vector4 v) {
        MaterialProperties::SetVector(Shader::PropertyToID(name), v);
    }
    void SetTexture(std::string_view name, std::shared_ptr<Object> t) {
        MaterialProperties::SetTexture(Shader::PropertyToID(name), std::move(t));
    }
    void SetFloatArray(std::string_view name, std::vector<float> values) {
        MaterialProperties::SetFloatArray(Shader::PropertyToID(name), std::move(values));
    }
    using MaterialProperties::SetColor;
    using MaterialProperties::SetFloat;
    using MaterialProperties::SetFloatArray;
    using MaterialProperties::SetTexture;
    using MaterialProperties::SetVector;
};

}  // namespace Engine
