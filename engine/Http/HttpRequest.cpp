#include "engine/Http/HttpRequest.hpp"

#include <curl/curl.h>
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include <fcntl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <limits>
#include <map>
#include <stdexcept>
#include <thread>

#include "engine/File/AtomicFile.hpp"
#include "engine/File/WriteFailures.hpp"
#include "engine/Http/ContentRange.hpp"
#include "engine/Http/LastFailure.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/MainThreadQueue.hpp"
#include "engine/Text/Hex.hpp"
#include "engine/Text/StrictNumber.hpp"
#include "engine/World.hpp"

namespace Engine::Http {
namespace {

std::mutex g_defaultsMutex;
Defaults g_defaults;
// g_defaults.maxConnectionsPerHost, read by the network thread at each start.
std::atomic<long> g_maxConnectionsPerHost{0};

bool IEqual(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

std::string Trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n')) --e;
    return std::string(s.substr(b, e - b));
}

std::mutex g_faultMutex;
std::function<bool(int)> g_fault;
std::vector<std::string> g_connectTo;

std::atomic<bool> g_faultSet{false};  // spares every option of every transfer the lock

// Whether the test seam refuses this libcurl call.
bool Faulted(int call) {
    if (!g_faultSet.load(std::memory_order_acquire)) return false;
    std::lock_guard lock(g_faultMutex);
    return g_fault && g_fault(call);
}

// libcurl builds its version record anew on each call; it does not change while we run.
const curl_version_info_data& CurlInfo() {
    static const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    return *info;
}

bool CurlFeature(int feature) { return (CurlInfo().features & feature) != 0; }

bool TlsIsOpenSsl() {
    const char* tls = CurlInfo().ssl_version;
    return tls && std::string_view(tls).rfind("OpenSSL", 0) == 0;
}

bool ReadableFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), R_OK) == 0;
}

SettingResult Refuse(SettingResult result, const std::string& what) {
    Log::Warning("Http: " + what + (result == SettingResult::NotBuiltIn ? " (not built in)" : " refused"));
    return result;
}

// Methods a server may receive twice without harm (RFC 9110, 9.2.2).
bool IsIdempotent(const std::string& method) {
    for (const char* m : {"GET", "HEAD", "PUT", "DELETE", "OPTIONS", "TRACE"})
        if (method == m) return true;
    return false;
}

bool IsHttpsUrl(std::string_view url) {
    constexpr std::string_view kScheme = "https://";
    return url.size() >= kScheme.size() && IEqual(url.substr(0, kScheme.size()), kScheme);
}

// The validator a later If-Range may carry: a strong ETag, else Last-Modified.
std::optional<std::string> Validator(const Headers& headers) {
    if (auto etag = headers.Get("ETag"); etag && !etag->empty() && etag->rfind("W/", 0) != 0) return etag;
    return headers.Get("Last-Modified");
}

}  // namespace

std::optional<std::string> Headers::Get(std::string_view name) const {
    for (auto it = m_items.rbegin(); it != m_items.rend(); ++it)
        if (IEqual(it->first, name)) return it->second;
    return std::nullopt;
}

Defaults GetDefaults() {
    std::lock_guard lock(g_defaultsMutex);
    return g_defaults;
}
SettingResult SetDefaults(Defaults defaults) {
    constexpr size_t kMinBuffer = 1024, kMaxBuffer = 10u << 20;  // what libcurl accepts
    if (defaults.connectTimeoutMs < 0 || defaults.lowSpeedBytesPerSecond < 0 ||
        defaults.lowSpeedSeconds < 0 || defaults.maxConnectionsPerHost < 0 ||
        defaults.receiveBufferBytes < kMinBuffer || defaults.receiveBufferBytes > kMaxBuffer ||
        (!defaults.caFile.empty() && !ReadableFile(defaults.caFile)))
        return Refuse(SettingResult::BadValue, "defaults");
    std::lock_guard lock(g_defaultsMutex);
    g_maxConnectionsPerHost = defaults.maxConnectionsPerHost;
    g_defaults = std::move(defaults);
    return SettingResult::Applied;
}

namespace Testing {
void SetCurlFaultForTests(std::function<bool(int call)> fail) {
    std::lock_guard lock(g_faultMutex);
    g_fault = std::move(fail);
    g_faultSet.store(static_cast<bool>(g_fault), std::memory_order_release);
}
void SetConnectTo(std::vector<std::string> entries) {
    std::lock_guard lock(g_faultMutex);
    g_connectTo = std::move(entries);
}
}  // namespace Testing

std::string UrlForLog(std::string_view url) {
    size_t cut = url.find_first_of("?#");
    std::string out(url.substr(0, cut));
    size_t scheme = out.find("://");
    if (scheme != std::string::npos) {
        size_t hostStart = scheme + 3;
        size_t hostEnd = out.find('/', hostStart);
        size_t at = out.rfind('@', hostEnd == std::string::npos ? out.size() : hostEnd);
        if (at != std::string::npos && at >= hostStart) out.erase(hostStart, at + 1 - hostStart);
    }
    return out;
}

