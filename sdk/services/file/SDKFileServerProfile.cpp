// The profile picture picked on the phone: the settings handed to the maker's Android
// profile library, the listener it answers, the status reports to the game and the upload of
// the picked picture as the character's avatar; the album entries.
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>

#include "engine/File/PathSafety.hpp"
#include "engine/Java/JavaBridge.hpp"
#include "engine/Log.hpp"
#include "engine/Text/Format.hpp"
#include "sdk/core/Results/TextForm.hpp"
#include "sdk/core/Threading/ThreadManager.hpp"
#include "sdk/core/Utils/LogUtil.hpp"
#include "sdk/services/file/FileAnswers.hpp"
#include "sdk/services/file/SDKFileServer.hpp"

namespace Zel {

// The SDK's side of the Java interface the profile library calls back.
class ZelAndroidProfileListener final : public Engine::JavaProxy {
public:
    static constexpr const char* JavaInterface = "com.kvo.zel.sdkfileserver.profile.GetProfileInterface";
    ZelAndroidProfileListener();
};

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using Status = SDKFileServer::SDKFileProfileStatus;
using Text = std::optional<std::string>;

constexpr const char* kProfileClass = "com.kvo.zel.sdkfileserver.profile.KvoProfileActivity";
constexpr const char* kAlbumClass = "com.kvo.kvoalbum.KvoAlbum";

void Log(const std::string& message) {
    if (auto* log = Utils::LogUtil::I()) log->Log(message, "SDKFileServer");
}

// One request's state for the whole process; the listener reads it on the Java thread.
struct ProfileState {
    std::mutex mutex;
    SDKFileServer::GetProfileUploadCallBack callBack;
    SDKFileServer::ProfileUploadProgress progress;
    std::shared_ptr<SDKFileServer::UserProfileConfig> config;
    std::shared_ptr<ProfileUpload::ProfileFileConfig> fileConfig;
    std::shared_ptr<ZelAndroidProfileListener> listener;
    std::shared_ptr<Engine::JavaObject> activity;
};

ProfileState& Profile() {
    static ProfileState* state = new ProfileState();
    return *state;
}

// The settings an upload of a picked picture takes from the stored request.
struct UploadSettings {
    Text mime;
    ProfileUpload::FileCheckType checkType = ProfileUpload::FileCheckType::NoCheck;
    std::vector<ProfileUpload::FileCheckProvider> providers;
    bool stored = false;  // settings with a FileConfig exist
    bool upload = false;  // and they ask for the upload
};

UploadSettings StoredSettings() {
    std::lock_guard lock(Profile().mutex);
    UploadSettings out;
    if (Profile().config) {
        out.checkType = Profile().config->CheckType();
        out.providers = Profile().config->CheckProviderList();
    }
    if (Profile().config && Profile().fileConfig) {
        out.stored = true;
        out.mime = Profile().fileConfig->mime;
        out.upload = Profile().fileConfig->uploadType == ProfileUpload::FileUploadType::Upload;
    }
    return out;
}

Json TextValue(const Text& text) { return text ? Json(*text) : Json(nullptr); }
std::string Wrapped(const char* key, const Text& text) { return Json{{key, TextValue(text)}}.dump(); }
bool StartsWithBrace(const Text& text) { return text && text->starts_with("{"); }

void Report(Status status, const Text& message, const Text& data) {
    SDKFileServer::GetProfileUploadCallBack callBack;
    {
        std::lock_guard lock(Profile().mutex);
        callBack = Profile().callBack;
    }
    if (callBack) callBack(status, message, data);
}

void ReportError(const Text& m) { Report(Status::ERROR, StartsWithBrace(m) ? m : Wrapped("err", m), ""); }
void ReportCancel(const Text& m) {
    Report(Status::CANCEL, StartsWithBrace(m) ? m : Wrapped("cancel", m), "");
}
void ReportTooLarge(const Text& m) {
    Report(Status::IMAGE_TOO_LARGE, StartsWithBrace(m) ? m : Wrapped("error", m), "");
}
void ReportLocalSuccess(const Text& info, const Text& localUri) {
    Report(Status::LOCAL_SUCCESS, Wrapped("success", info), Wrapped("local_uri", localUri));
}
void ReportUploadError(const Text& m) { Report(Status::UPLOAD_ERROR, Wrapped("err", m), ""); }
void ReportUploadSuccess(const Text& info, const Text& data) {
    Report(Status::UPLOAD_SUCCESS, Wrapped("success", info),
           StartsWithBrace(data) ? data : Wrapped("upload", data));
}
void ReportProgress(int64_t uploaded, int64_t length) {
    SDKFileServer::ProfileUploadProgress progress;
    {
        std::lock_guard lock(Profile().mutex);
        progress = Profile().progress;
    }
    if (progress) progress(uploaded, length);
}

// The log and report texts of the two ways a picture gets uploaded.
struct AnswerTexts {
    const char* failed;     // the upload did not succeed
    const char* otherCode;  // {0}: the answer's code
    const char* noCodeLog;  // {0}: the answer
    const char* noCodeReport;
    const char* parseLog;  // {0}: the failure
    const char* parseReport;
    bool parsedAnswer;  // the no-code texts show the answer as parsed, else as received
};
constexpr AnswerTexts kPickedTexts = {"SDKFS...LocalImageCallBack UploadFile !success",
                                      "SDKFS...LocalImageCallBack UploadFile resCode != 200, = {0}",
                                      "SDKFS...LocalImageCallBack UploadFile NONE response code. data={0}",
                                      "NONE response code.data {0}",
                                      "SDKFS...LocalImageCallBack UploadFile ex = {0}",
                                      "parse error {0}",
                                      false};
constexpr AnswerTexts kFileTexts = {"SDKFS...SendImage2Server UploadProfile !success",
                                    "SDKFS...SendImage2Server UploadProfile resCode != 200, = {0}",
                                    "SDKFS...SendImage2Server UploadProfile NONE response code = {0}",
                                    "NONE response code {0}",
                                    "SDKFS...SendImage2Server UploadProfile ex = {0}",
                                    "parse error {0}",
                                    true};

// The upload's answer as a report: "code" 200 gives the "result", another code the answer's
// "message", and an answer that cannot be read an upload error saying why.
void ReportUploadAnswer(const AnswerTexts& texts, bool success, const Text& message, const Text& data) {
    if (!success) {
        Log(texts.failed);
        return ReportUploadError(message);
    }
    std::string problem;
    // In the answer's member order: the result is passed on as text.
    const nlohmann::ordered_json answer = FileAnswers::ParseOrdered(data.value_or(""));
    if (answer.is_discarded()) {
        problem = "the answer is not JSON";
    } else if (!answer.is_object()) {
        problem = "the answer is not a JSON object";
    } else if (!answer.contains("code")) {
        const std::string shown = texts.parsedAnswer ? answer.dump() : data.value_or("");
        Log(Engine::Format(texts.noCodeLog, FileAnswers::ForLog(shown)));
        return ReportUploadError(Engine::Format(texts.noCodeReport, shown));
    } else if (!answer["code"].is_number_integer()) {
        problem = "code is not an integer";
    } else if (answer["code"].get<int64_t>() == 200) {
        if (answer.contains("result")) return ReportUploadSuccess(message, answer["result"].dump());
        problem = "the answer has no result";
    } else {
        Log(Engine::Format(texts.otherCode, answer["code"].dump()));
        if (const auto it = answer.find("message"); it != answer.end())
            return ReportUploadError(it->is_string() ? it->get<std::string>() : it->dump());
        problem = "the answer has no message";
    }
    Log(Engine::Format(texts.parseLog, problem));
    ReportUploadError(Engine::Format(texts.parseReport, problem));
}

// Uploads the picture as the avatar; runs on the main thread, where the SDK's service
// addresses and tokens live.
void UploadPicture(const SDKFileServer::Bytes& bytes, const UploadSettings& settings,
                   const AnswerTexts& texts) {
    SDKFileServer::UploadAvatar(
        bytes,
        [&texts](bool success, const Text& message, const Text& data) {
            ReportUploadAnswer(texts, success, message, data);
        },
        ReportProgress, settings.mime, settings.checkType, settings.providers);
}

// The bytes in the "Buffer" member of the picker's object: a Java array of byte values.
std::optional<SDKFileServer::Bytes> PickedBytes(const Engine::JavaValue& bytesObj) {
    const auto* ref = std::get_if<Engine::JavaRef>(&bytesObj);
    if (!ref) return std::nullopt;
    Engine::JavaObject holder(*ref);
    const Engine::JavaValue buffer = holder.FieldValue("Buffer");
    const auto* values = std::get_if<std::vector<int32_t>>(&buffer);
    if (!values || values->empty()) return std::nullopt;
    SDKFileServer::Bytes out;
    out.reserve(values->size());
    for (int32_t v : *values) {
        if (v < -128 || v > 127) throw std::runtime_error("Buffer holds a value that is not a byte");
        out.push_back(static_cast<uint8_t>(v));
    }
    return out;
}

// The Android thread: report the outcome on the main thread, then upload a picked picture.
void OnLocalImage(const std::vector<Engine::JavaValue>& args) {
    try {
        const int32_t code = Engine::JavaDetail::FromJava<int32_t>("code", args.at(0));
        const Text msg = Engine::JavaDetail::FromJava<Text>("msg", args.at(1));
        const Engine::JavaValue bytesObj = args.size() > 2 ? args[2] : Engine::JavaValue{};
        Log(Engine::Format("SDKFS...LocalImageCallBack code {0} , msg {1}", code, msg.value_or("")));
        ThreadManager::RunInMainThread([code, msg] {
            if (code == 1)
                ReportLocalSuccess(msg, "");
            else if (code == 2)
                ReportCancel(msg);
            else
                ReportError(msg);
        });
        if (code != 1) return;
        const UploadSettings settings = StoredSettings();
        if (!settings.stored || !settings.upload)
            return Log("SDKFS...LocalImageCallBack file config null, return");
        auto bytes = PickedBytes(bytesObj);
        if (!bytes) return Log("SDKFS...LocalImageCallBack buffer is null, return");
        Log("SDKFS...LocalImageCallBack do UploadProfile.size=" + std::to_string(bytes->size()));
        ThreadManager::RunInMainThread(
            [bytes = std::move(*bytes), settings] { UploadPicture(bytes, settings, kPickedTexts); });
    } catch (const std::exception& e) {
        Log(Engine::Format("SDKFS...LocalImageCallBack ex {0}", e.what()));
    }
}

// The running activity: the one found before, else the static "currentActivity" of the
// named class. Null when there is none.
std::shared_ptr<Engine::JavaObject> MainActivity(const std::string& className) {
    {
        std::lock_guard lock(Profile().mutex);
        if (Profile().activity) return Profile().activity;
    }
    try {
        Engine::JavaClass cls(className);
        auto activity =
            std::make_shared<Engine::JavaObject>(cls.GetStatic<Engine::JavaObject>("currentActivity"));
        if (activity->IsNull()) return nullptr;
        std::lock_guard lock(Profile().mutex);
        Profile().activity = activity;
        return activity;
    } catch (const std::exception& e) {
        Engine::Log::Error(std::string("SDKFS...GetMainActivity ex:") + e.what());
        return nullptr;
    }
}

// An absolute path of a file, without "." or ".." parts, as the picker hands back.
bool IsPicturePath(const std::string& path) {
    if (!path.starts_with("/")) return false;
    const auto normal = Engine::PathSafety::NormalizeRelativePath(std::string_view(path).substr(1));
    return normal && "/" + *normal == path;
}

std::optional<SDKFileServer::Bytes> ReadPicture(const std::string& path, std::string& error) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        error = "not a file: " + path;
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    const auto size = fs::file_size(path, ec);
    if (!in || ec) {
        error = "cannot open " + path;
        return std::nullopt;
    }
    SDKFileServer::Bytes bytes(static_cast<size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (static_cast<uintmax_t>(in.gcount()) != size) {
        error = "short read of " + path;
        return std::nullopt;
    }
    return bytes;
}

}  // namespace

