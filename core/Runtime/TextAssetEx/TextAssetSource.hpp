#pragma once
// Where table readers get their text assets from: the resource facade's text-stream load,
// its existence check, the download groups that hold an asset and the event raised when a
// download group completes. The resource facade installs itself here; until then (and in
// tools and tests) FileTextAssetSource serves assets from a folder.
//
// Main thread only, like the facade.

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/Runtime/TextAssetEx/TextAssetExStream.hpp"
#include "engine/Event.hpp"

namespace Qvn::Misc {

class ITextAssetSource {
public:
    virtual ~ITextAssetSource() = default;
    // A stream over the text asset's bytes; disposing it releases the asset. Null (the
    // failure logged) when the asset cannot be loaded.
    virtual std::unique_ptr<TextAssetExStream> LoadTextUnmanagedStream(const std::string& assetPath) = 0;
    // Whether the asset is known; with localExist, whether it is there without downloading.
    virtual bool Exists(const std::string& assetPath, bool localExist) = 0;
    // Names of the download groups whose bundles hold the asset; empty when unknown.
    virtual std::vector<std::string> GetBundleGroups(const std::string& assetPath) = 0;
    // Raised with the group name when a download group has completed.
    virtual Engine::Event<const std::string&>& OnGroupRetrieveCompleted() = 0;
};

class TextAssets {
public:
    // The installed source; null until one is set (loads then fail with the usual error).
    static std::shared_ptr<ITextAssetSource> Source();
    static void SetSource(std::shared_ptr<ITextAssetSource> source);

    // The calls of the installed source; without one they answer null, false or empty.
    static std::unique_ptr<TextAssetExStream> LoadTextUnmanagedStream(const std::string& assetPath);
    static bool Exists(const std::string& assetPath, bool localExist);
    static std::vector<std::string> GetBundleGroups(const std::string& assetPath);

    // The error line of a failed text load.
    static std::string FailedToLoadMessage(std::string_view assetPath);
};

// Text assets as files below a root folder: the asset path "Assets/a/b.bytes" is the file
// <root>/Assets/a/b.bytes. Paths that are absolute or hold a ".." component are refused.
// Assets can be placed in download groups; such an asset counts as not local, and does not
// load, until CompleteGroup() marks its group done (which raises the completion event).
class FileTextAssetSource : public ITextAssetSource {
public:
    explicit FileTextAssetSource(std::string root);

    std::unique_ptr<TextAssetExStream> LoadTextUnmanagedStream(const std::string& assetPath) override;
    bool Exists(const std::string& assetPath, bool localExist) override;
    std::vector<std::string> GetBundleGroups(const std::string& assetPath) override;
    Engine::Event<const std::string&>& OnGroupRetrieveCompleted() override { return m_GroupCompleted; }

    // Puts the asset in these download groups (not yet downloaded).
    void SetBundleGroups(const std::string& assetPath, std::vector<std::string> groups);
    // Marks the group's assets downloaded and raises the completion event.
    void CompleteGroup(const std::string& group);

    const std::string& Root() const { return m_Root; }
    // Successful loads of the asset so far.
    int LoadCount(const std::string& assetPath) const;
    // Assets loaded and not yet released (their streams not disposed).
    int LiveAssets() const { return m_Live; }

private:
    bool PathAllowed(const std::string& assetPath) const;
    bool Pending(const std::string& assetPath) const;

    std::string m_Root;
    std::unordered_map<std::string, std::vector<std::string>> m_Groups;
    std::set<std::string> m_CompletedGroups;
    std::unordered_map<std::string, int> m_Loads;
    int m_Live = 0;
    std::shared_ptr<int> m_LiveCounter;  // shared with release callbacks that may outlive us
    Engine::Event<const std::string&> m_GroupCompleted;
};

}  // namespace Qvn::Misc