std::optional<std::string> ResolveUrl(const std::string& base, const std::string& reference) {
    CURLU* u = curl_url();
    if (!u) return std::nullopt;
    std::optional<std::string> out;
    if (curl_url_set(u, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK &&
        curl_url_set(u, CURLUPART_URL, reference.c_str(), 0) == CURLUE_OK) {
        char* text = nullptr;
        if (curl_url_get(u, CURLUPART_URL, &text, 0) == CURLUE_OK) out = text;
        curl_free(text);
    }
    curl_url_cleanup(u);
    return out;
}

// ---- Handlers ---------------------------------------------------------------------------

bool BufferHandler::OnResponse(int, const Headers&) {
    m_data.clear();  // a redirect's or an earlier response's body is not the result
    return true;
}

bool BufferHandler::ReceiveData(std::span<const uint8_t> data) {
    if (m_data.size() + data.size() > m_max) {
        m_failure = "Response body larger than " + std::to_string(m_max) + " bytes";
        return false;
    }
    m_data.insert(m_data.end(), data.begin(), data.end());
    return true;
}

FileHandler::FileHandler(std::string path, Mode mode, uint64_t offset)
    : m_path(std::move(path)), m_mode(mode), m_offset(offset) {}

FileHandler::~FileHandler() { Close(false); }

void FileHandler::Close(bool sync) {
    if (m_fd < 0) return;
    if (sync && fdatasync(m_fd) != 0 && m_errno.load() == 0) {
        m_errno = errno;
        std::lock_guard lock(m_mutex);
        m_failure = std::string("Failed to sync ") + m_path + ": " + std::strerror(errno);
    }
    if (::close(m_fd) != 0 && m_errno.load() == 0) {
        m_errno = errno;
        std::lock_guard lock(m_mutex);
        m_failure = std::string("Failed to close ") + m_path + ": " + std::strerror(errno);
    }
    m_fd = -1;
}

bool FileHandler::OnResponse(int status, const Headers& headers) {
    m_writing = false;
    auto fail = [&](std::string text, int err) {
        m_errno = err;
        std::lock_guard lock(m_mutex);
        m_failure = std::move(text);
        return false;
    };
    uint64_t start = 0;
    if (m_mode == Mode::Resume) {
        if (status == 206) {
            // "bytes a-b/N": the part must begin where the file ends.
            auto range = headers.Get("Content-Range");
            auto parsed = range ? ParseContentRange(*range) : std::nullopt;
            if (!parsed || !parsed->first || *parsed->first != m_offset)
                return fail("Content-Range " + range.value_or("(none)") + " does not continue the file at " +
                                std::to_string(m_offset),
                            0);
            start = m_offset;
        } else if (status >= 200 && status < 300) {
            m_restarted = true;
        } else {
            return true;  // not the resource: never written
        }
    } else if (status < 200 || status >= 300) {
        return true;
    }
    Close(false);
    m_fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (m_fd < 0) return fail("Failed to open " + m_path + ": " + std::strerror(errno), errno);
    struct stat st {};
    // Devices (a test's /dev/full) cannot be cut or positioned; only files are.
    if (::fstat(m_fd, &st) == 0 && S_ISREG(st.st_mode) &&
        (::ftruncate(m_fd, static_cast<off_t>(start)) != 0 ||
         ::lseek(m_fd, static_cast<off_t>(start), SEEK_SET) < 0))
        return fail("Failed to prepare " + m_path + ": " + std::strerror(errno), errno);
    m_written = 0;
    m_flushed = 0;
    m_writing = true;
    if (!m_validatorPath.empty()) {
        m_validator = Validator(headers);
        // A validator of what the file held before would vouch for bytes it no longer has.
        if (!m_validator || start == 0) ::unlink(m_validatorPath.c_str());
        if (m_validator && m_validatorAfter == 0) StoreValidator();
    }
    return true;
}

void FileHandler::StoreValidator() {
    if (!m_validator) return;
    // Replaced whole, never through a planted link; unsynced, since a lost validator only
    // costs a restart later.
    AtomicWriteOptions options;
    options.sync = false;
    (void)WriteFileAtomic(m_validatorPath, *m_validator, options);
    m_validator.reset();
}

bool FileHandler::ReceiveData(std::span<const uint8_t> data) {
    if (!m_writing) return true;  // discarded body
    const uint8_t* p = data.data();
    size_t left = data.size();
    while (left > 0) {
        ssize_t n = ::write(m_fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            m_errno = errno;
            std::lock_guard lock(m_mutex);
            m_failure = "Failed to write " + m_path + ": " + std::strerror(errno);
            NoteWriteFailure(m_failure, m_errno);
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    m_written += data.size();
    if (m_validator && m_written >= m_validatorAfter) StoreValidator();
    if (m_written - m_flushed >= kFlushChunk) {
        // Start writing back as the data arrives, so the sync at the end has little left.
        ::sync_file_range(m_fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        m_flushed = m_written;
    }
    return true;
}

void FileHandler::CompleteContent(bool transferSucceeded) {
    if (!transferSucceeded && m_written > 0) StoreValidator();
    m_validator.reset();
    Close(transferSucceeded && m_sync);
}

std::string FileHandler::FailureText() const {
    std::lock_guard lock(m_mutex);
    return m_failure;
}

// ---- The network thread ----------------------------------------------------------------

class NetworkThread {
public:
    static NetworkThread& Instance() {
        static NetworkThread instance;
        return instance;
    }

    // A request sent from another thread while no transfer runs goes out on the sender's
    // thread at once (libcurl writes it to a kept connection right away), so the round trip
    // does not wait for this thread to be woken first. Only when nothing of the caller's can
    // run there (the built-in body buffer, no progress callbacks, no body file, no certificate
    // handler) and no TLS set-up is likely (plain http, or an https origin that finished a
    // transfer lately, whose connection is kept); the answer is still read, and the request
    // finished, here.
    void Add(std::shared_ptr<Request> request) {
        if (std::this_thread::get_id() != m_threadId && SendsAnywhere(*request)) {
            std::unique_lock multi(m_multiMutex, std::try_to_lock);
            if (multi && m_multi && m_active.empty() && !HasPending() && NoTlsSetUp(*request)) {
                Start(std::move(request));
                int running = 0;
                curl_multi_socket_action(m_multi, CURL_SOCKET_TIMEOUT, 0, &running);
                ReadMessages();
                const bool wake = !m_ended.empty() || (m_deadline && *m_deadline < m_sleepUntil);
                multi.unlock();
                if (wake) Wake();
                return;
            }
        }
        {
            std::lock_guard lock(m_mutex);
            m_pending.push_back(std::move(request));
        }
        Wake();
    }
    void Wake() {
        if (m_wakeFd < 0) return;
        const uint64_t one = 1;
        (void)!::write(m_wakeFd, &one, sizeof one);
    }

private:
    struct Transfer {
        std::shared_ptr<Request> request;
        CURL* easy = nullptr;
        curl_slist* headers = nullptr;
        curl_slist* connectTo = nullptr;
        char errorBuffer[CURL_ERROR_SIZE] = {};
        bool handlerFailed = false;
        uint64_t bodyAt = 0;       // the body file's read position
        uint64_t answerBytes = 0;  // body bytes of the current answer
        std::string localFailure;  // why the body file or the answer cap stopped the transfer
        int sends = 0;             // times libcurl was about to send the request
        bool answered = false;     // a status line came since the last send
        bool resendRefused = false;
        curl_off_t upDone = -1, upTotal = -1, downDone = -1, downTotal = -1;
    };

    // What a transfer that ended leaves for Request::Finish, which runs outside every lock.
    struct Ended {
        std::shared_ptr<Request> request;
        Result result;
        std::string error;
        std::optional<RequestState> state;
    };

    NetworkThread() {
        // Without these every request fails at its start (no multi handle), never silently.
        if (CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT); code != CURLE_OK)
            Log::Error(std::string("Http: libcurl did not initialise: ") + curl_easy_strerror(code));
        m_multi = curl_multi_init();
        if (!m_multi) Log::Error("Http: libcurl could not create its transfer set");
        m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
        m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        epoll_event wake{};
        wake.events = EPOLLIN;
        wake.data.fd = m_wakeFd;
        // libcurl names the sockets to watch and the next time-out; this thread waits on them.
        if (m_multi &&
            (m_epoll < 0 || m_wakeFd < 0 || ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_wakeFd, &wake) != 0 ||
             curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &NetworkThread::OnSocket) != CURLM_OK ||
             curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this) != CURLM_OK ||
             curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &NetworkThread::OnTimer) != CURLM_OK ||
             curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this) != CURLM_OK)) {
            Log::Error(std::string("Http: no socket watch for libcurl: ") + std::strerror(errno));
            curl_multi_cleanup(m_multi);
            m_multi = nullptr;
        }
        // Only a speed-up: HTTP/2 transfers to one host share a connection.
        if (m_multi && curl_multi_setopt(m_multi, CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX) != CURLM_OK)
            Log::Warning("Http: libcurl refused multiplexing; transfers use a connection each");
        m_thread = std::thread([this] { Main(); });
        m_threadId = m_thread.get_id();
    }
    ~NetworkThread() {
        m_stop = true;
        Wake();
        if (m_thread.joinable()) m_thread.join();
        std::lock_guard multi(m_multiMutex);
        // Every transfer has ended (Main): the shares close their kept connections.
        Recycle();
        for (CURL* easy : m_idle) curl_easy_cleanup(easy);
        m_idle.clear();
        for (auto& pool : m_pools) curl_share_cleanup(pool.share);
        m_pools.clear();
        curl_multi_cleanup(m_multi);
        m_multi = nullptr;
        if (m_epoll >= 0) ::close(m_epoll);
        if (m_wakeFd >= 0) ::close(m_wakeFd);
    }

    // libcurl's socket and timer callbacks, called inside its calls (under m_multiMutex).
    // A socket libcurl watches carries a mark (curl_multi_assign) once it is in the epoll
    // set, so that a kept connection taken up again is added in one call.
    static int OnSocket(CURL*, curl_socket_t s, int what, void* user, void* socketMark) {
        auto* self = static_cast<NetworkThread*>(user);
        if (what == CURL_POLL_REMOVE) {
            ::epoll_ctl(self->m_epoll, EPOLL_CTL_DEL, s, nullptr);
            return 0;
        }
        epoll_event ev{};
        ev.events = ((what & CURL_POLL_IN) ? EPOLLIN : 0u) | ((what & CURL_POLL_OUT) ? EPOLLOUT : 0u);
        ev.data.fd = s;
        const int first = socketMark ? EPOLL_CTL_MOD : EPOLL_CTL_ADD;
        if (::epoll_ctl(self->m_epoll, first, s, &ev) != 0)
            ::epoll_ctl(self->m_epoll, errno == ENOENT ? EPOLL_CTL_ADD : EPOLL_CTL_MOD, s, &ev);
        if (!socketMark) curl_multi_assign(self->m_multi, s, self);
        return 0;
    }
    static int OnTimer(CURLM*, long timeoutMs, void* user) {
        auto* self = static_cast<NetworkThread*>(user);
        if (timeoutMs < 0)
            self->m_deadline.reset();
        else
            self->m_deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        return 0;
    }

    static bool SendsAnywhere(const Request& r) {
        return dynamic_cast<const BufferHandler*>(r.m_handler.get()) && !r.m_uploadProgress &&
               !r.m_downloadProgress && !r.m_fileBody && !r.m_certHandler;
    }
    // The origin a kept connection serves: scheme, host and port, and the CA file it was
    // checked against.
    static std::string OriginKey(const Request& r) {
        const std::string& url = r.m_url;
        const size_t scheme = url.find("://");
        const size_t end = scheme == std::string::npos ? url.size() : url.find_first_of("/?#", scheme + 3);
        std::string key = url.substr(0, end == std::string::npos ? url.size() : end);
        std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
        return key + "|" + (r.m_caFile.empty() ? GetDefaults().caFile : r.m_caFile);
    }
    // Well inside the time libcurl keeps an idle connection (118 s by default).
    static constexpr std::chrono::seconds kWarmFor{60};
    bool NoTlsSetUp(const Request& r) {
        if (!IsHttpsUrl(r.m_url)) return true;
        auto it = m_warm.find(OriginKey(r));
        return it != m_warm.end() && std::chrono::steady_clock::now() - it->second < kWarmFor;
    }
    void NoteWarm(const Request& r) {
        if (!IsHttpsUrl(r.m_url)) return;
        const auto now = std::chrono::steady_clock::now();
        std::erase_if(m_warm, [&](const auto& entry) { return now - entry.second >= kWarmFor; });
        m_warm[OriginKey(r)] = now;
    }

    bool HasPending() {
        std::lock_guard lock(m_mutex);
        return !m_pending.empty();
    }

    static size_t OnHeader(char* data, size_t size, size_t count, void* user) {
        auto* t = static_cast<Transfer*>(user);
        Request& r = *t->request;
        std::string_view line(data, size * count);
        if (line.rfind("HTTP/", 0) == 0) {
            t->answered = true;
            size_t sp = line.find(' ');
            // "HTTP/1.1 200 OK", "HTTP/2 206": three digits after the first space.
            std::optional<uint32_t> code;
            if (sp != std::string_view::npos) code = ParseStrictUInt32(line.substr(sp + 1, 3));
            int status = code && *code >= 100 && *code <= 999 ? static_cast<int>(*code) : 0;
            std::lock_guard lock(r.m_mutex);
            r.m_pendingHeaders.Clear();
            r.m_pendingHeaders.Add(":status", std::to_string(status));
            return line.size();
        }
        if (line == "\r\n" || line == "\n") {
            Headers followedHeaders;
            int status = 0;
            bool followed = false;
            {
                std::lock_guard lock(r.m_mutex);
                const Headers& headers = r.m_pendingHeaders;
                status =
                    static_cast<int>(ParseStrictUInt32(headers.Get(":status").value_or("0")).value_or(0));
                if (status >= 100 && status < 200) return line.size();
                // A redirect that will be followed is not the answer: readers never see its headers.
                followed = r.m_follow && status >= 300 && status < 400 && headers.Get("Location");
                if (followed) {
                    followedHeaders = headers;
                } else {
                    r.m_status = status;
                    r.m_received = 0;
                    r.m_responseHeaders = headers;
                }
            }
            t->answerBytes = 0;
            // Only the thread driving the transfer writes the answer's headers: read here unlocked.
            const Headers& seen = followed ? followedHeaders : r.m_responseHeaders;
            if (r.m_handler && !r.m_handler->OnResponse(status, seen)) {
                t->handlerFailed = true;
                return 0;
            }
            return line.size();
        }
        size_t colon = line.find(':');
        if (colon != std::string_view::npos) {
            std::lock_guard lock(r.m_mutex);
            r.m_pendingHeaders.Add(std::string(line.substr(0, colon)), Trim(line.substr(colon + 1)));
        }
        return line.size();
    }

    static size_t OnBody(char* data, size_t size, size_t count, void* user) {
        auto* t = static_cast<Transfer*>(user);
        Request& r = *t->request;
        size_t n = size * count;
        if (r.m_abort.load(std::memory_order_relaxed)) return 0;
        if (r.m_maxResponse > 0 && t->answerBytes + n > r.m_maxResponse) {
            t->localFailure = "Response body larger than " + std::to_string(r.m_maxResponse) + " bytes";
            return 0;
        }
        t->answerBytes += n;
        if (r.m_handler && !r.m_handler->ReceiveData({reinterpret_cast<const uint8_t*>(data), n})) {
            t->handlerFailed = true;
            return 0;
        }
        r.m_received.fetch_add(n, std::memory_order_relaxed);
        return n;
    }

    // The body file's body: head, then the file in chunks, then tail.
    static size_t OnRead(char* buffer, size_t size, size_t count, void* user) {
        auto* t = static_cast<Transfer*>(user);
        Request& r = *t->request;
        const FileBody& body = *r.m_fileBody;
        const size_t room = size * count;
        if (r.m_abort.load(std::memory_order_relaxed)) return CURL_READFUNC_ABORT;
        const uint64_t head = body.head.size(), fileEnd = head + r.m_fileSize;
        if (t->bodyAt < head) {
            const size_t n = std::min<uint64_t>(room, head - t->bodyAt);
            std::memcpy(buffer, body.head.data() + t->bodyAt, n);
            t->bodyAt += n;
            return n;
        }
        if (t->bodyAt < fileEnd) {
            const size_t want = std::min<uint64_t>({room, body.chunkBytes, fileEnd - t->bodyAt});
            ssize_t n;
            do {
                n = ::pread(r.m_fileFd, buffer, want, static_cast<off_t>(t->bodyAt - head));
            } while (n < 0 && errno == EINTR);
            if (n <= 0) {
                t->localFailure = n == 0 ? "The body file " + body.path + " shrank while it was sent"
                                         : "Failed to read " + body.path + ": " + std::strerror(errno);
                return CURL_READFUNC_ABORT;
            }
            t->bodyAt += static_cast<uint64_t>(n);
            if (body.onChunk) body.onChunk(t->bodyAt - head, r.BodyFileLength());
            return static_cast<size_t>(n);
        }
        const uint64_t tailAt = t->bodyAt - fileEnd;
        const size_t n =
            std::min<uint64_t>(room, body.tail.size() - std::min<uint64_t>(tailAt, body.tail.size()));
        std::memcpy(buffer, body.tail.data() + tailAt, n);
        t->bodyAt += n;
        return n;
    }
    // A redirect or an authentication round sends the body again from the start.
    // libcurl sends a request again by itself when a reused connection closes before any
    // answer; the server may have read it already, so a non-idempotent one is not resent
    // (a redirect or an authentication round, which follow an answer, still are).
    static int OnBeforeSend(void* user, char*, char*, int, int) {
        auto* t = static_cast<Transfer*>(user);
        if (t->sends++ > 0 && !t->answered) {
            t->resendRefused = true;
            return CURL_PREREQFUNC_ABORT;
        }
        t->answered = false;
        return CURL_PREREQFUNC_OK;
    }

    static int OnSeek(void* user, curl_off_t offset, int origin) {
        auto* t = static_cast<Transfer*>(user);
        if (origin != SEEK_SET || offset < 0 || static_cast<uint64_t>(offset) > t->request->BodyFileLength())
            return CURL_SEEKFUNC_CANTSEEK;
        t->bodyAt = static_cast<uint64_t>(offset);
        return CURL_SEEKFUNC_OK;
    }

    static int OnProgress(void* user, curl_off_t downTotal, curl_off_t downDone, curl_off_t upTotal,
                          curl_off_t upDone) {
        auto* t = static_cast<Transfer*>(user);
        Request& r = *t->request;
        if (r.m_abort.load(std::memory_order_relaxed)) return 1;
        auto report = [](const Request::Progress& progress, curl_off_t done, curl_off_t total,
                         curl_off_t& lastDone, curl_off_t& lastTotal) {
            if (!progress || (done == lastDone && total == lastTotal)) return;
            lastDone = done;
            lastTotal = total;
            progress(static_cast<uint64_t>(std::max<curl_off_t>(done, 0)),
                     static_cast<uint64_t>(std::max<curl_off_t>(total, 0)));
        };
        // libcurl reports zeros before anything moved; a count is news only once it has.
        if (upDone > 0 || upTotal > 0) report(r.m_uploadProgress, upDone, upTotal, t->upDone, t->upTotal);
        if (downDone > 0 || downTotal > 0)
            report(r.m_downloadProgress, downDone, downTotal, t->downDone, t->downTotal);
        return 0;
    }

    // Each connection's TLS context asks the request's certificate handler about the leaf,
    // after OpenSSL's own verdict on the chain.
    static int CertIndex() {
        static int index = SSL_CTX_get_ex_new_index(
            0, nullptr, nullptr, nullptr, [](void*, void* ptr, CRYPTO_EX_DATA*, int, long, void*) {
                delete static_cast<std::shared_ptr<CertificateHandler>*>(ptr);
            });
        return index;
    }
    static int Verify(int preverifyOk, X509_STORE_CTX* store) {
        if (X509_STORE_CTX_get_error_depth(store) != 0) return preverifyOk;
        auto* ssl =
            static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
        auto* handler = ssl ? static_cast<std::shared_ptr<CertificateHandler>*>(
                                  SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), CertIndex()))
                            : nullptr;
        if (!handler || !*handler) return preverifyOk;
        std::vector<uint8_t> der;
        if (X509* cert = X509_STORE_CTX_get_current_cert(store)) {
            int len = i2d_X509(cert, nullptr);
            if (len > 0) {
                der.resize(static_cast<size_t>(len));
                unsigned char* p = der.data();
                i2d_X509(cert, &p);
            }
        }
        bool accepted = (*handler)->ValidateCertificate(der, preverifyOk == 1);
        if (!accepted && preverifyOk) X509_STORE_CTX_set_error(store, X509_V_ERR_APPLICATION_VERIFICATION);
        return preverifyOk && accepted ? 1 : 0;
    }
    static CURLcode OnSslContext(CURL*, void* sslctx, void* user) {
        auto* t = static_cast<Transfer*>(user);
        auto* ctx = static_cast<SSL_CTX*>(sslctx);
        SSL_CTX_set_ex_data(ctx, CertIndex(),
                            new std::shared_ptr<CertificateHandler>(t->request->m_certHandler));
        SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, Verify);
        return CURLE_OK;
    }

    // Sets every option of a transfer; the first one libcurl refuses ends the set-up with
    // its name, so no request runs with a missing protocol restriction or TLS check.
    class Options {
    public:
        explicit Options(CURL* easy) : m_easy(easy) {}
        template <class T>
        void Set(CURLoption option, T value, const char* name) {
            if (!m_error.empty()) return;
            CURLcode code = Faulted(option) ? CURLE_UNKNOWN_OPTION : curl_easy_setopt(m_easy, option, value);
            if (code != CURLE_OK)
                m_error = std::string("libcurl refused ") + name + ": " + curl_easy_strerror(code);
        }
        void Fail(std::string error) {
            if (m_error.empty()) m_error = std::move(error);
        }
        const std::string& Error() const { return m_error; }

    private:
        CURL* m_easy;
        std::string m_error;
    };

    // Connections, DNS answers and TLS sessions are kept per certificate handler (none being
    // one setting of its own): libcurl matches a kept connection on the TLS options it knows
    // (CA file, verification), but not on the handler, so a connection set up under one
    // handler is never handed to a request with another, or with none. Network thread only.
    struct ConnectionPool {
        std::shared_ptr<CertificateHandler> handler;  // held, so its address names it alone
        CURLSH* share = nullptr;
    };
    CURLSH* PoolFor(const std::shared_ptr<CertificateHandler>& handler) {
        for (const auto& pool : m_pools)
            if (pool.handler == handler) return pool.share;
        // Handlers nobody else holds any more (so no request uses their pool) let go of theirs.
        std::erase_if(m_pools, [](const ConnectionPool& pool) {
            return pool.handler && pool.handler.use_count() == 1 &&
                   curl_share_cleanup(pool.share) == CURLSHE_OK;
        });
        CURLSH* share = curl_share_init();
        if (!share) return nullptr;
        for (curl_lock_data data : {CURL_LOCK_DATA_CONNECT, CURL_LOCK_DATA_DNS, CURL_LOCK_DATA_SSL_SESSION}) {
            if (curl_share_setopt(share, CURLSHOPT_SHARE, data) != CURLSHE_OK) {
                curl_share_cleanup(share);
                return nullptr;
            }
        }
        m_pools.push_back({handler, share});
        return share;
    }

    std::string Configure(Transfer& t) {
        Request& r = *t.request;
        Options o(t.easy);
#define QVN_OPTION(option, value) o.Set(option, value, #option)
        QVN_OPTION(CURLOPT_URL, r.m_url.c_str());
        QVN_OPTION(CURLOPT_PROTOCOLS_STR, "http,https");
        // An https request never continues in the clear.
        QVN_OPTION(CURLOPT_REDIR_PROTOCOLS_STR, IsHttpsUrl(r.m_url) ? "https" : "http,https");
        QVN_OPTION(CURLOPT_FOLLOWLOCATION, r.m_follow ? 1L : 0L);
        QVN_OPTION(CURLOPT_MAXREDIRS, 10L);
        QVN_OPTION(CURLOPT_NOSIGNAL, 1L);
        QVN_OPTION(CURLOPT_ERRORBUFFER, t.errorBuffer);
        QVN_OPTION(CURLOPT_SSL_VERIFYPEER, 1L);
        QVN_OPTION(CURLOPT_SSL_VERIFYHOST, 2L);
        std::string ca = r.m_caFile.empty() ? GetDefaults().caFile : r.m_caFile;
        if (!ca.empty()) QVN_OPTION(CURLOPT_CAINFO, ca.c_str());
        if (r.m_certHandler) {
            QVN_OPTION(CURLOPT_SSL_CTX_FUNCTION, &NetworkThread::OnSslContext);
            QVN_OPTION(CURLOPT_SSL_CTX_DATA, &t);
        }
        // A request whose setting has no pool (libcurl refused one) connects afresh every time
        // rather than share connections with other settings.
        if (CURLSH* share = PoolFor(r.m_certHandler)) {
            QVN_OPTION(CURLOPT_SHARE, share);
        } else {
            QVN_OPTION(CURLOPT_SHARE, static_cast<CURLSH*>(nullptr));  // a kept handle's earlier one
            QVN_OPTION(CURLOPT_FRESH_CONNECT, 1L);
            QVN_OPTION(CURLOPT_FORBID_REUSE, 1L);
        }
        // Default: HTTP/2 where TLS offers it, when this libcurl speaks it.
        long version = r.m_version == HttpVersion::Http1_1 ? CURL_HTTP_VERSION_1_1
                       : r.m_version == HttpVersion::Http2 ? CURL_HTTP_VERSION_2_0
                       : CurlFeature(CURL_VERSION_HTTP2)   ? CURL_HTTP_VERSION_2TLS
                                                           : CURL_HTTP_VERSION_1_1;
        QVN_OPTION(CURLOPT_HTTP_VERSION, version);
        QVN_OPTION(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(r.m_connectTimeoutMs));
        if (r.m_lowSpeedBytes > 0 && r.m_lowSpeedSeconds > 0) {
            QVN_OPTION(CURLOPT_LOW_SPEED_LIMIT, r.m_lowSpeedBytes);
            QVN_OPTION(CURLOPT_LOW_SPEED_TIME, static_cast<long>(r.m_lowSpeedSeconds));
        }
        if (r.m_timeout > 0) QVN_OPTION(CURLOPT_TIMEOUT, static_cast<long>(r.m_timeout));
        QVN_OPTION(CURLOPT_BUFFERSIZE, static_cast<long>(GetDefaults().receiveBufferBytes));
        if (r.m_maxResponse > 0)  // refused before the body when the length is announced
            QVN_OPTION(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(r.m_maxResponse));
        if (r.m_cookies) {
            QVN_OPTION(CURLOPT_COOKIEFILE, "");  // the cookie engine, nothing read from disk
            for (const auto& line : r.m_cookies->Lines()) QVN_OPTION(CURLOPT_COOKIELIST, line.c_str());
        }
        if (r.m_method == "HEAD") {
            QVN_OPTION(CURLOPT_NOBODY, 1L);
        } else if (r.m_fileBody) {
            const auto length = static_cast<curl_off_t>(r.BodyFileLength());
            QVN_OPTION(CURLOPT_READFUNCTION, &NetworkThread::OnRead);
            QVN_OPTION(CURLOPT_READDATA, &t);
            QVN_OPTION(CURLOPT_SEEKFUNCTION, &NetworkThread::OnSeek);
            QVN_OPTION(CURLOPT_SEEKDATA, &t);
            QVN_OPTION(CURLOPT_UPLOAD_BUFFERSIZE, static_cast<long>(r.m_fileBody->chunkBytes));
            if (r.m_method == "POST") {
                QVN_OPTION(CURLOPT_POST, 1L);
                QVN_OPTION(CURLOPT_POSTFIELDSIZE_LARGE, length);
            } else {
                QVN_OPTION(CURLOPT_UPLOAD, 1L);
                QVN_OPTION(CURLOPT_INFILESIZE_LARGE, length);
                if (r.m_method != "PUT") QVN_OPTION(CURLOPT_CUSTOMREQUEST, r.m_method.c_str());
            }
        } else {
            if (r.m_method == "POST" || !r.m_body.empty()) {
                // The body lives in the request, which outlives its transfer.
                QVN_OPTION(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.m_body.size()));
                QVN_OPTION(CURLOPT_POSTFIELDS, r.m_body.data());
            }
            if (r.m_method != "POST" && (r.m_method != "GET" || !r.m_body.empty()))
                QVN_OPTION(CURLOPT_CUSTOMREQUEST, r.m_method.c_str());
        }
        for (const auto& h : r.m_headers) {
            curl_slist* grown = curl_slist_append(t.headers, h.c_str());
            if (!grown) {
                o.Fail("libcurl could not add a request header");
                break;
            }
            t.headers = grown;
        }
        if (t.headers) QVN_OPTION(CURLOPT_HTTPHEADER, t.headers);
        {
            std::vector<std::string> connectTo;
            {
                std::lock_guard lock(g_faultMutex);
                connectTo = g_connectTo;
            }
            for (const auto& entry : connectTo) {
                curl_slist* grown = curl_slist_append(t.connectTo, entry.c_str());
                if (!grown) {
                    o.Fail("libcurl could not add a connect-to entry");
                    break;
                }
                t.connectTo = grown;
            }
            if (t.connectTo) QVN_OPTION(CURLOPT_CONNECT_TO, t.connectTo);
        }
        QVN_OPTION(CURLOPT_HEADERFUNCTION, &NetworkThread::OnHeader);
        QVN_OPTION(CURLOPT_HEADERDATA, &t);
        QVN_OPTION(CURLOPT_WRITEFUNCTION, &NetworkThread::OnBody);
        QVN_OPTION(CURLOPT_WRITEDATA, &t);
        QVN_OPTION(CURLOPT_NOPROGRESS, 0L);
        QVN_OPTION(CURLOPT_XFERINFOFUNCTION, &NetworkThread::OnProgress);
        QVN_OPTION(CURLOPT_XFERINFODATA, &t);
        QVN_OPTION(CURLOPT_PRIVATE, &t);
        if (!IsIdempotent(r.m_method)) {
            QVN_OPTION(CURLOPT_PREREQFUNCTION, &NetworkThread::OnBeforeSend);
            QVN_OPTION(CURLOPT_PREREQDATA, &t);
        }
