#include "sdk/core/Http/SDKCore.hpp"

#include <openssl/rand.h>

#include <stdexcept>

#include "engine/Http/HttpRequest.hpp"
#include "engine/Text/Hex.hpp"
#include "sdk/core/Http/QueryBuilder.hpp"
#include "sdk/core/Http/ZelHttpManager.hpp"
#include "sdk/core/SDKAppInfo.hpp"
#include "sdk/core/Utils/GlobalUtil.hpp"
#include "sdk/core/Utils/LogUtil.hpp"
#include "sdk/core/V3SDKManager.hpp"

namespace Zel {
namespace {

using Network::Http::ZelHttpManager;
using Network::Http::ZelHttpResponse;

constexpr const char* kNoAccountToken = "error : Authorization V3SDKManager.Instance.AccountToken is null!";
constexpr const char* kNoCharacterToken = "error : Authorization GlobalUtil.sCharacterJwtToken is null! ";

void Log(const std::string& text) {
    if (auto* log = Utils::LogUtil::I()) log->Log(text, "SDKCore");
}

std::vector<std::pair<std::string, std::string>> QueryPairs(const ObjectMap& param) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& [name, value] : param) out.emplace_back(name, TextForm(value).value_or(""));
    return out;
}

// The URL of a service request: parameters in the query for GET (and DELETE where the
// caller says), else only the client id.
std::string ServiceUrl(ServerName name, const std::string& path, bool paramsInQuery, const ObjectMap& param) {
    const std::string base = Names::SharedInstance().GetServerUrl(name) + path;
    if (paramsInQuery) return QueryBuilder::Append(base, QueryPairs(param));
    return QueryBuilder::Append(base, {{"client_id", SDKCore::ClientId()}});
}

Network::Http::ZelHttpResponseCallBack TextAnswer(SDKCore::RequestCallBack callBack) {
    return [callBack = std::move(callBack)](const std::shared_ptr<ZelHttpResponse>& response) {
        if (!callBack) return;
        if (!response) return callBack(false, "", "");
        callBack(response->Succeed, response->Message.value_or(""), response->GetDataAsText().value_or(""));
    };
}

Network::Http::RequestHeaders HeadersOf(const SDKCore::TextTable& headers) {
    if (headers.empty()) return std::monostate{};
    return headers;
}

Network::Http::HttpProgressChange ProgressOf(const SDKCore::DownloadProgress& progress) {
    if (!progress) return {};
    return [progress](int64_t done, int64_t total, const Engine::JavaValue&) { progress(done, total); };
}

}  // namespace

std::string SDKCore::MethodName(Method method) {
    static const char* names[] = {"Get",   "Head",  "Post",    "Put", "Delete",
                                  "Patch", "Merge", "Options", "TCP", "UDP"};
    const int index = static_cast<int>(method);
    return index >= 0 && index < 10 ? names[index] : std::to_string(index);
}

std::string SDKCore::ClientId() {
    const SDKAppInfo& info = V3SDKManager::Instance().appInfo();
    if (info.GameId.empty() && info.GameVersion.empty()) return "";
    return info.GameId + ":" + info.GameVersion;
}

std::string SDKCore::NewGuid() {
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof(bytes)) != 1) throw std::runtime_error("no secure random bytes");
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    std::string out;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
        Engine::Hex::AppendByte(out, bytes[i]);
    }
    return out;
}

std::string SDKCore::ProcessUrl(const std::string& url) {
    if (url.find("zelReqId") != std::string::npos) return url;
    return url + (url.find('?') != std::string::npos ? "&" : "?") + "zelReqId=" + NewGuid();
}

void SDKCore::ZELResuest(ServerName Name, const std::string& Path, Method NameMethod,
                         std::optional<ObjectMap> Param, RequestCallBack CallBack,
                         std::optional<ObjectMap> Header) {
    if (!Param) Param.emplace();
    Param->InsertOrAssign("client_id", Object(ClientId()));
    const bool inQuery = NameMethod == Method::Get || NameMethod == Method::Delete;
    const std::string url = ProcessUrl(ServiceUrl(Name, Path, inQuery, *Param));
    Log("User new network lib." + MethodName(NameMethod) + " " + Engine::Http::UrlForLog(url));
    Network::Http::RequestHeaders headers = std::monostate{};
    if (Header) headers = std::move(*Header);
    Network::Http::RequestParam form = std::monostate{};
    if (!inQuery) form = std::move(*Param);
    ZelHttpManager::Instance().ZelRequest(url, Name, NameMethod, std::move(headers), std::move(form),
                                          TextAnswer(std::move(CallBack)));
}

void SDKCore::ZELAccountRequest(ServerName Name, const std::string& Path, Method NameMethod,
                                std::optional<ObjectMap> Param, RequestCallBack CallBack,
                                std::optional<ObjectMap> Header) {
    const std::string token = V3SDKManager::Instance().AccountToken();
    if (token.empty()) {
        if (CallBack) CallBack(false, kNoAccountToken, "");
        return;
    }
    if (!Header) Header.emplace();
    Header->InsertOrAssign(JWTTokenKey, Object(CreateJWTToken(token)));
    ZELResuest(Name, Path, NameMethod, std::move(Param), std::move(CallBack), std::move(Header));
}

