#include "sdk/login/Channels/JavaChannelSupport.hpp"

#include "sdk/core/Native/NativeCallbacks.hpp"
#include "sdk/core/Threading/ThreadManager.hpp"
#include "sdk/core/Utils/CommonUtil.hpp"
#include "sdk/login/LoginSupport.hpp"

namespace Zel::JavaChannel {

Engine::JavaValue KeptActivity(Engine::JavaObject& kept) {
    if (kept.IsNull()) kept = Utils::CommonUtil::GetAndroidCurrentActivity();
    return kept.Ref();
}

void OnCodeAnswer(Engine::JavaProxy& proxy, const std::string& method, const std::string& logPrefix,
                  std::function<const Login::Proxy::LoginCallBack*()> pending) {
    proxy.On(method, [logPrefix, pending](const std::vector<Engine::JavaValue>& args) -> Engine::JavaValue {
        const int32_t code = NativeDetail::IntArg(args, 0);
        const std::string message = NativeDetail::TextArg(args, 1);
        LoginSupport::Log(logPrefix + message);
        ThreadManager::RunInMainThread([pending, code, message] {
            if (const Login::Proxy::LoginCallBack* cb = pending())
                Answer(*cb, OkOrError(code == 0), message, std::string());
        });
        return std::monostate{};
    });
}

}  // namespace Zel::JavaChannel
