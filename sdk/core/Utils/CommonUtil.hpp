#pragma once
// The SDK's helpers: JSON and dictionary conversions, object files, MD5, percent-encoding,
// Base64, Unix time, per-API debounce, IP look-ups, platform names and price texts. No
// helper throws to its caller: each answers its stated default (and logs where stated).

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/Runtime/Utils/OutsideJson.hpp"
#include "common/Runtime/Utils/TMiniJSON.hpp"
#include "core/Runtime/Utils/DataFormatter.hpp"
#include "engine/File/AtomicFile.hpp"
#include "engine/Java/JavaBridge.hpp"
#include "engine/Task.hpp"
#include "engine/Text/DateTime.hpp"
#include "sdk/core/Results/TextForm.hpp"
#include "sdk/core/Types/LoginTypes.hpp"
#include "sdk/core/Utils/LogUtil.hpp"

namespace Zel::Utils {

using TextMap = Qvn::InsertionOrderedMap<std::string, std::string>;

class CommonUtil {
public:
    static CommonUtil& Instance();

    // The log heartbeat: once per process, a 30 s repeating timer (on the SDK clock) that
    // sends the gateway's character heartbeat with the locale country captured at the start;
    // each tick hands the send to the SDK's main-thread queue. Paused by the application's
    // pause event, stopped at quit. Main thread (it registers on the event bus).
    void InitLogHeartBeat();
    bool LogHeartBeatRunning() const;
    // A new process (tests): no heartbeat.
    void ResetLogHeartBeatForTests();

    static std::string GetMd5(const std::optional<std::string>& str);
    // Every UTF-8 byte as "%" + two lower-case hex digits; "" for a null or blank text.
    static std::string UrlEncode(const std::optional<std::string>& str);
    static std::string EncodeBase64(const std::optional<std::string>& text, const std::string& def);
    static std::string DecodeBase64(const std::optional<std::string>& text, const std::string& def);
    int64_t CurrentTimeMillis() const;
    static int64_t ToUnixMillis(const Engine::DateTime& dateTime);
    bool IsApiInvokedTooQuick(const std::string& apiName, int32_t apiInvokeInterval);
    // The first IPv4 address of the own host name, or "".
    std::string GetIP() const;
    // The public address as the page of the "public_ip_page" setting shows it inside
    // <h2>...</h2>: no credentials, no redirect followed, and "" unless the text found is
    // an IP address (or the setting is empty, or the page fails). Completes on the main loop.
    Engine::Task<std::string> GetCommunalIP();
    // The address inside the page's first <h2>...</h2> when it is an IP address, else "".
    static std::string ExtractCommunalIP(std::string_view page);

    static std::optional<ObjectMap> String2dict(const std::optional<std::string>& text,
                                                const std::optional<ObjectMap>& def);
    static std::optional<ObjectList> String2List(const std::optional<std::string>& text,
                                                 const std::optional<ObjectList>& def);
    static std::optional<ObjectMap> Object2dict(const Object& obj, const std::optional<ObjectMap>& def);
    static std::optional<ObjectMap> DictStr2Obj(const TextMap* dict);
    static std::optional<TextMap> DictObj2Str(const ObjectMap* dict);

    // A dictionary is first written as JSON text, then a non-blank text is read into a T
    // (nlohmann from_json); anything else, or a failure, gives def.
    template <class T>
    static T Convert2Object(const Object& param, T def) {
        std::string text;
        if (param.GetMap()) {
            text = Qvn::TMiniJSON::Serialize(param);
        } else if (const std::string* s = param.GetString()) {
            text = *s;
        } else {
            return def;
        }
        if (IsBlank(text)) return def;
        try {
            const nlohmann::json doc = Qvn::ParseOutsideJson(text, Qvn::kOutsideJsonDepth);
            if (doc.is_discarded()) return def;
            return doc.get<T>();
        } catch (const std::exception&) {
            return def;
        }
    }
    template <class T, class C>
    static std::optional<std::vector<T>> ConvertCollection2List(const C* collection) {
        if (!collection) return std::nullopt;
        return std::vector<T>(collection->begin(), collection->end());
    }

    // Writes the graph in the binary object-graph format through a temporary file and a
    // rename, so an older longer file or a crash never leaves a mix. `written`, when given,
    // receives the bytes of a successful write.
    template <class T>
    static bool SerializeObject(const T* graph, const std::string& filePath,
                                const Engine::AtomicWriteOptions& options = {},
                                std::vector<uint8_t>* written = nullptr) {
        if (!graph || IsBlank(filePath)) {
            if (auto* log = LogUtil::I()) {
                log->Log("Fail serialize object into path while data or file path invalid.filePath=" +
                         filePath);
            }
            return false;
        }
        try {
            std::vector<uint8_t> bytes = Qvn::DataFormatter::ToBytes(*graph);
            const std::string error = Engine::WriteFileAtomic(
                filePath, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                options);
            if (!error.empty()) throw std::runtime_error(error);
            if (written) *written = std::move(bytes);
            return true;
        } catch (const std::exception& e) {
            if (auto* log = LogUtil::I()) {
                log->LogError(std::string("Exception serialize object into path. ") + e.what() +
                              " path=" + filePath);
            }
            return false;
        }
    }
    // Reads one graph of type T only (within the reader's caps); a missing, damaged or
    // other-typed file gives nullptr.
    template <class T>
    static std::shared_ptr<T> DeserializeObject(const std::string& filePath) {
        std::error_code ec;
        if (IsBlank(filePath) || !std::filesystem::is_regular_file(filePath, ec)) {
            if (auto* log = LogUtil::I()) {
                log->Log("Fail deserialize object from path while path NOT EXIST.filePath=" + filePath);
            }
            return nullptr;
        }
        try {
            const std::vector<uint8_t> bytes = ReadObjectFile(filePath);
            return Qvn::DataFormatter::FromBytes<T>(bytes);
        } catch (const std::exception& e) {
            if (auto* log = LogUtil::I()) {
                log->LogError(std::string("Exception deserialize object from path. ") + e.what() +
                              "  path=" + filePath);
            }
            return nullptr;
        }
    }
    static constexpr uintmax_t kMaxObjectFileBytes = 64u << 20;

    // The current Android activity, from the engine's player class; a null handle (and
    // an error on the engine console) on failure.
    static Engine::JavaObject AndroidMainActivity();
    static Engine::JavaObject GetAndroidCurrentActivity();
    // A new java.util.ArrayList of the texts (a null item added as ""); null for none or a failure.
    static Engine::JavaObject ConvertList2AndroidArrayList(
        const std::vector<std::optional<std::string>>* list);
    // Google Play services check (GlobalUtil::sGooglePlayServiceCheck); shows Google's
    // dialog for a resolvable error; true unless the services are missing but resolvable.
    bool isGooglePlayServicesAvailable(const Engine::JavaObject& activity);

    static std::string GetBundleId();
    // The platform whose name equals the text without letter case; Unknown otherwise.
    static Login::Platform GetPlatformFromType(const std::optional<std::string>& platformType);
    // The text from its first digit on (unchanged when it starts with one or holds none).
    static std::optional<std::string> ParsePriceNumber(const std::optional<std::string>& price);
    static int32_t ConvertServerCode(int32_t serverCode) { return 2001; }

private:
    CommonUtil() = default;
    // Throws when the file cannot be read or exceeds kMaxObjectFileBytes.
    static std::vector<uint8_t> ReadObjectFile(const std::string& path);
};

}  // namespace Zel::Utils
