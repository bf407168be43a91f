/*
 * Reads text assets as byte streams, decodes them to UTF-8 and copies them to files in the extract
 * folder. A load gives a handle, StreamOf wraps its bytes in a stream, and disposing of the stream
 * unloads the handle. Extraction takes its path from Layout, lets EnsureExtractPath clear what is
 * in the way, and writes through a temporary file that replaces the target. The asynchronous form
 * writes on the thread pool and returns to the main thread before it disposes. A mutex guards the
 * set of temporary files; the bookkeeping of bundle extractions has no lock.
 */
#include "resources/Runtime/Asset/TextAssetExtract.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <system_error>

#include "common/Runtime/Debug/D.hpp"
#include "engine/Application.hpp"
#include "engine/Backtrace.hpp"
#include "engine/Bundle/AssetObjects.hpp"
#include "engine/File/AtomicFile.hpp"
#include "engine/File/PathSafety.hpp"
#include "engine/Text/Utf16.hpp"
#include "resources/Runtime/Asset/AssetManager.hpp"
#include "resources/Runtime/Bundle/BundleManager.hpp"
#include "resources/Runtime/Settings/ProjectSettings.hpp"
#include "resources/Runtime/Settings/ResourceSettings.hpp"

namespace Qvn::ResourceManagement {

namespace fs = std::filesystem;

// ---- stream ---------------------------------------------------------------------------------

TextAssetStream::TextAssetStream(std::shared_ptr<const std::vector<uint8_t>> bytes)
    : m_Bytes(std::move(bytes)) {}

// A stream dropped without Dispose still gives its reference back.
TextAssetStream::~TextAssetStream() { Dispose(); }

// Positions outside the stream are clamped: with a Length() of 10, -5 becomes 0 and 20 becomes 10.
void TextAssetStream::SetPosition(int64_t position) {
    m_Position = std::clamp<int64_t>(position, 0, Length());
}

// Empty after Dispose. The span does not own the bytes, so it must not be used longer than they
// are held.
std::span<const uint8_t> TextAssetStream::Bytes() const {
    if (m_Disposed || !m_Bytes) return {};
    return std::span<const uint8_t>(*m_Bytes);
}

size_t TextAssetStream::Read(std::span<uint8_t> buffer) {
    auto bytes = Bytes();
    // This test must come before the subtraction, which is unsigned and would wrap. After Dispose
    // the size is 0 while the position may still be 4. In a stream of 10 bytes at position 8, a
    // buffer of 4 receives 2.
    if (m_Position >= static_cast<int64_t>(bytes.size())) return 0;
    const size_t n = std::min(buffer.size(), bytes.size() - static_cast<size_t>(m_Position));
    std::memcpy(buffer.data(), bytes.data() + m_Position, n);
    m_Position += static_cast<int64_t>(n);
    return n;
}

void TextAssetStream::Dispose() {
    if (m_Disposed) return;
    // The flag is set and the callback moved out before it is called, so a callback that leads
    // back to Dispose returns at once and the reference is given back only once.
    m_Disposed = true;
    auto callback = std::move(OnDispoing);
    OnDispoing = nullptr;
    if (callback) callback();
}

namespace {

using StreamPtr = TextAssetExtract::StreamPtr;

// A name marked through AddToExtracting is in `extracting` without a task in `running`;
// ExtractBundleAsync treats the two cases differently.
struct State {
    std::set<std::string> extracting;
    // The running bundle extractions, awaited by a second request for the same bundle.
    std::map<std::string, Engine::Task<bool>> running;
};
State& S() {
    static State s;
    return s;
}

// Temporary files being written right now (any thread); clearing a folder leaves them.
std::mutex g_TempMutex;
std::set<std::string> g_TempFiles;

// The backtrace shows the code that caught the exception, since the stack of the throw is already
// unwound.
std::string ErrorText(const std::exception& e) {
    return std::string(e.what()) + "\n" + Engine::CurrentBacktrace(1);
}

// Writes `bytes` atomically over `target` (synced, so the file is complete once it is there);
// throws on failure. The temporary file is registered before it exists and until it is gone,
// so that clearing the folder on another thread leaves it alone.
void WriteFileReplacing(const std::string& target, std::span<const uint8_t> bytes) {
    std::string failure;
    int err = 0;
    std::unique_ptr<Engine::AtomicFileWriter> writer;
    {
        // Creation and registration share one lock, so a thread that asks IsTempInUse about the
        // new file waits until its name is in the set.
        std::lock_guard lock(g_TempMutex);
        writer = Engine::AtomicFileWriter::Create(target, &failure, {}, &err);
        if (writer) g_TempFiles.insert(writer->TempPath().string());
    }
    // An error number of 0 would read as success, so EIO stands in for it.
    if (!writer) throw std::system_error(err ? err : EIO, std::generic_category(), failure);
    const std::string temp = writer->TempPath().string();
    // Takes the name out of the set on normal exit and on a throw alike. It refers to `temp`,
    // which is declared before it and so outlives it.
    struct Forget {
        const std::string& path;
        ~Forget() {
            std::lock_guard lock(g_TempMutex);
            g_TempFiles.erase(path);
        }
    } forget{temp};
    writer->Write(bytes.data(), bytes.size());
    // An empty string means success.
    failure = writer->Commit();
    if (!failure.empty())
        throw std::system_error(writer->ErrorNumber() ? writer->ErrorNumber() : EIO, std::generic_category(),
                                failure);
}

// Compares plain strings, so the path must be spelled just as the writer's TempPath() gives it.
bool IsTempInUse(const std::string& path) {
    std::lock_guard lock(g_TempMutex);
    return g_TempFiles.count(path) > 0;
}

void RemoveAll(std::string& text, std::string_view what) {
    // An empty string is found at every position and erases nothing, so the loop would not end.
    if (what.empty()) return;
    // The search goes on from the place of the cut, so a match that the cut creates further left
    // stays: removing "ab" from "aabb" leaves "ab".
    for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos))
        text.erase(pos, what.size());
}

