#pragma once
// The local user table: every channel sign-in that led to a successful authorisation, one
// row per (platform, channel user id), kept as "KVO_USER_TABLE.xml" in the app's persistent
// data folder. Every operation reads the file again; every write replaces the whole file
// atomically. The channel credential is stored sealed with a device-bound key of the
// protected key store; rows written with the plain Base64 form still read back.
// Main thread only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sdk/core/Types/SDKAuthChannelUserInfo.hpp"

namespace pugi {
class xml_node;
}

namespace Zel {

class SdkUserTable {
public:
    static constexpr const char* RootName = "root";
    static constexpr const char* ItemName = "info";
    static constexpr const char* XmlLoginType = "login_type";
    static constexpr const char* XmlLoginTimestamp = "login_timestamp";
    static constexpr const char* XmlToken = "token";
    static constexpr const char* XmlUserId = "user_id";
    static constexpr const char* XmlEmail = "email";
    static constexpr const char* XmlAvatarURL = "avatar_url";
    static constexpr const char* XmlExtra = "extra";
    static constexpr const char* XmlUserName = "user_name";
    static constexpr const char* XmlFirstName = "first_name";
    static constexpr const char* XmlLastName = "last_name";
    static constexpr const char* FileName = "/KVO_USER_TABLE.xml";

    // The one instance; the first call creates the file when it is missing.
    static SdkUserTable& Ins();

    // Replaces the row of the same identity, else adds one.
    void UpdateInfo(const SDKAuthChannelUserInfo* channelUserInfo);
    void UpdateInfo(const std::shared_ptr<SDKAuthChannelUserInfo>& channelUserInfo) {
        UpdateInfo(channelUserInfo.get());
    }
    // All rows, greatest LoginTimeStamp first; nothing when the file does not exist or
    // cannot be read.
    std::optional<std::vector<SDKAuthChannelUserInfo>> GetInfo();
    std::optional<SDKAuthChannelUserInfo> GetLastInfo();
    void AddInfo(const SDKAuthChannelUserInfo& channelUserInfo);
    void ModifyInfo(const SDKAuthChannelUserInfo& channelUserInfo);
    void DeleteInfo(const SDKAuthChannelUserInfo& channelUserInfo);
    // Writes the ten row attributes onto an element, replacing existing values.
    static void SetAuthElement(pugi::xml_node element, const SDKAuthChannelUserInfo& info);

    const std::string& Path() const { return m_path; }
    // A new process (for tests): the next Ins() takes the current data folder.
    static void ResetForTests();

private:
    explicit SdkUserTable(std::string path);
    bool Exists() const;

    std::string m_path;
};

}  // namespace Zel
