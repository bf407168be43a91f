/*
 * Holds the table of adapters by platform and the one profile they share, both behind a single
 * mutex. Adapters enter through Register, which also hooks the login records. A later
 * authorisation then reaches StoreChannelUser, which looks up the adapter, asks it for its channel
 * user and passes the record to the local user table. The mutex is not recursive, so code running
 * under it must not call back into functions that lock it.
 */
#include "sdk/login/LoginProxy.hpp"

#include <any>
#include <memory>
#include <mutex>

#include "sdk/core/Manager/LoginRecords.hpp"
#include "sdk/core/Manager/ZelGameTime.hpp"
#include "sdk/core/Types/SDKAuthChannelUserInfo.hpp"
#include "sdk/core/Utils/LogUtil.hpp"
#include "sdk/login/SdkUserTable.hpp"

namespace Zel::Login {
namespace {

struct Registry {
    std::mutex mutex;
    std::vector<std::pair<Platform, Proxy*>> proxies;
    Proxy::Profile profile;
};
// Allocated once and never deleted, so it stays usable while other static objects are destroyed at
// exit.
Registry& TheRegistry() {
    static Registry* registry = new Registry();
    return *registry;
}

template <class T>
T Read(T Proxy::Profile::*field) {
    std::lock_guard lock(TheRegistry().mutex);
    return TheRegistry().profile.*field;
}

// After an authorisation: the platform's adapter is asked for its channel user, which the
// local user table keeps with the platform and the time.
void StoreChannelUser(Platform platform) {
    // P releases the lock before the adapter is called, so the adapter may use UpdateProfile while
    // serving the request. For an adapter that does not override GetUserInfoWithThirdChannel, such
    // as TwitterLogin or VKLogin, nothing is stored.
    auto* proxy = Proxy::P(platform);
    if (!proxy) return;
    proxy->GetUserInfoWithThirdChannel(
        [platform](ResultCode code, const std::string&, const std::any& answer) {
            if (auto* log = Utils::LogUtil::I())
                log->Log("GetUserInfoWithThirdChannel...platform: " + PlatformName(platform));
            if (code != ResultCode::OK) return;
            // Anything but a channel user record counts as none.
            std::shared_ptr<SDKAuthChannelUserInfo> data;
            // The pointer form of any_cast gives null for another type instead of throwing. The
            // match is exact: a shared_ptr to a derived class counts as none.
            if (const auto* info = std::any_cast<std::shared_ptr<SDKAuthChannelUserInfo>>(&answer))
                data = *info;
            if (!data) {
                if (auto* log = Utils::LogUtil::I())
                    log->Log("GetUserInfoWithThirdChannel...Null SDKAuthChannelUserInfo");
                return;
            }
            // These writes change the very record the adapter handed over, since copying a
            // shared_ptr does not copy the object.
            data->LoginType = static_cast<int32_t>(platform);
            data->LoginTimeStamp = ZelGameTime::GetUtcTimestamp();
            SdkUserTable::Ins().UpdateInfo(data);
        },
        std::any());
}

// The login records sit below this layer: once the registry holds an adapter they hand
// every authorisation to StoreChannelUser.
void HookRecords() { SDKAuthResultInfo::SetAuthorisedHook(&StoreChannelUser); }

}  // namespace

Proxy* Proxy::P(Platform _mode) {
    std::lock_guard lock(TheRegistry().mutex);
    for (const auto& [platform, proxy] : TheRegistry().proxies)
        if (platform == _mode) return proxy;
    return nullptr;
}

std::vector<std::pair<Platform, Proxy*>> Proxy::Proxies() {
    std::lock_guard lock(TheRegistry().mutex);
    return TheRegistry().proxies;
}

Proxy* Proxy::ReplaceForTests(Platform _mode, Proxy* p) {
    if (p) HookRecords();
    std::lock_guard lock(TheRegistry().mutex);
    auto& proxies = TheRegistry().proxies;
    for (auto it = proxies.begin(); it != proxies.end(); ++it) {
        if (it->first != _mode) continue;
        Proxy* previous = it->second;
        if (p)
            it->second = p;
        else
            proxies.erase(it);
        return previous;
    }
    // A platform that was emptied and is filled again goes to the end: from VK, Twitter, clearing
    // VK and restoring it gives Twitter, VK.
    if (p) proxies.emplace_back(_mode, p);
    return nullptr;
}

void Proxy::ResetProfileForTests() {
    std::lock_guard lock(TheRegistry().mutex);
    TheRegistry().profile = Profile();
}

// The entry goes under this object's m_mode, whatever platform p carries, so adapters pass
// themselves. The inner block ends the lock before the error is logged.
bool Proxy::Register(Proxy* p) {
    if (!p) return false;
    {
        std::lock_guard lock(TheRegistry().mutex);
        bool taken = false;
        for (const auto& entry : TheRegistry().proxies) taken = taken || entry.first == m_mode;
        if (!taken) {
            TheRegistry().proxies.emplace_back(m_mode, p);
            HookRecords();
            return true;
        }
    }
    if (auto* log = Utils::LogUtil::I())
        log->LogError("Login proxy already registered for platform " + PlatformName(m_mode));
    return false;
}

std::string Proxy::SafeGetString(const ObjectMap* dict, const std::string& key) {
    if (!dict) return {};
    auto it = dict->find(key);
    if (it == dict->end()) return {};
    return TextForm(it->second).value_or("");
}

// The function runs under the lock, so it must not call UpdateProfile or a getter such as Email(),
// which would lock the same mutex again. Fields it does not set keep their earlier values.
void Proxy::UpdateProfile(const std::function<void(Profile&)>& update) {
    std::lock_guard lock(TheRegistry().mutex);
    update(TheRegistry().profile);
}

// Each getter locks on its own and returns a copy, so two calls in a row can see different
// updates.
std::string Proxy::IdToken() { return Read(&Profile::mIdToken); }
std::string Proxy::ServerAuthCode() { return Read(&Profile::mServerAuthCode); }
std::string Proxy::ExpiresTime() { return Read(&Profile::mExpiresTime); }
std::string Proxy::RefreshToken() { return Read(&Profile::mRefreshToken); }
std::optional<std::string> Proxy::AppLinkUrl() { return Read(&Profile::mAppLinkUrl); }
std::string Proxy::Email() { return Read(&Profile::mEmail); }
std::string Proxy::UserName() { return Read(&Profile::mUserName); }
std::string Proxy::AvatarURL() { return Read(&Profile::mAvatarURL); }
std::string Proxy::UserSex() { return Read(&Profile::mUserSex); }
std::string Proxy::UserProfile() { return Read(&Profile::mUserProfile); }

}  // namespace Zel::Login
