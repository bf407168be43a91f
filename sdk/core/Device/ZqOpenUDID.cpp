#include "sdk/core/Device/ZqOpenUDID.hpp"

#include <openssl/rand.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "engine/Application.hpp"
#include "engine/NetworkInterfaces.hpp"
#include "engine/Prefs.hpp"
#include "engine/SystemInfo.hpp"
#include "engine/Text/Format.hpp"
#include "engine/Text/Hex.hpp"
#include "sdk/core/Device/Foundation.hpp"
#include "sdk/core/Device/GameFileUtilAndroid.hpp"
#include "sdk/core/Native/GoogleAdvertisingId.hpp"
#include "sdk/core/Threading/ZelThreadMgr.hpp"
#include "sdk/core/Utils/GlobalUtil.hpp"
#include "sdk/core/Utils/LogUtil.hpp"
#include "sdk/core/Utils/SdkTimer.hpp"

namespace Zel {
namespace {

using Utils::LogUtil;

std::atomic<bool> mUseAndroidID{true};
std::atomic<bool> _udidExceptionEnable{false};
std::atomic<int> g_status{static_cast<int>(UdidStatus::Undo)};

struct Pending {
    std::mutex mutex;
    std::shared_ptr<Utils::SdkTimer> timer;
};
Pending& ThePending() {
    static Pending* pending = new Pending();
    return *pending;
}

void Log(const std::string& text) {
    if (auto* log = LogUtil::I()) log->Log(text);
}

void SetStatus(UdidStatus status) {
    g_status = static_cast<int>(status);
    static const char* names[] = {"Undo", "Doing", "Finish"};
    Utils::GlobalUtil::sUdidStatus.Set(names[static_cast<int>(status)]);
}

// The identity callback of one Init: called at most once, from whichever answer is first.
class OneShot {
public:
    explicit OneShot(std::function<void(bool)> fn) : m_fn(std::move(fn)) {}
    void operator()(bool value) {
        if (m_called.exchange(true)) return;
        if (m_fn) m_fn(value);
    }
    bool Called() const { return m_called.load(); }

private:
    std::function<void(bool)> m_fn;
    std::atomic<bool> m_called{false};
};

std::string Strip(std::string value) {
    std::erase_if(value, [](char c) { return c == '\n' || c == '\r'; });
    return value;
}

}  // namespace

UdidStatus ZqOpenUDID::Status() { return static_cast<UdidStatus>(g_status.load()); }

void ZqOpenUDID::ResetForTests() {
    mUseAndroidID = true;
    _udidExceptionEnable = false;
    SetStatus(UdidStatus::Undo);
    std::lock_guard lock(ThePending().mutex);
    if (ThePending().timer) ThePending().timer->Stop();
    ThePending().timer.reset();
}

std::string ZqOpenUDID::NewGuid() {
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof(bytes)) != 1) throw std::runtime_error("no secure random bytes");
    return Engine::Hex::Encode(bytes, sizeof bytes);
}

void ZqOpenUDID::Init(bool judgetADID, bool useAndroidID, std::function<void(bool)> callback) {
    SetStatus(UdidStatus::Doing);
    mUseAndroidID = useAndroidID;
    auto once = std::make_shared<OneShot>(std::move(callback));
    try {
        VerifyGoogleAidAsync();
        VerifyAndroidID();
        VerifyAdvertisingID([once](bool known) { (*once)(known); });
        VerifyGUID();
    } catch (const std::exception&) {
        (*once)(false);
    }
}

void ZqOpenUDID::SetUdidExceptionEnable(bool enable) { _udidExceptionEnable = enable; }
std::string ZqOpenUDID::GetWindowsMacAddress() {
    std::string physicalAddress;
    try {
        for (const auto& entry : Engine::ListNetworkInterfaces()) {
            const std::string text = Engine::Hex::Encode(std::span<const uint8_t>(entry.physicalAddress),
                                                         Engine::Hex::Case::Upper);
            if (entry.name == "en0") {
                physicalAddress = text;
                break;
            }
            if (physicalAddress.empty() && !text.empty()) physicalAddress = text;
        }
        Log("ZqOpenUDID GetWindowsMacAddress physicalAddress=" + physicalAddress);
    } catch (const std::exception& e) {
        Log(std::string("ZqOpenUDID GetWindowsMacAddress error=") + e.what());
    }
    return physicalAddress;
}

std::string ZqOpenUDID::GetADID() { return Engine::Prefs::GetString(KEY_ADID); }
std::string ZqOpenUDID::GetGAID() { return Engine::Prefs::GetString(KEY_GAID); }

std::string ZqOpenUDID::GetAndroidID() {
    const std::string stored = Engine::Prefs::GetString(KEY_ANDROID_ID);
    return stored.empty() ? VerifyAndroidID() : stored;
}

std::string ZqOpenUDID::GetGUID() {
    const std::string stored = Engine::Prefs::GetString(KEY_GUID);
    return stored.empty() ? VerifyGUID() : stored;
}

std::string ZqOpenUDID::VerifyAndroidID() {
    const std::string stored = Engine::Prefs::GetString(KEY_ANDROID_ID);
    if (!stored.empty()) return stored;
    const std::vector<std::string> ids = Foundation::OpenUUIDs();
    if (ids.empty()) return stored;
    Engine::Prefs::SetString(KEY_ANDROID_ID, ids[0]);
    Engine::Prefs::Save();
    return ids[0];
}

std::string ZqOpenUDID::VerifyGUID() {
    const std::string stored = Engine::Prefs::GetString(KEY_GUID);
    if (!stored.empty()) return stored;
    const std::string guid = NewGuid();
    Engine::Prefs::SetString(KEY_GUID, guid);
    Engine::Prefs::Save();
    return guid;
}

