#include "sdk/core/Collector/HttpStatsManager.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "common/Runtime/Utils/OutsideJson.hpp"
#include "engine/Http/HttpRequest.hpp"
#include "engine/Loop.hpp"
#include "engine/Text/JsonText.hpp"
#include "engine/Text/StrictNumber.hpp"
#include "engine/Text/StringCompare.hpp"
#include "engine/ThreadPool.hpp"
#include "sdk/core/Http/QueryBuilder.hpp"
#include "sdk/core/Http/SdkRequests.hpp"
#include "sdk/core/Names/Names.hpp"
#include "sdk/core/Names/ZelSwitch.hpp"
#include "sdk/core/SDKAppInfo.hpp"
#include "sdk/core/SdkSettings.hpp"
#include "sdk/core/Utils/CommonUtil.hpp"
#include "sdk/core/Utils/GlobalUtil.hpp"
#include "sdk/core/Utils/LogScrubber.hpp"
#include "sdk/core/Utils/LogUtil.hpp"
#include "sdk/core/Utils/SdkClock.hpp"
#include "sdk/core/Utils/SdkTimer.hpp"
#include "sdk/core/V3SDKManager.hpp"

namespace Zel::Utils::NetStats {
namespace {

void StatsLog(const std::string& text) {
    if (auto* log = LogUtil::I()) log->Log(text, HttpStatsManager::TAG);
}

// Whether a log line would go anywhere: texts are built only then (Put runs per request).
bool Logging() { return LogUtil::I() != nullptr; }

std::string ThreadText() {
    std::ostringstream out;
    out << std::this_thread::get_id();
    return out.str();
}

bool IsBlank(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

// Where the first of the characters `stops` lies in `text` from `from`, else its end
// (find_first_of looks each character up in the set with a library call).
template <char... Stops>
size_t FindStop(std::string_view text, size_t from) {
    while (from < text.size() && ((text[from] != Stops) && ...)) ++from;
    return from;
}

struct UrlParts {
    std::string host;       // lower-cased
    std::string_view path;  // within the URL
};

// Host and path of an absolute http(s) URL; nothing when it is not one.
std::optional<UrlParts> SplitUrl(std::string_view url) {
    const size_t scheme = url.find("://");
    if (scheme == std::string_view::npos || scheme == 0) return std::nullopt;
    for (size_t i = 0; i < scheme; ++i)
        if (!std::isalpha(static_cast<unsigned char>(url[i]))) return std::nullopt;
    const size_t start = scheme + 3;
    const size_t end = FindStop<'/', '?', '#'>(url, start);
    std::string_view host = url.substr(start, end - start);
    if (const size_t at = host.rfind('@'); at != std::string_view::npos) host.remove_prefix(at + 1);
    if (!host.empty() && host[0] == '[') {
        const size_t close = host.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host = host.substr(1, close - 1);
    } else if (const size_t colon = host.find(':'); colon != std::string_view::npos) {
        host = host.substr(0, colon);
    }
    if (host.empty()) return std::nullopt;
    UrlParts parts{std::string(host), "/"};
    if (end < url.size() && url[end] == '/') parts.path = url.substr(end, FindStop<'?', '#'>(url, end) - end);
    for (char& c : parts.host) c = Engine::ToLowerAscii(c);
    return parts;
}

void AppendMember(std::string& out, const char* name, const std::optional<std::string>& text) {
    out += '"';
    out += name;
    out += "\":";
    if (text)
        Engine::JsonText::AppendString(out, *text);
    else
        out += "null";
    out += ',';
}

}  // namespace

std::optional<RequestData> RequestData::Create(const std::string& url, const std::string& method,
                                               const std::string& serviceName, int64_t reqMillis,
                                               int httpCode, const std::optional<std::string>& result) {
    if (IsBlank(url) || IsBlank(serviceName)) return std::nullopt;
    auto parts = SplitUrl(url);
    if (!parts) {
        StatsLog("create requestData failed " + Engine::Http::UrlForLog(url) + " ");
        return std::nullopt;
    }
    RequestData data;
    std::string service = serviceName;
    for (char& c : service) c = Engine::ToLowerAscii(c);  // culture-invariant: ASCII letters only
    data.ServiceName = std::move(service);
    data.Method = method;
    // Every field the collector gets passes the one scrubber (a path or an error text may
    // carry a token).
    data.Host = LogScrubber::Scrub(parts->host);
    data.Path = LogScrubber::Scrub(parts->path);
    data.ReqMilli = reqMillis;
    data.RspMilli = SdkClock::UnixMillis();
    data.HttpCode = httpCode;
    data.SdkVersion = V3SDKManager::Instance().GetSDKVersion();
    if (result) data.Result = LogScrubber::Scrub(*result);
    static const std::string kNewLib = "newLib:True_Android", kOldLib = "newLib:False_Android";
    data.UserAgent = V3SDKManager::UseNewNetworkLib() ? kNewLib : kOldLib;
    return data;
}

std::string RequestData::ToJson() const {
    std::string out;
    out.reserve(256);
    AppendJson(out);
    return out;
}

void RequestData::AppendJson(std::string& out) const {
    // Members in their fixed order; built by hand, as a file pass writes thousands.
    out += '{';
    AppendMember(out, "service", ServiceName);
    AppendMember(out, "host", Host);
    AppendMember(out, "method", Method);
    AppendMember(out, "path", Path);
    AppendMember(out, "sdk_version", SdkVersion);
    AppendMember(out, "result", Result);
    auto number = [&out](const char* name, int64_t value) {
        out += name;
        char digits[24];
        out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
    };
    number("\"http_code\":", HttpCode);
    number(",\"req_unix_milli\":", ReqMilli);
    number(",\"rsp_unix_milli\":", RspMilli);
    out += ",\"_ua\":";
    Engine::JsonText::AppendString(out, UserAgent);
    out += '}';
}

std::string RequestData::Description() const {
    return "RequestData: path=" + Path.value_or("") + ", result=" + Result.value_or("") +
           ", costTimeMs=" + std::to_string(RspMilli - ReqMilli);
}

// ---- CacheHelper ----

const std::vector<std::string>& CacheHelper::BlackApiList() {
    static const std::vector<std::string> list = {"/sdklog/upload", "/sdklog/batchupload", "/upload",
                                                  "/upload/new"};
    return list;
}

CacheHelper::CacheHelper() : m_fileName(std::to_string(SdkClock::UnixMillis())) {}

namespace {

// Write at background, and at quit (waited for: what is still in memory would be lost).
void Subscribe(CacheHelper* helper) {
    auto& manager = V3SDKManager::Instance();
    manager.RegisterEvent(
        V3EventType::OnApplicationEnterBackground,
        [](const EventArgs&) {
            StatsLog("onBackgroundChanged,thread=" + ThreadText());
            CacheHelper::Instance().WriteToFileIfNeed();
        },
        helper);
    manager.RegisterEvent(
        V3EventType::OnApplicationQuit,
        [](const EventArgs&) { CacheHelper::Instance().WriteToFileIfNeed().wait(); }, helper);
}

}  // namespace

CacheHelper& CacheHelper::Instance() {
    static CacheHelper* helper = new CacheHelper();
    // The event bus is main-thread only: subscribe on the first main-thread use.
    static std::atomic<bool> subscribed{false};
    if (!subscribed.load() && Engine::Loop::IsMainThread() && !subscribed.exchange(true)) Subscribe(helper);
    return *helper;
}

std::string CacheHelper::CurProcessStatsFilePath() const {
    return GlobalUtil::sHttpStatsPath() + "/" + m_fileName;
}

bool CacheHelper::CheckBlackList(const std::string& apiPath) {
    for (const auto& entry : BlackApiList())
        if (apiPath.size() >= entry.size() &&
            apiPath.compare(apiPath.size() - entry.size(), entry.size(), entry) == 0)
            return true;
    return false;
}

size_t CacheHelper::CachedCount() const {
    std::lock_guard lock(m_mutex);
    return m_cacheDatas.size();
}

void CacheHelper::ResetForTests() {
    if (Engine::Loop::IsMainThread()) Subscribe(this);  // the bus of a new process
    std::lock_guard pass(m_passMutex);                  // a pass reads the records in place
    std::lock_guard lock(m_mutex);
    m_cacheDatas.clear();
    m_collectCount = 0;
    m_fileName = std::to_string(SdkClock::UnixMillis());
}

void CacheHelper::Put(const std::string& url, const std::string& method, const std::string& serviceName,
                      int64_t reqMillis, int httpCode, const std::optional<std::string>& resultMsg) {
    try {
        auto data = RequestData::Create(url, method, serviceName, reqMillis, httpCode, resultMsg);
        if (!data) return;
        static const std::string kNoPath;
        const std::string& path = data->Path ? *data->Path : kNoPath;
        if (CheckBlackList(path)) {
            StatsLog("hit blackApiList , request api path=" + path);
            return;
        }
        if (m_collectCount.fetch_add(1) + 1 > AllowMaxCollectCount) {
            StatsLog("current collect count has over max count.");
            return;
        }
        const std::string description = Logging() ? data->Description() : std::string();
        size_t count = 0;
        {
            std::lock_guard lock(m_mutex);
            m_cacheDatas.emplace_back(m_nextId++, std::move(*data));
            count = m_cacheDatas.size();
        }
        if (Logging()) StatsLog("cached Data=" + description + ", thread=" + ThreadText());
        if (count >= MaxMemoryCacheCount) WriteIfIdle();
    } catch (const std::exception& e) {
        StatsLog(std::string("Put = ") + e.what());
    }
}

std::shared_future<void> CacheHelper::WriteToFileIfNeed() {
    std::promise<void> done;
    std::shared_future<void> future = done.get_future().share();
    if (CachedCount() == 0) {
        done.set_value();
        return future;
    }
    auto promise = std::make_shared<std::promise<void>>(std::move(done));
    auto job = [this, promise] {
        {
            // After a running pass, this one writes whatever it left (records added
            // since the call included).
            std::lock_guard pass(m_passMutex);
            WritePass();
        }
        promise->set_value();
    };
    if (!Engine::ThreadPool::Default()->Enqueue(job)) job();
    return future;
}

void CacheHelper::WriteIfIdle() {
    // One queued pass takes every record that gathers before it starts.
    if (m_isWriting.load() || m_passQueued.exchange(true)) return;
    auto job = [this] {
        m_passQueued = false;
        std::unique_lock pass(m_passMutex, std::try_to_lock);
        if (pass.owns_lock()) WritePass();
    };
    if (!Engine::ThreadPool::Default()->Enqueue(job)) job();
}

void CacheHelper::WritePass() {
    if (m_isWriting.exchange(true)) return;
    // The records in place: Put only appends (a deque keeps its elements where they are) and
    // only this pass takes them out, after writing them.
    std::vector<const std::pair<uint64_t, RequestData>*> snapshot;
    size_t before = 0;
    {
        std::lock_guard lock(m_mutex);
        before = m_cacheDatas.size();
        snapshot.reserve(before);
        for (const auto& record : m_cacheDatas) snapshot.push_back(&record);
    }
    int fd = -1;
    try {
        const std::string folder = GlobalUtil::sHttpStatsPath();
        std::filesystem::create_directories(folder);
        const std::string path = CurProcessStatsFilePath();
        if (Logging())
            StatsLog("before count=" + std::to_string(before) +
                     ", snapshot count=" + std::to_string(snapshot.size()) + ", cacheFilePath = " + path +
                     ", thread=" + ThreadText());
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) throw std::runtime_error(std::string("open: ") + std::strerror(errno));
        // Lines go out in batches; after each, exactly the records it wrote leave memory
        // (ids only grow, so they are the oldest ones up to the last written id).
        std::string chunk;
        auto flush = [&](uint64_t lastId) {
            if (chunk.empty()) return;
            if (::write(fd, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size()))
                throw std::runtime_error(std::string("write: ") + std::strerror(errno));
            chunk.clear();
            std::lock_guard lock(m_mutex);
            while (!m_cacheDatas.empty() && m_cacheDatas.front().first <= lastId) m_cacheDatas.pop_front();
        };
        for (size_t i = 0; i < snapshot.size(); ++i) {
            snapshot[i]->second.AppendJson(chunk);
            chunk += '\n';
            if (chunk.size() >= 64 * 1024 || i + 1 == snapshot.size()) flush(snapshot[i]->first);
        }
        ::close(fd);
        fd = -1;
        if (Logging())
            StatsLog("after count=" + std::to_string(CachedCount()) +
                     ", snapshot count=" + std::to_string(snapshot.size()));
    } catch (const std::exception& e) {
        if (fd >= 0) ::close(fd);
        StatsLog(std::string("write failed = ") + e.what());
    }
    m_isWriting = false;
}

// ---- HttpStatsManager ----

bool HttpStatsManager::Enable() { return ZelSwitch::GetSwitch("enable_sdkstats", true); }

std::shared_ptr<HttpStatsManager::HttpStatsRequest> HttpStatsManager::CreateStatsRequest(
    const std::string& url, const std::string& method, const std::string& serverName) {
    if (!Enable()) return nullptr;
    CacheHelper::Instance();
    return std::make_shared<HttpStatsRequest>(url, method, serverName);
}

void HttpStatsManager::HttpStatsRequest::OnStart() { _reqMillis = SdkClock::UnixMillis(); }

void HttpStatsManager::HttpStatsRequest::OnFinish(int httpCode, const std::optional<std::string>& message) {
    if (!Enable()) return;
    CacheHelper::Instance().Put(_url, _method, _serverName, _reqMillis.load(), httpCode, message);
}

void HttpStatsManager::UploadFileIfNeed() {
    if (!Enable()) return;
    try {
        UploadHelper::UploadFileIfNeed();
    } catch (const std::exception& e) {
        StatsLog(std::string("upload httpStats file exception.") + e.what());
    }
}

// ---- UploadHelper ----

void UploadHelper::UploadFileIfNeed() {
    StatsLog("uploadFileIfNeed called, thread=" + ThreadText());
    CacheHelper::Instance();
    // Discovery is main-thread state: its answer is read here, the upload runs later.
    const std::string base = Names::SharedInstance().GetServerUrl(ServerName::Collector);
    static std::mutex mutex;
    static std::shared_ptr<SdkTimer> pending;
    std::lock_guard lock(mutex);
    if (pending) pending->Stop();
    pending = SdkTimer::Once(_sDelaySeconds * 1000, [base] {
        // The timer ticks on the main thread; the pass waits for each upload, so a worker runs it.
        Engine::ThreadPool::Default()->Enqueue([base] {
            StatsLog("upload file start. thread=" + ThreadText());
            UploadOldFiles(base);
        });
    });
}

void UploadHelper::UploadOldFiles(const std::string& collectorBaseUrl) {
    const auto own = Engine::ParseStrictInt64(CacheHelper::Instance().CurProcessStatsFileName());
    const std::filesystem::path folder = GlobalUtil::sHttpStatsPath();
    std::error_code ec;
    if (!own || !std::filesystem::is_directory(folder, ec)) return;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        if (entry.is_regular_file(ec)) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        const auto named = Engine::ParseStrictInt64(file.filename().string());
        if (!named) {
            StatsLog("Invalid fileName , delete it");
            std::filesystem::remove(file, ec);
            continue;
        }
        const int64_t age = *own - *named;
        if (age >= _sSevenDaysMillis) {
            std::filesystem::remove(file, ec);
        } else if (age > 0) {
            if (UploadFile(file.string(), collectorBaseUrl)) std::filesystem::remove(file, ec);
        }
    }
}

