#pragma once
// What the delegating channel adapters (global Android, desktop and iOS) share: the sign-in
// they keep on the device (the provider's name, user id and credential under three
// preference keys, the credential in the protected store), and the credential on the
// provider adapter they delegated to.

#include <string>
#include <utility>

#include "sdk/login/LoginProxy.hpp"

namespace Zel::ChannelSignInCache {

struct Keys {
    const char* platform;
    const char* user;
    const char* token;
};

struct Cached {
    std::string platform, user, token;
};

// The three values; empty text for an unset key. A credential an older build left in the
// clear still reads (and moves to the protected store).
Cached Read(const Keys& keys);
// Stores the three values, the credential protected, and saves the preferences.
void Write(const Keys& keys, const Cached& cached);
// Deletes the three keys and the protected credential; does not save.
void Delete(const Keys& keys);

// The user id and credential of the adapter registered for the platform; empty text for
// absent values and when no adapter is registered.
std::pair<std::string, std::string> CredentialOf(Login::Platform platform);
// Puts a user id and credential on a provider adapter.
void PutCredential(Login::Proxy& adapter, const std::string& user, const std::string& token);

}  // namespace Zel::ChannelSignInCache