#undef QVN_OPTION
        return o.Error();
    }

    // Transfer handles are kept for the next request (libcurl resets one in far less time
    // than it makes a new one), except those that carried state of their request beyond
    // its options (a cookie engine, or a pool of a certificate handler's) or that failed.
    static constexpr size_t kKeptHandles = 4;
    CURL* TakeEasy() {
        if (m_idle.empty()) return curl_easy_init();
        CURL* easy = m_idle.back();
        m_idle.pop_back();
        return easy;
    }
    static bool Keeps(const Request& r, CURLcode code) {
        return code == CURLE_OK && !r.m_cookies && !r.m_certHandler;
    }
    // Handles of ended transfers, out of the set, with the lists their options pointed to.
    struct Spent {
        CURL* easy;
        curl_slist* headers;
        curl_slist* connectTo;
        bool keep;
    };
    void Recycle() {
        for (const Spent& spent : m_spent) {
            if (spent.keep && m_idle.size() < kKeptHandles) {
                curl_easy_reset(spent.easy);
                m_idle.push_back(spent.easy);
            } else {
                curl_easy_cleanup(spent.easy);
            }
            curl_slist_free_all(spent.headers);
            curl_slist_free_all(spent.connectTo);
        }
        m_spent.clear();
    }

    void ApplyHostLimit() {
        const long limit = g_maxConnectionsPerHost.load(std::memory_order_relaxed);
        if (!m_multi || limit == m_hostLimit) return;
        if (curl_multi_setopt(m_multi, CURLMOPT_MAX_HOST_CONNECTIONS, limit) != CURLM_OK)
            Log::Warning("Http: libcurl refused the limit of connections per host");
        m_hostLimit = limit;  // tried once per change
    }

    void Start(std::shared_ptr<Request> request) {
        auto t = std::make_unique<Transfer>();
        t->request = std::move(request);
        Request& r = *t->request;
        if (r.m_abort) {
            m_ended.push_back({std::move(t->request), Result::Aborted, "Request aborted", std::nullopt});
            return;
        }
        ApplyHostLimit();
        Recycle();
        const bool kept = !m_idle.empty();
        t->easy = Faulted(Testing::kEasyInit) ? nullptr : TakeEasy();
        if (!t->easy) {
            m_ended.push_back({std::move(t->request), Result::ConnectionError,
                               "libcurl could not create a transfer", std::nullopt});
            return;
        }
        std::string error = Configure(*t);
        if (!error.empty() && kept) {
            // libcurl keeps some state of a handle across a reset, and may refuse on a kept one
            // what a new one takes: once more on a new one.
            curl_easy_cleanup(t->easy);
            curl_slist_free_all(t->headers);
            curl_slist_free_all(t->connectTo);
            t->headers = t->connectTo = nullptr;
            t->easy = curl_easy_init();
            error = t->easy ? Configure(*t) : "libcurl could not create a transfer";
        }
        if (error.empty()) {
            CURLMcode added = !m_multi                      ? CURLM_BAD_HANDLE
                              : Faulted(Testing::kMultiAdd) ? CURLM_INTERNAL_ERROR
                                                            : curl_multi_add_handle(m_multi, t->easy);
            if (added == CURLM_OK) {
                r.PostState(RequestState::Processing);
                m_active.push_back(std::move(t));
                return;
            }
            error = std::string("libcurl could not start the transfer: ") + curl_multi_strerror(added);
        }
        curl_easy_cleanup(t->easy);
        curl_slist_free_all(t->headers);
        curl_slist_free_all(t->connectTo);
        t->easy = nullptr;
        Log::Error("Http: " + error + " (" + UrlForLog(r.m_url) + ")");
        r.m_neverSent = true;
        m_ended.push_back({std::move(t->request), Result::ConnectionError, std::move(error), std::nullopt});
    }

    void End(Transfer* t, CURLcode code) {
        Request& r = *t->request;
        long status = 0;
        curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
        if (status > 0) r.m_status = status;
        Result result;
        std::optional<RequestState> state;
        std::string error;
        if (r.m_cookies) {
            curl_slist* cookies = nullptr;
            if (curl_easy_getinfo(t->easy, CURLINFO_COOKIELIST, &cookies) == CURLE_OK) {
                std::vector<std::string> lines;
                for (curl_slist* c = cookies; c; c = c->next) lines.emplace_back(c->data);
                std::lock_guard lock(r.m_cookies->m_mutex);
                r.m_cookies->m_lines = std::move(lines);
            }
            curl_slist_free_all(cookies);
        }
        if (code == CURLE_FILESIZE_EXCEEDED && t->localFailure.empty())
            t->localFailure = "Response body larger than " + std::to_string(r.m_maxResponse) + " bytes";
        if (r.m_abort) {
            result = Result::Aborted;
            error = "Request aborted";
        } else if (!t->localFailure.empty()) {
            result = Result::DataProcessingError;
            error = t->localFailure;
        } else if (t->handlerFailed) {
            result = Result::DataProcessingError;
            error = r.m_handler ? r.m_handler->FailureText() : std::string();
            if (error.empty()) error = "Download handler stopped the transfer";
        } else if (t->resendRefused) {
            result = Result::ConnectionError;
            error = "Connection closed without an answer; the request is not sent again";
        } else if (code != CURLE_OK) {
            result = Result::ConnectionError;
            error = t->errorBuffer[0] ? std::string(t->errorBuffer) : std::string(curl_easy_strerror(code));
            // Refused by the client itself: no byte went out.
            if (code == CURLE_URL_MALFORMAT || code == CURLE_UNSUPPORTED_PROTOCOL) r.m_neverSent = true;
            if (code == CURLE_OPERATION_TIMEDOUT) {
                // Pre-transfer time stays 0 until the connection (TLS included) is set up.
                curl_off_t pretransfer = 0;
                curl_easy_getinfo(t->easy, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
                state = pretransfer > 0 ? RequestState::TimedOut : RequestState::ConnectionTimedOut;
            }
        } else if (status >= 400) {
            result = Result::ProtocolError;
            error = "HTTP/1.1 " + std::to_string(status);
        } else {
            result = Result::Success;
        }
        if (r.m_handler) r.m_handler->CompleteContent(result == Result::Success);
        if (result == Result::Success && r.m_handler) {
            // A failed flush at close is still a failed download.
            if (auto* f = dynamic_cast<FileHandler*>(r.m_handler.get()); f && f->ErrorErrno() != 0) {
                result = Result::DataProcessingError;
                error = f->FailureText();
            }
        }
        // Out of the set now, so its connection is free for the next request; the handle is
        // reset or cleaned once the answer has been handed on (Recycle).
        curl_multi_remove_handle(m_multi, t->easy);
        m_spent.push_back({t->easy, t->headers, t->connectTo, Keeps(r, code)});
        t->easy = nullptr;
        t->headers = t->connectTo = nullptr;
        if (code == CURLE_OK) NoteWarm(r);
        m_ended.push_back({t->request, result, std::move(error), state});
    }

    // Each finished transfer's message (this thread, or a sender's while no other runs).
    void ReadMessages() {
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(m_multi, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            for (size_t i = 0; i < m_active.size(); ++i) {
                if (m_active[i]->easy == msg->easy_handle) {
                    End(m_active[i].get(), msg->data.result);
                    m_active.erase(m_active.begin() + static_cast<long>(i));
                    break;
                }
            }
        }
    }

    // One round under m_multiMutex: new requests, aborts, the sockets that became ready and
    // the time-out that came due.
    void Drive(const epoll_event* events, int ready) {
        std::deque<std::shared_ptr<Request>> pending;
        {
            std::lock_guard lock(m_mutex);
            pending.swap(m_pending);
        }
        for (auto& r : pending) Start(std::move(r));
        // Aborted transfers end now rather than at their next callback.
        for (size_t i = 0; i < m_active.size();) {
            if (m_active[i]->request->m_abort) {
                End(m_active[i].get(), CURLE_ABORTED_BY_CALLBACK);
                m_active.erase(m_active.begin() + static_cast<long>(i));
            } else {
                ++i;
            }
        }
        if (!m_multi) return;
        int running = 0;
        for (int i = 0; i < ready; ++i) {
            const int fd = events[i].data.fd;
            if (fd == m_wakeFd) {
                uint64_t count = 0;
                (void)!::read(m_wakeFd, &count, sizeof count);
                continue;
            }
            const uint32_t got = events[i].events;
            const int mask = ((got & EPOLLIN) ? CURL_CSELECT_IN : 0) |
                             ((got & EPOLLOUT) ? CURL_CSELECT_OUT : 0) |
                             ((got & (EPOLLERR | EPOLLHUP)) ? CURL_CSELECT_ERR : 0);
            curl_multi_socket_action(m_multi, fd, mask, &running);
        }
        if (m_deadline && *m_deadline <= std::chrono::steady_clock::now()) {
            m_deadline.reset();
            curl_multi_socket_action(m_multi, CURL_SOCKET_TIMEOUT, 0, &running);
        }
        ReadMessages();
    }

    // How long this thread may wait: until libcurl's next time-out, at most a second.
    int WaitMs() {
        const auto now = std::chrono::steady_clock::now();
        auto until = now + std::chrono::seconds(1);
        if (m_deadline && *m_deadline < until) until = std::max(*m_deadline, now);
        m_sleepUntil = until;
        return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(until - now).count());
    }

    // Whether any request was finished.
    bool FinishEnded() {
        std::vector<Ended> ended;
        {
            std::lock_guard multi(m_multiMutex);
            ended.swap(m_ended);
        }
        // Outside every lock: a completion may send the next request at once.
        for (auto& e : ended) e.request->Finish(e.result, std::move(e.error), e.state);
        return !ended.empty();
    }

    void Main() {
        std::array<epoll_event, 64> events{};
        int ready = 0;
        while (!m_stop) {
            int waitMs = 20;
            {
                std::lock_guard multi(m_multiMutex);
                Drive(events.data(), ready);
                if (m_multi) waitMs = WaitMs();
            }
            if (FinishEnded()) {
                std::lock_guard multi(m_multiMutex);
                Recycle();
            }
            if (m_multi) {
                ready = ::epoll_wait(m_epoll, events.data(), static_cast<int>(events.size()), waitMs);
                if (ready < 0) ready = 0;
            } else {  // nothing can wake this thread; each new request fails at its start
                std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
                ready = 0;
            }
        }
        {
            std::lock_guard multi(m_multiMutex);
            for (auto& t : m_active) {
                t->request->m_abort = true;
                End(t.get(), CURLE_ABORTED_BY_CALLBACK);
            }
            m_active.clear();
        }
        FinishEnded();
        std::deque<std::shared_ptr<Request>> pending;
        {
            std::lock_guard lock(m_mutex);
            pending.swap(m_pending);
        }
        // Outside the lock: a completion may send another request.
        for (auto& r : pending) r->Finish(Result::Aborted, "Network stopped");
    }

    std::mutex m_mutex;  // m_pending
    std::deque<std::shared_ptr<Request>> m_pending;
    // The transfer set: every libcurl call on it and its shares, and what follows, is made
    // under this lock, by this thread or by a sender (Add).
    std::mutex m_multiMutex;
    CURLM* m_multi = nullptr;
    long m_hostLimit = 0;  // CURLMOPT_MAX_HOST_CONNECTIONS as set
    std::vector<ConnectionPool> m_pools;
    std::vector<std::unique_ptr<Transfer>> m_active;
    std::vector<CURL*> m_idle;  // reset transfer handles, for the next requests
    std::vector<Spent> m_spent;
    std::vector<Ended> m_ended;
    std::map<std::string, std::chrono::steady_clock::time_point> m_warm;  // https origins, last transfer
    std::optional<std::chrono::steady_clock::time_point> m_deadline;      // libcurl's next time-out
    std::chrono::steady_clock::time_point m_sleepUntil{};                 // when this thread looks again
    int m_epoll = -1, m_wakeFd = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::thread::id m_threadId;
};

