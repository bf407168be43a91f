#include "sdk/core/Native/GoogleAdvertisingId.hpp"

#include <memory>

#include "engine/Text/Format.hpp"
#include "sdk/core/Native/NativeCallbacks.hpp"
#include "sdk/core/Threading/ZelThreadMgr.hpp"
#include "sdk/core/Utils/CommonUtil.hpp"
#include "sdk/core/Utils/LogUtil.hpp"

namespace sdkzel::Runtime::Native {
namespace {
constexpr const char* kAdvertisingIdClass = "com.kvo.google.ads.AdvertisingId";
}  // namespace

AndroidAdvertisingIdListener::AndroidAdvertisingIdListener(std::function<void(std::string)> callback)
    : Engine::JavaProxy("com.kvo.google.ads.OnAdvertisingIdLoadListener"), _callback(std::move(callback)) {
    On("onAdvertisingIdLoad", [this](const std::vector<Engine::JavaValue>& args) -> Engine::JavaValue {
        const std::string id = Zel::NativeDetail::TextArg(args, 0);
        auto callbackCopy = _callback;
        Zel::Chat::Utils::ZelThreadMgr::RunInMainThread([callbackCopy, id] {
            if (callbackCopy) callbackCopy(id);
        });
        return std::monostate{};
    });
}

Engine::JavaClass GoogleAdvertisingId::AndroidAdvertisingId() {
    // Opened per call: a class handle is a name lookup here, and a cached one would keep a
    // replaced registration alive.
    return Engine::JavaClass(kAdvertisingIdClass);
}

void GoogleAdvertisingId::LoadAdvertisingId(std::function<void(std::string)> callback) {
    std::string failure;
    try {
        Engine::JavaObject activity = Zel::Utils::CommonUtil::GetAndroidCurrentActivity();
        // A missing class is looked up, not thrown: every start without the Java side gets here.
        failure = Engine::JavaClass::WhyMissing(kAdvertisingIdClass);
        if (failure.empty()) {
            AndroidAdvertisingId().CallStatic("loadAdvertisingId", activity,
                                              std::make_shared<AndroidAdvertisingIdListener>(callback));
            return;
        }
    } catch (const std::exception& e) {
        failure = e.what();
    }
    if (auto* log = Zel::Utils::LogUtil::I())
        log->Log(Engine::Format("Exception load advertising id.e={0}", failure));
    if (callback) callback("");
}

}  // namespace sdkzel::Runtime::Native
