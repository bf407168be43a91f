/*
 * Plain setting records: UserProfileConfig holds a shared ProfileFileConfig, which in turn may
 * hold a shared ProfileFileTailor. Setters store what they are given without checking it, and
 * nothing here is locked. ToJson covers the file configuration and its tailor; the settings kept
 * directly in UserProfileConfig are not part of that JSON.
 */
#pragma once
// The settings the game hands to the file server's profile-picture flow.

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace Zel::ProfileUpload {

// ToJson writes the numbers of this enumeration and of FileUploadType, so renumbering either
// changes what the picker receives.
enum class CompressType : int { NoCompress = 0, Compress = 1 };
enum class FileUploadType : int { NoUpload = 0, Upload = 1 };
enum class FileCheckType : int { NoCheck = 0, WeakCheck = 1, StrongCheck = 2 };
enum class FileCheckProvider : int { Google = 0, Aliyun = 1 };

// Public fields, each with a property of its name in upper camel case (the property's name
// hides the enumeration's inside the record, hence the qualified types).
struct ProfileFileTailor {
    // The defaults apply once a tailor object exists; a configuration without one sends null, not
    // these values.
    std::string type = "circle";
    int width = 128;
    int quality = 80;
    int size = 51200;

    const std::string& Type() const { return type; }
    void SetType(std::string value) { type = std::move(value); }
    int Width() const { return width; }
    void SetWidth(int value) { width = value; }
    int Quality() const { return quality; }
    void SetQuality(int value) { quality = value; }
    int Size() const { return size; }
    void SetSize(int value) { size = value; }
};

struct ProfileFileConfig {
    ProfileUpload::CompressType compressType = ProfileUpload::CompressType::Compress;
    FileUploadType uploadType = FileUploadType::Upload;
    std::optional<std::string> authorities;
    // Set by default, unlike authorities; storing nullopt makes ToJson write null for it.
    std::optional<std::string> mime = "image/jpeg";
    // Null until set. The pointer is shared, so a change made through another holder shows up in
    // the next ToJson.
    std::shared_ptr<ProfileFileTailor> tailor;

    ProfileUpload::CompressType CompressType() const { return compressType; }
    void SetCompressType(ProfileUpload::CompressType value) { compressType = value; }
    FileUploadType UploadType() const { return uploadType; }
    void SetUploadType(FileUploadType value) { uploadType = value; }
    const std::optional<std::string>& Authorities() const { return authorities; }
    void SetAuthorities(std::optional<std::string> value) { authorities = std::move(value); }
    const std::optional<std::string>& Mime() const { return mime; }
    void SetMime(std::optional<std::string> value) { mime = std::move(value); }
    const std::shared_ptr<ProfileFileTailor>& Tailor() const { return tailor; }
    void SetTailor(std::shared_ptr<ProfileFileTailor> value) { tailor = std::move(value); }

    // The form handed to the picker: members named after the fields, enumerations as
    // numbers; an absent text or tailor as null.
    nlohmann::ordered_json ToJson() const;
};

class UserProfileConfig {
public:
    // Getters that return a reference show the live member: a later setter call changes what the
    // reference reads, so copy the value to keep it.
    FileCheckType CheckType() const { return checkType; }
    void SetCheckType(FileCheckType value) { checkType = value; }
    const std::string& DirPrefix() const { return dirPrefix; }
    void SetDirPrefix(std::string value) { dirPrefix = std::move(value); }
    const std::optional<std::string>& AndroidMainActivityFullName() const {
        return androidMainActivityFullName;
    }
    void SetAndroidMainActivityFullName(std::optional<std::string> value) {
        androidMainActivityFullName = std::move(value);
    }
    // Null until SetFileConfig is called, so test it before use. Copying a UserProfileConfig
    // copies the pointer, and both copies then share one file configuration.
    const std::shared_ptr<ProfileFileConfig>& FileConfig() const { return _fileConfig; }
    void SetFileConfig(std::shared_ptr<ProfileFileConfig> value) { _fileConfig = std::move(value); }
    const std::vector<FileCheckProvider>& CheckProviderList() const { return providers; }
    void SetCheckProviderList(std::vector<FileCheckProvider> value) { providers = std::move(value); }
    std::optional<std::string> CustomDir;

private:
    // A new object asks for no check and has an empty provider list.
    FileCheckType checkType = FileCheckType::NoCheck;
    std::string dirPrefix;
    std::optional<std::string> androidMainActivityFullName;
    std::shared_ptr<ProfileFileConfig> _fileConfig;
    std::vector<FileCheckProvider> providers;
};

}  // namespace Zel::ProfileUpload
