/*
 * Uploads files, pictures, logs and avatars for the logged-in character, downloads pictures, and
 * keeps one avatar record per character on disk. The V3UploadCallBack methods that take bytes meet
 * in SendUploadRequest; the one that takes a path streams the file from its own worker thread.
 * Avatar changes answered with a region map go through PostAvatarChange and
 * UploadAvatarWithNewNetwork. A change the server accepts also edits the cached record through
 * UpdateAvatarCache, and DownloadAvatar consults that record before it asks the server. Server
 * addresses, app information and the character token are read at call time, so SDK setup and login
 * come first.
 */
#include "sdk/services/file/SDKFileServer.hpp"

#include <chrono>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>

#include "engine/Application.hpp"
#include "engine/File/PathSafety.hpp"
#include "engine/Http/HttpRequest.hpp"
#include "engine/Text/Base64.hpp"
#include "engine/Text/DateTime.hpp"
#include "engine/Text/Hex.hpp"
#include "sdk/core/Collector/UploadLogUtil.hpp"
#include "sdk/core/Http/Http2.hpp"
#include "sdk/core/Http/QueryBuilder.hpp"
#include "sdk/core/Http/SDKCore.hpp"
#include "sdk/core/Http/SdkRequests.hpp"
#include "sdk/core/Http/ZelHttpManager.hpp"
#include "sdk/core/Http/ZelHttpRequest.hpp"
#include "sdk/core/Manager/LoginRecords.hpp"
#include "sdk/core/Names/Names.hpp"
#include "sdk/core/SDKAppInfo.hpp"
#include "sdk/core/Utils/GlobalUtil.hpp"
#include "sdk/core/Utils/LogUtil.hpp"
#include "sdk/core/V3SDKManager.hpp"
#include "sdk/services/file/FileAnswers.hpp"

