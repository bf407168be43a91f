#pragma once
// The engine's HTTP client: requests of any method, with form fields or a raw body, over
// libcurl (HTTP/1.1, HTTP/2 over TLS), run by one network thread and read from the main loop.
// (A request sent while no other runs, with no handler or progress callback of the caller's,
// may be written out on the sender's thread at once; its answer is read on the network thread.)
//
//   auto req = Engine::Http::Request::Get(url);
//   req->SetDownloadHandler(std::make_shared<Engine::Http::FileHandler>(path));
//   req->Send();
//   ... each frame: req->IsDone(), req->DownloadedBytes(), req->GetResponseHeader("Content-Length")
//
// Rules:
// - A request is configured on one thread (the main thread) before Send(); afterwards every
//   getter may be read from any thread. Send() works once.
// - Download handlers run on the network thread; completion callbacks (OnCompleted) run on
//   the main thread through the loop's action queue (OnDoneOnNetworkThread: on the network
//   thread, for a layer that hands the answer on by itself).
// - TLS is always verified: the certificate chain against the system store or the CA file
//   (the request's, else the default one), and the host name. A certificate handler can
//   only refuse a chain the platform accepted, never accept one it refused.
// - Every request has a connect time-out and a low-speed stall limit (Defaults()), so a
//   silent server cannot hold a transfer for ever; Timeout is the whole-transfer limit.
// - Only http and https are spoken, redirects included; a request for an https URL follows
//   redirects to https only. A request told not to follow them answers the 3xx itself.
// - A body may be streamed from a file while it is sent (SetBodyFile), and an answer may be
//   capped (SetMaxResponseBytes); either stops the transfer as DataProcessingError.
// - Setters answer whether they took the value (SettingResult); a refused value leaves the
//   previous setting. Every libcurl option is checked when the transfer is set up: one that
//   libcurl refuses fails the request (ConnectionError) before anything is sent.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/Task.hpp"

namespace Engine::Http {

// Response header lines of one response, names as received; lookups ignore letter case.
class Headers {
public:
    void Clear() { m_items.clear(); }
    void Add(std::string name, std::string value) { m_items.emplace_back(std::move(name), std::move(value)); }
    // The last value of that name, or nothing.
    std::optional<std::string> Get(std::string_view name) const;
    const std::vector<std::pair<std::string, std::string>>& Items() const { return m_items; }

private:
    std::vector<std::pair<std::string, std::string>> m_items;
};

// Decides what happens to response bodies. Called on the network thread, one call at a time.
class DownloadHandler {
public:
    virtual ~DownloadHandler() = default;
    // The headers of a response are complete (also for redirects and error answers, whose
    // bodies follow). False stops the transfer as a handler failure.
    virtual bool OnResponse(int status, const Headers& headers) { return true; }
    // A chunk of the current response's body. False stops the transfer as a handler failure.
    virtual bool ReceiveData(std::span<const uint8_t> data) = 0;
    // The transfer has ended, successfully or not; called once, before the request is done.
    virtual void CompleteContent(bool transferSucceeded) {}
    // Why the handler stopped the transfer ("" when it did not).
    virtual std::string FailureText() const { return {}; }
};

// Keeps the body in memory, up to a cap (a larger body fails the request).
class BufferHandler final : public DownloadHandler {
public:
    static constexpr size_t kDefaultMaxBytes = 64u << 20;
    explicit BufferHandler(size_t maxBytes = kDefaultMaxBytes) : m_max(maxBytes) {}
    bool OnResponse(int status, const Headers& headers) override;
    bool ReceiveData(std::span<const uint8_t> data) override;
    std::string FailureText() const override { return m_failure; }
    // The final response's body; read once the request is done.
    const std::vector<uint8_t>& Data() const { return m_data; }
    std::string Text() const { return {m_data.begin(), m_data.end()}; }

private:
    size_t m_max;
    std::vector<uint8_t> m_data;
    std::string m_failure;
};

// Writes the body of a successful answer into a file; bodies of other answers (redirects,
// errors, 416) never touch it.
//   Overwrite: a 2xx answer replaces the file.
//   Resume:    the file holds `offset` bytes of the resource and the request asked for the
//              rest with a Range header. A 206 whose Content-Range starts at `offset` is
//              written from there (anything past `offset` is cut first); any other 206 is
//              refused. Any other 2xx (a 200 as a rule) carries the whole resource and
//              restarts the file from zero (Restarted() tells). The file is opened only
//              when such an answer arrives.
class FileHandler final : public DownloadHandler {
public:
    enum class Mode { Overwrite, Resume };
    explicit FileHandler(std::string path, Mode mode = Mode::Overwrite, uint64_t offset = 0);
    ~FileHandler() override;
    // fdatasync before the file is closed on success, so a rename that follows cannot
    // publish a file whose bytes are not on disk yet. Either way the write-back of a large
    // body starts while it arrives, so that a later sync finds little left to write.
    void SetSyncOnComplete(bool sync) { m_sync = sync; }
    // When set, the answer's validator (a strong ETag, else Last-Modified) is written to
    // this file for a later If-Range: once `afterBytes` bytes of a 200 or 206 body are in the
    // file (0: as soon as the answer arrives), or when the transfer ends unfinished with some
    // of them. A part cut short before that has no validator and is not worth continuing.
    void SetValidatorPath(std::string path, uint64_t afterBytes = 0) {
        m_validatorPath = std::move(path);
        m_validatorAfter = afterBytes;
    }

