#pragma once
// Fault knobs: misbehaviour the admin API arms per route and per port, for the next N matching
// requests or for all of them.

#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace QvnBackend {

struct Fault {
    int64_t id = 0;
    std::string path;       // exact request path, a prefix ending in "*", or "" for every path
    int port = 0;           // 0 = every port
    int64_t remaining = 1;  // requests left; -1 = always
    // What it does (several may combine; checked in this order):
    bool failHandshake = false;  // close a connection on this port before TLS or any byte
    int delayMs = 0;             // wait before answering
    bool closeEarly = false;     // close before the status line
    bool hang = false;           // never answer (until the client gives up)
    bool reset = false;          // reset the connection after reading the request
    int status = 0;              // answer this HTTP status instead of the route's
    std::optional<int> errorCode;
    std::string errorMsg;
    bool malformed = false;  // a body that is not JSON
    int slowBodyMs = 0;      // send the body in small pieces this far apart
    bool cutBody = false;    // announce the whole body, send half, close

    nlohmann::json ToJson() const;
    // Reads a knob from the admin API's JSON; nullopt with a reason on a bad one.
    static std::optional<Fault> FromJson(const nlohmann::json& j, std::string* error);
    // The knob's names joined, for the request log.
    std::string Describe() const;
};

class Knobs {
public:
    int64_t Add(Fault fault);
    void Clear();
    nlohmann::json List();
    // The first armed knob matching the request, its count taken; nullopt when none.
    std::optional<Fault> Take(const std::string& path, int port);
    // Whether a new connection on `port` is to be dropped at once (counts as one use).
    bool TakeHandshakeFault(int port);

private:
    std::mutex m_mutex;
    std::vector<Fault> m_faults;
    int64_t m_nextId = 1;
};

}  // namespace QvnBackend
