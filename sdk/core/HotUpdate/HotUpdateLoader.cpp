#include "sdk/core/HotUpdate/HotUpdateLoader.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "engine/Application.hpp"
#include "engine/File/AtomicFile.hpp"
#include "engine/SystemInfo.hpp"
#include "engine/Text/Format.hpp"
#include "engine/ThreadPool.hpp"
#include "sdk/core/Device/Foundation.hpp"
#include "sdk/core/HotUpdate/UpdatePackage.hpp"
#include "sdk/core/Http/QueryBuilder.hpp"
#include "sdk/core/Http/SdkRequests.hpp"
#include "sdk/core/Names/ZelSwitch.hpp"
#include "sdk/core/SDKAppInfo.hpp"
#include "sdk/core/SdkSettings.hpp"
#include "sdk/core/Threading/ZelThreadMgr.hpp"
#include "sdk/core/Utils/CommonUtil.hpp"
#include "sdk/core/Utils/LogUtil.hpp"
#include "sdk/core/V3SDKManager.hpp"

namespace Zel::HotUpdate {
namespace {

namespace fs = std::filesystem;

void Log(const std::string& text) {
    if (auto* log = Utils::LogUtil::I()) log->Log(text, "HotUpdateLoader");
}
void LogError(const std::string& text) {
    if (auto* log = Utils::LogUtil::I()) log->LogError(text);
}

// Runs fn on a worker: a short job on the shared pool, any other on its own thread; the
// future carries its answer (false when it threw).
std::shared_future<bool> RunDetached(std::function<bool()> fn, bool shortJob = false) {
    auto done = std::make_shared<std::promise<bool>>();
    std::shared_future<bool> answer = done->get_future().share();
    auto job = [fn = std::move(fn), done] {
        bool result = false;
        try {
            result = fn();
        } catch (const std::exception& e) {
            Log(std::string("HotUpdateLoader error: ") + e.what());
        }
        done->set_value(result);
    };
    if (!shortJob || !Engine::ThreadPool::Default()->Enqueue(job)) std::thread(std::move(job)).detach();
    return answer;
}

struct HttpAnswer {
    long status = 0;
    std::vector<uint8_t> body;
    Engine::Http::Headers headers;
};

// A plain GET (no SDK headers, no redirect followed), TLS verified, on the calling worker
// thread; throws on a transport failure or an answer larger than `cap`.
HttpAnswer Get(const std::string& url, int timeoutSeconds, uint64_t cap) {
    using Engine::Http::SettingResult;
    auto request = SdkRequests::Get(url);
    auto body = std::make_shared<Engine::Http::BufferHandler>(static_cast<size_t>(cap));
    if (request->SetTimeout(timeoutSeconds) != SettingResult::Applied ||
        request->SetFollowRedirects(false) != SettingResult::Applied ||
        request->SetMaxResponseBytes(cap) != SettingResult::Applied)
        throw std::runtime_error("the request refused its settings");
    request->SetDownloadHandler(body);
    request->Send();
    request->WaitForCompletion();
    const Engine::Http::Result result = request->GetResult();
    if (result != Engine::Http::Result::Success && result != Engine::Http::Result::ProtocolError)
        throw std::runtime_error(request->Error());
    return {request->ResponseCode(), body->Data(), request->ResponseHeaders()};
}

std::string StatusName(long status) {
    static const std::map<long, const char*> names = {{200, "OK"},
                                                      {204, "NoContent"},
                                                      {301, "MovedPermanently"},
                                                      {302, "Found"},
                                                      {304, "NotModified"},
                                                      {400, "BadRequest"},
                                                      {401, "Unauthorized"},
                                                      {403, "Forbidden"},
                                                      {404, "NotFound"},
                                                      {500, "InternalServerError"},
                                                      {502, "BadGateway"},
                                                      {503, "ServiceUnavailable"}};
    auto it = names.find(status);
    return it == names.end() ? std::to_string(status) : it->second;
}

std::optional<std::vector<uint8_t>> ReadFileBytes(const std::string& path, uint64_t cap) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        Log("HotUpdateLoader File not found: " + path);
        return std::nullopt;
    }
    const auto size = fs::file_size(path, ec);
    if (ec || size > cap) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
        return std::nullopt;
    return bytes;
}