struct ExtractLayout {
    std::string path;       // the extract file
    std::string ownFolder;  // the asset's own folder of hashed files; empty without a hash
};

// Works out where an asset is extracted; std::nullopt means the path is refused. With project root
// "Assets" and bundle hash h1, "Assets/ui/a.txt" becomes "ui/a.txt", its own folder is
// "<dir>/ui/a" and its file "<dir>/ui/a/h1.txt". Without a hash the file is "<dir>/ui/a.txt" and
// there is no own folder.
std::optional<ExtractLayout> Layout(const std::string& assetPath) {
    std::string relative = assetPath;
    auto settings = Settings::ProjectSettings::Get<ResourceSettings>();
    if (settings) RemoveAll(relative, settings->projectRoot);
    // Leading slashes would make the path absolute; a path of slashes alone becomes empty.
    relative.erase(0, relative.find_first_not_of('/') == std::string::npos ? relative.size()
                                                                           : relative.find_first_not_of('/'));
    auto normal = Engine::PathSafety::NormalizeRelativePath(relative);
    if (!normal) return std::nullopt;
    const std::string dir = TextAssetExtract::ExtractDirectory();
    std::string hash;
    if (auto name = BundleManager::GetBundleName(assetPath))
        hash = BundleManager::GetBundleHash(name->bundleName);
    if (hash.empty()) return ExtractLayout{dir + "/" + *normal, {}};
    // The hash names a file: one plain component.
    if (!Engine::PathSafety::IsSafeComponent(hash)) return std::nullopt;
    const size_t slash = normal->rfind('/');
    const size_t dot = normal->rfind('.');
    // Only a dot after the last slash starts an extension: "a.b/c" has none.
    std::string ext =
        dot != std::string::npos && (slash == std::string::npos || dot > slash) ? normal->substr(dot) : "";
    std::string stem = *normal;
    RemoveAll(stem, ext);
    // Cutting out the extension can change the path's components, so the stem is checked again
    // before it is used as a folder.
    auto folder = Engine::PathSafety::NormalizeRelativePath(stem);
    if (!folder) return std::nullopt;
    const std::string own = dir + "/" + *folder;
    return ExtractLayout{own + "/" + hash + ext, own};
}

void LogRefused(const std::string& assetPath) {
    D::Error("[ResourceMgr] Refused extract path outside the extract folder for: " + assetPath);
}

