#pragma once
// Receive buffers by size. A released buffer stays in the pool for a delay (unscaled time,
// checked once per frame) and is dropped afterwards unless Get took it again meanwhile.
// Main thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/Cancellation.hpp"
#include "engine/Task.hpp"

namespace Qvn::ResourceManagement {

struct DownloadBuffer {
    // 128 bytes when 0 was asked for.
    explicit DownloadBuffer(uint32_t capacity) : Data(capacity == 0 ? 128 : capacity) {}
    std::vector<uint8_t> Data;
    Engine::CancellationTokenSource Cts;
    uint32_t Capacity() const { return static_cast<uint32_t>(Data.size()); }
    // Stops a pending drop: a new token replaces the cancelled one.
    void KeepAlive() {
        Cts.Cancel();
        Cts = Engine::CancellationTokenSource();
    }
};

class DownloadBufferPool {
public:
    static std::shared_ptr<DownloadBuffer> Get(uint32_t capacity);
    static void Release(std::shared_ptr<DownloadBuffer> buffer, float delayTime);
    static void Dispose(const std::shared_ptr<DownloadBuffer>& buffer);
    // Buffers waiting in the pool.
    static size_t Count();

private:
    static Engine::Task<void> DropLater(std::shared_ptr<DownloadBuffer> buffer, float delayTime,
                                        Engine::CancellationToken token);
};

}  // namespace Qvn::ResourceManagement