std::string PrivateModuleFolder() { return Engine::Application::PersistentDataPath() + "/zel/modules"; }

}  // namespace

HotUpdateLoader& HotUpdateLoader::Instance() {
    static HotUpdateLoader* instance = new HotUpdateLoader();
    return *instance;
}

void HotUpdateLoader::ResetForTests() {
    std::lock_guard lock(m_mutex);
    m_versionRead = false;
    _hotupdateResVersion.reset();
    OriginLoader.Set(nullptr);
}

std::string HotUpdateLoader::UpdateDllPath() const {
    return Engine::Application::PersistentDataPath() + "/zel/hotupdate";
}

std::shared_future<bool> HotUpdateLoader::LoadLocalDll() {
    // A file check and a load from memory: no thread of its own per start.
    return RunDetached([this] { return LoadLocal(); }, true);
}

std::shared_future<bool> HotUpdateLoader::SlientDownloadDll() {
    // The switch is read on the caller, as the first step of the asynchronous method runs:
    // off (the default), nothing is left for a worker.
    if (!ZelSwitch::GetSwitch(ZelSwitch::Key_HotUpdate, false)) {
        Log("HotUpdateLoader SlientDownloadDll failed. enable_hotupdate is false");
        std::promise<bool> off;
        off.set_value(false);
        return off.get_future().share();
    }
    return RunDetached([this] { return SilentDownload(); });
}

bool HotUpdateLoader::LoadLocal() {
    try {
        const std::string assemblyPath = UpdateDllPath() + "/" + AssemblyFileName;
        const std::string signaturePath = UpdateDllPath() + "/" + SignatureFileName;
        std::error_code ec;
        if (!fs::exists(assemblyPath, ec)) {
            LoadOriginDll();
            return false;
        }
        const SdkSettings::Values settings = SdkSettings::Current();
        auto bytes = ReadFileBytes(assemblyPath, static_cast<uint64_t>(settings.hotUpdateMaxBytes));
        if (!bytes || bytes->empty()) {
            Log("HotUpdateLoader Local load.ReadFileBytesAsync form " + UpdateDllPath() + " is null.");
            LoadOriginDll();
            return false;
        }
        if (settings.hotUpdatePublicKey.empty()) {
            Log("HotUpdateLoader no update key configured: the built-in code runs.");
            return false;
        }
        auto signature = ReadFileBytes(signaturePath, UpdatePackage::kSignatureBytes);
        if (!signature || !VerifySignature(*bytes, *signature, settings.hotUpdatePublicKey)) {
            // A copy that fails its check is gone: the next start downloads a good one.
            LogError("HotUpdateLoader stored update failed its signature check and was removed.");
            fs::remove(assemblyPath, ec);
            fs::remove(signaturePath, ec);
            fs::remove(HotUpdateResVersionManager::VersionFilePath(), ec);
            LoadOriginDll();
            return false;
        }
        Log("HotUpdateLoader Local update found. Loading...");
        auto module = LoadAssemblyAsync(*bytes);
        if (!module) return false;
        Log("HotUpdateLoader updateAssembly Loading success.");
        InvokeHotUpdateMethod(module);
        return true;
    } catch (const std::exception& e) {
        Log(std::string("HotUpdateLoader LoadLocalDll error: ") + e.what());
        return false;
    }
}

