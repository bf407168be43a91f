#pragma once
// What the adapters that sign in through a maker's Java class with a listener share.

#include <any>
#include <functional>
#include <string>
#include <vector>

#include "engine/Java/JavaBridge.hpp"
#include "sdk/login/LoginProxy.hpp"

namespace Zel::JavaChannel {

inline bool BoolArg(const std::vector<Engine::JavaValue>& args, size_t i) {
    return i < args.size() && std::holds_alternative<bool>(args[i]) && std::get<bool>(args[i]);
}

// A missing callback is skipped.
inline void Answer(const Login::Proxy::LoginCallBack& cb, Login::ResultCode code, const std::string& msg,
                   const std::any& data) {
    if (cb) cb(code, msg, data);
}

inline Login::ResultCode OkOrError(bool ok) { return ok ? Login::ResultCode::OK : Login::ResultCode::Error; }

// A sign-in result code of the Java side: 0 signed in, 1 cancelled, anything else failed.
inline Login::ResultCode SignInCode(int32_t code) {
    if (code == 0) return Login::ResultCode::OK;
    if (code == 1) return Login::ResultCode::Cancel;
    return Login::ResultCode::Error;
}

// The current activity, taken once into `kept` and handed on from there; a failure is
// logged as an error and keeps nothing, so the next call tries again.
Engine::JavaValue KeptActivity(Engine::JavaObject& kept);

// Listens for `method`(int code, String message): logs `logPrefix` and the message on the
// Java thread, then answers the callback that `pending` gives, on the main thread: OK for
// code 0, Error otherwise, data empty text.
void OnCodeAnswer(Engine::JavaProxy& proxy, const std::string& method, const std::string& logPrefix,
                  std::function<const Login::Proxy::LoginCallBack*()> pending);

}  // namespace Zel::JavaChannel