// Steps after the load: a text asset's stream whose disposal gives the reference back;
// the reference is given back at once when there is no stream.
StreamPtr StreamOf(const std::string& path, const std::shared_ptr<Asset>& handle) {
    auto object = handle ? handle->asset : nullptr;
    if (!object || !object->IsAlive()) {
        D::Error("[ResourceMgr] Failed to load text asset: " + path + ".");
        // A failed load holds a reference too, so a handle that exists is unloaded even without an
        // asset.
        if (handle) AssetManager::Unload(handle);
        return nullptr;
    }
    if (object->Kind() != Engine::AssetKind::TextAsset) {
        D::Error(std::string("[ResourceMgr] Error asset type ") + Engine::AssetKindName(object->Kind()));
        AssetManager::Unload(handle);
        return nullptr;
    }
    auto text = std::static_pointer_cast<Engine::TextAsset>(object);
    auto stream = std::make_shared<TextAssetStream>(text->SharedBytes());
    // The captured handle stays alive as long as the stream may need it. It is marked unloadable
    // before Unload is called.
    stream->OnDispoing = [handle] {
        handle->assetUnloadable = true;
        AssetManager::Unload(handle);
    };
    return stream;
}

// A copy of its own, which stays valid after the stream is disposed of.
std::vector<uint8_t> CopyOut(const StreamPtr& stream) {
    auto bytes = stream->Bytes();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// A file that cannot be opened gives std::nullopt, an empty one an empty vector.
std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

// The byte order mark chooses the decoding and is left out of the result. Without a mark the bytes
// are returned as they are, unchecked.
std::string DecodeText(std::span<const uint8_t> b) {
    // Handles both byte orders: 41 00 with `le` and 00 41 without it both give U+0041. A single
    // byte left at the end is dropped.
    auto little = [&](size_t from, bool le) {
        std::u16string units;
        for (size_t i = from; i + 1 < b.size(); i += 2)
            units.push_back(static_cast<char16_t>(le ? (b[i] | (b[i + 1] << 8)) : ((b[i] << 8) | b[i + 1])));
        return Engine::Utf16::ToUtf8(units);
    };
    auto wide = [&](bool le) {
        std::string out;
        // Starts behind the four-byte mark; one to three bytes left at the end are ignored.
        for (size_t i = 4; i + 3 < b.size(); i += 4) {
            // The highest byte is widened before the shift, because as an int a value of 0x80 or
            // more would reach the sign bit.
            const char32_t cp = le ? (b[i] | (b[i + 1] << 8) | (b[i + 2] << 16) | (char32_t{b[i + 3]} << 24))
                                   : ((char32_t{b[i]} << 24) | (b[i + 1] << 16) | (b[i + 2] << 8) | b[i + 3]);
            // Past the last code point or a surrogate: the replacement character.
            Engine::Utf16::AppendUtf8(out, cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) ? U'\uFFFD' : cp);
        }
        return out;
    };
    // UTF-32 first: its little-endian mark begins like UTF-16's.
    if (b.size() >= 4 && b[0] == 0xFF && b[1] == 0xFE && b[2] == 0 && b[3] == 0) return wide(true);
    if (b.size() >= 4 && b[0] == 0 && b[1] == 0 && b[2] == 0xFE && b[3] == 0xFF) return wide(false);
    if (b.size() >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF)
        return std::string(reinterpret_cast<const char*>(b.data()) + 3, b.size() - 3);
    if (b.size() >= 2 && b[0] == 0xFF && b[1] == 0xFE) return little(2, true);
    if (b.size() >= 2 && b[0] == 0xFE && b[1] == 0xFF) return little(2, false);
    return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

// The asset path a streamed bundle's asset is extracted under: "x.txt.bytes" gives "x.txt".
std::string StreamedAssetPath(std::string path) {
    const size_t pos = path.rfind(".bytes");
    // A path that begins with its only ".bytes" is kept, as cutting it would leave nothing.
    if (pos != std::string::npos && pos >= 1) path.erase(pos);
    return path;
}

// Extracts the bundle's assets one after another. With `safe` a failed asset makes the answer
// false but the rest are still tried; without it an exception ends the loop.
Engine::Task<bool> RunBundleExtraction(std::string bundleName, bool isStreamed, bool safe) {
    bool result = true;
    try {
        std::vector<std::string> assets;
        BundleManager::GetBundleAssets(bundleName, assets);
        for (const auto& asset : assets) {
            auto path = isStreamed ? StreamedAssetPath(asset) : asset;
            // The empty target lets EnsureExtractPath choose the path.
            auto one = TextAssetExtract::ExtractAsync(path, {}, safe);
            const bool ok = co_await one;
            result = result && ok;
        }
    } catch (...) {
        // Swallowed without a message with safe; yet the answer is false, since an asset that
        // was never extracted must not pass for done.
        if (!safe) throw;
        result = false;
    }
    co_return result;
}

}  // namespace

// ---- reads ----------------------------------------------------------------------------------