bool HotUpdateLoader::LoadOriginDll() {
    const auto origin = OriginLoader.Get();
    if (!origin) {
        LogError("HotUpdateLoader Local load. OriginLoader is null.");
        return false;
    }
    auto bytes = origin->GetOriginDllBytes();
    if (!bytes || bytes->empty()) {
        LogError("HotUpdateLoader Local load. OriginLoader.GetOriginDllBytes() is null.");
        return false;
    }
    Log("HotUpdateLoader Local update found. Loading...");
    auto module = LoadAssemblyAsync(*bytes);
    if (!module) return false;
    Log("HotUpdateLoader updateAssembly Loading success.");
    InvokeHotUpdateMethod(module);
    return true;
}

std::shared_ptr<Engine::Module> HotUpdateLoader::LoadAssemblyAsync(const std::vector<uint8_t>& dllBytes) {
    if (dllBytes.empty()) {
        Log("HotUpdateLoader Error loading assembly,dllBytes is null or length is 0");
        return nullptr;
    }
    std::string error;
    auto module = Engine::Module::LoadCopy(dllBytes, PrivateModuleFolder(), &error);
    if (!module) Log("HotUpdateLoader Error loading assembly: " + error);
    return module;
}

void HotUpdateLoader::InvokeHotUpdateMethod(const std::shared_ptr<Engine::Module>& updateAssembly) {
    Log("HotUpdateLoader InvokeHotUpdateMethod Start.");
    if (!updateAssembly) return;
    Engine::Module::Entry entry = updateAssembly->FindEntry(EntryType, EntryMethod);
    if (!entry) return;
    auto ran = std::make_shared<std::promise<void>>();
    auto finished = ran->get_future();
    // The entry touches the SDK's main-thread state: it runs there.
    Chat::Utils::ZelThreadMgr::RunInMainThread(
        [entry, ran] {
            try {
                entry();
            } catch (const std::exception& e) {
                Log(std::string("HotUpdateLoader Error invoking hot update method: ") + e.what());
            }
            ran->set_value();
        },
        true);
    if (finished.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        Log("HotUpdateLoader Error invoking hot update method: the main thread did not run it");
    }
}

std::optional<HotUpdateResVersionManager::VersionInfo> HotUpdateLoader::CheckServerNewestUpdate(
    const std::string& sdkVersion) {
    const SDKAppInfo& info = V3SDKManager::Instance().appInfo();
    // Values are escaped: a device id or version cannot add parameters.
    const std::string url = QueryBuilder::Append(
        info.NameAddress + "/sdkhotupdate", {{"client_id", info.GameId + ":" + info.GameVersion},
                                             {"game_id", info.GameId},
                                             {"os", Foundation::PlatformName()},
                                             {"device_id", Engine::SystemInfo::Get().deviceUniqueIdentifier},
                                             {"sdk_version", sdkVersion}});
    HttpAnswer answer = Get(url, 30, 1 << 20);
    if (answer.status < 200 || answer.status > 299) {
        Log(Engine::Format("HotUpdateLoader Update check failed. Status code: {0}",
                           StatusName(answer.status)));
        return std::nullopt;
    }
    return HotUpdateResVersionManager::VersionInfo::FromJson(
        std::string(answer.body.begin(), answer.body.end()));
}

std::string HotUpdateLoader::SdkVersionForCheck(const std::string& version) {
    if (version.size() <= 2 || (version[0] != 'v' && version[0] != 'V')) return version;
    const std::string rest = version.substr(1);
    const auto first = rest.find_first_not_of(" \t\r\n");
    const auto last = rest.find_last_not_of(" \t\r\n");
    return first == std::string::npos ? "" : rest.substr(first, last - first + 1);
}