namespace Zel {
namespace {

namespace fs = std::filesystem;
using Network::Http::ZelHttpManager;
using Network::Http::ZelHttpRequest;
using Network::Http::ZelHttpResponse;

void Log(const std::string& message) {
    // LogUtil::I() can be null; the message is then dropped, so logging never decides whether an
    // upload goes on.
    if (auto* log = Utils::LogUtil::I()) log->Log(message, "SDKFileServer");
}

// A missing text and an empty one become the same here. Code that has to tell them apart, such as
// the avatar field lists, tests the optional itself.
std::string Text(const std::optional<std::string>& text) { return text.value_or(""); }

// The SDK is set up (its app information is in place).
bool SdkReady() { return V3SDKManager::Instance().isInit(); }

// The client id as a query value: game id and version (or the game id twice), escaped once
// so that a version such as "1.0+b" reaches the service as given.
std::string ClientIdValue(bool gameIdTwice = false) {
    const SDKAppInfo& info = V3SDKManager::Instance().appInfo();
    // The colon is escaped along with the two parts, because the whole value is joined first.
    // Callers append the result as it stands; escaping it again would alter the percent signs.
    return QueryBuilder::Escape(info.GameId + ":" + (gameIdTwice ? info.GameId : info.GameVersion));
}

// Base address + path, then the client id: game id and version, or the game id twice.
std::string UploadUrl(ServerName service, const std::string& path, bool gameIdTwice,
                      std::string* base = nullptr) {
    const std::string address = Names::SharedInstance().GetServerUrl(service);
    // Callers that must notice a missing server address take it through base. The returned url
    // cannot show it: with an empty address it still holds the path and perhaps the client id.
    if (base) *base = address;
    std::string url = address + path;
    if (SdkReady()) {
        // A path that already has a query gets "&", one without gets "?". Before the SDK is set up
        // there is no app information to build the id from, so the url stays without it.
        url += url.find('?') == std::string::npos ? "?client_id=" : "&client_id=";
        url += ClientIdValue(gameIdTwice);
    }
    return url;
}

using Field = std::pair<std::string, std::string>;

std::string FileTypeField(const std::optional<std::string>& dir) {
    // The enum's number is sent as text. A blank directory makes the upload a profile photo and
    // any other a custom directory, so this field always agrees with the dir_suffix field sent
    // beside it.
    return std::to_string(static_cast<int>(IsBlank(Text(dir)) ? SDKFileServer::FileType::ProfilePhoto
                                                              : SDKFileServer::FileType::CustomDir));
}

void UploadEvent(size_t length) {
    // The callers record this before SendUploadRequest checks the token, so an upload refused for
    // a missing token is reported as well. A file of 1024 bytes gives {fileLength:1024}.
    UploadLogUtil::Instance().UploadCallback("zel_file_upload", "", "", "",
                                             "{fileLength:" + std::to_string(length) + "}");
}

// The shared multipart upload: the "file" part first, then the text fields in order.
void SendUploadRequest(const std::string& url, const SDKFileServer::Bytes& file, const std::string& fileName,
                       const std::optional<std::string>& mime, const std::vector<Field>& fields,
                       SDKFileServer::V3UploadProgress progress, SDKFileServer::V3UploadCallBack callBack) {
    // Without a token nothing is sent, and the callback runs before this function returns, with
    // JWTTokenError as the message and no data. Callers must therefore be ready for the callback
    // while their own call is still running.
    const std::string token = Utils::GlobalUtil::sCharacterJwtToken.Get();
    if (token.empty()) {
        Log("SDKFS...SendUploadRequest request CharacterJwtToken is null...return");
        if (callBack) callBack(false, std::string(SDKFileServer::JWTTokenError), std::nullopt);
        return;
    }
    auto request = std::make_shared<ZelHttpRequest>(SDKCore::Method::Post);
    request->AddBinaryData("file", file, fileName, mime);
    for (const auto& [name, value] : fields) request->AddField(name, value);
    request->AddHeader(SDKCore::JWTTokenKey, SDKCore::CreateJWTToken(token));
    const std::string agent = SDKFileServer::NetworkUserAgent(SDKFileServer::PackageUserAgent());
    if (!agent.empty()) request->AddHeader("User-Agent", agent);
    Log("SDKFS...SendUploadRequest " + Engine::Http::UrlForLog(url));
    Network::Http::HttpProgressChange up;
    // Without a progress callback the hook stays empty. With one, the adapter passes on the two
    // byte counts and drops the third argument, which V3UploadProgress does not take.
    if (progress)
        up = [progress](int64_t done, int64_t total, const Engine::JavaValue&) { progress(done, total); };
    ZelHttpManager::Instance().Request(
        url, SDKCore::Method::Post, {}, request,
        [callBack](const std::shared_ptr<ZelHttpResponse>& response) {
            Log(std::string("SDKFS...SendUploadRequest finished, success=") +
                (response && response->Succeed ? "True" : "False"));
            if (!callBack) return;
            // With no response object, message and data are both none. A response that failed
            // still hands over its text below, so the caller can read what the server said about
            // the failure.
            if (!response) return callBack(false, std::nullopt, std::nullopt);
            callBack(response->Succeed, response->Message, response->GetDataAsText());
        },
        up);
}

// ---- the streamed upload ----

// The file service answers a small JSON object; more than this is not an answer of it.
constexpr uint64_t kStreamAnswerCap = 1u << 20;

// Sends the streamed request and waits for it (a worker thread); "" or the failure's text.
std::string PostStream(Engine::Http::Request& request, std::string& answer) {
    // Send only starts the request; WaitForCompletion blocks the calling thread until it ends. The
    // result, status and text are read after that, so this must not run on a thread that has to
    // stay responsive.
    request.Send();
    request.WaitForCompletion();
    const Engine::Http::Result result = request.GetResult();
    // ProtocolError is let through because the server did answer, and its status makes the message
    // further down. The other results have no answer worth reading and give the request's own
    // error text.
    if (result != Engine::Http::Result::Success && result != Engine::Http::Result::ProtocolError)
        return request.Error();
    const long status = request.ResponseCode();
    // Both ends count as success, 200 and 299. A 404 returns "The remote server returned an error:
    // (404)" and leaves answer untouched; a redirect status such as 302 fails the same way.
    if (status < 200 || status > 299)
        return "The remote server returned an error: (" + std::to_string(status) + ")";
    answer = request.Text();
    // The empty text is the success signal: the caller takes any other text as the reason of a
    // failure.
    return "";
}

std::string LowerHex(int64_t value) { return Engine::Hex::Number(static_cast<uint64_t>(value)); }

}  // namespace

SDKFileServer::SDKFileServer() {
    // The avatar cache's earlier layout is removed once per process.
    std::string identifier = Engine::Application::Identifier();
    // An app without an identifier shares the directory "unknown", the same fallback that
    // AvatarCachePath uses.
    if (identifier.empty()) identifier = "unknown";
    const std::string temp = Engine::Application::TemporaryCachePath();
    if (!temp.empty()) {
        std::error_code ec;
        // This name must stay different from ZelAvatarCacheNew in AvatarCachePath. If the two were
        // equal, the first SharedManager call of each process would wipe the cache in use.
        const fs::path old = fs::path(temp) / "ZelAvatarCache" / identifier;
        // With an error code these calls report trouble instead of throwing it. A directory that
        // cannot be removed is left where it is and the constructor still completes.
        if (fs::is_directory(old, ec)) fs::remove_all(old, ec);
    }
}

SDKFileServer& SDKFileServer::SharedManager() {
    // Built at the first call, once even when several threads arrive together. The cache methods
    // are static and work without the instance, so using only them does not run the constructor's
    // cleanup.
    static SDKFileServer instance;
    return instance;
}

std::string SDKFileServer::CheckTypeName(FileCheckType checkType) {
    switch (checkType) {
        case FileCheckType::NoCheck:
            return "NoCheck";
        case FileCheckType::WeakCheck:
            return "WeakCheck";
        case FileCheckType::StrongCheck:
            return "StrongCheck";
    }
    // A value outside the enum, for example one cast from an integer, is sent as its number
    // instead of being dropped.
    return std::to_string(static_cast<int>(checkType));
}

std::string SDKFileServer::Checker(const Providers& providers) {
    std::string out;
    // No list and an empty list both give "". Google and Aliyun together give "google,aliyun", in
    // the order of the list; repeated entries are repeated in the text.
    if (!providers) return out;
    for (FileCheckProvider p : *providers) {
        if (!out.empty()) out += ',';
        out += p == FileCheckProvider::Google   ? "google"
               : p == FileCheckProvider::Aliyun ? "aliyun"
                                                : std::to_string(static_cast<int>(p));
    }
    return out;
}

std::string SDKFileServer::Uploader(const std::optional<std::vector<UploaderType>>& uploaders) {
    std::string out;
    // Built like Checker: S3 then Oss gives "s3,oss", and no list gives "".
    if (!uploaders) return out;
    for (UploaderType u : *uploaders) {
        if (!out.empty()) out += ',';
        out += u == UploaderType::S3    ? "s3"
               : u == UploaderType::Oss ? "oss"
                                        : std::to_string(static_cast<int>(u));
    }
    return out;
}

std::string SDKFileServer::ImageFileName(const std::optional<std::string>& dataMime) {
    // The match is a case-sensitive search for "jpeg" anywhere in the type, so "image/jpeg" gives
    // image.jpeg. Everything else, a missing type included, is named image.png.
    return Text(dataMime).find("jpeg") != std::string::npos ? "image.jpeg" : "image.png";
}

std::string SDKFileServer::PackageUserAgent() { return "Zel/" + V3SDKManager::Instance().GetSDKVersion(); }

std::string SDKFileServer::NetworkUserAgent(const std::string& packageAgent) {
    // A blank agent comes back unchanged, and the callers then leave the User-Agent header out
    // when it is empty.
    if (IsBlank(packageAgent)) return packageAgent;
    const size_t at = packageAgent.find("Zel/");
    if (at == std::string::npos) return "ZelNetwork/" + packageAgent;
    // The 4 is the length of "Zel/". Only the first occurrence is replaced and the text around it
    // stays: "App Zel/2.0" becomes "App ZelNetwork/2.0". An agent without the mark gets the new
    // name in front instead.
    return packageAgent.substr(0, at) + "ZelNetwork/" + packageAgent.substr(at + 4);
}

void SDKFileServer::UploadFile(const Bytes& file, V3UploadCallBack callBack,
                               const std::optional<std::string>& fileName, V3UploadProgress uploadProgress,
                               const std::optional<std::string>& dataMime, const std::optional<std::string>&,
                               FileCheckType checkType, const std::optional<std::string>& dirPrefix,
                               const Providers& checkProviders) {
    std::string base;
    // This overload sends the game id twice as client id, while the one without a file name sends
    // game id and version. The base is taken out separately so that a missing server address can
    // be refused before anything is recorded or sent.
    const std::string url = UploadUrl(ServerName::Fileserver, "/upload/new", true, &base);
    if (base.empty()) {
        Log("SDKFS...UploadFile...file server url invalid, return");
        if (callBack) callBack(false, std::string("File server url invalid"), std::nullopt);
        return;
    }
    UploadEvent(file.size());
    // The caller's file name is used as given, and a missing one becomes empty. The directory
    // travels in the field dir_suffix although the parameter is called dirPrefix; the overload
    // that takes a path sends it as the header dir_prefix.
    SendUploadRequest(url, file, Text(fileName), dataMime,
                      {{"file_type", FileTypeField(dirPrefix)},
                       {"checker", Checker(checkProviders)},
                       {"check_type", CheckTypeName(checkType)},
                       {"dir_suffix", Text(dirPrefix)}},
                      std::move(uploadProgress), std::move(callBack));
}

void SDKFileServer::UploadFile(const Bytes& file, V3UploadCallBack callBack, V3UploadProgress uploadProgress,
                               const std::optional<std::string>& dataMime, const std::optional<std::string>&,
                               FileCheckType checkType, const std::optional<std::string>& dirPrefix,
                               const Providers& checkProviders) {
    const std::string url = UploadUrl(ServerName::Fileserver, "/upload/new", false);
    UploadEvent(file.size());
    // No name is passed in here, so the part's file name follows from the type. The unnamed text
    // parameter is accepted and not used.
    SendUploadRequest(url, file, ImageFileName(dataMime), dataMime,
                      {{"file_type", FileTypeField(dirPrefix)},
                       {"checker", Checker(checkProviders)},
                       {"check_type", CheckTypeName(checkType)},
                       {"dir_suffix", Text(dirPrefix)}},
                      std::move(uploadProgress), std::move(callBack));
}

void SDKFileServer::UploadCharacterResource(const Bytes& file, V3UploadCallBack callBack,
                                            V3UploadProgress uploadProgress,
                                            const std::optional<std::string>& dataMime,
                                            const std::optional<std::string>& dirPrefix,
                                            const Providers& checkProviders) {
    const std::string url = UploadUrl(ServerName::GateWay, "/character/resource", false);
    // The default matches the name that ImageFileName gives for a missing type, image.png, so part
    // name and content type agree. Changing one default means changing the other.
    const std::string mime = Text(dataMime).empty() ? "image/png" : *dataMime;
    UploadEvent(file.size());
    SendUploadRequest(url, file, ImageFileName(dataMime), mime,
                      {{"checker", Checker(checkProviders)}, {"dir_suffix", Text(dirPrefix)}},
                      std::move(uploadProgress), std::move(callBack));
}

void SDKFileServer::UploadChatImage(const Bytes& file, V3UploadCallBack callBack,
                                    V3UploadProgress uploadProgress,
                                    const std::optional<std::string>& dataMime, FileCheckType checkType,
                                    const Providers& checkProviders,
                                    const std::optional<std::string>& customDir) {
    const std::string url = UploadUrl(ServerName::Chat, "/chat/image/upload", false);
    // The same default as in UploadCharacterResource. Unlike there, the check type is sent too,
    // because the field list is written out for each service separately.
    const std::string mime = Text(dataMime).empty() ? "image/png" : *dataMime;
    UploadEvent(file.size());
    SendUploadRequest(url, file, ImageFileName(dataMime), mime,
                      {{"checker", Checker(checkProviders)},
                       {"check_type", CheckTypeName(checkType)},
                       {"dir_suffix", Text(customDir)}},
                      std::move(uploadProgress), std::move(callBack));
}

void SDKFileServer::UploadChatFile(const Bytes& file, const std::optional<std::string>& dataMime,
                                   V3UploadCallBack callBack, V3UploadProgress uploadProgress,
                                   const std::optional<std::string>& customDir,
                                   const Providers& checkProviders) {
    // A chat file can be of any kind, so there is no type to fall back on. The check comes before
    // the address is built and the upload recorded: a refusal leaves no trace but the log line and
    // the callback.
    if (Text(dataMime).empty()) {
        Log("UploadChatFile failed.dataMime is null or empty");
        if (callBack) callBack(false, std::string("dataMime is null or empty"), std::nullopt);
        return;
    }
    const std::string url = UploadUrl(ServerName::Chat, "/chat/file/upload", false);
    UploadEvent(file.size());
    // The part is always called "file". The caller's real file name is not known here, and the
    // type is what tells the service what it received.
    SendUploadRequest(url, file, "file", dataMime,
                      {{"checker", Checker(checkProviders)}, {"dir_suffix", Text(customDir)}},
                      std::move(uploadProgress), std::move(callBack));
}

void SDKFileServer::UploadLogFile(const Bytes& file, V3UploadCallBack callBack,
                                  const std::optional<std::string>& fileName, V3UploadProgress uploadProgress,
                                  const std::optional<std::string>& dataMime,
                                  const std::optional<std::string>& dirSuffix,
                                  const Providers& checkProviders,
                                  const std::optional<std::vector<UploaderType>>& uploaderTypes) {
    std::string base;
    // Logs go to the collector and not to the file service, under the client id with the game id
    // twice. This method records no upload event, unlike the other uploads that take bytes.
    const std::string url = UploadUrl(ServerName::Collector, "/logfile", true, &base);
    if (base.empty()) {
        Log("SDKFS...UploadLogFile...Collector server url invalid, return");
        if (callBack) callBack(false, std::string("Collector server url invalid"), std::nullopt);
        return;
    }
    SendUploadRequest(url, file, Text(fileName), dataMime,
                      {{"checker", Checker(checkProviders)},
                       {"uploader", Uploader(uploaderTypes)},
                       {"dir_suffix", Text(dirSuffix)}},
                      std::move(uploadProgress), std::move(callBack));
}

void SDKFileServer::UploadFile(const std::string& filePath, V3UploadCallBack callBack,
                               V3UploadProgress uploadProgress, const std::optional<std::string>& dataMime,
                               const std::optional<std::string>&, FileCheckType checkType,
                               const std::optional<std::string>& dirPrefix, const Providers& checkProviders) {
    std::string base;
    const std::string url = UploadUrl(ServerName::Fileserver, "/upload/new", true, &base);
    if (base.empty()) {
        Log("UploadFile...file server url invalid, return");
        if (callBack) callBack(false, std::string("File server url is empty error"), std::nullopt);
        return;
    }
    // Shared by the checks on the calling thread and by the worker thread. It holds its own copy
    // of the callback, so it stays usable after this method has returned.
    auto fail = [callBack](const std::string& why) {
        Log("UploadFile() cause exception, e = " + why);
        if (callBack) callBack(false, why, std::nullopt);
    };
    using Engine::Http::SettingResult;
    auto request = SdkRequests::Create("POST", url);
    // The time's ticks make the boundary differ from one upload to the next. The same text has to
    // appear in the Content-Type header and in the head and tail of the body, or the server cannot
    // find the part.
    const std::string boundary = "----------" + LowerHex(Engine::DateTime::Now().Ticks());
    Engine::Http::FileBody body;
    body.path = filePath;
    // The body is framed by hand: head, file bytes, tail. With boundary B the part opens with
    // "--B", a blank line ends its headers, and "--B--" closes the body. MultipartQuotedName
    // prepares the name for the header line, and only the last component of the path is sent.
    body.head = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=" +
                Network::Http::MultipartQuotedName(fs::path(filePath).filename().string()) +
                "\r\nContent-Type: " + Text(dataMime) + "\r\n\r\n";
    body.tail = "\r\n--" + boundary + "--\r\n";
    body.chunkBytes = StreamChunk;
    // Kept for the size check on the worker thread. It must be worked out here, before body is
    // moved into the request and its head and tail are gone.
    const uint64_t framing = body.head.size() + body.tail.size();
    if (uploadProgress)
        body.onChunk = [progress = std::move(uploadProgress)](uint64_t done, uint64_t length) {
            progress(static_cast<int64_t>(done), static_cast<int64_t>(length));
        };
    // The request takes over the body description, progress hook included. A refusal is reported
    // as a file that could not be found, and no request has been sent at that point.
    if (request->SetBodyFile(std::move(body)) != SettingResult::Applied)
        return fail("Could not find file '" + filePath + "'.");
    // The type was written into the part's header lines as it is. A line break in it would end its
    // line early and start another header, or end the headers, inside the multipart body.
    if (Text(dataMime).find_first_of("\r\n") != std::string::npos) return fail("dataMime holds a line break");
    // In this form the check settings travel as request headers and not as form fields, so the
    // multipart body holds the file alone.
    std::vector<std::pair<std::string, std::string>> headers = {
        {"Content-Type", "multipart/form-data; boundary=" + boundary},
        {"check_type", CheckTypeName(checkType)}};
    // An empty provider list leaves the header out altogether, while the uploads through
    // SendUploadRequest send an empty checker field instead.
    if (checkProviders && !checkProviders->empty()) headers.emplace_back("checker", Checker(checkProviders));
    if (!IsBlank(Text(dirPrefix))) headers.emplace_back("dir_prefix", *dirPrefix);
    headers.emplace_back(SDKCore::JWTTokenKey,
                         SDKCore::CreateJWTToken(Utils::GlobalUtil::sCharacterJwtToken.Get()));
    // Headers are one line each: the request refuses a value that would start another.
    for (const auto& [name, value] : headers)
        if (request->SetRequestHeader(name, value) != SettingResult::Applied)
            return fail("a header value holds a line break");
    // A long upload is no fault: only the stall limit ends it, never a total time.
    if (request->SetTimeout(0) != SettingResult::Applied ||
        request->SetFollowRedirects(false) != SettingResult::Applied ||
        request->SetMaxResponseBytes(kStreamAnswerCap) != SettingResult::Applied)
        return fail("the request refused its settings");
    // The sending blocks, so it gets a thread of its own, and the shared pointer keeps the request
    // alive there. From here on callBack runs on that thread: it must not assume the caller's
    // thread, and what it refers to must outlive the upload.
    std::thread([request, framing, callBack, fail] {
        // The body length counts the multipart head and tail too, so framing is taken off and the
        // limit applies to the file alone. A file of 2147483647 bytes passes and one of 2147483648
        // is refused.
        if (request->BodyFileLength() - framing >= (uint64_t{1} << 31))
            return fail("the file is 2 GiB or larger");
        std::string answer;
        const std::string error = PostStream(*request, answer);
        if (!error.empty()) return fail(error);
        // The message is fixed and the server's answer comes as the data. The callback does not
        // look into the answer, so a code inside the JSON is for the receiver to judge.
        if (callBack) callBack(true, std::string("Upload Success"), answer);
    }).detach();
}

void SDKFileServer::UploadImage(const std::optional<std::string>& imageBase64String, FileCheckType checkType,
                                const std::optional<std::string>& env,
                                const std::optional<std::string>& dataMime,
                                const std::optional<std::string>& mfileName, UploadImageCallBack callback,
                                const std::optional<std::string>& dirPrefix) {
    constexpr const char* kTooLarge = "图片大于1M,请上传小于1M 的图片";
    std::optional<std::vector<uint8_t>> decoded;
    // Decoding serves only to measure the picture. The limit is on the decoded bytes, which are
    // about three quarters of the Base64 text: 4 characters stand for 3 bytes.
    if (imageBase64String) {
        decoded = Engine::Base64::Decode(*imageBase64String);
        if (!decoded) Log("Exception check image size.e=not a Base64 text");
    }
    // A missing picture, text that is not Base64 and a picture of exactly ImageSizeLimit bytes all
    // end here and get the same message. Only the log tells the Base64 case apart.
    if (!decoded || decoded->size() >= ImageSizeLimit) {
        Log(std::string("SDKFS...UploadImage...") + kTooLarge + ", return");
        if (callback) callback(false, kTooLarge, std::nullopt);
        return;
    }
    const std::string base = Names::SharedInstance().GetServerUrl(ServerName::Fileserver);
    if (base.empty()) {
        Log("SDKFS...UploadImage...file server url invalid, return");
        if (callback) callback(false, "File server url invalid", std::nullopt);
        return;
    }
    // Values are escaped so that a name cannot add parameters of its own.
    auto q = [](const std::optional<std::string>& v) { return QueryBuilder::EscapeData(Text(v)); };
    const std::string url = base + "/upload?access_token=&check_type=" + CheckTypeName(checkType) +
                            "&env=" + q(env) + "&data_mime=" + q(dataMime) + "&file_name=" + q(mfileName) +
                            "&dir_prefix=" + q(dirPrefix);
    // The Base64 text is sent as received, not encoded anew from the decoded bytes. The
    // dereference holds because decoded is set only when the text is there.
    nlohmann::json body = {{"content", *imageBase64String}};
    SDKCore::Post(url, ServerName::Fileserver, std::optional<std::string>(body.dump()),
                  [callback](bool success, const std::string& message, const std::string& content) {
                      if (callback) callback(success, message, content);
                  },
                  {{"Content-Type", "application/x-www-form-urlencoded"}});
}

void SDKFileServer::DownloadFile(const std::string& url, DownloadCallBack callBack,
                                 V3DownloadProgress downloadProgress) {
    Network::Http::HttpProgressChange down;
    // As in the uploads, the hook stays empty when no one listens, and the adapter drops the
    // argument the callback does not take.
    if (downloadProgress)
        down = [downloadProgress](int64_t done, int64_t total, const Engine::JavaValue&) {
            downloadProgress(done, total);
        };
    ZelHttpManager::Instance().ZelRequest(
        url, SDKCore::Method::Get, std::monostate{}, std::monostate{},
        [callBack](const std::shared_ptr<ZelHttpResponse>& response) {
            if (!callBack) return;
            if (!response) return callBack(false, std::nullopt, std::nullopt);
            // The raw bytes are passed on, not the text, so binary files arrive unchanged. Message
            // and data can be none even when there is a response.
            callBack(response->Succeed, response->Message, response->Data);
        },
        {}, down, "");
}

void SDKFileServer::DownloadImage(const std::string& url, DownloadCallBack callback) {
    // Refused here with a message of its own, before any request is made; the callback then runs
    // inside this call.
    if (url.empty()) {
        Log("SDKFS...DownloadImage...image url invalid, return");
        if (callback) callback(false, std::string("Url is empty."), std::nullopt);
        return;
    }
    SDKCore::GetWithDownloadData(
        url, [callback](bool success, const std::string& message, const std::vector<uint8_t>& data) {
            if (callback) callback(success, message, data);
        });
}

std::string SDKFileServer::AvatarCachePath(const std::string& characterId) {
    // The id becomes a file name: one that could name another place has no cache.
    if (IsBlank(characterId) || !Engine::PathSafety::IsSafeComponent(characterId)) return "";
    const std::string temp = Engine::Application::TemporaryCachePath();
    if (temp.empty()) return "";
    std::string identifier = Engine::Application::Identifier();
    // The identifier is a directory name as well and gets the same test, but here a bad one falls
    // back to "unknown" instead of switching the cache off.
    if (identifier.empty() || !Engine::PathSafety::IsSafeComponent(identifier)) identifier = "unknown";
    return (fs::path(temp) / "ZelAvatarCacheNew" / identifier / characterId).string();
}

bool SDKFileServer::CacheAvatar(const std::string& characterId, const std::shared_ptr<Avatar>& avatar) {
    if (!avatar) {
        Log("Fail cache avatar while avatarJson invalid." + characterId);
        return false;
    }
    const std::string path = AvatarCachePath(characterId);
    if (path.empty()) return false;
    // True means that the file is there. False also covers an id that cannot be a file name, so
    // callers treat the cache as a help and not as storage to rely on.
    return AvatarIOManager::Instance().WriteAvatarToFile(path, *avatar);
}

std::shared_ptr<Avatar> SDKFileServer::LoadCachedAvatar(const std::string& characterId) {
    const std::string path = AvatarCachePath(characterId);
    if (path.empty()) return nullptr;
    // Reading and writing both go through the one AvatarIOManager and its single buffer. Calls
    // that reach the cache must not overlap on two threads, whichever method they start from.
    return AvatarIOManager::Instance().ReadAvatarFromFile(path, characterId);
}

bool SDKFileServer::RemoveCacheAvatar(const std::string& characterId) {
    const std::string path = AvatarCachePath(characterId);
    std::error_code ec;
    // False also means that there was nothing to remove. The tests run in this order so that an
    // empty path never reaches the filesystem, and a directory of that name is left alone.
    if (!path.empty() && fs::is_regular_file(path, ec) && fs::remove(path, ec)) return true;
    Log("Fail remove cache avatar while cacheFilePath invalid." + characterId);
    return false;
}

bool SDKFileServer::UpdateAvatarCache(const std::string& characterId,
                                      const OnUpdate<const std::shared_ptr<Avatar>&>& onUpdate) {
    if (IsBlank(characterId) || !onUpdate) {
        // The size is logged instead of the id, with -1 for an empty one; a blank id shows its
        // length, so the two cases differ in the log.
        Log("Fail update avatar cache while args invalid." +
            std::to_string(characterId.empty() ? -1 : static_cast<int64_t>(characterId.size())) + " " +
            (onUpdate ? "True" : "False"));
        return false;
    }
    Log("Update avatar cache.characterId=" + characterId);
    const auto cached = LoadCachedAvatar(characterId);
    // onUpdate edits the loaded record in place and returns whether it is worth writing. When it
    // returns false the edits are lost with the object, a new code included. Without a cached
    // record nothing is created, since an update knows only part of an avatar.
    if (cached && onUpdate(cached)) CacheAvatar(characterId, cached);
    // True says that the arguments were usable. It does not say that a record existed, changed or
    // was written.
    return true;
}

std::string SDKFileServer::GenerateFilePathPrefix(int region, const std::string& type,
                                                  const std::optional<std::string>& characterId,
                                                  const std::optional<std::string>& def) {
    // The address is checked first, then the game id, then the character. The first one missing is
    // logged and def is returned, or "" without a def, so a caller that passes none tests for an
    // empty text.
    std::string base = Names::SharedInstance().GetServerUrl(
        region == Region::DOMESTIC ? ServerName::FileServerCN : ServerName::FileServerEN);
    if (base.empty()) {
        Log("Fail generate file path prefix while file server address is null.");
        return Text(def);
    }
    const SDKAppInfo& info = V3SDKManager::Instance().appInfo();
    std::string gameId = info.GameId;
    if (IsBlank(gameId)) {
        Log("Fail generate file path prefix while game id is null.Please check SDK init?");
        return Text(def);
    }
    std::string character = Text(characterId);
    // An id given by the caller wins, which lets DownloadAvatar ask for other characters. Only
    // without one does the logged-in character step in.
    if (character.empty()) character = V3SDKManager::Instance().CharacterInfo()->CharacterId;
    if (IsBlank(character)) {
        Log("Fail generate file path prefix while character id is null.Please check SDK login?");
        return Text(def);
    }
    // The slash is added only where it is missing, so base addresses with and without one lead to
    // the same path. The address is known not to be empty here, which back() requires.
    if (base.back() != '/') base += '/';
    // The suffix goes onto the local copy, so the app information keeps the plain id. Game g1 in
    // beta, character c7 and type "pic" give base/g1-beta/c7/permanent/pic; environments other
    // than beta and dev add no suffix.
    if (info.Env == Names::Env::beta) gameId += "-beta";
    if (info.Env == Names::Env::dev) gameId += "-dev";
    std::string out = base + gameId + "/" + character + "/permanent";
    if (!type.empty()) out += "/" + type;
    return out;
}

std::string SDKFileServer::GenerateUploadPath(int region, const std::optional<std::string>& customName,
                                              const std::optional<std::string>& def) {
    // Uploads go only below the logged-in character's own directory, so unlike
    // GenerateFilePathPrefix this takes no id from the caller.
    const std::string character = V3SDKManager::Instance().CharacterInfo()->CharacterId;
    if (IsBlank(character)) {
        Log("Fail generate upload path while character id is null.Please check SDK login?");
        return Text(def);
    }
    const std::string prefix = GenerateFilePathPrefix(region, Type::NORMAL, character, std::nullopt);
    std::string name = Text(customName);
    const auto first = name.find_first_not_of(" \t\r\n\v\f");
    // White space is cut off at both ends. A name of nothing but white space has no first
    // character to keep and becomes empty, which must be caught before substr.
    name = first == std::string::npos ? ""
                                      : name.substr(first, name.find_last_not_of(" \t\r\n\v\f") - first + 1);
    // Exactly one slash is put between prefix and name when the name brings none: " a.png " and
    // "/a.png" both end in "/a.png". An empty name leaves just the slash.
    const std::string tail = name.starts_with("/") ? name : "/" + name;
    return prefix + tail;
}

// ---- avatars ----

namespace {

int64_t UnixSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}
int64_t UnixMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string WithClientId(std::string url) {
    // Before the SDK is set up the address goes out as it is. Otherwise the id is game id and
    // version, as in UploadUrl without gameIdTwice.
    if (!SdkReady()) return url;
    url += url.find('?') == std::string::npos ? "?" : "&";
    return url + "client_id=" + ClientIdValue();
}

std::string CurrentCharacter() { return V3SDKManager::Instance().CharacterInfo()->CharacterId; }

using AvatarUpdate = OnUpdate<const std::shared_ptr<Avatar>&>;

// The cache update after a changed picture: code 200 and the new bytes.
AvatarUpdate PictureUpdate(const SDKFileServer::Bytes& file) {
    // The function owns a copy of the bytes, because it runs when the answer arrives and the
    // caller's buffer may be gone by then. Setting the code matters for a record cached as 404:
    // with a picture it has to read as found.
    return [file](const std::shared_ptr<Avatar>& cached) {
        cached->UpdateCode(Avatar::HttpSucceed);
        return cached->SetCustomImageData(file);
    };
}

// The answer text as JSON; an object whose "code" is 200 refreshes the character's cache.
void RefreshAfterPicture(const std::optional<std::string>& answer, const std::string& characterId,
                         const SDKFileServer::Bytes& file) {
    // A missing answer is parsed as empty text, which is no JSON, so the object test that follows
    // ends the matter without a special case.
    const auto json = FileAnswers::Parse(answer.value_or(""));
    if (!json.is_object()) return;
    const auto code = json.find("code");
    // The code must be a whole number: "200" as text or 200.0 does not count, and neither does an
    // answer without the member. In those cases the cache keeps the earlier picture.
    if (code == json.end() || !code->is_number_integer() || code->get<int64_t>() != 200) return;
    Log("To update local avatar cache after upload image succeed." + std::to_string(file.size()));
    SDKFileServer::UpdateAvatarCache(characterId, PictureUpdate(file));
}

SDKFileServer::AvatarsPtr AvatarsFromAnswer(const std::shared_ptr<ZelHttpResponse>& response) {
    // No response and a response without data take the same path: the text is empty, the parse
    // yields no object, and CreateFromDict gets a null pointer. The caller sees a null map and
    // needs no test for the single cases.
    const auto text = response ? response->GetDataAsText() : std::nullopt;
    const auto json = FileAnswers::Parse(text.value_or(""));
    return Avatars::CreateFromDict(json.is_object() ? &json : nullptr, "result");
}

// Posts the avatar change through the bridge and answers as the operation does: with the
// response's flag (`flagFromResponse`) or whether the exchange succeeded.
void PostAvatarChange(const std::string& route, const std::optional<SDKFileServer::Bytes>& file,
                      const std::optional<std::string>& mime, const SDKFileServer::FieldList& fields,
                      bool flagFromResponse, AvatarUpdate update,
                      OnZelFinish<SDKFileServer::AvatarsPtr> callBack,
                      SDKFileServer::V3UploadProgress progress) {
    // Taken before sending, so that an answer arriving after a change of character still updates
    // the record of the one who made the change.
    const std::string characterId = CurrentCharacter();
    SDKFileServer::UploadAvatarWithNewNetwork(
        route, file, mime, fields, {},
        [characterId, flagFromResponse, update, callBack](const std::shared_ptr<ZelHttpResponse>& response) {
            const auto avatars = AvatarsFromAnswer(response);
            // Both are needed: a response marked as succeeded and a region map in it. Only then is
            // the cache touched, and that happens before callBack, which can already load the
            // updated record.
            const bool succeeded = response && response->Succeed && avatars;
            if (succeeded) SDKFileServer::UpdateAvatarCache(characterId, update);
            if (!callBack) return;
            // The two modes differ when the exchange went well but the answer holds no map. With
            // flagFromResponse the flag is true, without it false; the code is 2001 and the map
            // null either way. Receivers should test the map before using it.
            const bool flag = flagFromResponse ? (response && response->Succeed) : succeeded;
            callBack(flag, succeeded ? 2000 : 2001, response ? response->Message.value_or("") : "", avatars);
        },
        std::move(progress), {});
}

}  // namespace

