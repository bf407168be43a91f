#include "sdk/login/SdkUserTable.hpp"

#include <algorithm>
#include <filesystem>
#include <pugixml.hpp>
#include <sstream>

#include "engine/Application.hpp"
#include "engine/Crypto/AesGcm.hpp"
#include "engine/File/AtomicFile.hpp"
#include "engine/MainThread.hpp"
#include "engine/ProtectedStorage.hpp"
#include "engine/Text/Base64.hpp"
#include "engine/Text/StrictNumber.hpp"
#include "sdk/core/Utils/LogUtil.hpp"

namespace Zel {
namespace {

constexpr const char* kTag = "SdkUserTable";
// The device-bound key of the sealed credentials, kept in the protected key store.
constexpr const char* kKeyName = "ZelUserTableTokenKey";
// Sealed credential (Engine::AesGcm): magic, nonce, ciphertext, tag.
constexpr std::string_view kSealMagic = "ZUT1";

std::unique_ptr<SdkUserTable>& Slot() {
    static std::unique_ptr<SdkUserTable> slot;
    return slot;
}

void Log(const std::string& text) {
    if (auto* log = Utils::LogUtil::I()) log->Log(text, kTag);
}

std::string Bytes(std::span<const uint8_t> data) { return std::string(data.begin(), data.end()); }
std::span<const uint8_t> Span(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// The key, created on first use. Nothing when the key store cannot keep one.
std::optional<std::string> DeviceKey(bool create) {
    if (auto stored = Engine::ProtectedStorage::Get(kKeyName)) {
        auto key = Engine::Base64::Decode(*stored);
        if (key && key->size() == Engine::AesGcm::KeyBytes) return Bytes(*key);
    }
    if (!create) return std::nullopt;
    auto key = Engine::AesGcm::NewKey();
    if (!key || !Engine::ProtectedStorage::Set(kKeyName, Engine::Base64::Encode(Span(*key))))
        return std::nullopt;
    return key;
}

// The attribute text of a credential: Base64 of the sealed form; "" when no key can be had
// (logged): the credential is not kept rather than kept in the clear.
std::string SealToken(const std::string& token) {
    if (token.empty()) return "";
    if (auto key = DeviceKey(true)) {
        if (auto sealed = Engine::AesGcm::Seal(*key, token, kSealMagic))
            return Engine::Base64::Encode(Span(*sealed));
    }
    Log("Protected key store unavailable, token not kept.");
    return "";
}

std::string OpenToken(std::string_view attribute) {
    auto bytes = Engine::Base64::Decode(attribute);
    if (!bytes) return "";
    std::string raw = Bytes(*bytes);
    if (Engine::AesGcm::LooksSealed(raw, kSealMagic)) {
        if (auto key = DeviceKey(false)) {
            if (auto plain = Engine::AesGcm::Open(*key, raw, kSealMagic)) return *plain;
        }
        // Sealed on another device or with a lost key: no credential rather than cipher bytes.
        Log("Sealed token cannot be opened on this device.");
        return "";
    }
    // A table written before sealing holds the plain credential.
    return raw;
}

void SaveDocument(const std::string& path, const pugi::xml_document& doc) {
    std::ostringstream out;
    doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    Engine::AtomicWriteOptions options;
    options.mode = 0600;
    const std::string failure = Engine::WriteFileAtomic(path, out.str(), options);
    if (!failure.empty()) Log("Save KVO_USER_TABLE.xml failed." + failure);
}

// A table that does not parse, or whose root is not ours, is put aside (one copy kept for a
// look later) and replaced by an empty one, so new sign-ins are kept again.
bool LoadDocument(const std::string& path, pugi::xml_document& doc) {
    const pugi::xml_parse_result parsed =
        doc.load_file(path.c_str(), pugi::parse_default, pugi::encoding_auto);
    if (parsed && doc.document_element() &&
        std::string_view(doc.document_element().name()) == SdkUserTable::RootName)
        return true;
    Log("KVO_USER_TABLE.xml is damaged, kept aside and replaced by an empty table. " +
        std::string(parsed ? "unexpected root" : parsed.description()));
    doc.reset();
    doc.append_child(SdkUserTable::RootName);
    std::error_code ec;
    std::filesystem::rename(path, path + ".damaged", ec);
    SaveDocument(path, doc);
    return false;
}

// The row's identity: its platform and decoded user id; nothing when either is unreadable.
std::optional<std::pair<int32_t, std::string>> Identity(const pugi::xml_node& row) {
    const auto type = Engine::ParseStrictInt64(row.attribute(SdkUserTable::XmlLoginType).as_string());
    const auto id = Engine::Base64::Decode(row.attribute(SdkUserTable::XmlUserId).as_string());
    if (!type || *type < INT32_MIN || *type > INT32_MAX || !id) return std::nullopt;
    return std::make_pair(static_cast<int32_t>(*type), Bytes(*id));
}

pugi::xml_node FindRow(const pugi::xml_node& root, const SDKAuthChannelUserInfo& info) {
    for (pugi::xml_node row = root.first_child(); row; row = row.next_sibling()) {
        if (row.type() != pugi::node_element) continue;
        const auto identity = Identity(row);
        if (identity && identity->first == info.LoginType && identity->second == info.UserId.value_or(""))
            return row;
    }
    return {};
}

void Put(pugi::xml_node& element, const char* name, const std::string& value) {
    pugi::xml_attribute attribute = element.attribute(name);
    if (!attribute) attribute = element.append_attribute(name);
    attribute.set_value(value.c_str());
}

}  // namespace

SdkUserTable::SdkUserTable(std::string path) : m_path(std::move(path)) {}

SdkUserTable& SdkUserTable::Ins() {
    QVN_ASSERT_MAIN_THREAD();
    auto& slot = Slot();
    if (!slot) {
        slot.reset(new SdkUserTable(Engine::Application::PersistentDataPath() + FileName));
        Engine::RemoveAtomicLeftovers(slot->m_path);
        if (!slot->Exists()) {
            Log("Create SdkUserTable");
            std::error_code ec;
            std::filesystem::create_directories(std::filesystem::path(slot->m_path).parent_path(), ec);
            pugi::xml_document doc;
            doc.append_child(RootName);
            SaveDocument(slot->m_path, doc);
        }
    }
    return *slot;
}

void SdkUserTable::ResetForTests() { Slot().reset(); }

bool SdkUserTable::Exists() const {
    std::error_code ec;
    return std::filesystem::is_regular_file(m_path, ec);
}

void SdkUserTable::UpdateInfo(const SDKAuthChannelUserInfo* channelUserInfo) {
    if (!Exists()) {
        Log("UpdateInfo...KVO_USER_TABLE.xml doesn't exist");
        return;
    }
    if (!channelUserInfo) {
        Log("null authUserInfo");
        return;
    }
    const auto rows = GetInfo();
    const bool known =
        rows && std::any_of(rows->begin(), rows->end(), [&](const SDKAuthChannelUserInfo& row) {
            return row.LoginType == channelUserInfo->LoginType &&
                   row.UserId.value_or("") == channelUserInfo->UserId.value_or("");
        });
    if (known) {
        ModifyInfo(*channelUserInfo);
    } else {
        AddInfo(*channelUserInfo);
    }
}

void SdkUserTable::AddInfo(const SDKAuthChannelUserInfo& channelUserInfo) {
    Log("SdkUserTable.AddInfo");
    pugi::xml_document doc;
    LoadDocument(m_path, doc);
    if (pugi::xml_node root = doc.child(RootName))
        SetAuthElement(root.append_child(ItemName), channelUserInfo);
    SaveDocument(m_path, doc);
}

void SdkUserTable::ModifyInfo(const SDKAuthChannelUserInfo& channelUserInfo) {
    Log("SdkUserTable.ModifyInfo");
    pugi::xml_document doc;
    LoadDocument(m_path, doc);
    if (pugi::xml_node row = FindRow(doc.child(RootName), channelUserInfo))
        SetAuthElement(row, channelUserInfo);
    SaveDocument(m_path, doc);
}

void SdkUserTable::DeleteInfo(const SDKAuthChannelUserInfo& channelUserInfo) {
    if (!Exists()) {
        Log("DeleteInfo...KVO_USER_TABLE.xml doesn't exist");
        return;
    }
    pugi::xml_document doc;
    LoadDocument(m_path, doc);
    pugi::xml_node root = doc.child(RootName);
    if (pugi::xml_node row = FindRow(root, channelUserInfo)) root.remove_child(row);
    SaveDocument(m_path, doc);
}

std::optional<std::vector<SDKAuthChannelUserInfo>> SdkUserTable::GetInfo() {
    if (!Exists()) return std::nullopt;
    pugi::xml_document doc;
    if (!LoadDocument(m_path, doc)) return std::nullopt;
    std::vector<SDKAuthChannelUserInfo> rows;
    for (pugi::xml_node row = doc.child(RootName).first_child(); row; row = row.next_sibling()) {
        if (row.type() != pugi::node_element) continue;
        const auto identity = Identity(row);
        const auto stamp = Engine::ParseStrictInt64(row.attribute(XmlLoginTimestamp).as_string());
        if (!identity || !stamp) {
            Log("Skip unreadable KVO_USER_TABLE.xml row.");
            continue;
        }
        SDKAuthChannelUserInfo info;
        info.LoginType = identity->first;
        info.LoginTimeStamp = *stamp;
        info.UserId = identity->second;
        info.Token = OpenToken(row.attribute(XmlToken).as_string());
        info.Email = row.attribute(XmlEmail).as_string();
        info.UserName = row.attribute(XmlUserName).as_string();
        info.FirstName = row.attribute(XmlFirstName).as_string();
        info.LastName = row.attribute(XmlLastName).as_string();
        info.AvatarURL = row.attribute(XmlAvatarURL).as_string();
        info.JsonString = row.attribute(XmlExtra).as_string();
        rows.push_back(std::move(info));
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [](const SDKAuthChannelUserInfo& a, const SDKAuthChannelUserInfo& b) {
                         return a.LoginTimeStamp > b.LoginTimeStamp;
                     });
    return rows;
}

std::optional<SDKAuthChannelUserInfo> SdkUserTable::GetLastInfo() {
    auto rows = GetInfo();
    if (!rows || rows->empty()) return std::nullopt;
    return rows->front();
}

void SdkUserTable::SetAuthElement(pugi::xml_node element, const SDKAuthChannelUserInfo& info) {
    Put(element, XmlLoginType, std::to_string(info.LoginType));
    Put(element, XmlLoginTimestamp, std::to_string(info.LoginTimeStamp));
    Put(element, XmlToken, SealToken(info.Token.value_or("")));
    Put(element, XmlUserId, Engine::Base64::Encode(Span(info.UserId.value_or(""))));
    Put(element, XmlEmail, info.Email.value_or(""));
    Put(element, XmlAvatarURL, info.AvatarURL.value_or(""));
    Put(element, XmlExtra, info.JsonString.value_or(""));
    Put(element, XmlUserName, info.UserName.value_or(""));
    Put(element, XmlFirstName, info.FirstName.value_or(""));
    Put(element, XmlLastName, info.LastName.value_or(""));
}

}  // namespace Zel
