// The audio manager's readers of downloaded content on arbitrary bytes: the three sound
// tables, the bank dependency computation over bank-info XML, and the sound engine's bank
// reader with a memory load and unload. The first byte picks the reader.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/Runtime/Device/Wwise/SDKWwiseMgr.hpp"
#include "core/Runtime/Device/Wwise/SoundBankUtility.hpp"
#include "engine/Audio/BankFormat.hpp"
#include "engine/Audio/SoundEngine.hpp"
#include "fuzz/FuzzSupport.hpp"

namespace {

// A decoder that refuses the bytes with any std::exception counts as handled; anything else it
// throws escapes and ends the run.
template <class T>
void TryTable(std::span<const uint8_t> bytes) {
    try {
        (void)Qvn::DataFormatter::FromBytes<T>(bytes);
    } catch (const std::exception&) {
    }
}

void TryDependencies(std::span<const uint8_t> bytes) {
    pugi::xml_document doc;
    // Malformed XML stops here. The nodes collected below are handles into doc, so doc has to
    // outlive banks.
    if (!doc.load_buffer(bytes.data(), bytes.size())) return;
    std::vector<pugi::xml_node> banks;
    for (auto n : doc.select_nodes("//SoundBank")) banks.push_back(n.node());
    // Only DependencyError is an accepted failure; another exception type would escape and show up
    // as a finding.
    try {
        (void)Qvn::Wwise::SoundBankUtility::CalculateDependenceBank(banks);
    } catch (const Qvn::Wwise::SoundBankUtility::DependencyError&) {
    }
}

void TryBank(std::span<const uint8_t> bytes) {
    auto bank = Engine::Audio::ReadBank(bytes);
    // A bank that reads must survive being written and read again; only readability is checked,
    // not equal content.
    if (bank && Engine::Audio::ReadBank(Engine::Audio::WriteBank(*bank)) == std::nullopt) std::abort();
    // 16-aligned storage, as the manager hands it over.
    auto storage = std::make_unique<uint8_t[]>(bytes.size() + 16);
    auto base = reinterpret_cast<uintptr_t>(storage.get());
    // Moves up to the next multiple of 16: an address ending in 8 moves by 8, an aligned one by 0.
    // The shift is at most 15, which the 16 spare bytes cover.
    uint8_t* at = storage.get() + ((16 - base % 16) % 16);
    if (!bytes.empty()) std::memcpy(at, bytes.data(), bytes.size());
    Engine::Audio::SoundEngine::Reset();
    Engine::Audio::AkBankID id = 0;
    if (Engine::Audio::SoundEngine::LoadBankMemoryView(at, static_cast<uint32_t>(bytes.size()), id) ==
        Engine::Audio::AK_Success) {
        // The event name comes from the separately parsed bank, so playback needs that parse to
        // have succeeded too.
        if (bank && !bank->events.empty()) {
            Engine::Audio::SoundEngine::PostEvent(bank->events[0].name, nullptr);
            Engine::Audio::SoundEngine::RenderAudio(1e9);
        }
        // Unloading takes the same id and address as the load, while storage is still alive; it is
        // freed only when the function returns.
        if (Engine::Audio::SoundEngine::UnloadBank(id, at) != Engine::Audio::AK_Success) std::abort();
        if (Engine::Audio::SoundEngine::MemoryFaults() != 0) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = (FuzzSupport::QuietLog(), true);
    (void)quiet;
    if (size == 0) return 0;
    std::span<const uint8_t> rest(data + 1, size - 1);
    // Byte 7 gives 7 % 5 = 2, the dependency table; 4 and 9 reach the bank reader.
    switch (data[0] % 5) {
        case 0:
            TryTable<Qvn::SDKWwiseMgr::EventTable>(rest);
            break;
        case 1:
            TryTable<Qvn::SDKWwiseMgr::MultilingualTable>(rest);
            break;
        case 2:
            TryTable<Qvn::SDKWwiseMgr::DependencyTable>(rest);
            break;
        case 3:
            TryDependencies(rest);
            break;
        default:
            TryBank(rest);
            break;
    }
    return 0;
}