void SDKFileServer::UploadAvatarWithNewNetwork(const std::string& routeUrl, const std::optional<Bytes>& file,
                                               const std::optional<std::string>& dataMime,
                                               const FieldList& fields, const FieldList& headers,
                                               NetworkCallBack callback, V3UploadProgress uploadProgress,
                                               V3DownloadProgress downloadProgress) {
    // Holds the callback by reference and is called only before this method returns. HttpCode 0
    // marks a refusal for which no request was sent, and the receiver gets a response object as in
    // the ordinary case.
    const auto refuse = [&callback](const std::string& message) {
        if (!callback) return;
        auto response = std::make_shared<ZelHttpResponse>();
        response->Succeed = false;
        response->HttpCode = 0;
        response->Message = message;
        callback(response);
    };
    // The checks run from the cheapest argument test to the server address. Each refusal ends the
    // call, so callback runs once and nothing has been built yet.
    if (IsBlank(routeUrl)) {
        Log("Fail upload with new network while route url invalid.");
        return refuse("Route url invalid.");
    }
    const std::string token = Utils::GlobalUtil::sCharacterJwtToken.Get();
    if (token.empty()) {
        Log("Fail upload with new network while CharacterJwtToken is null...return");
        return refuse("CharacterJwtToken is null.");
    }
    const std::string base = Names::SharedInstance().GetServerUrl(ServerName::GateWay);
    if (IsBlank(base)) return refuse("Url is null.");
    const std::string url = WithClientId(base + routeUrl);
    auto request = std::make_shared<ZelHttpRequest>(SDKCore::Method::Post);
    // The token is sent as a bearer token in the Authorization header, whereas SendUploadRequest
    // uses SDKCore's own header name and token form. The two are not interchangeable without the
    // service's agreement.
    request->AddHeader("Authorization", "Bearer " + token);
    const std::string agent = NetworkUserAgent(PackageUserAgent());
    if (!agent.empty()) request->AddHeader("User-Agent", agent);
    // Headers of the caller are added after the token and the agent. Entries with a blank name are
    // skipped, while a missing value is sent as an empty one.
    for (const auto& [name, value] : headers)
        if (!IsBlank(name)) request->AddHeader(name, value.value_or(""));
    for (const auto& [name, value] : fields)
        if (!IsBlank(name)) request->AddField(name, value.value_or(""));
    // The default here is JPEG, not PNG as for chat images. The file name is taken from the
    // resolved type, so a missing type gives image.jpeg with image/jpeg.
    const std::string mime = Text(dataMime).empty() ? "image/jpeg" : *dataMime;
    // Changes of the avatar or frame id alone pass no file, and the request then holds only the
    // text fields.
    if (file) request->AddBinaryData("file", *file, ImageFileName(mime), mime);
    Network::Http::HttpProgressChange up, down;
    if (uploadProgress)
        up = [uploadProgress](int64_t done, int64_t total, const Engine::JavaValue&) {
            uploadProgress(done, total);
        };
    if (downloadProgress)
        down = [downloadProgress](int64_t done, int64_t total, const Engine::JavaValue&) {
            downloadProgress(done, total);
        };
    ZelHttpManager::Instance().Request(
        url, SDKCore::Method::Post, {}, request,
        [callback](const std::shared_ptr<ZelHttpResponse>& response) {
            if (callback) callback(response);
        },
        up, down);
}

