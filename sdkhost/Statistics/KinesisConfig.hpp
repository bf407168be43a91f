#pragma once
// What the data-stream uploader and the statistics facade share: the cache folder, the
// identity pool and region, the game code, and one event description per record kind.
//
// The pool id, the region and the two service endpoints are deployment settings, read at
// run time from a JSON file (the one named by the environment variable
// QVN_KINESIS_SETTINGS is loaded on first use, if set):
//   "PoolId"            identity pool, "<region>:<uuid>", default "" (uploads off)
//   "Region"            "us-west-2"; "A;B" = identity pool in A, stream in B
//   "IdentityEndpoint"  URL template of the identity pool ("{region}" replaced), default ""
//   "StreamEndpoint"    URL template of the data stream, default ""

#include <cstdint>
#include <optional>
#include <string>

namespace QvnConfig {

struct EventInfo {
    std::string TableName;
    std::string ParameterName;  // the stream
    std::string EventName;      // "pb_" + table name
};

class KinesisConfig {
public:
    static std::string KinesisCachedDataDir();
    static std::string PoolId();
    static std::string Region();
    // 1106 when the application identifier contains "j9", else 1105.
    static int32_t GameCD();

    static const EventInfo Event_UserFte;
    static const EventInfo Event_UserClick;
    static const EventInfo Event_UserEvent;
    static const EventInfo Event_UserSetting;
    static const EventInfo Event_Application_Log;
    static const EventInfo Event_InGameMail;
    static const EventInfo Event_ClientNetworkInfo;
    static const EventInfo Event_ClientHttpRequest;
    static const EventInfo Event_ClientTCPConnect;
    static const EventInfo Event_ClientTCPDisconnect;
    static const EventInfo Event_ClientHeartbeatLatency;
    static const EventInfo Event_ClientFps;
};

class KinesisSettings {
public:
    static constexpr const char* DefaultRegion = "us-west-2";
    // Loads and checks a settings file; the error text, or nullopt when every value was
    // accepted (nothing changes on an error).
    static std::optional<std::string> LoadFile(const std::string& path);
    // Each setter checks its value and answers false (unchanged) for a bad one: a pool id
    // that is neither empty nor "<region>:<36-character uuid>"; a region with characters
    // other than lower-case letters, digits, '-' and ';'; an endpoint that is neither empty
    // nor an http(s) URL.
    static bool SetPoolId(const std::string& poolId);
    static bool SetRegion(const std::string& region);
    static bool SetEndpoints(const std::string& identity, const std::string& stream);
    // Back to the built-in defaults (tests).
    static void ResetForTests();
};

}  // namespace QvnConfig
