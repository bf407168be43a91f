#pragma once
// The SDK's one fail-over rule, used by both transports (Http2 over the engine's client and
// ZelHttpManager over the Android network library): the next endpoint of the service is
// tried only when no answer came or the answer is 502, 503 or 504, never after an abort;
// each remaining endpoint at most once (Names moves its mark on), and an endpoint that
// gives back the same URL ends the chain instead of asking the same place again.

#include <string>

#include "sdk/core/Names/Names.hpp"

namespace Zel {

class FailOver {
public:
    // Whether an attempt that ended so may go on to the next endpoint; `status` is the
    // answer's status, 0 when no answer came.
    static bool MayTryNext(int status, bool aborted = false);
    // The same request at the service's next endpoint; "" when there is none left, or when
    // it is blank or the URL just tried.
    static std::string NextUrl(ServerName serverName, const std::string& url);
};

}  // namespace Zel