bool HotUpdateLoader::SilentDownload() {
    try {
        if (!ZelSwitch::GetSwitch(ZelSwitch::Key_HotUpdate, false)) {
            Log("HotUpdateLoader SlientDownloadDll failed. enable_hotupdate is false");
            return false;
        }
        const std::string version = SdkVersionForCheck(std::string(V3SDKManager::Version));
        std::optional<HotUpdateResVersionManager::VersionInfo> local;
        {
            std::lock_guard lock(m_mutex);
            if (!m_versionRead) {
                _hotupdateResVersion = HotUpdateResVersionManager::GetCurrentResourceVersionAsync();
                m_versionRead = true;
            }
            local = _hotupdateResVersion;
        }
        auto server = CheckServerNewestUpdate(version);
        if (!server || server->Version.empty()) {
            Log("HotUpdateLoader CheckServerNewestUpdate.serverVersionInfo is null not need update.");
            return false;
        }
        const std::string url = server->GetDownloadUrl();
        if (url.empty()) {
            Log("HotUpdateLoader CheckServerNewestUpdate failed.downloadUrl is empty.");
            return false;
        }
        if (local && local->Version == server->Version) {
            Log("HotUpdateLoader No update needed.");
            return true;
        }
        Log("HotUpdateLoader Update available. Downloading...");
        if (!DownloadUpdate(url, server->Version)) return false;
        Log("HotUpdateLoader Update downloaded success...");
        return true;
    } catch (const std::exception& e) {
        Log(std::string("HotUpdateLoader CheckCanLoadDllSelf error: ") + e.what());
        return false;
    }
}

bool HotUpdateLoader::DownloadUpdate(const std::string& downloadUrl, const std::string& resVersion) {
    try {
        const SdkSettings::Values settings = SdkSettings::Current();
        if (settings.hotUpdatePublicKey.empty()) {
            Log("HotUpdateLoader no update key configured: nothing is downloaded.");
            return false;
        }
        const auto cap = static_cast<uint64_t>(settings.hotUpdateMaxBytes);
        HttpAnswer answer = Get(downloadUrl, settings.totalTimeoutS, cap);
        if (answer.status < 200 || answer.status > 299) {
            Log(Engine::Format("HotUpdateLoader Download failed. Status code: {0}",
                               StatusName(answer.status)));
            return false;
        }
        auto header = answer.headers.Get("x-amz-meta-md5");
        if (!header) header = answer.headers.Get("x-oss-meta-md5");
        if (!header) {
            Log("HotUpdateLoader MD5 header not found in response");
            return false;
        }
        if (answer.body.empty()) {
            Log("HotUpdateLoader Download failed. content length is 0");
            return false;
        }
        const std::string expected = *header;
        const std::string actual =
            Utils::CommonUtil::GetMd5(std::string(answer.body.begin(), answer.body.end()));
        if (actual != expected) {
            Log("HotUpdateLoader MD5 mismatch. Expected: " + expected + ", Actual: " + actual);
            return false;
        }
        std::string error;
        auto package = UpdatePackage::Read(answer.body, cap, &error);
        if (!package) {
            Log(error == "No files found in the ZIP archive"
                    ? "HotUpdateLoader " + error
                    : "HotUpdateLoader Error downloading update: " + error);
            return false;
        }
        if (!package->signature ||
            !VerifySignature(package->assembly, *package->signature, settings.hotUpdatePublicKey)) {
            Log("HotUpdateLoader signature check failed: the package is not stored.");
            return false;
        }
        // Assembly and signature first, the version file last: a crash in between leaves the
        // old version, so the next check downloads again.
        Engine::AtomicWriteOptions options;
        options.createFolders = true;
        const std::string assemblyPath = UpdateDllPath() + "/" + AssemblyFileName;
        const auto asText = [](const std::vector<uint8_t>& bytes) {
            return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        };
        error = Engine::WriteFileAtomic(assemblyPath, asText(package->assembly), options);
        if (error.empty()) {
            error = Engine::WriteFileAtomic(UpdateDllPath() + "/" + SignatureFileName,
                                            asText(*package->signature), options);
        }
        if (!error.empty()) throw std::runtime_error(error);
        HotUpdateResVersionManager::SaveResourceVersionAsync(resVersion);
        Log("HotUpdateLoader Update downloaded successfully: " + assemblyPath);
        return true;
    } catch (const std::exception& e) {
        Log(std::string("HotUpdateLoader Error downloading update: ") + e.what());
        return false;
    }
}

}  // namespace Zel::HotUpdate