    bool OnResponse(int status, const Headers& headers) override;
    bool ReceiveData(std::span<const uint8_t> data) override;
    void CompleteContent(bool transferSucceeded) override;
    std::string FailureText() const override;

    const std::string& Path() const { return m_path; }
    // errno of the failed write or open, 0 when none.
    int ErrorErrno() const { return m_errno.load(); }
    bool Restarted() const { return m_restarted.load(); }
    // Bytes written to the file by this request.
    uint64_t Written() const { return m_written.load(); }

private:
    void Close(bool sync);
    std::string m_path;
    Mode m_mode;
    uint64_t m_offset;
    bool m_sync = false;
    void StoreValidator();
    std::string m_validatorPath;
    uint64_t m_validatorAfter = 0;
    std::optional<std::string> m_validator;  // not stored yet
    int m_fd = -1;
    bool m_writing = false;
    std::atomic<int> m_errno{0};
    std::atomic<bool> m_restarted{false};
    std::atomic<uint64_t> m_written{0};
    uint64_t m_flushed = 0;
    static constexpr uint64_t kFlushChunk = 8u << 20;
    mutable std::mutex m_mutex;
    std::string m_failure;
};

// Hands every received chunk of a 2xx answer to a callback (network thread).
class CallbackHandler final : public DownloadHandler {
public:
    using Chunk = std::function<bool(std::span<const uint8_t>)>;
    explicit CallbackHandler(Chunk chunk) : m_chunk(std::move(chunk)) {}
    bool OnResponse(int status, const Headers& headers) override {
        m_pass = status >= 200 && status < 300;
        return true;
    }
    bool ReceiveData(std::span<const uint8_t> data) override { return !m_pass || m_chunk(data); }

private:
    Chunk m_chunk;
    bool m_pass = false;
};

// Cookies kept across the requests that carry the same jar, under libcurl's cookie rules
// (domain, path, expiry, secure). A request takes the jar's cookies when its transfer starts
// and stores them back when it ends, so the requests of one jar run one after another.
class CookieJar {
public:
    // The cookies as libcurl's cookie-file lines.
    std::vector<std::string> Lines() const {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }

private:
    friend class NetworkThread;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

// A body streamed from a file while it is sent: `head`, the file's bytes, then `tail`.
struct FileBody {
    std::string path;
    std::string head, tail;
    // The largest read from the file at a time (and libcurl's upload buffer): 16 KiB .. 2 MiB.
    size_t chunkBytes = 64u << 10;
    // After each read from the file (network thread): the file's bytes read so far and the
    // length of the whole body. A file that was empty reports nothing.
    std::function<void(uint64_t fileDone, uint64_t bodyLength)> onChunk;
};

class CertificateHandler {
public:
    virtual ~CertificateHandler() = default;
    // The server's leaf certificate (DER) and the platform's verdict on its chain. Runs on
    // the network thread during the handshake of each new connection; connections (and TLS
    // sessions) are kept for reuse only among requests that carry this same handler object.
    virtual bool ValidateCertificate(std::span<const uint8_t> certificateDer, bool platformAccepted) = 0;
};

enum class HttpVersion { Default, Http1_1, Http2 };

enum class Result {
    InProgress,
    Success,              // the transfer ended and the status is below 400
    ConnectionError,      // no answer, a cut connection, a time-out, a TLS failure
    ProtocolError,        // the server answered with status 400 or above
    DataProcessingError,  // the download handler, the body file or the answer cap stopped it
    Aborted,
};

// A request's life as its callers see it: Processing once the transfer starts, then one of
// the final states. Finished means an answer came (any status); Error a failed transfer
// without an answer (refused, reset, TLS, a handler stop); the two time-outs tell whether
// the connection was ever set up.
enum class RequestState { Initial, Processing, Finished, Error, Aborted, ConnectionTimedOut, TimedOut };

enum class SettingResult {
    Applied,
    BadValue,    // out of range or malformed; the setting is unchanged
    NotBuiltIn,  // this build's libcurl or TLS library lacks the feature; unchanged
};

struct Defaults {
    int connectTimeoutMs = 15000;
    long lowSpeedBytesPerSecond = 1;  // below this for lowSpeedSeconds: the transfer fails
    int lowSpeedSeconds = 30;
    std::string caFile;  // "" = the system store
    size_t receiveBufferBytes = 256u << 10;
};
Defaults GetDefaults();
// BadValue (defaults unchanged) for negative times or limits, a receive buffer outside
// 1 KiB..10 MiB, or a CA file that is not a readable file.
SettingResult SetDefaults(Defaults defaults);

// The URL as it may be logged: no query, fragment or user information.
std::string UrlForLog(std::string_view url);

// `reference` (relative or absolute http(s)) resolved against the absolute URL `base`, as a
// browser resolves a link; nothing when either does not parse.
std::optional<std::string> ResolveUrl(const std::string& base, const std::string& reference);

class Request : public std::enable_shared_from_this<Request> {
public:
    static std::shared_ptr<Request> Get(std::string url);
    // Any method ("POST", "PUT", "DELETE", "HEAD", ...); throws std::invalid_argument for a
    // method that is not an HTTP token.
    static std::shared_ptr<Request> Create(std::string method, std::string url);
    ~Request();
    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;

