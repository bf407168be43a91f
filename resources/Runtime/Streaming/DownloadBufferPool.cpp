/*
 * Keeps released receive buffers for reuse and hands one back when the same size is asked for
 * again. Release lists the buffer and starts a delayed drop tied to the buffer's current token;
 * Get cancels that token through KeepAlive, so the drop ends without effect.
 */
#include "resources/Runtime/Streaming/DownloadBufferPool.hpp"

#include <algorithm>
#include <cmath>

namespace Qvn::ResourceManagement {
namespace {
std::vector<std::shared_ptr<DownloadBuffer>>& Cache() {
    static std::vector<std::shared_ptr<DownloadBuffer>> cache;
    return cache;
}
}  // namespace

std::shared_ptr<DownloadBuffer> DownloadBufferPool::Get(uint32_t capacity) {
    auto& cache = Cache();
    // The search runs from the newest entry and wants the exact size; a larger buffer is not used.
    for (size_t i = cache.size(); i-- > 0;) {
        if (cache[i]->Capacity() == capacity) {
            auto buffer = cache[i];
            buffer->KeepAlive();
            cache.erase(cache.begin() + static_cast<long>(i));
            return buffer;
        }
    }
    return std::make_shared<DownloadBuffer>(capacity);
}

void DownloadBufferPool::Release(std::shared_ptr<DownloadBuffer> buffer, float delayTime) {
    if (!buffer) return;
    // A buffer whose storage is gone has nothing to reuse and is not listed.
    if (buffer->Data.empty()) {
        buffer->Cts.Cancel();
        return;
    }
    Cache().push_back(buffer);
    // Read before the move below, and bound to this release: KeepAlive gives the next one a new
    // token.
    auto token = buffer->Cts.Token();
    DropLater(std::move(buffer), delayTime, std::move(token)).Forget();
}

Engine::Task<void> DownloadBufferPool::DropLater(std::shared_ptr<DownloadBuffer> buffer, float delayTime,
                                                 Engine::CancellationToken token) {
    try {
        co_await Engine::Delay(static_cast<int>(std::lround(delayTime * 1000)),
                               Engine::DelayType::UnscaledDeltaTime, token);
    } catch (const Engine::OperationCanceledException&) {
        co_return;  // taken again meanwhile
    }
    if (!token.IsCancellationRequested()) Dispose(buffer);
}

void DownloadBufferPool::Dispose(const std::shared_ptr<DownloadBuffer>& buffer) {
    if (!buffer) return;
    std::erase(Cache(), buffer);
    buffer->Cts.Cancel();
}

size_t DownloadBufferPool::Count() { return Cache().size(); }

}  // namespace Qvn::ResourceManagement
