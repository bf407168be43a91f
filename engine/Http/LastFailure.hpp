#pragma once
// The requests of this process that failed (no answer: a refused or cut connection, a TLS
// failure, a time-out; or an answer of status 400 and above), so that a program whose step
// ended on a bare "network error", or waits for an answer that will not come, can say what
// went wrong on the wire.

#include <cstdint>
#include <string>

namespace Engine::Http {

struct FailedRequests {
    uint64_t count = 0;
    // The latest: "<address as logs show it>: <libcurl's text>" ("...: SSL certificate problem:
    // unable to get local issuer certificate") or "<address>: status 503".
    std::string last;
    std::string lastUrl;
};

FailedRequests FailedRequestsSoFar();

}  // namespace Engine::Http