// ---- Request ---------------------------------------------------------------------------

std::shared_ptr<Request> Request::Get(std::string url) { return Create("GET", std::move(url)); }

std::shared_ptr<Request> Request::Create(std::string method, std::string url) {
    // An HTTP token: a blank or separator would change the request line.
    const bool token = !method.empty() && std::all_of(method.begin(), method.end(), [](unsigned char c) {
        return std::isalnum(c) || std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
    });
    if (!token) throw std::invalid_argument("Http: bad method '" + method + "'");
    std::shared_ptr<Request> r(new Request(std::move(url)));
    r->m_method = std::move(method);
    Defaults d = GetDefaults();
    r->m_connectTimeoutMs = d.connectTimeoutMs;
    r->m_lowSpeedBytes = d.lowSpeedBytesPerSecond;
    r->m_lowSpeedSeconds = d.lowSpeedSeconds;
    return r;
}

Request::~Request() {
    if (m_fileFd >= 0) ::close(m_fileFd);
}

SettingResult Request::SetBodyFile(FileBody body) {
    constexpr size_t kMinChunk = 16u << 10, kMaxChunk = 2u << 20;  // libcurl's upload buffer range
    if (m_sent || body.chunkBytes < kMinChunk || body.chunkBytes > kMaxChunk)
        return Refuse(SettingResult::BadValue, "body file " + body.path);
    // Opened now, so that the file measured is the file sent.
    const int fd = ::open(body.path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0) ::close(fd);
        return Refuse(SettingResult::BadValue, "body file " + body.path);
    }
    if (m_fileFd >= 0) ::close(m_fileFd);
    m_fileFd = fd;
    m_fileSize = static_cast<uint64_t>(st.st_size);
    m_fileBody = std::move(body);
    m_rawBody.reset();
    m_fields.clear();
    return SettingResult::Applied;
}

