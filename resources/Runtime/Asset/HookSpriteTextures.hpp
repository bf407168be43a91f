#pragma once
// A component placed in a window template that keeps the textures of every sprite shown by
// the images in its object and below (inactive ones too) for as long as it lives: taken
// when it wakes, let go when it is destroyed. A texture shared by several sprites is held
// once per sprite.

#include <memory>
#include <vector>

#include "engine/Bundle/AssetObjects.hpp"
#include "engine/Component.hpp"
#include "resources/Runtime/Asset/UIImage.hpp"

namespace Qvn::ResourceManagement {

class HookSpriteTextures : public Engine::Component {
public:
    std::vector<std::shared_ptr<Engine::Texture2D>> textures;

protected:
    void Awake() override {
        for (auto* image : GetComponentsInChildren<UIImage>(true))
            if (const auto& sprite = image->sprite()) textures.push_back(sprite->Texture());
    }
    void OnDestroy() override { textures.clear(); }
};

}  // namespace Qvn::ResourceManagement