void SDKFileServer::UploadUserAvatar(const Bytes& file, OnZelFinish<AvatarsPtr> callBack,
                                     V3UploadProgress uploadProgress,
                                     const std::optional<std::string>& dataMime,
                                     const Providers& checkProviders) {
    // The flag follows the response, so a succeeded exchange with an unreadable answer still
    // reports true, with code 2001. The picture is copied into the cache update and lives until
    // the answer has been handled.
    PostAvatarChange("/character/avatar", file, dataMime, {{"checker", Checker(checkProviders)}}, true,
                     PictureUpdate(file), std::move(callBack), std::move(uploadProgress));
}

void SDKFileServer::UploadSystemAvatar(const std::optional<std::string>& sysAvatar,
                                       OnZelFinish<AvatarsPtr> callBack, FileCheckType, const Providers&,
                                       V3UploadProgress) {
    FieldList fields;
    // A missing id leaves the field out, while an empty one is sent as an empty field.
    if (sysAvatar) fields.emplace_back("avatar_id", *sysAvatar);
    PostAvatarChange("/character/avatar/metadata", std::nullopt, std::nullopt, fields, true,
                     [sysAvatar](const std::shared_ptr<Avatar>& cached) {
                         cached->UpdateCode(Avatar::HttpSucceed);
                         // True lets a missing id clear the cached one, since the request was
                         // about this id alone. The result tells UpdateAvatarCache whether the
                         // record needs writing.
                         return cached->SetAvatarId(sysAvatar, true);
                     },
                     std::move(callBack), {});
}