void ZqOpenUDID::VerifyGoogleAidAsync() {
    if (!Engine::Prefs::GetString(KEY_GAID).empty()) return;
    Foundation::RequestGoogleAdvertisingIDAsync([](std::string id) {
        Engine::Prefs::SetString(KEY_GAID, id);
        Engine::Prefs::Save();
    });
}

void ZqOpenUDID::VerifyAdvertisingID(std::function<void(bool)> callback) {
    if (!GetADID().empty()) {
        callback(true);
        return;
    }
    if (!Foundation::IsPlayServicesAvailable()) GameFileUtilAndroid::RequestExternal();

    // Set by the first final answer (engine or Java); the time-out reads it on its thread.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    auto nativeAnswer = [callback, answered](const std::string& id) {
        answered->store(true);
        if (id.find_first_not_of(" \t\r\n") == std::string::npos) {
            callback(false);
            return;
        }
        // A late answer is still kept, though the callback was already told false.
        Engine::Prefs::SetString(KEY_ADID, id);
        Engine::Prefs::Save();
        callback(true);
    };
    Log("Verify advertising id.");
    const bool accepted = Engine::SystemInfo::RequestAdvertisingIdentifierAsync(
        [nativeAnswer](std::string id, bool trackingEnabled, std::string error) {
            SetStatus(UdidStatus::Finish);
            Log(Engine::Format("advertisingId = {0}, trackingEnabled = {1}, error = {2}", id, trackingEnabled,
                               error));
            const bool blank = id.find_first_not_of(" \t\r\n") == std::string::npos;
            if (error.find_first_not_of(" \t\r\n") != std::string::npos || blank) {
                sdkzel::Runtime::Native::GoogleAdvertisingId::LoadAdvertisingId(nativeAnswer);
                return;
            }
            nativeAnswer(id);
        });
    if (!accepted) {
        SetStatus(UdidStatus::Finish);
        Log("Device not support advertising identifier.");
        sdkzel::Runtime::Native::GoogleAdvertisingId::LoadAdvertisingId(nativeAnswer);
    }
    if (answered->load()) return;
    try {
        auto timer = Utils::SdkTimer::Once(kAdvertisingTimeoutMs, [answered, callback] {
            if (answered->load()) return;
            Chat::Utils::ZelThreadMgr::RunInMainThread([callback] {
                Log("current device requestAdvertisingIdentifierAsync unknown error occur, directly callback "
                    "false");
                callback(false);
            });
        });
        std::lock_guard lock(ThePending().mutex);
        if (ThePending().timer) ThePending().timer->Stop();
        ThePending().timer = timer;
    } catch (const std::exception& e) {
        Log(std::string("create timer cause exception e=") + e.what());
        if (!answered->load()) callback(false);
    }
}

std::string ZqOpenUDID::GetUDID() {
    const std::string adid = GetADID();
    std::string udid = ReadUDID();
    if (mUseAndroidID) {
        if (udid.empty()) {
            if (_udidExceptionEnable && Status() != UdidStatus::Finish) {
                throw std::runtime_error("getUdid Exception: udid init not finish, please try again later");
            }
            udid = !adid.empty() ? GetAndroidID() + "@" + adid : GetAndroidID() + "$" + GetGUID();
            Log("Create new udid with Get Old UUID internal is " + udid);
        }
    } else {
        Log("Read New UUID is " + udid);
        if (udid.empty()) udid = !adid.empty() ? adid : GetAndroidID() + "$" + GetGUID();
    }
    Log("save New UUID is " + udid);
    SaveUDID(udid);
    Log("PlatformInfo.GetUDID UDID = " + udid);
    return udid;
}

std::string ZqOpenUDID::ReadUDID() {
    std::string value = Engine::Prefs::GetString(KVO_UDID);
    Log("ReadUDID internnal is" + value);
    if (value.empty()) {
        const std::string path = GetUDidPath();
        if (GameFileUtilAndroid::CanWriteStorage()) {
            value = GameFileUtilAndroid::ReadFile(path);
            Log("ReadUDID externnal is " + value + " ,path is " + path);
        }
    }
    const std::string clean = Strip(value);
    if (!clean.empty()) SaveUDID(clean);
    return clean;
}

void ZqOpenUDID::SaveUDID(const std::string& udid) {
    Log("SaveUDID externnal is" + udid);
    if (GameFileUtilAndroid::CanWriteStorage()) {
        GameFileUtilAndroid::WriteFile(GetUDidPath(), udid);
        Log("SaveUDID externnal is" + udid);
    }
    Engine::Prefs::SetString(KVO_UDID, udid);
    Engine::Prefs::Save();
}

std::string ZqOpenUDID::GetUDidPath() {
    const std::string shared = GameFileUtilAndroid::GetWritePath("/VORLUND-ZQ-STORAGE/VORLUND-ZQ-NEWUDIDs");
    std::string path = shared;
    if (!GameFileUtilAndroid::FileExist(std::string("/VORLUND-ZQ-STORAGE/VORLUND-ZQ-NEWUDIDs"))) {
        path = GameFileUtilAndroid::GetWritePath("/VORLUND-ZQ-STORAGE/" + Engine::Application::Identifier() +
                                                 "/VORLUND-ZQ-NEWUDIDs");
    }
    Log("GetUDidPath is " + path);
    return path;
}

std::string ZqOpenUDID::GetDeviceUniqueIdentifier() {
    std::string id = Engine::Prefs::GetString(KEY_DUID);
    if (id.empty()) {
        id = Engine::SystemInfo::Get().deviceUniqueIdentifier;
        if (id == "00000000-0000-0000-0000-000000000000") id.clear();
        Engine::Prefs::SetString(KEY_DUID, id);
        Engine::Prefs::Save();
    }
    return id;
}

}  // namespace Zel
