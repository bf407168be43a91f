#include "sdk/login/Channels/InitChecks.hpp"

#include <string>

#include "sdk/login/LoginSupport.hpp"

namespace Zel::LoginSupport {

bool PassInitChecks(const SDKLogin::LoginCallBack& cb, std::initializer_list<InitCheck> checks) {
    for (const InitCheck& check : checks) {
        if (!check.failed) continue;
        if (cb) cb(Login::ResultCode::Error, check.answer, std::string());
        Log(check.line);
        return false;
    }
    return true;
}

}  // namespace Zel::LoginSupport