void SDKFileServer::UploadSystemAvatarAndFrame(const std::optional<std::string>& sysAvatar,
                                               const std::optional<std::string>& sysAvatarFrame,
                                               OnZelFinish<AvatarsPtr> callBack, FileCheckType,
                                               const Providers&, V3UploadProgress) {
    FieldList fields;
    if (sysAvatar) fields.emplace_back("avatar_id", *sysAvatar);
    if (sysAvatarFrame) fields.emplace_back("avatar_frame_id", *sysAvatarFrame);
    // Both values go out in one request. False makes the callback's flag require a readable region
    // map, not only a succeeded response.
    PostAvatarChange("/character/avatar/metadata", std::nullopt, std::nullopt, fields, false,
                     [sysAvatar, sysAvatarFrame](const std::shared_ptr<Avatar>& cached) {
                         cached->UpdateCode(Avatar::HttpSucceed);
                         // A missing value is left as it is in the cache here, so changing only
                         // the frame does not clear the avatar id. Both results are stored first
                         // on purpose: written as one "||" expression, a changed frame would keep
                         // SetAvatarId from running.
                         const bool frame = cached->SetAvatarFrameId(sysAvatarFrame, false);
                         const bool id = cached->SetAvatarId(sysAvatar, false);
                         return frame || id;
                     },
                     std::move(callBack), {});
}