uint64_t Request::BodyFileLength() const {
    return m_fileBody ? m_fileBody->head.size() + m_fileSize + m_fileBody->tail.size() : 0;
}

SettingResult Request::SetFollowRedirects(bool follow) {
    if (m_sent) return Refuse(SettingResult::BadValue, "redirect rule after Send");
    m_follow = follow;
    return SettingResult::Applied;
}

SettingResult Request::SetMaxResponseBytes(uint64_t bytes) {
    if (m_sent || bytes > static_cast<uint64_t>(std::numeric_limits<curl_off_t>::max()))
        return Refuse(SettingResult::BadValue, "answer cap " + std::to_string(bytes));
    m_maxResponse = bytes;
    return SettingResult::Applied;
}

SettingResult Request::SetCookieJar(std::shared_ptr<CookieJar> jar) {
    if (m_sent) return Refuse(SettingResult::BadValue, "cookie jar after Send");
    m_cookies = std::move(jar);
    return SettingResult::Applied;
}

SettingResult Request::SetRequestHeader(std::string name, std::string value) {
    // Header text with line breaks would smuggle further headers.
    auto bad = [](const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; };
    if (bad(name) || bad(value) || name.empty() || name.find(':') != std::string::npos) {
        Log::Error("Http: refused header " + name);
        return SettingResult::BadValue;
    }
    // libcurl drops a header written "Name:"; an empty value is sent through "Name;".
    std::string line = value.empty() ? name + ";" : name + ": " + value;
    for (auto& h : m_headers)
        if (h.size() > name.size() && (h[name.size()] == ':' || h[name.size()] == ';') &&
            IEqual(std::string_view(h).substr(0, name.size()), name)) {
            h = std::move(line);
            return SettingResult::Applied;
        }
    m_headers.push_back(std::move(line));
    return SettingResult::Applied;
}

