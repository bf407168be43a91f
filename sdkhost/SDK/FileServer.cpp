/*
 * Turns the game's uploads and downloads into calls on the SDK's file-server client and unpacks
 * what it reports. Init stores an environment name and a check provider that each upload reads
 * when it is called, while downloads use neither. The caller's callbacks are wrapped in lambdas
 * that reorder the progress arguments and replace missing messages or bytes with empty ones.
 */
#include "sdkhost/SDK/FileServer.hpp"

#include <nlohmann/json.hpp>

#include "common/Runtime/Debug/D.hpp"
#include "engine/Text/JsonDepth.hpp"

namespace Qvn {
namespace {

using Zel::SDKFileServer;

// Before Init the environment is empty and the provider is Google, so an upload started too early
// goes out with those values.
struct State {
    std::string m_Env;
    FileServer::Provider m_Provider = FileServer::Provider::Google;
};
State& S() {
    static State state;
    return state;
}

// Answers from outside nest no deeper than this.
constexpr size_t kMaxAnswerDepth = 64;

}  // namespace

void FileServer::Init(const std::string& env, bool domestic) {
    Init(env, domestic ? Provider::Aliyun : Provider::Google);
}

void FileServer::Init(const std::string& env, Provider provider) {
    S().m_Env = env;
    S().m_Provider = provider;
    SDKFileServer::SharedManager();
}

const std::string& FileServer::Env() { return S().m_Env; }
FileServer::Provider FileServer::CheckProvider() { return S().m_Provider; }

// Tells a wrong shape from a missing address. {"result":{"en":{"visit_url":"u"}}} gives "u",
// {"result":{"en":{}}} or a null visit_url gives an empty string, and an answer without "en" gives
// nullopt. A value that is not a string comes back as its JSON text, so 5 becomes "5".
std::optional<std::string> FileServer::VisitUrl(const std::string& content) {
    const auto answer = Engine::ParseOutsideJson(content, kMaxAnswerDepth);
    if (!answer.is_object()) return std::nullopt;
    auto result = answer.find("result");
    if (result == answer.end() || !result->is_object()) return std::nullopt;
    auto en = result->find("en");
    if (en == result->end() || !en->is_object()) return std::nullopt;
    auto url = en->find("visit_url");
    if (url == en->end() || url->is_null()) return std::string();
    return url->is_string() ? url->get<std::string>() : url->dump();
}

// The unnamed parameter, the file name, takes no part in the upload.
void FileServer::UploadData(const Bytes& data, OnUploadSuccess onUploadSuccess, OnFailed onUploadFailed,
                            OnProgress onUploadProgress, const std::string& dataMIME, const std::string&,
                            const std::string& dirPrefix) {
    // Stays empty when the caller wants no progress. Otherwise the client's (done, total) is
    // turned round: its (30, 100) reaches the caller as (100, 30).
    SDKFileServer::V3UploadProgress progress;
    if (onUploadProgress)
        progress = [onUploadProgress](int64_t done, int64_t total) { onUploadProgress(total, done); };
    const std::vector<Provider> providers = {S().m_Provider};
    SDKFileServer::UploadFile(
        data,
        [onUploadSuccess, onUploadFailed](bool success, const std::optional<std::string>& message,
                                          const std::optional<std::string>& content) {
            if (!success) {
                D::Error("Failed to upload data: " + message.value_or(""));
                // A failure without a message still reaches the callback, as an empty string.
                if (onUploadFailed) onUploadFailed(message.value_or(""));
                return;
            }
            // An answer of another shape reports nothing.
            if (auto url = VisitUrl(content.value_or(""))) {
                if (D::IsEnabled()) D::Log("Update data succeed");
                if (onUploadSuccess) onUploadSuccess(*url);
            }
        },
        std::move(progress), dataMIME, S().m_Env, SDKFileServer::FileCheckType::StrongCheck, dirPrefix,
        providers);
}

void FileServer::DownloadData(const std::string& downloadUrl, OnDownloadSucceed onDownloadSucceed,
                              OnFailed onDownloadFailed, OnProgress onDownloadProgress) {
    if (D::IsEnabled()) D::Log("Download url: " + downloadUrl);
    SDKFileServer::V3DownloadProgress progress;
    if (onDownloadProgress)
        progress = [onDownloadProgress](int64_t done, int64_t total) { onDownloadProgress(total, done); };
    SDKFileServer::DownloadFile(
        downloadUrl,
        [downloadUrl, onDownloadSucceed, onDownloadFailed](
            bool success, const std::optional<std::string>& message, const std::optional<Bytes>& bytes) {
            if (success) {
                // A success that carries no bytes is delivered as an empty block, not as a
                // failure. Both text arguments of the callback are empty here.
                const Bytes data = bytes.value_or(Bytes());
                if (D::IsEnabled()) D::Log("File downloaded: {0}, {1}", downloadUrl, data.size());
                if (onDownloadSucceed) onDownloadSucceed(data, "", "");
                return;
            }
            D::Error("Failed to download file " + downloadUrl + ", error: " + message.value_or(""));
            if (onDownloadFailed) onDownloadFailed(message.value_or(""));
        },
        std::move(progress));
}

}  // namespace Qvn
