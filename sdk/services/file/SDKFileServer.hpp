#pragma once
// The client of the SDK's file services: multipart uploads of files and images (general
// files, chat images and files, character resources, log files) to services found through
// discovery, a streamed upload from a file path, the legacy Base64 image upload, downloads
// by URL, and the permanent path scheme of the file service; the character's avatar (download
// with a cache of one file per character, picture and system-avatar changes) and the profile
// picture picked on the phone.
//
// Every upload and download is independent: nothing is queued or retried here, and only
// avatars are cached.
// Results and progress of the bridge requests arrive as the native bridge delivers them
// (results on the main thread); the streamed upload reports from worker threads.
// Every callback and progress argument may be empty. Nothing throws to the caller.

#include <any>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sdk/core/Http/ZelHttpManager.hpp"
#include "sdk/core/ProfileUpload/UserProfileConfig.hpp"
#include "sdk/core/Results/Callbacks.hpp"
#include "sdk/services/file/Avatar.hpp"

namespace Zel {

class SDKFileServer {
public:
    using FileCheckType = ProfileUpload::FileCheckType;
    using FileCheckProvider = ProfileUpload::FileCheckProvider;
    using CompressType = ProfileUpload::CompressType;
    using FileUploadType = ProfileUpload::FileUploadType;
    enum class UploaderType : int { S3 = 0, Oss = 1 };
    enum class FileType : int {
        None = 0,
        ProfilePhoto = 1,
        CustomDir = 3,
        SysAvatar = 4,
        SysAvatarFrame = 5
    };
    struct Region {
        static constexpr int OVERSEA = 0;
        static constexpr int DOMESTIC = 1;
    };
    struct Type {
        static constexpr const char* AVATAR = "avatar";
        static constexpr const char* NORMAL = "normal";
    };

    using Bytes = std::vector<uint8_t>;
    using V3UploadCallBack = std::function<void(bool success, const std::optional<std::string>& message,
                                                const std::optional<std::string>& data)>;
    using V3UploadProgress = std::function<void(int64_t uploaded, int64_t length)>;
    using DownloadCallBack = std::function<void(bool success, const std::optional<std::string>& message,
                                                const std::optional<Bytes>& imageData)>;
    using V3DownloadProgress = std::function<void(int64_t uploaded, int64_t length)>;
    using UploadImageCallBack = std::function<void(bool success, const std::string& message,
                                                   const std::optional<std::string>& content)>;
    using Providers = std::optional<std::vector<FileCheckProvider>>;
    // Declared for callers outside the SDK; nothing here calls them.
    using UploadFileCallBack = std::function<void(bool success, const std::optional<std::string>& message,
                                                  const std::optional<std::string>& content)>;
    using NetWorkCallBack =
        std::function<void(bool success, const std::optional<std::string>& message, const std::any& content)>;
    using IOSFileserverCallback = std::function<void(int code, const std::optional<std::string>& message,
                                                     const std::optional<std::string>& data)>;

    static constexpr const char* JWTTokenError = "character JWTToken error!";
    static constexpr size_t ImageSizeLimit = 1048576;
    static constexpr size_t StreamChunk = 65536;

    static SDKFileServer& SharedManager();
    static SDKFileServer& Instance() { return SharedManager(); }

