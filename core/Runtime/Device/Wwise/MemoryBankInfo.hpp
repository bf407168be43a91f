#pragma once
// One sound bank's bytes held for the audio engine, which reads them in place: 16-aligned
// content memory is used as it is (the stream stays open until unload); otherwise the bytes
// are copied once into an owned buffer at its first 16-aligned address. Main thread only.

#include <cstdint>
#include <memory>

#include "core/Runtime/TextAssetEx/TextAssetExStream.hpp"

namespace Qvn::Wwise {

class MemoryBankInfo {
public:
    static constexpr uintptr_t AkBankPlatformDataAlignment = 16;
    static constexpr uintptr_t AkBankPlatformDataAlignmentMask = 15;

    uint32_t bankID = 0;
    uintptr_t inMemoryBankPtr = 0;
    uint32_t inMemoryBankSize = 0;

    // Places the stream's bytes (from its position to the end); the size, 0 on failure (a
    // missing stream, or one of 4 GiB or more). The info owns the stream from here on.
    uint32_t Load(std::unique_ptr<Misc::TextAssetExStream> stream);
    // Unloads from the engine; the memory is freed only when the engine agrees. Whether it did.
    bool Unload();

    bool InPlace() const { return m_TextAssetStream != nullptr; }
    bool Copied() const { return m_PinnedArrayGCHandle != nullptr; }

private:
    uint32_t AllocateAlignedBuffer(std::unique_ptr<Misc::TextAssetExStream> stream);

    std::unique_ptr<Misc::TextAssetExStream> m_TextAssetStream;
    std::unique_ptr<uint8_t[]> m_PinnedArrayGCHandle;
};

}  // namespace Qvn::Wwise