void SDKFileServer::UploadSystemAvatarFrame(const std::optional<std::string>& sysAvatarFrame,
                                            OnZelFinish<AvatarsPtr> callBack, FileCheckType, const Providers&,
                                            V3UploadProgress) {
    FieldList fields;
    if (sysAvatarFrame) fields.emplace_back("avatar_frame_id", *sysAvatarFrame);
    PostAvatarChange("/character/avatar/metadata", std::nullopt, std::nullopt, fields, false,
                     [sysAvatarFrame](const std::shared_ptr<Avatar>& cached) {
                         cached->UpdateCode(Avatar::HttpSucceed);
                         // As in UploadSystemAvatar, a missing frame id clears the cached one,
                         // because the frame was the only thing this request was about.
                         return cached->SetAvatarFrameId(sysAvatarFrame, true);
                     },
                     std::move(callBack), {});
}

void SDKFileServer::UploadAvatar(const Bytes& file, V3UploadCallBack callBack,
                                 V3UploadProgress uploadProgress, const std::optional<std::string>& dataMime,
                                 FileCheckType checkType, const Providers& checkProviders) {
    std::string url = Names::SharedInstance().GetServerUrl(ServerName::GateWay) + "/character/avatar";
    if (SdkReady()) url += "?client_id=" + ClientIdValue();
    Providers providers = checkProviders;
    // A list from the caller always wins. Without one the check type chooses: StrongCheck sends
    // "google,aliyun", WeakCheck "google", and anything else an empty checker field.
    if (!providers || providers->empty()) {
        if (checkType == FileCheckType::StrongCheck)
            providers = std::vector<FileCheckProvider>{FileCheckProvider::Google, FileCheckProvider::Aliyun};
        else if (checkType == FileCheckType::WeakCheck)
            providers = std::vector<FileCheckProvider>{FileCheckProvider::Google};
        else
            providers.reset();
    }
    SendUploadRequest(url, file, ImageFileName(dataMime), dataMime,
                      {{"checker", Checker(providers)}, {"check_type", CheckTypeName(checkType)}},
                      std::move(uploadProgress),
                      [file, callBack](bool success, const auto& message, const auto& data) {
                          // The character current when the answer arrives.
                          RefreshAfterPicture(data, CurrentCharacter(), file);
                          // The cache is refreshed first, so the callback can already load the new
                          // picture. The refresh judges by the code inside the answer and not by
                          // the success flag; the callback gets flag, message and data unchanged.
                          if (callBack) callBack(success, message, data);
                      });
}

