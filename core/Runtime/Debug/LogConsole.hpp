#pragma once
// The remote log console service: a transport server whose every connection gets a
// LogActor, fed with every line of the engine's log.
//
// A debug service: it is compiled in only when DebugServicesBuiltIn() (debug builds, see
// DebugServices.hpp), never starts by itself, and listens on 127.0.0.1 unless the
// settings name another address. Lines are taken from the engine log's any-thread hook,
// after the log's redaction hook, so what the redactor masks never reaches a peer.
// Information lines go out as "I,", warnings as "W,", errors, asserts and exceptions
// as "E,". Lines the console's own sending logs (a failing peer) are not fed back.
//
// Start and Stop are for the main thread; the feed runs on any thread.

#include <optional>
#include <string>

#include "network/Helper/Socket.hpp"

namespace Qvn {

struct LogConsoleSettings {
    std::string listenAddress = "127.0.0.1";  // a literal IPv4 or IPv6 address
    int port = 0;                             // 0: chosen by the system (see Port())
    std::string rsaKey;                       // XML key pair; "": the transport's DefaultRsaKey setting
};

enum class LogConsoleStatus {
    Started,
    AlreadyRunning,
    BadAddress,    // not a literal address
    BadPort,       // outside 0..65535
    BadKey,        // no complete key pair given or configured
    ListenFailed,  // bind or listen refused (port in use, address not local)
    NotBuiltIn,    // a build without debug services
};

const char* LogConsoleStatusName(LogConsoleStatus status);

class LogConsole {
public:
    static LogConsoleStatus Start(const LogConsoleSettings& settings = {});
    // Starts the console when the debug settings (DebugSettings) ask for it, at their
    // address and port; nothing when they do not (or there are none). The status is logged.
    static std::optional<LogConsoleStatus> StartFromSettings();
    // Unhooks the feed, closes every peer and stops listening; nothing when not running.
    static void Stop();
    static bool IsRunning();
    // The listening end point (the port the system chose for port 0); invalid when not
    // running.
    static Helper::IPEndPoint EndPoint();
};

}  // namespace Qvn
