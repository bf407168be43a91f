#pragma once
// The log-service uploader's settings: a project setting authored with the deployment (the
// client carries no values). The request host is projectName + "." + serviceAddr.

#include <string>

#include "resources/Runtime/Settings/ProjectSettings.hpp"

namespace Qvn {

class SLSConfig : public Settings::QvnProjectSetting<SLSConfig> {
public:
    struct EventInfo {
        std::string logstore;  // the kind's table name by default
        std::string body = "body";
    };

    bool enabled = false;  // the uploader works only when true
    std::string projectName;
    std::string serviceAddr;
    EventInfo eventUserFte{"user_fte"};
    EventInfo eventUserClick{"user_click"};
    EventInfo eventUserEvent{"user_event"};
    EventInfo eventUserSetting{"user_client_setting"};
    EventInfo eventApplicationLog{"client_application_log"};
    EventInfo eventInGameMail{"in_game_mail"};
    EventInfo eventClientNetworkInfo{"client_network_info"};
    EventInfo eventClientHttpRequest{"client_http_request"};
    EventInfo eventClientTcpConnect{"client_tcp_connect"};
    EventInfo eventClientTcpDisconnect{"client_tcp_disconnect"};
    EventInfo eventClientHeartbeatLatency{"client_heartbeat_latency"};
    EventInfo eventClientFps{"client_fps"};

    // The persistent data folder + "/SLSCachedData".
    static std::string CachedDataDir();

    // Teaches the settings-asset reader this class (idempotent). Fields: "enabled" (bool),
    // "projectName" and "serviceAddr" (texts), and one object per event field above with
    // "logstore" and "body"; a missing field keeps its default. A project name or service
    // address that cannot stand in a host name (anything beyond letters, digits, '-', '.'
    // and a ':port' on the address) is refused, so the records go nowhere else.
    static void RegisterAssetType();
};

}  // namespace Qvn
