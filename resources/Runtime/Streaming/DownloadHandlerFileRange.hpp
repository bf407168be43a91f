#pragma once
// A download handler that continues a file from its current length: it asks for the rest
// with "Range: bytes=<length>-", appends what arrives and measures speed and progress.
// Only the rest of the same resource is written: a 206 that starts at the file's length,
// or a 200 while the file is still empty. Any other answer (a whole file over a part, an
// error page) is refused and stops the transfer.
//
// The receive operations run on the network thread; the getters and the event
// subscriptions may be used from any thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/Http/HttpRequest.hpp"
#include "resources/Runtime/Streaming/DownloadBufferPool.hpp"

namespace Qvn::ResourceManagement {

class DownloadHandlerFileRange final : public Engine::Http::DownloadHandler {
public:
    static constexpr int ErrorRangeNotSatisfiable = 416;
    static constexpr uint32_t DefaultBufferSize = 1048576;

    // Opens (or creates) the file for appending and sets the request's Range header. The
    // caller installs the handler with request->SetDownloadHandler.
    DownloadHandlerFileRange(std::string path, Engine::Http::Request& request,
                             std::shared_ptr<DownloadBuffer> downloadBuffer = nullptr);
    ~DownloadHandlerFileRange() override;

    using StartHandler = std::function<void()>;
    using SizeHandler = std::function<void(uint64_t)>;
    int AddStartDownloadEvent(StartHandler handler);
    int AddDownloadedSizeUpdateEvent(SizeHandler handler);
    void RemoveEvent(int handle);

    const std::string LocalPath;
    float DownloadTime() const { return m_DownloadTime.load(); }
    uint64_t FileSize() const { return m_FileSize.load(); }
    // The failed write's result code (HResult form; a full disk is a disk-full code), 0 when none.
    int ErrorCode() const { return m_ErrorCode.load(); }
    bool ContentHeaderReceived() const { return m_ContentHeaderReceived.load(); }
    const std::shared_ptr<DownloadBuffer>& Buffer() const { return m_Buffer; }

    float Speed() const;
    float SpeedAvg() const;
    float DownloadProgress() const { return GetProgress(); }
    float GetProgress() const;
    // The data lives in the file.
    std::optional<std::vector<uint8_t>> GetData() const { return std::nullopt; }
    std::optional<std::string> GetText() const { return std::nullopt; }

    void ReceiveContentLengthHeader(uint64_t contentLength, const std::optional<std::string>& header);
    bool ReceiveData(const uint8_t* bytes, size_t dataLength);
    void Clean();
    void Dispose() { Clean(); }
    void ManualDispose() { Clean(); }

    // Engine side.
    bool OnResponse(int status, const Engine::Http::Headers& headers) override;
    bool ReceiveData(std::span<const uint8_t> data) override { return ReceiveData(data.data(), data.size()); }
    void CompleteContent(bool transferSucceeded) override { Clean(); }
    std::string FailureText() const override;

private:
    static double Now();
    void UpdateSpeed(double now, bool move);

    std::shared_ptr<DownloadBuffer> m_Buffer;
    int m_Fd = -1;
    int m_Status = 0;
    bool m_Accepted = false;
    uint64_t m_LocalFileSize = 0;
    std::atomic<uint64_t> m_CurFileSize{0};
    std::atomic<uint64_t> m_FileSize{0};
    std::atomic<float> m_DownloadTime{0};
    std::atomic<int> m_ErrorCode{0};
    std::atomic<bool> m_ContentHeaderReceived{false};
    std::atomic<float> m_DownloadSpeed{0};
    double m_LastTime = 0, m_StartTime = 0;
    double m_LastDataSize = 0;
    std::string m_Failure;

    mutable std::mutex m_EventMutex;
    int m_NextHandle = 0;
    std::vector<std::pair<int, StartHandler>> m_Start;
    std::vector<std::pair<int, SizeHandler>> m_SizeUpdate;
};

}  // namespace Qvn::ResourceManagement
