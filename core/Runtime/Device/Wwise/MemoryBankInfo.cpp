/*
 * Places a bank's bytes where the engine can read them in place and frees that memory again at
 * unload. Load hands the stream to AllocateAlignedBuffer, which either keeps it open or copies its
 * bytes, and Unload undoes whichever was done. The pointer and size set here, with bankID, are
 * what the callers pass to the engine.
 */
#include "core/Runtime/Device/Wwise/MemoryBankInfo.hpp"

#include <cstring>
#include <limits>

#include "engine/Audio/SoundEngine.hpp"

namespace Qvn::Wwise {

uint32_t MemoryBankInfo::Load(std::unique_ptr<Misc::TextAssetExStream> stream) {
    inMemoryBankSize = AllocateAlignedBuffer(std::move(stream));
    return inMemoryBankSize;
}

uint32_t MemoryBankInfo::AllocateAlignedBuffer(std::unique_ptr<Misc::TextAssetExStream> stream) {
    if (!stream) return 0;
    auto bytes = stream->Remaining();
    // The engine's sizes are 32-bit: a larger bank would be cut short silently.
    if (bytes.size() > std::numeric_limits<uint32_t>::max()) return 0;
    const auto size = static_cast<uint32_t>(bytes.size());
    const auto ptr = reinterpret_cast<uintptr_t>(bytes.data());
    stream->Detach();
    if ((ptr & AkBankPlatformDataAlignmentMask) == 0) {
        inMemoryBankPtr = ptr;
        m_TextAssetStream = std::move(stream);
        return size;
    }
    // Not value-initialised: every byte the engine reads is copied in below.
    m_PinnedArrayGCHandle.reset(new uint8_t[size_t{size} + AkBankPlatformDataAlignment]);
    const auto start = reinterpret_cast<uintptr_t>(m_PinnedArrayGCHandle.get());
    // Rounds up to a multiple of 16: a start of 0x1008 gives (0x1008 + 15) & ~15 = 0x1010, so the
    // bytes begin at offset 8. The offset is at most 15, which the 16 extra bytes cover.
    const uintptr_t aligned =
        (start & AkBankPlatformDataAlignmentMask) == 0
            ? start
            : (start + AkBankPlatformDataAlignmentMask) & ~AkBankPlatformDataAlignmentMask;
    if (size > 0) std::memcpy(m_PinnedArrayGCHandle.get() + (aligned - start), bytes.data(), size);
    stream->Close();
    inMemoryBankPtr = aligned;
    return size;
}

bool MemoryBankInfo::Unload() {
    // Nothing placed, or already unloaded: the pointer goes back to 0 below, so a second call
    // returns false without reaching the engine.
    if (inMemoryBankPtr == 0) return false;
    if (Engine::Audio::SoundEngine::UnloadBank(bankID, reinterpret_cast<const void*>(inMemoryBankPtr)) !=
        Engine::Audio::AK_Success) {
        return false;
    }
    if (m_TextAssetStream) m_TextAssetStream->Close();
    m_TextAssetStream.reset();
    m_PinnedArrayGCHandle.reset();
    inMemoryBankPtr = 0;
    return true;
}

}  // namespace Qvn::Wwise
