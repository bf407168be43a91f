#pragma once
// What the client is and where it runs: build flags, the game id, the service environment and
// its client key, versions, channel and product group, privacy consent and PC detection.
// Everything is static; values marked cached are computed on first read. Main thread.
//
// The client keys are configuration: a JSON file in the package content, "client_keys.json"
// (another may be loaded with LoadClientKeys(path), or a table set with SetClientKeys):
//   {"j4": {"Beta": "<key>", "Dev": "<key>", "Gold": "<key>"}, "j9": {...}}
// Each key is 10 ASCII letters or digits. A bad file changes nothing and its reason is logged
// without any key. Without a file the table is empty and every ClientKey read fails.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace Qvn {

enum class EnvironmentType : int { Beta = 1, Dev = 2, Gold = 3 };

// major.minor[.build[.revision]]; a missing part is -1 and is not printed.
struct ClientVersionNumber {
    int32_t major = 0;
    int32_t minor = 0;
    int32_t build = -1;
    int32_t revision = -1;

    // Two to four non-negative decimal parts; throws std::invalid_argument otherwise.
    static ClientVersionNumber Parse(std::string_view text);
    std::string ToString() const;
    friend bool operator==(const ClientVersionNumber&, const ClientVersionNumber&) = default;
};

class AppInfos {
public:
    using ClientKeyTable = std::map<std::string, std::map<EnvironmentType, std::string>>;

    // Switched on at run time by the debug deep link.
    static inline bool IsDebug = false;
    // Automated UI test mode, set by the boot component.
    static inline bool AirTest = false;
    static constexpr bool IsDomesticEdition =
#ifdef QVN_DOMESTIC_EDITION
        true;
#else
        false;
#endif
    static constexpr const char* EnvironmentPrefKey = "EntranceType";
    static constexpr const char* AuthorizedPrefKey = "UserPrivacyAuthorized";
    static constexpr const char* BuildVersion = "988";
    static constexpr const char* ClientKeyFileName = "client_keys.json";

    static EnvironmentType EntranceType();
    static std::string Env();
    // Throws std::out_of_range when the table has no entry for the game id or environment.
    static std::string ClientKey();
    static std::string GameID();
    static std::string BundleID();
    static std::string Version();
    static ClientVersionNumber ClientVersion();
    static std::string ResVersion();
    static std::string HotfixVersion();
    static std::string ChannelIdentifier();
    static std::string ProductGroup();

    static bool IsUserPrivacyAuthorized();
    static void SetUserPrivacyAuthorized();
    static bool IsDomesticUserPrivacyAuthorized();

    static bool IsGooglePC();
    static bool IsGooglePCSimulator();
    static bool IsPC() { return IsGooglePC(); }

    // The table in force (the packaged file is read on first use).
    static ClientKeyTable ZelClientKey();
    // "" path: the packaged file. Returns the reason on failure; nothing changes then.
    static std::optional<std::string> LoadClientKeys(const std::string& path = {});
    static std::optional<std::string> SetClientKeys(const ClientKeyTable& table);

    // Forgets every cache, the flags and the key table (a new process, for tests).
    static void ResetForTests();
};

}  // namespace Qvn