SettingResult Request::OmitRequestHeader(std::string name) {
    const SettingResult set = SetRequestHeader(name, "-");
    if (set != SettingResult::Applied) return set;
    // "Name:" without a value tells libcurl to send no such header at all.
    for (auto& h : m_headers)
        if (h.size() == name.size() + 3 && IEqual(std::string_view(h).substr(0, name.size()), name) &&
            std::string_view(h).substr(name.size()) == ": -")
            h.resize(name.size() + 1);
    return SettingResult::Applied;
}

SettingResult Request::SetTimeout(int seconds) {
    if (seconds < 0) return Refuse(SettingResult::BadValue, "time-out " + std::to_string(seconds));
    m_timeout = seconds;
    return SettingResult::Applied;
}

SettingResult Request::SetConnectTimeoutMs(int ms) {
    if (ms < 0) return Refuse(SettingResult::BadValue, "connect time-out " + std::to_string(ms));
    m_connectTimeoutMs = ms;
    return SettingResult::Applied;
}

SettingResult Request::SetLowSpeedLimit(long bytesPerSecond, int seconds) {
    if (bytesPerSecond < 0 || seconds < 0)
        return Refuse(SettingResult::BadValue,
                      "low-speed limit " + std::to_string(bytesPerSecond) + "/" + std::to_string(seconds));
    m_lowSpeedBytes = bytesPerSecond;
    m_lowSpeedSeconds = seconds;
    return SettingResult::Applied;
}