StreamPtr TextAssetExtract::LoadTextUnmanagedStream(const std::string& assetPath) {
    auto handle = AssetManager::LoadAsset<Engine::TextAsset>(assetPath, {}, false, false);
    return StreamOf(assetPath, handle);
}

void TextAssetExtract::LoadTextUnmanagedStreamAsync(const std::string& assetPath,
                                                    std::function<void(StreamPtr)> onLoaded) {
    AssetManager::LoadAsset<Engine::TextAsset>(
        assetPath,
        [assetPath, onLoaded = std::move(onLoaded)](const std::shared_ptr<Asset>& handle) {
            auto stream = StreamOf(assetPath, handle);
            // A failed load is only logged; onLoaded is not called for it.
            if (stream && onLoaded) onLoaded(stream);
        },
        true, false);
}

Engine::Task<StreamPtr> TextAssetExtract::LoadTextUnmanagedStreamAsync(std::string assetPath) {
    // The handle is polled once per frame until MoveNext returns false, and only then turned into
    // a stream.
    auto handle = AssetManager::LoadAsset<Engine::TextAsset>(assetPath, {}, true, false);
    while (handle->MoveNext()) co_await Engine::NextFrame();
    co_return StreamOf(assetPath, handle);
}

std::optional<std::vector<uint8_t>> TextAssetExtract::LoadTextBytes(const std::string& assetPath) {
    auto stream = LoadTextUnmanagedStream(assetPath);
    if (!stream) return std::nullopt;
    // Copied before Dispose, after which Bytes() is empty.
    auto bytes = CopyOut(stream);
    stream->Dispose();
    return bytes;
}

std::string TextAssetExtract::LoadText(const std::string& assetPath) {
    auto stream = LoadTextUnmanagedStream(assetPath);
    // A failed load and an empty asset both give an empty string; LoadTextBytes tells them apart.
    if (!stream) return {};
    std::string text = DecodeText(stream->Bytes());
    stream->Dispose();
    return text;
}

StreamPtr TextAssetExtract::LoadTextUnmanagedStreamFromCache(const std::string& assetPath) {
    // An extracted file is preferred; otherwise the asset is loaded and written there for the next
    // call. When the path is refused, `target` is empty and the asset is loaded without caching.
    const std::string target = GetExtractPath(assetPath);
    std::error_code ec;
    // With the error_code overload a file system error counts as no cached file instead of
    // throwing.
    if (!target.empty() && fs::is_regular_file(target, ec)) {
        // Only complete files are ever renamed into place.
        if (auto bytes = ReadWholeFile(target))
            return std::make_shared<TextAssetStream>(
                std::make_shared<const std::vector<uint8_t>>(std::move(*bytes)));
    }
    auto stream = LoadTextUnmanagedStream(assetPath);
    if (!stream || target.empty()) return stream;
    try {
        if (!EnsureExtractPath(assetPath, target).empty()) WriteFileReplacing(target, stream->Bytes());
    } catch (const std::exception& e) {
        // The bytes are good; only the cache is missing.
        D::Error(ErrorText(e));
    }
    stream->SetPosition(0);
    return stream;
}

std::vector<uint8_t> TextAssetExtract::LoadTextBytesFromCache(const std::string& assetPath) {
    auto stream = LoadTextUnmanagedStreamFromCache(assetPath);
    if (!stream) return {};
    auto bytes = CopyOut(stream);
    stream->Dispose();
    return bytes;
}

// ---- extraction -----------------------------------------------------------------------------

std::string TextAssetExtract::ExtractDirectory() {
    return Engine::Application::PersistentDataPath() + "/extract";
}

std::string TextAssetExtract::GetExtractPath(const std::string& assetPath) {
    auto layout = Layout(assetPath);
    if (!layout) {
        LogRefused(assetPath);
        return {};
    }
    return layout->path;
}

// Prepares the place for a write and returns the path to use, or an empty string if it is refused.
// A given target is used as it is, even when Layout refuses the asset. The file system calls
// without an error_code throw, so callers need a try block.
std::string TextAssetExtract::EnsureExtractPath(const std::string& assetPath, const std::string& targetPath) {
    auto layout = Layout(assetPath);
    std::string target = targetPath;
    if (target.empty()) {
        if (!layout) {
            LogRefused(assetPath);
            return {};
        }
        target = layout->path;
    }
    const fs::path folder = fs::path(target).parent_path();
    std::error_code ec;
    if (fs::is_regular_file(target, ec)) {
        // A file already at the target shows that the folder exists, so neither clearing nor
        // creating it is needed.
        fs::remove(target);
        return target;
    }
    // Older extractions of the asset under other bundle hashes. Only the asset's own folder
    // is cleared: a caller's target may lie in a folder of other files (the extract root).
    if (layout && !layout->ownFolder.empty() && folder == fs::path(layout->ownFolder) &&
        fs::is_directory(folder)) {
        for (const auto& entry : fs::directory_iterator(folder)) {
            const std::string path = entry.path().string();
            // With target "h2.txt" an old "h1.txt" is removed, while subfolders and files still
            // being written stay.
            if (path == target || !entry.is_regular_file() || IsTempInUse(path)) continue;
            fs::remove(entry.path());
        }
    }
    // A bare file name has no parent folder to create.
    if (!folder.empty()) fs::create_directories(folder);
    return target;
}