    const std::string& Url() const { return m_url; }
    const std::string& Method() const { return m_method; }
    // A form field, sent URL-encoded (UTF-8 bytes as given) as the body; BadValue for an
    // empty name or after Send(). Fields keep their order; ignored when a raw body is set.
    SettingResult AddField(std::string name, std::string value);
    // The body as given; it replaces any form fields. BadValue after Send().
    SettingResult SetRawBody(std::vector<uint8_t> body);
    // The body streamed from `body.path` (opened and measured now; bytes read while sent); it
    // replaces a raw body and form fields. BadValue for a path that is not a readable file, a
    // chunk size out of range, or after Send(). A file that shrinks while it is sent fails
    // the transfer; bytes it gained are not sent.
    SettingResult SetBodyFile(FileBody body);
    // The length of the body file's body (head, file, tail); 0 without one.
    uint64_t BodyFileLength() const;
    // The body that will be sent ("" for none, or for a body file).
    std::string Body() const;
    // BadValue for an empty name, a name with ':' and line breaks in either (they would
    // smuggle further headers). A second header of the same name replaces the first.
    SettingResult SetRequestHeader(std::string name, std::string value);
    // Leaves out a header libcurl would add itself (a raw POST body's form Content-Type);
    // the same checks on the name, and it replaces a header of that name set before.
    SettingResult OmitRequestHeader(std::string name);
    // Whole-transfer limit in seconds; 0 = none (the stall limit still applies).
    SettingResult SetTimeout(int seconds);
    // 0 = libcurl's own limit.
    SettingResult SetConnectTimeoutMs(int ms);
    // Either value 0 turns the stall limit off.
    SettingResult SetLowSpeedLimit(long bytesPerSecond, int seconds);
    // Whether 3xx answers with a Location are followed (the default); BadValue after Send().
    SettingResult SetFollowRedirects(bool follow);
    // The largest body of an answer (redirects and error answers included) in bytes, 0 = no
    // cap; a larger one stops the transfer. BadValue after Send().
    SettingResult SetMaxResponseBytes(uint64_t bytes);
    // Cookies from and to `jar` (none: no cookies); BadValue after Send().
    SettingResult SetCookieJar(std::shared_ptr<CookieJar> jar);
    // NotBuiltIn for Http2 when libcurl has no HTTP/2.
    SettingResult SetHttpVersion(HttpVersion version);
    // "" = the default CA file; else it must be a readable file.
    SettingResult SetCaFile(std::string path);
    // NotBuiltIn when libcurl's TLS library is not OpenSSL (the handler sees OpenSSL's chain).
    SettingResult SetCertificateHandler(std::shared_ptr<CertificateHandler> handler);
    // A BufferHandler when none is set.
    SettingResult SetDownloadHandler(std::shared_ptr<DownloadHandler> handler) {
        m_handler = std::move(handler);
        return SettingResult::Applied;
    }
    const std::shared_ptr<DownloadHandler>& Handler() const { return m_handler; }

    // Byte counts (done, total; total 0 while unknown), called on the network thread each
    // time they change. BadValue after Send().
    using Progress = std::function<void(uint64_t done, uint64_t total)>;
    SettingResult SetUploadProgress(Progress progress);
    SettingResult SetDownloadProgress(Progress progress);
    // Called on the main thread (through the loop's action queue) with Processing when the
    // transfer starts and once more with the final state, before the completion callbacks.
    // BadValue after Send().
    SettingResult OnStateChanged(std::function<void(RequestState)> callback);

