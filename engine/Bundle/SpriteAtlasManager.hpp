#pragma once
// The engine's request for a sprite atlas that a sprite refers to by tag but that no loaded
// bundle holds: the engine raises atlasRequested with the tag and a callback that takes the
// atlas; whoever knows where atlases live (the resource system) answers it. Unanswered, the
// sprite stays without its atlas. Main thread only.

#include <functional>
#include <memory>
#include <string>

#include "engine/Bundle/AssetObjects.hpp"
#include "engine/Event.hpp"

namespace Engine {

class SpriteAtlasManager {
public:
    using AtlasCallback = std::function<void(std::shared_ptr<SpriteAtlas>)>;

    static Event<const std::string&, const AtlasCallback&>& atlasRequested() {
        static Event<const std::string&, const AtlasCallback&> e;
        return e;
    }
    // What the engine does when a sprite's atlas is missing.
    static void RequestAtlas(const std::string& tag, const AtlasCallback& callback) {
        atlasRequested().Raise(tag, callback);
    }
};

}  // namespace Engine
