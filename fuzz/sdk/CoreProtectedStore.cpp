// protected.dat, from arbitrary bytes: the first byte chooses the file as given (the
// envelope's checks) or the rest sealed with the key (the plaintext's reader), then the
// store is read, changed and read again.

#include <cstddef>
#include <cstdint>
#include <string>

#include "../FuzzSupport.hpp"
#include "engine/Application.hpp"
#include "engine/Crypto/AesGcm.hpp"
#include "engine/File/AtomicFile.hpp"
#include "engine/ProtectedStorage.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string key(Engine::AesGcm::KeyBytes, 'k');
    static const bool ready = [] {
        FuzzSupport::QuietLog();
        Engine::ApplicationSettings settings = Engine::Application::Defaults();
        settings.persistentDataPath = FuzzSupport::ScratchFolder("protected");
        if (Engine::Application::Apply(settings)) std::abort();
        Engine::ProtectedStorage::SetHostKey(key);
        return true;
    }();
    (void)ready;
    if (size == 0) return 0;
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string file = rest;
    if (data[0] & 1) {
        const auto sealed = Engine::AesGcm::Seal(key, rest, "QVNPS1");
        if (!sealed) return 0;
        file = *sealed;
    }
    if (!Engine::WriteFileAtomic(Engine::ProtectedStorage::FilePath(), file).empty()) std::abort();
    (void)Engine::ProtectedStorage::Get("refresh_token");
    (void)Engine::ProtectedStorage::Set("k", "v");
    (void)Engine::ProtectedStorage::Delete("k");
    return 0;
}