void SDKCore::ZELCharacterRequest(ServerName Name, const std::string& Path, Method NameMethod,
                                  std::optional<ObjectMap> Param, RequestCallBack CallBack,
                                  std::optional<ObjectMap> headers) {
    const std::string token = Utils::GlobalUtil::sCharacterJwtToken.Get();
    if (token.empty()) {
        if (CallBack) CallBack(false, kNoCharacterToken, "");
        return;
    }
    if (!headers) headers.emplace();
    headers->InsertOrAssign(JWTTokenKey, Object(CreateJWTToken(token)));
    ZELResuest(Name, Path, NameMethod, std::move(Param), std::move(CallBack), std::move(headers));
}

void SDKCore::Request(ServerName Name, const std::string& Path, Method NameMethod,
                      std::optional<ObjectMap> Param, RequestCallBack CallBack,
                      std::optional<ObjectMap> Header) {
    if (NameMethod == Method::Options || NameMethod == Method::TCP || NameMethod == Method::UDP) return;
    if (!Param) Param.emplace();
    Param->Erase("access_token");
    Param->InsertOrAssign("client_id", Object(ClientId()));
    const std::string url = ServiceUrl(Name, Path, NameMethod == Method::Get, *Param);
    const std::string token = Utils::GlobalUtil::sCharacterJwtToken.Get();
    if (token.empty()) {
        if (CallBack) CallBack(false, kNoCharacterToken, "");
        return;
    }
    if (!Header) Header.emplace();
    Header->InsertOrAssign(JWTTokenKey, Object(CreateJWTToken(token)));
    Http2::Fields fields;
    for (const auto& [name, value] : *Param) fields.emplace_back(name, TextForm(value).value_or(""));
    Http2::Headers headers;
    for (const auto& [name, value] : *Header) headers[name] = TextForm(value).value_or("");
    std::string method = MethodName(NameMethod);
    for (auto& c : method) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    Http2::CreateRequest(url, Name, method, std::move(CallBack), std::move(fields), std::move(headers));
}

void SDKCore::Post(const std::string& url, ServerName serverName, const TextTable& param,
                   RequestCallBack callBack) {
    Log("User new network lib to post text." + Engine::Http::UrlForLog(url));
    ZelHttpManager::Instance().ZelRequest(url, serverName, Method::Post, std::monostate{}, param,
                                          TextAnswer(std::move(callBack)));
}

void SDKCore::Post(const std::string& url, ServerName serverName, std::optional<std::vector<uint8_t>> rawData,
                   RequestCallBack callBack, const TextTable& headers, Http2::UploadProgress) {
    Log("User new network lib to post bytes." + Engine::Http::UrlForLog(url));
    Network::Http::RequestParam param = std::monostate{};
    if (rawData) param = std::move(*rawData);
    ZelHttpManager::Instance().ZelRequest(url, serverName, Method::Post, HeadersOf(headers), std::move(param),
                                          TextAnswer(std::move(callBack)));
}

void SDKCore::Post(const std::string& url, ServerName serverName, const std::optional<std::string>& rawData,
                   RequestCallBack callBack, const TextTable& headers) {
    std::optional<std::vector<uint8_t>> bytes;
    if (rawData) bytes.emplace(rawData->begin(), rawData->end());
    Post(url, serverName, std::move(bytes), std::move(callBack), headers);
}

void SDKCore::Get(const std::string& url, ServerName serverName, RequestCallBack callBack,
                  DownloadProgress downloadProgress, Http2::DownloadStreaming, const TextTable& headers) {
    Log("User new network lib to get.");
    ZelHttpManager::Instance().ZelRequest(url, serverName, Method::Get, HeadersOf(headers), std::monostate{},
                                          TextAnswer(std::move(callBack)), {}, ProgressOf(downloadProgress));
}

void SDKCore::Get(const std::string& url, ServerName serverName, RequestCallBack callBack,
                  const TextTable& headers) {
    Get(url, serverName, std::move(callBack), {}, {}, headers);
}

void SDKCore::GetWithDownloadData(const std::string& url, DownloadDataCallBack callBack,
                                  DownloadProgress downloadProgress, Http2::DownloadStreaming,
                                  const TextTable& headers) {
    Log("User new network lib to get with download data.");
    ZelHttpManager::Instance().ZelRequest(
        url, Method::Get, HeadersOf(headers), std::monostate{},
        [callBack = std::move(callBack)](const std::shared_ptr<ZelHttpResponse>& response) {
            if (!callBack) return;
            if (!response) return callBack(false, "", {});
            callBack(response->Succeed, response->Message.value_or(""),
                     response->Data.value_or(std::vector<uint8_t>{}));
        },
        {}, ProgressOf(downloadProgress), "");
}

}  // namespace Zel
