#pragma once
// Answers requests for a sprite atlas that a sprite refers to but that is not loaded: the
// atlas is loaded from its bundle by tag, handed to the requester, and the load's
// reference given back at once (the requester keeps the atlas object). Main thread only.

#include <functional>
#include <memory>
#include <string>

#include "engine/Bundle/AssetObjects.hpp"
#include "engine/Bundle/SpriteAtlasManager.hpp"
#include "engine/Event.hpp"

namespace Qvn {

class SpriteAtlasLoader {
public:
    using AtlasCallback = Engine::SpriteAtlasManager::AtlasCallback;

    // The engine's atlas request (Engine::SpriteAtlasManager): a tag and where to deliver
    // the atlas.
    static Engine::Event<const std::string&, const AtlasCallback&>& AtlasRequested() {
        return Engine::SpriteAtlasManager::atlasRequested();
    }

    // Listens to AtlasRequested, exactly once however often it is called.
    static void Init();
    static void DeInit();
    // A missing atlas is logged and the request left unanswered.
    static void OnAtlasRequested(const std::string& tag, const AtlasCallback& callback);
};

}  // namespace Qvn