ZelAndroidProfileListener::ZelAndroidProfileListener() : Engine::JavaProxy(JavaInterface) {
    On("LocalImageCallBack", [](const std::vector<Engine::JavaValue>& args) -> Engine::JavaValue {
        OnLocalImage(args);
        return std::monostate{};
    });
}

void SDKFileServer::GetUserProfile(const std::shared_ptr<UserProfileConfig>& userProfileConfig,
                                   GetProfileUploadCallBack callBack,
                                   ProfileUploadProgress profileUploadProgress) {
    SelectUserProfile(userProfileConfig, std::move(callBack), std::move(profileUploadProgress));
}

void SDKFileServer::SelectUserAvatar(const std::shared_ptr<UserProfileConfig>& userProfileConfig,
                                     GetProfileUploadCallBack callBack,
                                     ProfileUploadProgress profileUploadProgress) {
    SelectUserProfile(userProfileConfig, std::move(callBack), std::move(profileUploadProgress));
}

void SDKFileServer::SelectUserProfile(const std::shared_ptr<UserProfileConfig>& userProfileConfig,
                                      GetProfileUploadCallBack callBack,
                                      ProfileUploadProgress profileUploadProgress) {
    Log("GetUserProfile");
    if (!callBack) return Log("GetUserProfile callBack is null, return");
    {
        std::lock_guard lock(Profile().mutex);
        Profile().callBack = std::move(callBack);
        Profile().progress = std::move(profileUploadProgress);
    }
    if (!userProfileConfig) return ReportError("userProfileConfig is null");
    const auto fileConfig = userProfileConfig->FileConfig();
    if (!fileConfig) return ReportError("userProfileConfig.FileConfig is null");
    {
        std::lock_guard lock(Profile().mutex);
        Profile().config = userProfileConfig;
    }
    const std::string activityClass = userProfileConfig->AndroidMainActivityFullName().value_or("");
    if (activityClass.empty()) return ReportError("android must has MainActivityFullName");
    const auto activity = MainActivity(activityClass);
    if (!activity) return ReportError("Main Activity not found at " + activityClass);
    try {
        auto listener = std::make_shared<ZelAndroidProfileListener>();
        {
            std::lock_guard lock(Profile().mutex);
            Profile().fileConfig = fileConfig;
            Profile().listener = listener;
        }
        const std::string settings = fileConfig->ToJson().dump();
        Engine::JavaClass profile(kProfileClass);
        profile.CallStatic<void>("setProfileInterface", std::shared_ptr<Engine::JavaProxy>(listener));
        profile.CallStatic<void>("FetchProfile", *activity, settings);
    } catch (const std::exception& e) {
        Log(Engine::Format("SDKFS...LoadAndroidProfile ex:{0}", e.what()));
        ReportError(Engine::Format("call exception as:{0}", e.what()));
    }
}