    // Starts the transfer; false when it was sent before.
    bool Send();
    // Ends the transfer as Aborted (no effect once done).
    void Abort();

    bool IsSent() const { return m_sent; }
    bool IsDone() const { return m_done.load(std::memory_order_acquire); }
    Result GetResult() const;
    bool Succeeded() const { return GetResult() == Result::Success; }
    RequestState State() const;
    // The final response's status; 0 before one arrived.
    long ResponseCode() const { return m_status.load(); }
    std::optional<std::string> GetResponseHeader(std::string_view name) const;
    Headers ResponseHeaders() const;
    // Body bytes of the current response taken by the handler so far.
    uint64_t DownloadedBytes() const { return m_received.load(std::memory_order_relaxed); }
    std::string Error() const;
    // Whether the client refused the request before sending anything (a URL libcurl cannot
    // read, a scheme it does not speak, a transfer it could not set up); read once done.
    bool NeverSent() const { return m_neverSent.load(); }
    // The body when the handler is a BufferHandler (else empty); read once done.
    std::string Text() const;

    // Runs `callback` on the main thread once the request is done (next frame's actions,
    // or at once on the main thread when it already is).
    void OnCompleted(std::function<void()> callback);
    // Runs `callback` on the network thread once the request is done, before the main
    // thread hears of it, and outside every lock: for a layer whose own listeners run on
    // the thread that completed the transfer. It must not block (the thread's other
    // transfers wait meanwhile). BadValue after Send().
    SettingResult OnDoneOnNetworkThread(std::function<void()> callback);
    // Completes on the main loop once the request is done.
    Engine::Task<void> WaitAsync();
    // Blocks the calling thread until done or `timeoutMs` passed (-1 = no limit); whether done.
    bool WaitForCompletion(int timeoutMs = -1);

private:
    friend class NetworkThread;
    explicit Request(std::string url) : m_url(std::move(url)) {}
    void Finish(Result result, std::string error, std::optional<RequestState> state = std::nullopt);
    void PostState(RequestState state);

    std::string m_url;
    std::string m_method = "GET";
    std::vector<std::pair<std::string, std::string>> m_fields;
    std::optional<std::vector<uint8_t>> m_rawBody;
    std::string m_body;  // built at Send(), read by the network thread
    std::optional<FileBody> m_fileBody;
    int m_fileFd = -1;
    uint64_t m_fileSize = 0;
    bool m_follow = true;
    uint64_t m_maxResponse = 0;
    std::shared_ptr<CookieJar> m_cookies;
    std::vector<std::string> m_headers;
    int m_timeout = 0;
    int m_connectTimeoutMs;
    long m_lowSpeedBytes;
    int m_lowSpeedSeconds;
    HttpVersion m_version = HttpVersion::Default;
    std::string m_caFile;
    std::shared_ptr<CertificateHandler> m_certHandler;
    std::shared_ptr<DownloadHandler> m_handler;
    Progress m_uploadProgress, m_downloadProgress;
    std::function<void(RequestState)> m_stateCallback;
    std::function<void()> m_doneOnNetwork;
    bool m_sent = false;

    // Written by the network thread.
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_abort{false};
    std::atomic<long> m_status{0};
    std::atomic<bool> m_neverSent{false};
    std::atomic<uint64_t> m_received{0};
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    Result m_result = Result::InProgress;
    RequestState m_state = RequestState::Initial;
    std::string m_error;
    Headers m_responseHeaders;  // the final response's (complete once headers ended)
    Headers m_pendingHeaders;   // the response being read
    std::vector<std::function<void()>> m_callbacks;
};

// Test seam: makes libcurl calls fail as if the library refused them, to show that every
// result is checked. `call` is the CURLoption of a curl_easy_setopt, or kEasyInit / kMultiAdd.
namespace Testing {
inline constexpr int kEasyInit = -1;
inline constexpr int kMultiAdd = -2;
// True from `fail` refuses that call; an empty function ends the faults.
void SetCurlFaultForTests(std::function<bool(int call)> fail);
// Connect-to table: each entry "HOST:PORT:CONNECT-HOST:CONNECT-PORT" makes requests for
// HOST:PORT reach CONNECT-HOST:CONNECT-PORT instead (a loopback server standing in for a
// public name). TLS is still verified for HOST. An empty list ends it.
void SetConnectTo(std::vector<std::string> entries);
}  // namespace Testing

}  // namespace Engine::Http