SettingResult Request::SetHttpVersion(HttpVersion version) {
    switch (version) {
        case HttpVersion::Default:
        case HttpVersion::Http1_1:
            break;
        case HttpVersion::Http2:
            if (!CurlFeature(CURL_VERSION_HTTP2)) return Refuse(SettingResult::NotBuiltIn, "HTTP/2");
            break;
        default:
            return Refuse(SettingResult::BadValue, "HTTP version");
    }
    m_version = version;
    return SettingResult::Applied;
}

SettingResult Request::SetCaFile(std::string path) {
    if (!CurlFeature(CURL_VERSION_SSL)) return Refuse(SettingResult::NotBuiltIn, "CA file");
    if (!path.empty() && !ReadableFile(path)) return Refuse(SettingResult::BadValue, "CA file " + path);
    m_caFile = std::move(path);
    return SettingResult::Applied;
}

SettingResult Request::SetCertificateHandler(std::shared_ptr<CertificateHandler> handler) {
    if (handler && !TlsIsOpenSsl()) return Refuse(SettingResult::NotBuiltIn, "certificate handler");
    m_certHandler = std::move(handler);
    return SettingResult::Applied;
}

SettingResult Request::AddField(std::string name, std::string value) {
    if (name.empty() || m_sent) return Refuse(SettingResult::BadValue, "form field '" + name + "'");
    m_fields.emplace_back(std::move(name), std::move(value));
    return SettingResult::Applied;
}