void SDKFileServer::OriginAndroidAlbum(const std::string& objectName, const std::string& methodName) {
    InvokeAndroidAlbum(objectName, methodName);
}

void SDKFileServer::InvokeAndroidAlbum(const std::string& objectName, const std::string& methodName) {
    Log("SDKFS...InvokeAndroidAlbum.methodName=" + methodName + " objectName=" + objectName);
    try {
        Engine::JavaClass(kAlbumClass).CallStatic<void>("OpenAlbum", objectName, methodName);
    } catch (const std::exception& e) {
        Log(std::string("Exception invoke android album.e=") + e.what());
    }
}

void SDKFileServer::OriginAndroidAlbumWithoutCompress(const std::string& objectName,
                                                      const std::string& methodName) {
    InvokeAndroidAlbumWithoutCompress(objectName, methodName);
}

void SDKFileServer::InvokeAndroidAlbumWithoutCompress(const std::string& objectName,
                                                      const std::string& methodName) {
    Log("SDKFS...OriginAndroidAlbumWithoutCompress");
    try {
        Engine::JavaClass(kAlbumClass).CallStatic<void>("OpenAlbumWithoutCompress", objectName, methodName);
    } catch (const std::exception& e) {
        Log(std::string("Exception invoke android album without compress.e=") + e.what());
    }
}

