#pragma once
// The SDK's self-update: a downloaded native module replacing part of the SDK, checked
// before it runs. A package is taken only when its MD5 matches the object-storage header
// of the same response and its assembly carries a valid Ed25519 signature by the key of
// the SDK settings ("hotupdate_public_key"); the stored copy is checked again before every
// load, and one that fails is removed. Without a key nothing downloaded ever runs.
//
// Both entries run on a worker and answer through a future; the update's entry is called
// on the main thread (the SDK's queue), so the future of LoadLocalDll is ready only after
// the queue ran. A download takes effect at the next start.

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/Module/ModuleLoader.hpp"
#include "sdk/core/HotUpdate/HotUpdateResVersionManager.hpp"

namespace Zel::HotUpdate {

// Optional source of the built-in copy of the update (nothing sets one here).
class IHotUpdateOriginLoader {
public:
    virtual ~IHotUpdateOriginLoader() = default;
    virtual std::optional<std::vector<uint8_t>> GetOriginDllBytes() = 0;
};

class HotUpdateLoader {
public:
    static constexpr const char* AssemblyFileName = "ZEL.HotUpdate.dll.bytes";
    static constexpr const char* SignatureFileName = "ZEL.HotUpdate.sig";
    static constexpr const char* EntryType = "Zel.HotUpdate.HotUpdateManager";
    static constexpr const char* EntryMethod = "Start";

    static HotUpdateLoader& Instance();

    std::shared_future<bool> LoadLocalDll();
    std::shared_future<bool> SlientDownloadDll();

    // The steps, synchronous (on the calling thread).
    bool LoadOriginDll();
    std::optional<HotUpdateResVersionManager::VersionInfo> CheckServerNewestUpdate(
        const std::string& sdkVersion);
    bool DownloadUpdate(const std::string& downloadUrl, const std::string& resVersion);
    std::shared_ptr<Engine::Module> LoadAssemblyAsync(const std::vector<uint8_t>& dllBytes);
    // Calls the entry on the main thread and waits for it.
    void InvokeHotUpdateMethod(const std::shared_ptr<Engine::Module>& updateAssembly);

    std::string UpdateDllPath() const;
    // The SDK version as the service is asked for it: a leading "v"/"V" dropped and the
    // rest trimmed when the text is longer than two characters.
    static std::string SdkVersionForCheck(const std::string& version);
    // The start-up's load reads it on its worker while the game may set it: behind a lock.
    class GuardedOrigin {
    public:
        std::shared_ptr<IHotUpdateOriginLoader> Get() const {
            std::lock_guard lock(m_mutex);
            return m_origin;
        }
        void Set(std::shared_ptr<IHotUpdateOriginLoader> origin) {
            std::lock_guard lock(m_mutex);
            m_origin = std::move(origin);
        }

    private:
        mutable std::mutex m_mutex;
        std::shared_ptr<IHotUpdateOriginLoader> m_origin;
    };
    GuardedOrigin OriginLoader;

    // A new process: forgets the cached version record (for tests; loaded modules stay).
    void ResetForTests();

private:
    HotUpdateLoader() = default;
    bool LoadLocal();
    bool SilentDownload();

    std::mutex m_mutex;
    bool m_versionRead = false;
    std::optional<HotUpdateResVersionManager::VersionInfo> _hotupdateResVersion;
};

}  // namespace Zel::HotUpdate