SettingResult Request::SetUploadProgress(Progress progress) {
    if (m_sent) return Refuse(SettingResult::BadValue, "upload progress after Send");
    m_uploadProgress = std::move(progress);
    return SettingResult::Applied;
}

SettingResult Request::SetDownloadProgress(Progress progress) {
    if (m_sent) return Refuse(SettingResult::BadValue, "download progress after Send");
    m_downloadProgress = std::move(progress);
    return SettingResult::Applied;
}

SettingResult Request::OnDoneOnNetworkThread(std::function<void()> callback) {
    if (m_sent) return Refuse(SettingResult::BadValue, "network-thread completion after Send");
    m_doneOnNetwork = std::move(callback);
    return SettingResult::Applied;
}

SettingResult Request::OnStateChanged(std::function<void(RequestState)> callback) {
    if (m_sent) return Refuse(SettingResult::BadValue, "state callback after Send");
    m_stateCallback = std::move(callback);
    return SettingResult::Applied;
}

RequestState Request::State() const {
    std::lock_guard lock(m_mutex);
    return m_state;
}

void Request::PostState(RequestState state) {
    if (state == RequestState::Processing) {
        std::lock_guard lock(m_mutex);
        m_state = state;
    }
    if (!m_stateCallback) return;
    Loop::Post([self = shared_from_this(), state] { self->m_stateCallback(state); });
}

SettingResult Request::SetRawBody(std::vector<uint8_t> body) {
    if (m_sent) return Refuse(SettingResult::BadValue, "body after Send");
    m_rawBody = std::move(body);
    m_fileBody.reset();
    return SettingResult::Applied;
}

std::string Request::Body() const {
    if (m_fileBody) return {};
    if (m_rawBody) return {m_rawBody->begin(), m_rawBody->end()};
    std::string out;
    auto escape = [&out](std::string_view text) {
        Hex::AppendPercentEncoded(out, text, Hex::kUriUnreserved);
    };
    for (const auto& [name, value] : m_fields) {
        if (!out.empty()) out += '&';
        escape(name);
        out += '=';
        escape(value);
    }
    return out;
}

bool Request::Send() {
    if (m_sent) return false;
    m_sent = true;
    m_body = Body();
    if (!m_handler) m_handler = std::make_shared<BufferHandler>();
    NetworkThread::Instance().Add(shared_from_this());
    return true;
}

void Request::Abort() {
    if (IsDone()) return;
    m_abort = true;
    if (m_sent) NetworkThread::Instance().Wake();
}

Result Request::GetResult() const {
    std::lock_guard lock(m_mutex);
    return m_result;
}

std::optional<std::string> Request::GetResponseHeader(std::string_view name) const {
    std::lock_guard lock(m_mutex);
    return m_responseHeaders.Get(name);
}

Headers Request::ResponseHeaders() const {
    std::lock_guard lock(m_mutex);
    return m_responseHeaders;
}

std::string Request::Error() const {
    std::lock_guard lock(m_mutex);
    return m_error;
}

std::string Request::Text() const {
    if (auto* b = dynamic_cast<BufferHandler*>(m_handler.get()); b && IsDone()) return b->Text();
    return {};
}

namespace {
struct FailedRequestRecord {
    std::mutex mutex;
    FailedRequests failed;
};
FailedRequestRecord& FailedRecord() {
    static FailedRequestRecord record;
    return record;
}
}  // namespace

FailedRequests FailedRequestsSoFar() {
    FailedRequestRecord& record = FailedRecord();
    std::lock_guard lock(record.mutex);
    return record.failed;
}

void Request::Finish(Result result, std::string error, std::optional<RequestState> state) {
    if (result == Result::ConnectionError || result == Result::ProtocolError) {
        FailedRequestRecord& record = FailedRecord();
        std::lock_guard lock(record.mutex);
        ++record.failed.count;
        record.failed.lastUrl = UrlForLog(m_url);
        record.failed.last =
            record.failed.lastUrl + ": " +
            (result == Result::ConnectionError ? error : "status " + std::to_string(m_status.load()));
    }
    if (!state) {
        state = result == Result::Success || result == Result::ProtocolError ? RequestState::Finished
                : result == Result::Aborted                                  ? RequestState::Aborted
                                                                             : RequestState::Error;
    }
    std::vector<std::function<void()>> callbacks;
    {
        std::lock_guard lock(m_mutex);
        m_result = result;
        m_state = *state;
        m_error = std::move(error);
        callbacks.swap(m_callbacks);
        m_done.store(true, std::memory_order_release);
    }
    m_cv.notify_all();
    // Taken out first: its captures (this request among them) go once it has run.
    if (auto done = std::move(m_doneOnNetwork)) {
        m_doneOnNetwork = nullptr;
        try {
            done();
        } catch (...) {
            detail::LogCaught("Network-thread completion", std::current_exception());
        }
    }
    // The final state and the completions go to the loop as one action: a frame that drains
    // between two posts would leave the completions for the next frame.
    std::vector<std::function<void()>> actions;
    actions.reserve(callbacks.size() + 1);
    if (m_stateCallback)
        actions.push_back([self = shared_from_this(), state = *state] { self->m_stateCallback(state); });
    for (auto& c : callbacks)
        if (c) actions.push_back(std::move(c));
    if (actions.empty()) return;
    const size_t count = actions.size();
    auto runAll = [actions = std::move(actions)]() mutable {
        for (auto& action : actions) {
            // Each one's captures go before the next runs, and a throw stops none of the others,
            // as if each had been posted alone.
            auto run = std::move(action);
            try {
                run();
            } catch (...) {
                detail::LogCaught("Posted action", std::current_exception());
            }
        }
    };
    if (MainThreadQueue::Post(MainThreadQueue::Lane::Loop, std::move(runAll))) return;
    for (size_t i = 0; i < count; ++i) Log::Warning("Loop::Post without a running loop: action dropped");
}

void Request::OnCompleted(std::function<void()> callback) {
    {
        std::lock_guard lock(m_mutex);
        if (!m_done.load()) {
            m_callbacks.push_back(std::move(callback));
            return;
        }
    }
    if (Loop::IsMainThread())
        callback();
    else
        Loop::Post(std::move(callback));
}

Engine::Task<void> Request::WaitAsync() {
    TaskCompletionSource<void> tcs;
    OnCompleted([tcs]() mutable { tcs.TrySetResult(); });
    return tcs.Task();
}

bool Request::WaitForCompletion(int timeoutMs) {
    std::unique_lock lock(m_mutex);
    auto done = [&] { return m_done.load(); };
    if (timeoutMs < 0) {
        m_cv.wait(lock, done);
        return true;
    }
    return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), done);
}

}  // namespace Engine::Http
