#pragma once
// The resource facade as the source of text assets for table readers and object-graph
// readers: text streams over assets loaded by path, whose disposal gives the reference back
// and lets the asset handle unload the text with it. Install() puts it in place of the
// folder source; the host calls it once the resource system has started.

#include <memory>
#include <string>
#include <vector>

#include "core/Runtime/TextAssetEx/TextAssetSource.hpp"

namespace Qvn::Misc {

class ResourceTextAssetSource : public ITextAssetSource {
public:
    std::unique_ptr<TextAssetExStream> LoadTextUnmanagedStream(const std::string& assetPath) override;
    bool Exists(const std::string& assetPath, bool localExist) override;
    std::vector<std::string> GetBundleGroups(const std::string& assetPath) override;
    // The download groups' own completion event (StreamingManager).
    Engine::Event<const std::string&>& OnGroupRetrieveCompleted() override;
    void RaiseGroupRetrieveCompleted(const std::string& group);

    // Installs a new source with TextAssets::SetSource and the bytes reader of
    // DataFormatter::SetAssetSource; returns the source.
    static std::shared_ptr<ResourceTextAssetSource> Install();
};

}  // namespace Qvn::Misc