bool UploadHelper::UploadFile(const std::string& filePath, const std::string& collectorBaseUrl) {
    bool success = false;
    long code = 0;
    try {
        const std::string nonce = std::to_string(SdkClock::UnixMillis());
        const std::string clientId = V3SDKManager::Instance().appInfo().ClientId();
        const std::string sign = CommonUtil::GetMd5(clientId + nonce + SdkSettings::CollectorSignKey());
        auto request = SdkRequests::Create(
            "POST", QueryBuilder::Append(collectorBaseUrl + "/sdkstats/req",
                                         {{"client_id", clientId}, {"nonce", nonce}, {"sign", sign}}));
        Engine::Http::FileBody body;
        body.path = filePath;  // streamed from the file
        if (request->SetBodyFile(std::move(body)) != Engine::Http::SettingResult::Applied)
            throw std::runtime_error("cannot read " + filePath);
        // No content type: the client would otherwise announce a form.
        request->OmitRequestHeader("Content-Type");
        request->Send();
        request->WaitForCompletion();
        code = request->ResponseCode();
        if (code >= 200 && code < 300) {
            const nlohmann::json answer = Qvn::ParseOutsideJson(request->Text(), Qvn::kOutsideJsonDepth);
            if (answer.is_object() && answer.contains("success")) {
                const auto& flag = answer["success"];
                if (flag.is_boolean())
                    success = flag.get<bool>();
                else if (flag.is_number())
                    success = flag.get<double>() != 0;
                else if (flag.is_string()) {
                    std::string text = flag.get<std::string>();
                    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                    success = text == "true";
                }
            }
        }
        StatsLog("uploadFile thread=" + ThreadText() + ", code = " + std::to_string(code) +
                 ", success=" + (success ? "True" : "False") + ", file=" + filePath);
    } catch (const std::exception& e) {
        StatsLog(std::string("uploadFile failed, ") + e.what());
        success = false;
    }
    return success;
}

}  // namespace Zel::Utils::NetStats