void SDKFileServer::UploadProfile(const Bytes& file, V3UploadCallBack callBack,
                                  V3UploadProgress uploadProgress, const std::optional<std::string>& dataMime,
                                  FileCheckType checkType, const Providers& checkProviders,
                                  const std::optional<std::string>& customDir) {
    const std::string url = UploadUrl(ServerName::Fileserver, "/upload/permanent", false);
    Log("SDKFS...UploadProfile url:" + Engine::Http::UrlForLog(url));
    // Only an upload without a custom directory replaces the character's own picture. One into a
    // custom directory must leave the cached avatar alone, or a later DownloadAvatar would show
    // the wrong picture.
    const bool ownPicture = IsBlank(Text(customDir));
    // Fixed before sending, unlike in UploadAvatar, which asks for the current character when the
    // answer arrives.
    const std::string characterId = CurrentCharacter();
    SendUploadRequest(
        url, file, ImageFileName(dataMime), dataMime,
        {{"file_type", FileTypeField(customDir)},
         {"checker", Checker(checkProviders)},
         {"check_type", CheckTypeName(checkType)},
         {"dir_suffix", Text(customDir)}},
        std::move(uploadProgress),
        [file, callBack, ownPicture, characterId](bool success, const auto& message, const auto& data) {
            if (ownPicture) RefreshAfterPicture(data, characterId, file);
            if (callBack) callBack(success, message, data);
        });
}

