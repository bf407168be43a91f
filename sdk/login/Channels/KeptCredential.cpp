#include "sdk/login/Channels/KeptCredential.hpp"

#include "common/Runtime/Utils/TMiniJSON.hpp"
#include "engine/Prefs.hpp"
#include "engine/ProtectedStorage.hpp"
#include "sdk/core/Results/TextForm.hpp"
#include "sdk/login/LoginSupport.hpp"

namespace Zel::KeptCredential {

std::string CredentialText(const std::string& password) {
    ObjectMap credential;
    credential.InsertOrAssign("password", Object(password));
    return Qvn::TMiniJSON::Serialize(Object(std::move(credential)));
}

std::string Read(std::string_view key) {
    if (auto sealed = Engine::ProtectedStorage::Get(key)) return *sealed;
    const std::string plain = Engine::Prefs::GetString(key);
    if (!plain.empty() && Engine::ProtectedStorage::Set(key, plain)) {
        Engine::Prefs::SetString(key, "");
        Engine::Prefs::Save();
    }
    return plain;
}

void Write(std::string_view key, const std::string& value) {
    if (!Engine::ProtectedStorage::Set(key, value))
        LoginSupport::LogError("Credential not stored: no protected storage. key=" + std::string(key));
    Engine::Prefs::SetString(key, "");
}

}  // namespace Zel::KeptCredential
