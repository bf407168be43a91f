#pragma once
// A sprite sheet built at run time from a sheet asset and its sub-assets: asking a handle
// for this type is how a caller loads a whole sheet.

#include <memory>
#include <string>
#include <vector>

#include "common/Runtime/Utils/InsertionOrderedMap.hpp"
#include "engine/Bundle/AssetObjects.hpp"

namespace Qvn::ResourceManagement {

class MultipleSprite : public Engine::AssetObject {
public:
    explicit MultipleSprite(std::string name = "MultipleSprite")
        : AssetObject(Engine::AssetKind::Object, std::move(name)) {}

    // Nothing for no list; an empty list gives an empty sheet.
    static std::shared_ptr<MultipleSprite> Create(
        const std::vector<std::shared_ptr<Engine::AssetObject>>* objects);
    // The first sprite of each name wins; the first live texture becomes `texture`.
    void Init(const std::vector<std::shared_ptr<Engine::AssetObject>>& objects);

    std::shared_ptr<Engine::Sprite> GetSprite(const std::string& name) const;
    // Throws std::invalid_argument ("sprites") for a null list.
    void GetAllSprites(std::vector<std::shared_ptr<Engine::Sprite>>* sprites) const;
    std::vector<std::shared_ptr<Engine::Sprite>> GetAllSprites() const;

    std::shared_ptr<Engine::Texture2D> texture;

private:
    // In the order the sprites came.
    InsertionOrderedMap<std::string, std::shared_ptr<Engine::Sprite>> spriteList;
};

}  // namespace Qvn::ResourceManagement