void SDKFileServer::OriginImageSelectView(GetImageCallback callBack) {
    if (callBack) m_getImageCallback = std::move(callBack);
}

void SDKFileServer::SendImage2Server(const std::string& uri) {
    if (uri.empty()) return Log("SDKFS...SendImage2Server uri is invalid.");
    Log("SDKFS...SendImage2Server uri:" + uri);
    std::string error;
    std::optional<Bytes> bytes;
    // The path comes from the picker: it names a file, it does not climb about.
    if (!IsPicturePath(uri))
        error = "not an absolute file path: " + uri;
    else
        bytes = ReadPicture(uri, error);
    if (!bytes) {
        Log("SDKFS...SendImage2Server read failed: " + error);
        return ReportUploadError(error);
    }
    Log("SDKFS...SendImage2Server do UploadProfile");
    UploadPicture(*bytes, StoredSettings(), kFileTexts);
}

void SDKFileServer::CallBackUserProfileError(const std::optional<std::string>& errorMessage) {
    ReportError(errorMessage);
}
void SDKFileServer::CallBackUserProfileCancel(const std::optional<std::string>& cancelMessage) {
    ReportCancel(cancelMessage);
}
void SDKFileServer::CallBackUserProfileLocalSuccess(const std::optional<std::string>& successInfo,
                                                    const std::optional<std::string>& localUri) {
    ReportLocalSuccess(successInfo, localUri);
}
void SDKFileServer::CallBackUserProfileUploadError(const std::optional<std::string>& errorMessage) {
    ReportUploadError(errorMessage);
}
void SDKFileServer::CallBackUserProfileUploadSuccess(const std::optional<std::string>& successInfo,
                                                     const std::optional<std::string>& data) {
    ReportUploadSuccess(successInfo, data);
}
void SDKFileServer::CallBackProfileUploadProgress(int64_t uploaded, int64_t length) {
    ReportProgress(uploaded, length);
}

