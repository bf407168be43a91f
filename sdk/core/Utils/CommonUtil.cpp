#include "sdk/core/Utils/CommonUtil.hpp"

#include <arpa/inet.h>
#include <netdb.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <span>

#include "engine/Application.hpp"
#include "engine/Http/HttpRequest.hpp"
#include "engine/Log.hpp"
#include "engine/Text/Hex.hpp"
#include "network/Helper/Base64.hpp"
#include "sdk/core/Http/SdkRequests.hpp"
#include "sdk/core/SdkSettings.hpp"
#include "sdk/core/Utils/GlobalUtil.hpp"
#include "sdk/core/Utils/SdkClock.hpp"

namespace Zel::Utils {
namespace {

std::string ToLowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Keeps a small page in memory and refuses redirects (their targets are not followed).
class PageHandler final : public Engine::Http::DownloadHandler {
public:
    static constexpr size_t kMaxBytes = 64u << 10;
    bool OnResponse(int status, const Engine::Http::Headers&) override {
        m_data.clear();
        m_ok = status >= 200 && status < 300;
        return status < 300 || status >= 400;
    }
    bool ReceiveData(std::span<const uint8_t> data) override {
        if (!m_ok) return true;
        if (m_data.size() + data.size() > kMaxBytes) return false;
        m_data.append(reinterpret_cast<const char*>(data.data()), data.size());
        return true;
    }
    bool Ok() const { return m_ok; }
    const std::string& Text() const { return m_data; }

private:
    std::string m_data;
    bool m_ok = false;
};

}  // namespace

CommonUtil& CommonUtil::Instance() {
    static CommonUtil* instance = new CommonUtil();
    return *instance;
}

std::string CommonUtil::GetMd5(const std::optional<std::string>& str) {
    if (!str) return {};
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(str->data(), str->size(), digest, &length, EVP_md5(), nullptr) != 1) return {};
    return Engine::Hex::Encode(digest, length);
}

std::string CommonUtil::UrlEncode(const std::optional<std::string>& str) {
    if (!str || IsBlank(*str)) return {};
    std::string out;
    out.reserve(str->size() * 3);
    for (unsigned char c : *str) {
        out.push_back('%');
        Engine::Hex::AppendByte(out, c);
    }
    return out;
}

std::string CommonUtil::EncodeBase64(const std::optional<std::string>& text, const std::string& def) {
    if (!text) return def;
    return Helper::Base64::Encode(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text->data()), text->size()));
}

std::string CommonUtil::DecodeBase64(const std::optional<std::string>& text, const std::string& def) {
    if (!text) return def;
    auto bytes = Helper::Base64::Decode(*text);
    if (!bytes) return def;
    return std::string(bytes->begin(), bytes->end());
}

int64_t CommonUtil::CurrentTimeMillis() const { return SdkClock::UnixMillis(); }

int64_t CommonUtil::ToUnixMillis(const Engine::DateTime& dateTime) {
    const Engine::DateTime utc = dateTime.ToUniversalTime();
    return (utc.Ticks() - Engine::DateTime::UnixEpochTicks) / Engine::TimeSpan::TicksPerMillisecond;
}

bool CommonUtil::IsApiInvokedTooQuick(const std::string& apiName, int32_t apiInvokeInterval) {
    try {
        return GlobalUtil::CheckAndStampApi(apiName, CurrentTimeMillis(), apiInvokeInterval);
    } catch (const std::exception&) {
        return false;
    }
}

std::string CommonUtil::GetIP() const {
    char host[256] = {};
    if (::gethostname(host, sizeof(host) - 1) != 0) return {};
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) return {};
    std::string out;
    for (addrinfo* a = found; a; a = a->ai_next) {
        if (a->ai_family != AF_INET) continue;
        char text[INET_ADDRSTRLEN] = {};
        auto* in = reinterpret_cast<sockaddr_in*>(a->ai_addr);
        if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof(text))) {
            out = text;
            break;
        }
    }
    ::freeaddrinfo(found);
    return out;
}

