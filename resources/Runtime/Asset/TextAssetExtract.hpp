#pragma once
// Text assets (raw byte blobs in bundles) read through the asset manager as streams, bytes or
// strings, and extracted into plain files under "<persistent data>/extract" so that later
// reads need no bundle.
//
// The extract file of an asset is keyed by the hash of the bundle that holds it
// ("Config/item.bytes" in a bundle of hash h is "extract/Config/item/h.bytes"); writing it
// clears the older files of that asset's own folder, nothing else. Asset paths come from
// downloaded manifests: a path that would leave the extract folder is refused (an empty
// extract path). Files are written to a unique temporary file and renamed, so a file at an
// extract path is always complete; a partial temporary file is removed.
//
// Main thread only, except the file copy of ExtractAsync, which runs on a pool worker.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/Task.hpp"

namespace Qvn::ResourceManagement {

// A read-only stream over a text's bytes, shared with the loaded asset (no copy). The first
// Dispose runs OnDispoing, which gives the asset's reference back; destroying an undisposed
// stream disposes it. After disposal the stream reads as empty.
class TextAssetStream {
public:
    explicit TextAssetStream(std::shared_ptr<const std::vector<uint8_t>> bytes);
    ~TextAssetStream();
    TextAssetStream(const TextAssetStream&) = delete;
    TextAssetStream& operator=(const TextAssetStream&) = delete;

    int64_t Length() const { return static_cast<int64_t>(Bytes().size()); }
    int64_t Position() const { return m_Position; }
    // Clamped to [0, Length].
    void SetPosition(int64_t position);
    // Copies up to buffer.size() bytes from the position; 0 at the end.
    size_t Read(std::span<uint8_t> buffer);
    std::span<const uint8_t> Bytes() const;
    // The byte buffer itself; it stays valid after the asset was unloaded.
    const std::shared_ptr<const std::vector<uint8_t>>& SharedBytes() const { return m_Bytes; }

    bool IsDisposed() const { return m_Disposed; }
    void Dispose();

    std::function<void()> OnDispoing;

private:
    std::shared_ptr<const std::vector<uint8_t>> m_Bytes;
    int64_t m_Position = 0;
    bool m_Disposed = false;
};

class TextAssetExtract {
public:
    using StreamPtr = std::shared_ptr<TextAssetStream>;

    // ---- reads ----
    // One reference on the asset's handle is held until the stream is disposed.
    static StreamPtr LoadTextUnmanagedStream(const std::string& assetPath);
    // Calls back only with a loaded text asset.
    static void LoadTextUnmanagedStreamAsync(const std::string& assetPath,
                                             std::function<void(StreamPtr)> onLoaded);
    static Engine::Task<StreamPtr> LoadTextUnmanagedStreamAsync(std::string assetPath);
    static std::optional<std::vector<uint8_t>> LoadTextBytes(const std::string& assetPath);
    // UTF-8 (a UTF-8 or UTF-16 byte-order mark is honoured); empty when missing.
    static std::string LoadText(const std::string& assetPath);

    // The extracted file when there is one (no bundle touched); otherwise the asset, which
    // is then written to its extract path. A failed write is logged and the stream still
    // yielded.
    static StreamPtr LoadTextUnmanagedStreamFromCache(const std::string& assetPath);
    // Empty, never nothing, when the asset is missing.
    static std::vector<uint8_t> LoadTextBytesFromCache(const std::string& assetPath);

    // ---- extraction ----
    static std::string ExtractDirectory();
    // Empty when the path would leave the extract folder.
    static std::string GetExtractPath(const std::string& assetPath);
    // The target (the extract path for an empty one) with its folder made and, for the
    // asset's own hashed folder, the older files in it removed. Empty when refused.
    static std::string EnsureExtractPath(const std::string& assetPath, const std::string& targetPath);
    // With localExistsOnly an asset that would have to be downloaded answers false
    // without loading anything. Failures are logged.
    static bool Extract(const std::string& assetPath, const std::string& targetPath = {},
                        bool localExistsOnly = false);
    // A failed write is logged; with `safe` it answers false, without it faults the task.
    static Engine::Task<bool> ExtractAsync(std::string assetPath, std::string targetPath, bool safe);
    // Every asset of the bundle, one after the other; with isStreamed "x.txt.bytes" is
    // extracted as "x.txt". A second call while one runs awaits the running one. With
    // `safe` a failure is logged and answers false; without it faults the task.
    static Engine::Task<bool> ExtractBundleAsync(std::string bundleName, bool isStreamed, bool safe);

    static bool IsExtracting(const std::string& bundleName);
    static void AddToExtracting(const std::string& bundleName);
    static void RemoveExtracting(const std::string& bundleName);

    // Forgets the extracting set (tests).
    static void ResetForTests();
};

}  // namespace Qvn::ResourceManagement
