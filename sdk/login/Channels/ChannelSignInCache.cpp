/*
 * Keeps a delegated sign-in on the device and moves credentials to and from the provider adapters.
 */
#include "sdk/login/Channels/ChannelSignInCache.hpp"

#include "engine/Prefs.hpp"
#include "engine/ProtectedStorage.hpp"
#include "sdk/login/Channels/KeptCredential.hpp"

namespace Zel::ChannelSignInCache {
namespace {

// The credential fields of any adapter, reached through a member pointer formed in a
// derived class (the base keeps them protected).
struct Access : Login::Proxy {
    static void Put(Login::Proxy& adapter, const std::string& user, const std::string& token) {
        adapter.*(&Access::mUserId) = user;
        adapter.*(&Access::mToken) = token;
    }
};

}  // namespace

Cached Read(const Keys& keys) {
    return {Engine::Prefs::GetString(keys.platform), Engine::Prefs::GetString(keys.user),
            KeptCredential::Read(keys.token)};
}

void Write(const Keys& keys, const Cached& cached) {
    Engine::Prefs::SetString(keys.platform, cached.platform);
    Engine::Prefs::SetString(keys.user, cached.user);
    // The credential goes through KeptCredential instead of the preferences, and Save comes last
    // so that it covers the changes above it.
    KeptCredential::Write(keys.token, cached.token);
    Engine::Prefs::Save();
}

void Delete(const Keys& keys) {
    Engine::Prefs::DeleteKey(keys.platform);
    Engine::Prefs::DeleteKey(keys.user);
    // An older build may have left the credential in the clear under this key, so both places are
    // emptied; otherwise a later Read could still find it.
    Engine::Prefs::DeleteKey(keys.token);
    Engine::ProtectedStorage::Delete(keys.token);
}

std::pair<std::string, std::string> CredentialOf(Login::Platform platform) {
    const Login::Proxy* adapter = Login::Proxy::P(platform);
    if (!adapter) return {};
    // An adapter that has not signed in gives empty text here, the same answer as an unregistered
    // platform.
    return {adapter->UserId().value_or(""), adapter->Token().value_or("")};
}

void PutCredential(Login::Proxy& adapter, const std::string& user, const std::string& token) {
    Access::Put(adapter, user, token);
}

}  // namespace Zel::ChannelSignInCache