bool TextAssetExtract::Extract(const std::string& assetPath, const std::string& targetPath,
                               bool localExistsOnly) {
    if (localExistsOnly && !AssetManager::Exists(assetPath, true)) return false;
    auto stream = LoadTextUnmanagedStream(assetPath);
    if (!stream) return false;
    // Stays false when the path is refused or an exception is logged; the stream is disposed of
    // after the try block in both cases.
    bool ok = false;
    try {
        const std::string target = EnsureExtractPath(assetPath, targetPath);
        if (!target.empty()) {
            WriteFileReplacing(target, stream->Bytes());
            ok = true;
        }
    } catch (const std::exception& e) {
        D::Error(ErrorText(e));
    }
    stream->Dispose();
    return ok;
}

Engine::Task<bool> TextAssetExtract::ExtractAsync(std::string assetPath, std::string targetPath, bool safe) {
    auto load = LoadTextUnmanagedStreamAsync(assetPath);
    StreamPtr stream = co_await load;
    if (!stream) co_return false;
    std::string target;
    try {
        target = EnsureExtractPath(assetPath, targetPath);
    } catch (...) {
        // Errors from preparing the folder are rethrown whatever `safe` says; it governs only the
        // write errors below.
        stream->Dispose();
        throw;
    }
    if (target.empty()) {
        stream->Dispose();
        co_return false;
    }
    // The error is carried out of the handler because co_await is not allowed inside a catch
    // block, and logging and disposal should wait for the main thread. The stream stays undisposed
    // until then, so its bytes remain valid during the write.
    std::exception_ptr error;
    std::string message;
    co_await Engine::SwitchToThreadPool();
    try {
        WriteFileReplacing(target, stream->Bytes());
    } catch (const std::exception& e) {
        error = std::current_exception();
        message = ErrorText(e);
    }
    co_await Engine::SwitchToMainThread();
    stream->Dispose();
    if (error) {
        D::Error(message);
        if (!safe) std::rethrow_exception(error);
        co_return false;
    }
    co_return true;
}

Engine::Task<bool> TextAssetExtract::ExtractBundleAsync(std::string bundleName, bool isStreamed, bool safe) {
    if (auto it = S().running.find(bundleName); it != S().running.end()) {
        // The task is copied because the first request erases the map entry when it ends. Both
        // requests get the same result, and the first one's `safe` applies to both.
        auto running = it->second;
        co_return co_await running;
    }
    // Marked by hand: nothing to wait for.
    if (IsExtracting(bundleName)) co_return true;
    // Marked before the body is started, so a request made while it runs finds the name.
    AddToExtracting(bundleName);
    auto body = RunBundleExtraction(bundleName, isStreamed, safe);
    // A body that finished without waiting has nothing for others to await.
    if (!body.IsCompleted()) S().running.emplace(bundleName, body);
    bool result = false;
    std::exception_ptr error;
    try {
        result = co_await body;
    } catch (...) {
        error = std::current_exception();
    }
    // Both entries are removed before the error is rethrown, so a failed bundle can be requested
    // again.
    S().running.erase(bundleName);
    RemoveExtracting(bundleName);
    if (error) std::rethrow_exception(error);
    co_return result;
}

bool TextAssetExtract::IsExtracting(const std::string& bundleName) {
    return S().extracting.count(bundleName) > 0;
}
// The names form a set, not a count: one RemoveExtracting undoes several marks.
void TextAssetExtract::AddToExtracting(const std::string& bundleName) { S().extracting.insert(bundleName); }
void TextAssetExtract::RemoveExtracting(const std::string& bundleName) { S().extracting.erase(bundleName); }

void TextAssetExtract::ResetForTests() {
    S().extracting.clear();
    S().running.clear();
}

}  // namespace Qvn::ResourceManagement
