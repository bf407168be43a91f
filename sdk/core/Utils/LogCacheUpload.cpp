// The upload of a day's collected log: a gzip copy beside the log file, PUT to the
// pre-signed object-storage URL of a task from the switches, the task then tagged done.

#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "engine/File/AtomicFile.hpp"
#include "engine/Prefs.hpp"
#include "engine/Text/Format.hpp"
#include "sdk/core/Http/SdkRequests.hpp"
#include "sdk/core/Results/TextForm.hpp"
#include "sdk/core/Utils/LogCache.hpp"
#include "sdk/core/Utils/LogUtil.hpp"
#include "sdk/core/Utils/SdkClock.hpp"
#include "sdk/core/Utils/UploadLogCacheData.hpp"

namespace Zel::Utils {
namespace {

namespace fs = std::filesystem;

constexpr size_t kChunk = 65536;

void Note(const std::string& text) {
    if (auto* log = LogUtil::I()) log->Log(text);
}

std::vector<std::string> UploadedIds() {
    const std::string stored = Engine::Prefs::GetString(LogCache::CACHE_UPLOAD_TAG_KEY);
    std::vector<std::string> ids;
    size_t start = 0;
    for (;;) {
        const size_t end = stored.find(',', start);
        ids.push_back(stored.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return ids;
        start = end + 1;
    }
}

}  // namespace

std::string LogCache::CompressFile(const std::string& inputFile, const std::string& outputFile) {
    std::ifstream in(inputFile, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + inputFile);
    std::string error;
    auto out = Engine::AtomicFileWriter::Create(outputFile, &error);
    if (!out) throw std::runtime_error(error);
    z_stream zs{};
    if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("gzip start failed");
    }
    std::vector<char> input(kChunk), output(kChunk);
    int flush = Z_NO_FLUSH;
    try {
        do {
            in.read(input.data(), static_cast<std::streamsize>(input.size()));
            if (in.bad()) throw std::runtime_error("cannot read " + inputFile);
            zs.next_in = reinterpret_cast<Bytef*>(input.data());
            zs.avail_in = static_cast<uInt>(in.gcount());
            flush = in.eof() ? Z_FINISH : Z_NO_FLUSH;
            do {
                zs.next_out = reinterpret_cast<Bytef*>(output.data());
                zs.avail_out = static_cast<uInt>(output.size());
                if (deflate(&zs, flush) == Z_STREAM_ERROR) throw std::runtime_error("gzip failed");
                if (!out->Write(output.data(), output.size() - zs.avail_out)) {
                    throw std::runtime_error("cannot write " + outputFile);
                }
            } while (zs.avail_out == 0);
        } while (flush != Z_FINISH);
    } catch (...) {
        deflateEnd(&zs);
        throw;
    }
    deflateEnd(&zs);
    error = out->Commit();
    if (!error.empty()) throw std::runtime_error(error);
    return outputFile;
}

std::string LogCache::CompressLog(const std::string& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return "";
    const fs::path source(path);
    return CompressFile(path, (source.parent_path() / (source.stem().string() + ".zip")).string());
}

bool LogCache::DeleteCacheLog(const Engine::DateTime& date) {
    std::error_code ec;
    fs::remove(GetCacheZipPath(date), ec);
    return !ec;
}

void LogCache::TagUploadTask(const std::string& id) {
    std::vector<std::string> ids = UploadedIds();
    if (std::find(ids.begin(), ids.end(), id) != ids.end()) return;
    ids.push_back(id);
    std::string joined;
    for (size_t i = 0; i < ids.size(); ++i) joined += (i ? "," : "") + ids[i];
    Engine::Prefs::SetString(CACHE_UPLOAD_TAG_KEY, joined);
    Engine::Prefs::Save();
}

bool LogCache::GetIsUploaded(const std::string& id) {
    const std::vector<std::string> ids = UploadedIds();
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

bool LogUtil::UploadToOssAsync(const std::string& url, const std::string& filePath) {
    if (Zel::IsBlank(url)) {
        Note("UploadToOss...file to oss url invalid, return");
        return false;
    }
    auto fail = [](const std::string& why) {
        Note(Engine::Format("UploadToOssAsync() cause exception, e = {0}", why));
        return false;
    };
    // The pre-signed address takes the copy as it is, unfollowed; its answer is not read.
    auto request = SdkRequests::Create("PUT", url);
    Engine::Http::FileBody body;
    body.path = filePath;
    body.chunkBytes = kChunk;
    using Engine::Http::SettingResult;
    if (request->SetBodyFile(std::move(body)) != SettingResult::Applied)
        return fail("cannot open " + filePath);
    if (request->BodyFileLength() >= (uint64_t{1} << 31))
        return fail("file too large or unreadable: " + filePath);
    if (request->SetFollowRedirects(false) != SettingResult::Applied)
        return fail("the request refused its settings");
    request->SetDownloadHandler(
        std::make_shared<Engine::Http::CallbackHandler>([](std::span<const uint8_t>) { return true; }));
    request->Send();
    request->WaitForCompletion();
    const Engine::Http::Result result = request->GetResult();
    if (result != Engine::Http::Result::Success && result != Engine::Http::Result::ProtocolError)
        return fail(request->Error());
    const long status = request->ResponseCode();
    if (status < 200 || status > 299) return fail("HTTP " + std::to_string(status));
    Note(Engine::Format("本地缓存日志上传结果, {0}", true));
    return true;
}

void LogUtil::UploadLogCache(const UploadLogCacheData& data) {
    if (LogCache::GetIsUploaded(data.id)) {
        Note("上传本地缓存日志已上传，不需要重复上传。id:" + data.id + ",date:" + data.date);
        return;
    }
    const auto day = LogCache::ParseDay(data.date);
    // A bad date stops the whole list: the tasks after it wait for the next start.
    if (!day) throw std::invalid_argument("date not yyyyMMdd: " + data.date);
    if ((SdkClock::UtcNow() - *day).TotalDays() < 1.0) {
        LogCache::Instance().Flush().wait_for(std::chrono::seconds(10));
    }
    const std::string logPath = LogCache::GetCachePath(*day);
    std::error_code ec;
    if (!fs::is_regular_file(logPath, ec)) return;
    std::string copy = LogCache::GetCacheZipPath(*day);
    // A copy made at an earlier attempt is sent as it is.
    if (!fs::exists(copy, ec)) copy = LogCache::CompressLog(logPath);
    if (UploadToOssAsync(data.upload_url, copy)) {
        LogCache::TagUploadTask(data.id);
        LogCache::DeleteCacheLog(*day);
    }
}

std::shared_future<void> LogUtil::UploadLogCache(const std::vector<UploadLogCacheData>& uploadData) {
    auto done = std::make_shared<std::promise<void>>();
    std::shared_future<void> finished = done->get_future().share();
    std::thread([uploadData, done] {
        try {
            for (const auto& task : uploadData) UploadLogCache(task);
        } catch (const std::exception&) {
            Note("上传本地缓存日志文件发生异常。");
        }
        done->set_value();
    }).detach();
    return finished;
}

}  // namespace Zel::Utils