void SDKFileServer::IOS_Native_Callback(int code, const std::optional<std::string>& message,
                                        const std::optional<std::string>&) {
    try {
        Log(Engine::Format("SDKFS...IOS_Native_Callback code: {0} message: {1}", code,
                           FileAnswers::ForLog(message.value_or(""))));
        const Json answer = FileAnswers::Parse(message.value_or(""));
        if (code == 1) {
            const auto uri = answer.is_object() ? answer.find("image_uri") : answer.end();
            if (!answer.is_object() || uri == answer.end() || !uri->is_string())
                throw std::runtime_error("the message holds no image_uri");
            const std::string path = uri->get<std::string>();
            ThreadManager::RunInMainThread([message, path] {
                ReportLocalSuccess(message, path);
                Log("SDKFS...IOS_Native_Callback SendImage2Server");
                SendImage2Server(path);
            });
            return;
        }
        ThreadManager::RunInMainThread([code, message] {
            if (code == 2)
                ReportCancel(message);
            else if (code == 7)
                ReportTooLarge(message);
            else
                ReportError(message);
        });
    } catch (const std::exception& e) {
        Log(Engine::Format("SDKFS...IOS_Native_Callback ex: {0}", e.what()));
    }
}

void SDKFileServer::ResetProfileForTests() {
    std::lock_guard lock(Profile().mutex);
    Profile().callBack = nullptr;
    Profile().progress = nullptr;
    Profile().config.reset();
    Profile().fileConfig.reset();
    Profile().listener.reset();
    Profile().activity.reset();
}

}  // namespace Zel