    static void UploadFile(const Bytes& file, V3UploadCallBack callBack,
                           const std::optional<std::string>& fileName, V3UploadProgress uploadProgress,
                           const std::optional<std::string>& dataMime, const std::optional<std::string>& env,
                           FileCheckType checkType, const std::optional<std::string>& dirPrefix,
                           const Providers& checkProviders);
    static void UploadFile(const Bytes& file, V3UploadCallBack callBack, V3UploadProgress uploadProgress,
                           const std::optional<std::string>& dataMime, const std::optional<std::string>& env,
                           FileCheckType checkType, const std::optional<std::string>& dirPrefix,
                           const Providers& checkProviders);
    // Streams the file from disk through the engine's HTTP client, waited for on a worker
    // thread: results come from that thread, progress (per chunk read) from the network thread.
    // No total time-out: only the transport's connect and stall limits end it.
    static void UploadFile(const std::string& filePath, V3UploadCallBack callBack,
                           V3UploadProgress uploadProgress, const std::optional<std::string>& dataMime,
                           const std::optional<std::string>& env, FileCheckType checkType,
                           const std::optional<std::string>& dirPrefix, const Providers& checkProviders);
    static void UploadCharacterResource(const Bytes& file, V3UploadCallBack callBack,
                                        V3UploadProgress uploadProgress,
                                        const std::optional<std::string>& dataMime,
                                        const std::optional<std::string>& dirPrefix,
                                        const Providers& checkProviders);
    static void UploadChatImage(const Bytes& file, V3UploadCallBack callBack, V3UploadProgress uploadProgress,
                                const std::optional<std::string>& dataMime, FileCheckType checkType,
                                const Providers& checkProviders, const std::optional<std::string>& customDir);
    static void UploadChatFile(const Bytes& file, const std::optional<std::string>& dataMime,
                               V3UploadCallBack callBack, V3UploadProgress uploadProgress,
                               const std::optional<std::string>& customDir, const Providers& checkProviders);
    static void UploadLogFile(const Bytes& file, V3UploadCallBack callBack,
                              const std::optional<std::string>& fileName, V3UploadProgress uploadProgress,
                              const std::optional<std::string>& dataMime,
                              const std::optional<std::string>& dirSuffix, const Providers& checkProviders,
                              const std::optional<std::vector<UploaderType>>& uploaderTypes);
    static void UploadImage(const std::optional<std::string>& imageBase64String, FileCheckType checkType,
                            const std::optional<std::string>& env, const std::optional<std::string>& dataMime,
                            const std::optional<std::string>& mfileName, UploadImageCallBack callback,
                            const std::optional<std::string>& dirPrefix);
    static void DownloadFile(const std::string& url, DownloadCallBack callBack,
                             V3DownloadProgress downloadProgress);
    static void DownloadImage(const std::string& url, DownloadCallBack callback);

    static std::string GenerateUploadPath(int region, const std::optional<std::string>& customName,
                                          const std::optional<std::string>& def);
    static std::string GenerateFilePathPrefix(int region, const std::string& type,
                                              const std::optional<std::string>& characterId,
                                              const std::optional<std::string>& def);

    // ---- avatars ----
    using AvatarPtr = std::shared_ptr<Avatar>;
    using AvatarsPtr = std::shared_ptr<Avatars>;
    using FieldList = std::vector<std::pair<std::string, std::optional<std::string>>>;
    using NetworkCallBack = std::function<void(const std::shared_ptr<Network::Http::ZelHttpResponse>&)>;

    // From the cache while fresh and of the region, else from the file service (GET, the
    // answer's status in the avatar's code; 200, 403 and 404 are cached).
    static void DownloadAvatar(const std::string& characterId, int region, OnZelFinish<AvatarPtr> callBack);
    static void UploadUserAvatar(const Bytes& file, OnZelFinish<AvatarsPtr> callBack,
                                 V3UploadProgress uploadProgress, const std::optional<std::string>& dataMime,
                                 const Providers& checkProviders);
    static void UploadSystemAvatar(const std::optional<std::string>& sysAvatar,
                                   OnZelFinish<AvatarsPtr> callBack, FileCheckType checkType,
                                   const Providers& checkProviders, V3UploadProgress progress);
    static void UploadSystemAvatarAndFrame(const std::optional<std::string>& sysAvatar,
                                           const std::optional<std::string>& sysAvatarFrame,
                                           OnZelFinish<AvatarsPtr> callBack, FileCheckType checkType,
                                           const Providers& checkProviders, V3UploadProgress progress);
    static void UploadSystemAvatarFrame(const std::optional<std::string>& sysAvatarFrame,
                                        OnZelFinish<AvatarsPtr> callBack, FileCheckType checkType,
                                        const Providers& checkProviders, V3UploadProgress progress);
    static void UploadAvatar(const Bytes& file, V3UploadCallBack callBack, V3UploadProgress uploadProgress,
                             const std::optional<std::string>& dataMime, FileCheckType checkType,
                             const Providers& checkProviders);
    static void UploadProfile(const Bytes& file, V3UploadCallBack callBack, V3UploadProgress uploadProgress,
                              const std::optional<std::string>& dataMime, FileCheckType checkType,
                              const Providers& checkProviders, const std::optional<std::string>& customDir);
    static void UploadAvatarWithNewNetwork(const std::string& routeUrl, const std::optional<Bytes>& file,
                                           const std::optional<std::string>& dataMime,
                                           const FieldList& fields, const FieldList& headers,
                                           NetworkCallBack callback, V3UploadProgress uploadProgress,
                                           V3DownloadProgress downloadProgress);

    // ---- the avatar cache: one file per character ----
    // "<temporary cache path>/ZelAvatarCacheNew/<application identifier>/<character id>"; ""
    // for a blank id or one that is not a single path component.
    static std::string AvatarCachePath(const std::string& characterId);
    static bool CacheAvatar(const std::string& characterId, const std::shared_ptr<Avatar>& avatar);
    static std::shared_ptr<Avatar> LoadCachedAvatar(const std::string& characterId);
    static bool RemoveCacheAvatar(const std::string& characterId);
    // Stores the cached avatar again when onUpdate answers true; true also when none is cached.
    static bool UpdateAvatarCache(const std::string& characterId,
                                  const OnUpdate<const std::shared_ptr<Avatar>&>& onUpdate);

