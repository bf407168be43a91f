#pragma once
// The SDK's result codes, carried by every result callback as errorCode.

namespace Zel {

struct Codes {
    static constexpr int CODE_SUCCEED = 2000;
    static constexpr int CODE_FAIL = 2001;  // also every error code the back end sends
    static constexpr int CODE_TOKEN_REQUEST_FAIL = 2002;
    static constexpr int CODE_CANCELED = 2003;
    static constexpr int CODE_REJECT = 2004;
    static constexpr int CODE_ARGS_INVALID = 2005;
    static constexpr int CODE_NOT_FOUND = 2006;
    static constexpr int CODE_ERROR = 2007;
    static constexpr int CODE_TIMEOUT = 2008;
    static constexpr int CODE_EXCEPTION = 2009;
};

}  // namespace Zel
