#pragma once
// A stored reference to an asset by path (or address), as components and settings assets
// keep them; resolving loads the asset synchronously for an owner, who then holds the
// reference. TextureRef names a texture; AssetRefLabelAttribute labels such a field in the
// editor.

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <typeindex>

#include "resources/Runtime/Asset/ResourceMgr.hpp"

namespace Qvn::ResourceManagement {

class AssetRef {
public:
    AssetRef() = default;
    explicit AssetRef(std::string path, std::string id = {})
        : assetPath(std::move(path)), assetID(std::move(id)) {}
    virtual ~AssetRef() = default;

    std::string assetPath;
    std::string assetID;  // kept for the editor; not used at run time

    // Sprites go through the sprite load (a missing one gives the default sprite).
    template <class T>
    std::shared_ptr<T> Resolve(const AssetOwner& owner) const {
        if constexpr (std::is_same_v<T, Engine::Sprite>)
            return ResourceMgr::LoadSprite(owner, assetPath);
        else
            return ResourceMgr::Load<T>(owner, assetPath);
    }
    template <class T>
    using Resolver = std::function<std::shared_ptr<T>(const std::string& assetPath, const AssetOwner& owner)>;
    // Nothing, and nothing loaded, without a resolver.
    template <class T>
    std::shared_ptr<T> Resolve(const Resolver<T>& resolver, const AssetOwner& owner) const {
        return resolver ? resolver(assetPath, owner) : nullptr;
    }

    // The engine's serialisation callbacks; nothing to do.
    void OnBeforeSerialize() {}
    void OnAfterDeserialize() {}
};

class TextureRef : public AssetRef {
public:
    using AssetRef::AssetRef;
};

struct AssetRefLabelAttribute {
    AssetRefLabelAttribute(std::string label, std::type_index selectorType)
        : m_Label(std::move(label)), m_SelectorType(selectorType) {}
    const std::string& Label() const { return m_Label; }
    std::type_index SelectorType() const { return m_SelectorType; }

private:
    std::string m_Label;
    std::type_index m_SelectorType;
};

}  // namespace Qvn::ResourceManagement