    // ---- the profile picture picked on the phone (Android) ----
    enum class SDKFileProfileStatus : int {
        LOCAL_SUCCESS = 1,
        CANCEL = 2,
        ERROR = 3,
        ERROR_COMPRESS = 4,  // never reported by the SDK
        UPLOAD_SUCCESS = 5,
        UPLOAD_ERROR = 6,
        IMAGE_TOO_LARGE = 7
    };
    using UserProfileConfig = ProfileUpload::UserProfileConfig;
    using GetProfileUploadCallBack =
        std::function<void(SDKFileProfileStatus status, const std::optional<std::string>& message,
                           const std::optional<std::string>& data)>;
    using ProfileUploadProgress = std::function<void(int64_t uploaded, int64_t length)>;
    using GetImageCallback = std::function<void(const std::optional<std::string>& imageBase64String)>;

    // Starts the phone's picker; the picked picture is uploaded as the character's avatar
    // when the settings ask for it. Refusals are reported at once on the calling thread,
    // the picker's and the upload's outcomes on the main thread, progress on the thread
    // that measures it. One request at a time for the whole process: a new one replaces the
    // callbacks and settings, and a late answer of an earlier picker reaches the newest.
    void GetUserProfile(const std::shared_ptr<UserProfileConfig>& userProfileConfig,
                        GetProfileUploadCallBack callBack, ProfileUploadProgress profileUploadProgress);
    static void SelectUserAvatar(const std::shared_ptr<UserProfileConfig>& userProfileConfig,
                                 GetProfileUploadCallBack callBack,
                                 ProfileUploadProgress profileUploadProgress);
    static void SelectUserProfile(const std::shared_ptr<UserProfileConfig>& userProfileConfig,
                                  GetProfileUploadCallBack callBack,
                                  ProfileUploadProgress profileUploadProgress);
    // The album; the picture goes to the named receiver (scene object and method), not here.
    void OriginAndroidAlbum(const std::string& objectName, const std::string& methodName);
    static void InvokeAndroidAlbum(const std::string& objectName, const std::string& methodName);
    void OriginAndroidAlbumWithoutCompress(const std::string& objectName, const std::string& methodName);
    static void InvokeAndroidAlbumWithoutCompress(const std::string& objectName,
                                                  const std::string& methodName);
    // Keeps a non-null hook; nothing here calls it.
    void OriginImageSelectView(GetImageCallback callBack);
    // Uploads the picture file at `uri` (an absolute path) with the stored settings.
    static void SendImage2Server(const std::string& uri);
    // The reports of the current request.
    void CallBackUserProfileError(const std::optional<std::string>& errorMessage);
    void CallBackUserProfileCancel(const std::optional<std::string>& cancelMessage);
    void CallBackUserProfileLocalSuccess(const std::optional<std::string>& successInfo,
                                         const std::optional<std::string>& localUri);
    void CallBackUserProfileUploadError(const std::optional<std::string>& errorMessage);
    void CallBackUserProfileUploadSuccess(const std::optional<std::string>& successInfo,
                                          const std::optional<std::string>& data);
    void CallBackProfileUploadProgress(int64_t uploaded, int64_t length);
    // The other platform's picker answers here: code 1 picked (message {"image_uri": path}),
    // 2 cancelled, 7 too large, any other failed. Nothing calls it on Android.
    static void IOS_Native_Callback(int code, const std::optional<std::string>& message,
                                    const std::optional<std::string>& data);
    // Forgets the stored request, settings and activity.
    static void ResetProfileForTests();

    // ---- pieces of the wire form (exposed for tests) ----
    static std::string CheckTypeName(FileCheckType checkType);
    // Lower-case enumerator names joined by ","; "" for none.
    static std::string Checker(const Providers& providers);
    static std::string Uploader(const std::optional<std::vector<UploaderType>>& uploaders);
    // "image.jpeg" when the MIME type holds "jpeg", else "image.png".
    static std::string ImageFileName(const std::optional<std::string>& dataMime);
    // The bridge's User-Agent: "Zel/" of the HTTP package's text becomes "ZelNetwork/".
    static std::string NetworkUserAgent(const std::string& packageAgent);
    static std::string PackageUserAgent();

private:
    SDKFileServer();
    GetImageCallback m_getImageCallback;
};

}  // namespace Zel
