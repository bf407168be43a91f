/*
 * Keeps one installed source behind static calls and implements a source that reads assets from a
 * folder. A load goes through the path check, the download-group check and the file read, and then
 * hands out a stream whose dispose callback destroys the asset and lowers the live count. Groups
 * and completed groups are the state that decides whether an asset counts as local.
 */
#include "core/Runtime/TextAssetEx/TextAssetSource.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/Runtime/Debug/D.hpp"
#include "engine/Bundle/AssetObjects.hpp"
#include "engine/File/PathSafety.hpp"

namespace Qvn::Misc {

namespace {
// A function-local static is built on first use, so a source can be installed from another file's
// static initializer.
std::shared_ptr<ITextAssetSource>& Slot() {
    static std::shared_ptr<ITextAssetSource> source;
    return source;
}
}  // namespace

std::shared_ptr<ITextAssetSource> TextAssets::Source() { return Slot(); }
void TextAssets::SetSource(std::shared_ptr<ITextAssetSource> source) { Slot() = std::move(source); }

std::string TextAssets::FailedToLoadMessage(std::string_view assetPath) {
    return "[ResourceMgr] Failed to load text asset: " + std::string(assetPath) + ".";
}

std::unique_ptr<TextAssetExStream> TextAssets::LoadTextUnmanagedStream(const std::string& assetPath) {
    if (auto source = Slot()) return source->LoadTextUnmanagedStream(assetPath);
    D::Error(FailedToLoadMessage(assetPath));
    return nullptr;
}

bool TextAssets::Exists(const std::string& assetPath, bool localExist) {
    if (assetPath.empty()) return false;
    auto source = Slot();
    return source && source->Exists(assetPath, localExist);
}

std::vector<std::string> TextAssets::GetBundleGroups(const std::string& assetPath) {
    auto source = Slot();
    return source ? source->GetBundleGroups(assetPath) : std::vector<std::string>{};
}

FileTextAssetSource::FileTextAssetSource(std::string root)
    : m_Root(std::move(root)), m_LiveCounter(std::make_shared<int>(0)) {}

bool FileTextAssetSource::PathAllowed(const std::string& assetPath) const {
    // Relative and never climbing out of the root; loose spellings ("a//b", "./a") pass.
    return !assetPath.empty() && assetPath.front() != '/' &&
           Engine::PathSafety::NormalizeRelativePath(assetPath).has_value();
}

// One completed group is enough: with groups {a, b} and only b done, the asset is no longer
// pending. An asset without groups is never pending.
bool FileTextAssetSource::Pending(const std::string& assetPath) const {
    auto it = m_Groups.find(assetPath);
    if (it == m_Groups.end() || it->second.empty()) return false;
    for (const auto& g : it->second)
        if (m_CompletedGroups.count(g)) return false;
    return true;
}

std::unique_ptr<TextAssetExStream> FileTextAssetSource::LoadTextUnmanagedStream(
    const std::string& assetPath) {
    if (!PathAllowed(assetPath) || Pending(assetPath)) {
        D::Error(TextAssets::FailedToLoadMessage(assetPath));
        return nullptr;
    }
    std::ifstream in(std::filesystem::path(m_Root) / assetPath, std::ios::binary);
    if (!in) {
        D::Error(TextAssets::FailedToLoadMessage(assetPath));
        return nullptr;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto asset = std::make_shared<Engine::TextAsset>(std::filesystem::path(assetPath).stem().string(),
                                                     std::move(bytes));
    auto stream = TextAssetEx::GetStream(asset);
    ++m_Loads[assetPath];
    ++*m_LiveCounter;
    m_Live = *m_LiveCounter;
    // The weak counter also tells whether self may be used: once the source and its strong
    // reference are gone, lock() fails and the callback leaves self alone. The callback holds the
    // asset itself, so Destroy() has an object to work on however late the stream is disposed.
    std::weak_ptr<int> counter = m_LiveCounter;
    FileTextAssetSource* self = this;
    // Releasing the stream unloads the asset, as the facade's callback does.
    stream->OnDispoing = [asset, counter, self]() {
        asset->Destroy();
        if (auto c = counter.lock()) self->m_Live = --*c;
    };
    return stream;
}

bool FileTextAssetSource::Exists(const std::string& assetPath, bool localExist) {
    if (!PathAllowed(assetPath)) return false;
    // With an error code, a filesystem failure reads as "not there" instead of throwing.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(std::filesystem::path(m_Root) / assetPath, ec)) return false;
    // A file whose group is still open exists for localExist = false but not for true.
    return !localExist || !Pending(assetPath);
}

std::vector<std::string> FileTextAssetSource::GetBundleGroups(const std::string& assetPath) {
    auto it = m_Groups.find(assetPath);
    return it == m_Groups.end() ? std::vector<std::string>{} : it->second;
}

void FileTextAssetSource::SetBundleGroups(const std::string& assetPath, std::vector<std::string> groups) {
    m_Groups[assetPath] = std::move(groups);
}

void FileTextAssetSource::CompleteGroup(const std::string& group) {
    // Recorded before the event is raised, so a handler can load the group's assets at once.
    m_CompletedGroups.insert(group);
    m_GroupCompleted.Raise(group);
}

int FileTextAssetSource::LoadCount(const std::string& assetPath) const {
    // find() instead of operator[], so asking about an asset adds no entry.
    auto it = m_Loads.find(assetPath);
    return it == m_Loads.end() ? 0 : it->second;
}

}  // namespace Qvn::Misc
