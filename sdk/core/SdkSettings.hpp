#pragma once
// The SDK's settings: one JSON file in the package content ("zel_sdk_settings.json"),
// or another file the host names. Values are checked when loaded or set; a file that
// cannot be read or holds a bad value leaves every setting at its default (one error
// line that names the key, never a value). No value is ever logged.
//
//   key                   default                meaning
//   collector_sign_key    "zel-dev-sign-key1"    17 ASCII characters appended to signed
//                                                collector texts (development value, shared
//                                                with the local back end)
//   public_ip_page        ""                     http(s) page showing the caller's address
//                                                inside <h2>...</h2>; "" turns the look-up off
//   name_service_domain   "zelgame.example"      domain of the derived name-service address
//   dev_name_service_url  "https://dev.zelgame.example/zel/name"
//   name_salt             "zel"                  three letters hashed before a game id
//   chat_domain           "zelchat"              XMPP chat service: "chat2server_" + this
//   fallback_chat_host    "127.0.0.1"            chat host when discovery has none (never a
//                                                private-range address)
//   ca_file               ""                     CA file for TLS ("" = the system store)
//   connect_timeout_ms    15000                  SDK requests: connect limit
//   total_timeout_s       60                     SDK requests: whole-transfer limit
//   batch_log_max_records 2000                   batch-log store: the oldest go past this
//   hotupdate_public_key  ""                     PEM Ed25519 public key that signs SDK
//                                                updates; "" = no downloaded update ever runs
//   hotupdate_max_bytes   33554432               cap of an update package and its assembly

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace Zel {

class SdkSettings {
public:
    static constexpr std::string_view kFileName = "zel_sdk_settings.json";
    static constexpr std::string_view kDefaultCollectorSignKey = "zel-dev-sign-key1";

    struct Values {
        std::string collectorSignKey = std::string(kDefaultCollectorSignKey);
        std::string publicIpPage;
        std::string nameServiceDomain = "zelgame.example";
        std::string devNameServiceUrl = "https://dev.zelgame.example/zel/name";
        std::string nameSalt = "zel";
        std::string chatDomain = "zelchat";
        std::string fallbackChatHost = "127.0.0.1";
        std::string caFile;
        int connectTimeoutMs = 15000;
        int totalTimeoutS = 60;
        int batchLogMaxRecords = 2000;
        std::string hotUpdatePublicKey;
        int64_t hotUpdateMaxBytes = 32 << 20;
        // The password of the device's anonymous (guest) account, shared with the back end.
        std::string anonymousPassword = "000000";
        // The key of the mail cache's earlier file format (16 letters or digits), to read it once.
        std::string mailCacheAesKey;
    };

    // A copy of the current values; the file in the package content is read on first use.
    static Values Current();
    static std::string CollectorSignKey() { return Current().collectorSignKey; }
    static std::string PublicIpPage() { return Current().publicIpPage; }

    // Reads `path` (the package's file when empty). On failure nothing changes and the
    // reason is returned; a missing package file is no failure (defaults).
    static std::optional<std::string> Load(const std::string& path = {});
    // Parses settings text; the reason on a bad value.
    static std::optional<std::string> Parse(std::string_view json, Values& out);
    // Replaces every value after checking them (the reason on a bad value).
    static std::optional<std::string> Set(const Values& values);
    // Back to the defaults, and the package file read again on next use.
    static void ResetForTests();

    static std::optional<std::string> Check(const Values& values);
};

}  // namespace Zel
