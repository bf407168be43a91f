#pragma once
// The one door through which the SDK's services call their back end: a service name and
// a path become the service's URL with the client id and a fresh request id; parameters go
// into the query (GET, DELETE) or the form (other methods); account or character calls
// carry their bearer token, and without one they are refused without sending. Every call
// but the legacy Request goes through the native HTTP bridge (ZelHttpManager).
//
// Query values are percent-encoded by the shared query builder, so a value can neither add
// parameters nor break the URL. Callbacks run on the main thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sdk/core/Http/Http2.hpp"
#include "sdk/core/Names/Names.hpp"
#include "sdk/core/Results/TextForm.hpp"

namespace Zel {

class SDKCore {
public:
    enum class Method : int {
        Get = 0,
        Head = 1,
        Post = 2,
        Put = 3,
        Delete = 4,
        Patch = 5,
        Merge = 6,
        Options = 7,
        TCP = 8,
        UDP = 9
    };
    static std::string MethodName(Method method);

    static constexpr const char* JWTTokenKey = "Authorization";
    static std::string CreateJWTToken(const std::string& token) { return "Bearer " + token; }

    using RequestCallBack = Http2::RequestCallBack;
    using DownloadDataCallBack = Http2::DownloadDataCallBack;
    using DownloadProgress = Http2::DownloadProgress;
    using TextTable = std::vector<std::pair<std::string, std::string>>;

    // The service request. `Param` (made when absent) gets "client_id"; `Header` may be absent.
    static void ZELResuest(ServerName Name, const std::string& Path, Method NameMethod,
                           std::optional<ObjectMap> Param, RequestCallBack CallBack,
                           std::optional<ObjectMap> Header = std::nullopt);
    // With the account token; refused without one ("error : Authorization
    // V3SDKManager.Instance.AccountToken is null!").
    static void ZELAccountRequest(ServerName Name, const std::string& Path, Method NameMethod,
                                  std::optional<ObjectMap> Param, RequestCallBack CallBack,
                                  std::optional<ObjectMap> Header = std::nullopt);
    // With the character token; refused without one.
    static void ZELCharacterRequest(ServerName Name, const std::string& Path, Method NameMethod,
                                    std::optional<ObjectMap> Param, RequestCallBack CallBack,
                                    std::optional<ObjectMap> headers = std::nullopt);
    // The legacy character request through the HTTP wrapper (no request id).
    static void Request(ServerName Name, const std::string& Path, Method NameMethod,
                        std::optional<ObjectMap> Param, RequestCallBack CallBack,
                        std::optional<ObjectMap> Header = std::nullopt);

    // Full URLs as the caller built them: neither client id nor request id is added.
    static void Post(const std::string& url, ServerName serverName, const TextTable& param,
                     RequestCallBack callBack);
    static void Post(const std::string& url, ServerName serverName,
                     std::optional<std::vector<uint8_t>> rawData, RequestCallBack callBack,
                     const TextTable& headers = {}, Http2::UploadProgress uploadProgress = {});
    static void Post(const std::string& url, ServerName serverName, const std::optional<std::string>& rawData,
                     RequestCallBack callBack, const TextTable& headers = {});
    static void Get(const std::string& url, ServerName serverName, RequestCallBack callBack,
                    DownloadProgress downloadProgress, Http2::DownloadStreaming downloadStreaming,
                    const TextTable& headers);
    static void Get(const std::string& url, ServerName serverName, RequestCallBack callBack,
                    const TextTable& headers = {});
    static void GetWithDownloadData(const std::string& url, DownloadDataCallBack callBack,
                                    DownloadProgress downloadProgress = {},
                                    Http2::DownloadStreaming downloadStreaming = {},
                                    const TextTable& headers = {});

    // Adds "zelReqId" (a new GUID) unless the URL already holds one.
    static std::string ProcessUrl(const std::string& url);
    // A new random GUID, 36 characters, lower case with hyphens.
    static std::string NewGuid();
    // Game id + ":" + game version of the manager's current parameters ("" without).
    static std::string ClientId();
};

}  // namespace Zel
