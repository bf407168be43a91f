// The preferences file as the device left it: any bytes load as preferences or as none,
// never a crash, and whatever loaded is written and read back with a new value intact.
// The first byte picks the form: even, the rest is the whole file; odd, the rest is the
// entries, framed here with the header and an END line whose count is the second byte
// and whose checksum is right, so that the fuzzer gets past the checksum.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>

#include "engine/Application.hpp"
#include "engine/Prefs.hpp"
#include "engine/Text/Hex.hpp"
#include "fuzz/FuzzSupport.hpp"

namespace {

std::string Hex16(uint64_t value) { return Engine::Hex::Number(value, Engine::Hex::Case::Lower, 16); }

uint64_t Fnv1a(std::string_view bytes) {
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

std::string FileBytes(const uint8_t* data, size_t size) {
    std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    if ((data[0] & 1) == 0 || rest.empty()) return rest;
    const unsigned count = static_cast<unsigned char>(rest[0]);
    std::string body = "QVNPREFS 1\n" + rest.substr(1);
    return body + "END " + std::to_string(count) + " " + Hex16(Fnv1a(body)) + "\n";
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::QuietLog();
    const std::string folder = FuzzSupport::ScratchFolder("prefs");
    Engine::ApplicationSettings settings;
    settings.persistentDataPath = folder;
    settings.temporaryCachePath = folder + "/tmp";
    if (Engine::Application::Apply(settings)) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    {
        std::ofstream out(Engine::Prefs::FilePath(), std::ios::binary | std::ios::trunc);
        std::string bytes = FileBytes(data, size);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    Engine::Prefs::Reload();
    (void)Engine::Prefs::GetString("key");
    (void)Engine::Prefs::GetInt("key");
    (void)Engine::Prefs::GetFloat("key");

    // A value of every type, with bytes from the input, survives a save and a load next to
    // whatever the file held.
    const std::string text(reinterpret_cast<const char*>(data), std::min<size_t>(size, 64));
    int number = 0;
    float real = 0;
    std::memcpy(&number, data, std::min(size, sizeof number));
    std::memcpy(&real, data, std::min(size, sizeof real));
    Engine::Prefs::SetString("fuzz\nstring", text);
    Engine::Prefs::SetInt("fuzz int", number);
    Engine::Prefs::SetFloat("fuzz float", real);
    if (!Engine::Prefs::Save()) __builtin_trap();
    Engine::Prefs::Reload();
    if (Engine::Prefs::GetString("fuzz\nstring") != text) __builtin_trap();
    if (Engine::Prefs::GetInt("fuzz int", number + 1) != number) __builtin_trap();
    float back = Engine::Prefs::GetFloat("fuzz float", 1.5f);
    if (std::isnan(real) ? !std::isnan(back) : back != real) __builtin_trap();
    return 0;
}