std::string CommonUtil::ExtractCommunalIP(std::string_view page) {
    // The first "<h2>" whose closing tag follows on the same line: a heading
    // that spans lines is passed over, as a pattern that does not cross lines does.
    std::string address;
    for (size_t open = page.find("<h2>");; open = page.find("<h2>", open + 1)) {
        if (open == std::string_view::npos) return {};
        const size_t close = page.find("</h2>", open + 4);
        if (close == std::string_view::npos) return {};
        const std::string_view inner = page.substr(open + 4, close - open - 4);
        if (inner.find('\n') == std::string_view::npos) {
            address = std::string(inner);
            for (size_t tag = address.find("<h2>"); tag != std::string::npos;
                 tag = address.find("<h2>", tag)) {
                address.erase(tag, 4);
            }
            break;
        }
    }
    unsigned char buffer[sizeof(in6_addr)];
    if (::inet_pton(AF_INET, address.c_str(), buffer) == 1 ||
        ::inet_pton(AF_INET6, address.c_str(), buffer) == 1) {
        return address;
    }
    return {};
}

Engine::Task<std::string> CommonUtil::GetCommunalIP() {
    const std::string page = SdkSettings::PublicIpPage();
    if (page.empty()) co_return std::string();
    auto request = SdkRequests::Get(page);
    auto handler = std::make_shared<PageHandler>();
    request->SetDownloadHandler(handler);
    if (!request->Send()) co_return std::string();
    auto done = request->WaitAsync();
    co_await done;
    if (request->GetResult() != Engine::Http::Result::Success || !handler->Ok()) co_return std::string();
    co_return ExtractCommunalIP(handler->Text());
}

std::optional<ObjectMap> CommonUtil::String2dict(const std::optional<std::string>& text,
                                                 const std::optional<ObjectMap>& def) {
    if (!text || IsBlank(*text)) return def;
    try {
        Object value = Qvn::TMiniJSON::Deserialize(*text);
        if (ObjectMap* map = value.GetMap()) return std::move(*map);
        return std::nullopt;
    } catch (const std::exception& e) {
        std::printf("%s\n", e.what());
        std::fflush(stdout);
        return def;
    }
}

std::optional<ObjectList> CommonUtil::String2List(const std::optional<std::string>& text,
                                                  const std::optional<ObjectList>& def) {
    if (!text || IsBlank(*text)) return std::nullopt;
    try {
        Object value = Qvn::TMiniJSON::Deserialize(*text);
        if (ObjectList* list = value.GetList()) return std::move(*list);
        return std::nullopt;
    } catch (const std::exception& e) {
        if (auto* log = LogUtil::I())
            log->Log(std::string("Exception string2list.e=") + e.what() + " text=" + *text);
        std::printf("%s\n", e.what());
        std::fflush(stdout);
        return def;
    }
}

std::optional<ObjectMap> CommonUtil::Object2dict(const Object& obj, const std::optional<ObjectMap>& def) {
    try {
        if (obj.IsNull()) return def;
        if (const ObjectMap* map = obj.GetMap()) return *map;
        if (const std::string* text = obj.GetString()) return String2dict(*text, def);
        return String2dict(obj.ToText(), def);
    } catch (const std::exception&) {
        return def;
    }
}

std::optional<ObjectMap> CommonUtil::DictStr2Obj(const TextMap* dict) {
    if (!dict) return std::nullopt;
    ObjectMap out;
    out.reserve(dict->size());
    for (const auto& [key, value] : *dict) out.InsertOrAssign(key, Object(value));
    return out;
}

std::optional<TextMap> CommonUtil::DictObj2Str(const ObjectMap* dict) {
    if (!dict) return std::nullopt;
    TextMap out;
    out.reserve(dict->size());
    for (const auto& [key, value] : *dict) out.InsertOrAssign(key, TextForm(value).value_or(""));
    return out;
}

std::vector<uint8_t> CommonUtil::ReadObjectFile(const std::string& path) {
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) throw std::runtime_error("cannot read " + path + ": " + ec.message());
    if (size > kMaxObjectFileBytes) throw std::runtime_error("object file too large: " + path);
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (static_cast<size_t>(in.gcount()) != bytes.size()) throw std::runtime_error("short read of " + path);
    return bytes;
}