void SDKFileServer::DownloadAvatar(const std::string& characterId, int region,
                                   OnZelFinish<AvatarPtr> callBack) {
    // Borrows callBack by reference and serves only the answers given before this method returns.
    // The completion handler further down holds its own copy.
    const auto finish = [&callBack](bool ok, int code, const std::string& message, AvatarPtr avatar) {
        if (callBack) callBack(ok, code, message, std::move(avatar));
    };
    // The cache comes before the address and token checks, so a fresh record is delivered even
    // without a token. Records with code 403 or 404 are cached too and come back the same way,
    // which spares repeated requests for a character without a picture.
    if (const auto cached = LoadCachedAvatar(characterId)) {
        const int64_t now = UnixSeconds();
        // There is one record per character, whatever the region. One from the other region is
        // ignored here and replaced once the new download can be cached.
        if (cached->Region != region) {
            // The record is only passed over, not deleted, so it stays on disk if the download
            // cannot be cached.
            Log("Ignore download other region avatar's cache.current=" + std::to_string(cached->Region) +
                " region=" + std::to_string(region) + " " + cached->ToString());
        } else if (cached->CacheExpiryTimeSec < 1 || now >= cached->CacheExpiryTimeSec) {
            // A record counts as expired from the very second of its expiry: with 1000 stored it
            // is used at 999 and ignored at 1000. A value below 1 means that no expiry is known.
            Log("Ignore download expiry time avatar's cache." +
                std::to_string(now - cached->CacheExpiryTimeSec) + " " +
                std::to_string(cached->CacheExpiryTimeSec) + " " + cached->ToString());
        } else {
            return finish(true, 2000, "From cached.", cached);
        }
    }
    std::string url = GenerateFilePathPrefix(region, Type::AVATAR, characterId, std::string());
    if (url.empty()) {
        Log("Fail download avatar while generate file path invalid.");
        return finish(false, 2001, "Generate file path invalid.", nullptr);
    }
    url += url.find('?') == std::string::npos ? "?" : "&";
    // The milliseconds make the address differ from one request to the next, so a cache that goes
    // by address does not answer with an earlier picture.
    url += "zelTimestamp=" + std::to_string(UnixMilliseconds());
    const std::string token = Utils::GlobalUtil::sCharacterJwtToken.Get();
    if (token.empty()) {
        Log("SDKFS...UploadProfile Fail create http request while CharacterJwtToken is null...return");
        Log("Fail download avatar while jwt is null.");
        return finish(false, 2001, "DownloadAvatar failed.JWT is null", nullptr);
    }
    // Kept without the client id, which WithClientId adds only to the address requested. This is
    // the form that ends up in the avatar's url, timestamp included.
    const std::string address = url;
    auto request = SdkRequests::Get(WithClientId(url));
    request->SetRequestHeader("Authorization", "Bearer " + token);
    // Set before Send, so that a quick completion is not missed. The values are captured by copy
    // because DownloadAvatar has returned by the time this runs.
    request->OnCompleted([request, address, characterId, region, callBack] {
        // A status of 0 or less means that no server answered. The record then gets code -1 and no
        // data, and IsCanCache keeps it out of the cache.
        const bool answered = request->ResponseCode() > 0;
        std::map<std::string, std::vector<std::string>> headers;
        const Engine::Http::Headers received = request->ResponseHeaders();
        if (answered)
            for (const auto& [name, value] : received.Items()) {
                std::string key = name;
                // Header names are case-insensitive in HTTP while the map is not, so names are
                // lowered once and looked up in lower case. The cast to unsigned char is needed
                // because tolower is undefined for negative values.
                for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                headers[key].push_back(value);
            }
        const auto joined = [&headers](const std::string& name) {
            // Repeated headers are joined with a comma: the values a and b give "a,b". A missing
            // header gives an empty text, which the fallbacks below test for.
            std::string out;
            if (const auto it = headers.find(name); it != headers.end())
                for (const auto& v : it->second) out += (out.empty() ? "" : ",") + v;
            return out;
        };
        const auto first = [&headers](const std::string& name) -> std::optional<std::string> {
            const auto it = headers.find(name);
            if (it == headers.end() || it->second.empty()) return std::nullopt;
            // Only the first value, because dates are read through this: an HTTP date contains a
            // comma itself, and two joined dates would not parse.
            return it->second.front();
        };
        std::string avatarId = joined("x-oss-meta-sys-avatar-id");
        // The same metadata has one name prefix in Alibaba Cloud OSS and another in Amazon S3. The
        // second is asked only when the first gave nothing, so one code path serves both storages.
        if (avatarId.empty()) avatarId = joined("x-amz-meta-sys-avatar-id");
        std::string frameId = joined("x-oss-meta-sys-avatar-frame-id");
        if (frameId.empty()) frameId = joined("x-amz-meta-sys-avatar-frame-id");
        const int64_t now = UnixSeconds();
        // The -1 asks for a value that fails the test below when the headers give no expiry.
        // Modified at 1000 with max-age=600 gives 1600.
        int64_t expiry = AvatarExpiryFromHeaders(first("last-modified"), first("cache-control"), -1);
        if (expiry < 1) {
            const auto& config = V3SDKManager::Instance().appInfo().FileServer;
            // The configured duration counts from now, not from the last modification: 600 gives
            // now + 600. A duration below 1 counts as not configured.
            if (config && config->AvatarExpireDuration >= 1) expiry = config->AvatarExpireDuration + now;
        }
        // The last resort is one day, 86400 seconds. After this line the expiry is at least 1, so
        // DownloadAvatar never takes a record written here for one without an expiry.
        if (expiry < 1) expiry = now + 86400;
        auto avatar = std::make_shared<Avatar>();
        avatar->code = answered ? static_cast<int32_t>(request->ResponseCode()) : -1;
        avatar->url = address;
        avatar->CacheExpiryTimeSec = expiry;
        avatar->Region = region;
        // The string serves as a byte container: the picture is copied byte by byte into data,
        // zero bytes included.
        const std::string body = request->Text();
        if (answered) avatar->data = Bytes(body.begin(), body.end());
        // Without the header these are empty texts and not none. The setters treat the two alike,
        // so a later change compares correctly.
        avatar->avatarId = avatarId;
        avatar->avatarFrameId = frameId;
        std::string headerText;
        for (const auto& [name, values] : headers) {
            // A cookie of the storage is a credential: named, never written.
            const std::string shown = name == "set-cookie" ? "***" : joined(name);
            headerText += (headerText.empty() ? "" : ", ") + name + "=" + shown;
        }
        Log("Download avatar finished.headers={" + headerText + "} " + avatar->ToString());
        // Only 200, 403 and 404 are written. After a 500 or without an answer the earlier file
        // stays in place.
        if (!IsBlank(characterId) && avatar->IsCanCache()) CacheAvatar(characterId, avatar);
        // The status line's text; without an answer there is none.
        const std::string status = answered ? ReasonPhrase(static_cast<int>(request->ResponseCode())) : "";
        // The flag and 2000 say that the exchange has ended, not that there is a picture. What
        // came of it is in avatar->code: 200, for example 404, or -1 without an answer.
        if (callBack) callBack(true, 2000, status, avatar);
    });
    request->Send();
}

}  // namespace Zel
