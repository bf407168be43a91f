/*
 * Appends an HTTP answer's body to a local file, asking the server just for the bytes that follow
 * what the file already holds. The constructor opens the file and sets the Range header,
 * OnResponse decides whether the answer continues that part, and ReceiveData writes the body or
 * refuses it. Open and write errors do not throw: they are kept in m_Failure and m_ErrorCode.
 */
#include "resources/Runtime/Streaming/DownloadHandlerFileRange.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>

#include "common/Runtime/Debug/D.hpp"
#include "engine/Backtrace.hpp"
#include "engine/File/WriteFailures.hpp"
#include "engine/Http/ContentRange.hpp"
#include "engine/Text/StrictNumber.hpp"
#include "resources/Runtime/Streaming/DownloadUtil.hpp"
#include "resources/Runtime/Utility/RetrieveResult.hpp"

namespace Qvn::ResourceManagement {

double DownloadHandlerFileRange::Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

DownloadHandlerFileRange::DownloadHandlerFileRange(std::string path, Engine::Http::Request& request,
                                                   std::shared_ptr<DownloadBuffer> downloadBuffer)
    : LocalPath(std::move(path)),
      m_Buffer(downloadBuffer ? std::move(downloadBuffer)
                              : std::make_shared<DownloadBuffer>(DefaultBufferSize)) {
    // Without O_TRUNC the part from an earlier run survives, and O_APPEND puts new bytes behind
    // it.
    m_Fd = ::open(LocalPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (m_Fd < 0) {
        m_ErrorCode = HResult::FromErrno(errno);
        m_Failure = "Failed to open " + LocalPath + ": " + std::strerror(errno);
    } else {
        struct stat st {};
        if (::fstat(m_Fd, &st) == 0) m_LocalFileSize = static_cast<uint64_t>(st.st_size);
    }
    m_CurFileSize = m_LocalFileSize;
    // With 1000 bytes on disk this asks for bytes=1000-, and with an empty file for bytes=0-, the
    // whole.
    request.SetRequestHeader("Range", "bytes=" + std::to_string(m_LocalFileSize) + "-");
    m_LastTime = m_StartTime = Now();
}

DownloadHandlerFileRange::~DownloadHandlerFileRange() { Clean(); }

int DownloadHandlerFileRange::AddStartDownloadEvent(StartHandler handler) {
    std::lock_guard lock(m_EventMutex);
    m_Start.emplace_back(++m_NextHandle, std::move(handler));
    return m_NextHandle;
}

int DownloadHandlerFileRange::AddDownloadedSizeUpdateEvent(SizeHandler handler) {
    std::lock_guard lock(m_EventMutex);
    m_SizeUpdate.emplace_back(++m_NextHandle, std::move(handler));
    return m_NextHandle;
}

// Both lists draw handles from one counter, so a number matches at most one entry although both
// are searched. An unknown handle does nothing.
void DownloadHandlerFileRange::RemoveEvent(int handle) {
    std::lock_guard lock(m_EventMutex);
    std::erase_if(m_Start, [&](const auto& e) { return e.first == handle; });
    std::erase_if(m_SizeUpdate, [&](const auto& e) { return e.first == handle; });
}

float DownloadHandlerFileRange::Speed() const {
    return DownloadUtil::RoundSpeedInKbs(m_DownloadSpeed.load());
}

float DownloadHandlerFileRange::SpeedAvg() const {
    float t = m_DownloadTime.load();
    return t == 0 ? 0 : DownloadUtil::RoundSpeedInKbs(static_cast<double>(m_CurFileSize.load()) / t);
}

// Counts the part that was on disk at the start: 1000 of 5000 bytes gives 0.2 before new data
// arrives. It is 0 while the total is unknown.
float DownloadHandlerFileRange::GetProgress() const {
    uint64_t total = m_FileSize.load();
    return total == 0
               ? 0
               : static_cast<float>(static_cast<double>(m_CurFileSize.load()) / static_cast<double>(total));
}

bool DownloadHandlerFileRange::OnResponse(int status, const Engine::Http::Headers& headers) {
    m_Status = status;
    m_Accepted = false;
    if (status >= 300 && status < 400) return true;  // a redirect: its body is skipped
    if (status == 206) {
        auto range = headers.Get("Content-Range");
        auto parsed = range ? Engine::Http::ParseContentRange(*range) : std::nullopt;
        // The range must start exactly where the file ends. With 1000 bytes on disk, bytes
        // 1000-4999/5000 is taken, while a range from 0 would append bytes the file already has.
        m_Accepted = parsed && parsed->first && *parsed->first == m_LocalFileSize;
    } else if (status == 200) {
        // A whole file fits only an empty one: a part on disk would be corrupted.
        m_Accepted = m_LocalFileSize == 0;
    }
    if (m_Accepted) {
        auto length = headers.Get("Content-Length");
        ReceiveContentLengthHeader(0, length);
    }
    return true;
}

void DownloadHandlerFileRange::ReceiveContentLengthHeader(uint64_t contentLength,
                                                          const std::optional<std::string>& header) {
    if (header && !header->empty()) {
        // A length that does not fit beside the part on disk would wrap the total.
        if (auto parsed = Engine::ParseStrictUInt64(*header);
            parsed && *parsed <= UINT64_MAX - m_LocalFileSize)
            contentLength = *parsed;
        else
            D::Error("获取文件长度失败,contentLengthStr:" + *header + ", not a length\r\n" +
                     Engine::CurrentBacktrace());
    }
    // The length of a partial answer covers just the rest: 4000 announced beside 1000 on disk
    // makes 5000.
    m_FileSize = contentLength + m_LocalFileSize;
    const double now = Now();
    m_DownloadTime = m_DownloadTime.load() + static_cast<float>(now - m_LastTime);
    m_LastDataSize = static_cast<double>(m_CurFileSize.load());
    m_ContentHeaderReceived = true;
    // Handlers are copied under the lock and called without it, so a handler may add or remove
    // events. One removed meanwhile can still be called from the copy.
    std::vector<StartHandler> handlers;
    {
        std::lock_guard lock(m_EventMutex);
        for (auto& [id, h] : m_Start) handlers.push_back(h);
    }
    for (auto& h : handlers) h();
}

// Speed is the bytes since the last mark over the seconds since: from 1000 to 513000 bytes in 2
// seconds gives 256000 bytes a second. With move false the mark stays; with no time elapsed the
// old speed stands.
void DownloadHandlerFileRange::UpdateSpeed(double now, bool move) {
    const double elapsed = now - m_LastTime;
    if (elapsed > 0)
        m_DownloadSpeed =
            static_cast<float>((static_cast<double>(m_CurFileSize.load()) - m_LastDataSize) / elapsed);
    if (auto* d = D::I()) d->Log("download speed = " + std::to_string(Speed()) + " KB/S", "ReceiveData");
    if (move) {
        m_LastTime = now;
        m_LastDataSize = static_cast<double>(m_CurFileSize.load());
    }
}

bool DownloadHandlerFileRange::ReceiveData(const uint8_t* bytes, size_t dataLength) {
    if (m_Status >= 300 && m_Status < 400) return true;
    if (!bytes || dataLength == 0 || !m_Accepted || m_Fd < 0) {
        D::Error("Receive data error, length: " + std::to_string(dataLength) +
                 " response code: " + std::to_string(m_Status));
        if (m_Failure.empty()) m_Failure = "Refused answer " + std::to_string(m_Status) + " for " + LocalPath;
        return false;
    }
    size_t left = dataLength;
    while (left > 0) {
        // A write may take fewer bytes than offered, so the loop goes on from where it stopped;
        // one interrupted by a signal is tried again.
        ssize_t n = ::write(m_Fd, bytes, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            m_ErrorCode = HResult::FromErrno(errno);
            m_Failure = "Failed to write " + LocalPath + ": " + std::strerror(errno);
            Engine::NoteWriteFailure(m_Failure, errno);
            return false;
        }
        bytes += n;
        left -= static_cast<size_t>(n);
    }
    // Counted once the whole chunk is written. After a failure midway the file can be longer than
    // this says; a new handler takes the real size from fstat.
    m_CurFileSize += dataLength;
    const double now = Now();
    m_DownloadTime = static_cast<float>(now - m_StartTime);
    // The speed is measured at most once a second, and also when the file is complete, so a short
    // download gets a figure too.
    if (now - m_LastTime >= 1.0)
        UpdateSpeed(now, true);
    else if (m_CurFileSize.load() >= m_FileSize.load())
        UpdateSpeed(now, false);
    std::vector<SizeHandler> handlers;
    {
        std::lock_guard lock(m_EventMutex);
        for (auto& [id, h] : m_SizeUpdate) handlers.push_back(h);
    }
    for (auto& h : handlers) h(m_CurFileSize.load());
    return true;
}

// Setting m_Fd to -1 lets a second call skip the close, as when the destructor follows an explicit
// Clean, and makes ReceiveData refuse further data.
void DownloadHandlerFileRange::Clean() {
    m_DownloadSpeed = 0;
    if (m_Fd >= 0) {
        ::fdatasync(m_Fd);
        ::close(m_Fd);
        m_Fd = -1;
    }
}

std::string DownloadHandlerFileRange::FailureText() const { return m_Failure; }

}  // namespace Qvn::ResourceManagement