namespace {
Engine::JavaObject CurrentActivity() {
    Engine::JavaClass player(Engine::JavaBridge::PlayerClassName);
    return player.GetStatic<Engine::JavaObject>(Engine::JavaBridge::CurrentActivityField);
}

void SdkLog(const std::string& text) {
    if (auto* log = LogUtil::I()) log->Log(text);
}
}  // namespace

namespace {
Engine::JavaObject ActivityOrLog(const char* failure) {
    // Without the Java side the failure is looked up, not thrown: the start-up asks for the
    // activity several times.
    if (const std::string missing = Engine::JavaClass::WhyMissing(Engine::JavaBridge::PlayerClassName);
        !missing.empty()) {
        Engine::Log::Error(std::string(failure) + missing);
        return {};
    }
    try {
        return CurrentActivity();
    } catch (const std::exception& e) {
        Engine::Log::Error(std::string(failure) + e.what());
        return {};
    }
}
}  // namespace

Engine::JavaObject CommonUtil::AndroidMainActivity() {
    return ActivityOrLog("Exception get android main activity.");
}

Engine::JavaObject CommonUtil::GetAndroidCurrentActivity() {
    return ActivityOrLog("Exception get android current activity.");
}

Engine::JavaObject CommonUtil::ConvertList2AndroidArrayList(
    const std::vector<std::optional<std::string>>* list) {
    if (!list) return {};
    try {
        Engine::JavaObject array = Engine::JavaObject::New("java.util.ArrayList");
        for (const auto& item : *list) array.Call<bool>("add", item.value_or(""));
        return array;
    } catch (const std::exception& e) {
        Engine::Log::Error(std::string("Exception convert list to android ArrayList.e=") + e.what());
        return {};
    }
}

bool CommonUtil::isGooglePlayServicesAvailable(const Engine::JavaObject& activity) {
    const bool check = GlobalUtil::sGooglePlayServiceCheck.load();
    SdkLog(std::string("ZEL=>GPay isGooglePlayServicesAvailable check:") + (check ? "True" : "False"));
    if (!check) {
        SdkLog("ZEL=>GPay isGooglePlayServicesAvailable...not check, return true");
        return true;
    }
    try {
        Engine::JavaClass apiClass("com.google.android.gms.common.GoogleApiAvailability");
        Engine::JavaObject api = apiClass.CallStatic<Engine::JavaObject>("getInstance");
        const int32_t code = api.Call<int32_t>("isGooglePlayServicesAvailable", activity);
        if (code == 0) {
            SdkLog("ZEL=>GPay isGooglePlayServicesAvailable...2...true");
            return true;
        }
        if (api.Call<bool>("isUserResolvableError", code)) {
            SdkLog("ZEL=>GPay isGooglePlayServicesAvailable...false resultCode:" + std::to_string(code));
            Engine::JavaObject dialog = api.Call<Engine::JavaObject>("getErrorDialog", activity, code, 65820);
            dialog.Call<Engine::JavaValue>("show");
            return false;
        }
        SdkLog("ZEL=>GPay isGooglePlayServicesAvailable... 1...true");
        return true;
    } catch (const std::exception& e) {
        SdkLog(std::string("ZEL=>GPay isGooglePlayServicesAvailable ex:") + e.what());
        return true;
    }
}

std::string CommonUtil::GetBundleId() { return Engine::Application::Identifier(); }

Login::Platform CommonUtil::GetPlatformFromType(const std::optional<std::string>& platformType) {
    if (!platformType || IsBlank(*platformType)) return Login::Platform::Unknown;
    const std::string wanted = ToLowerAscii(*platformType);
    size_t count = 0;
    const Login::Platform* all = Login::AllPlatforms(count);
    for (size_t i = 0; i < count; ++i) {
        if (ToLowerAscii(Login::PlatformName(all[i])) == wanted) return all[i];
    }
    return Login::Platform::Unknown;
}

std::optional<std::string> CommonUtil::ParsePriceNumber(const std::optional<std::string>& price) {
    if (!price) return std::nullopt;
    for (size_t i = 0; i < price->size(); ++i) {
        if ((*price)[i] >= '0' && (*price)[i] <= '9') return price->substr(i);
    }
    return price;
}

}  // namespace Zel::Utils
