// The channel library's texts as the Java side hands them over, fed with arbitrary bytes:
// the login and pay extra information of the internal channel (read as JSON for the
// platform and the pay provider) and the failure messages of the channel's and the login's
// init listeners. A stand-in of "com.kvozel.ZelSdk" on the Java bridge answers the input.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Application.hpp"
#include "engine/Java/JavaBridge.hpp"
#include "fuzz/FuzzSupport.hpp"
#include "sdk/channel/ZelSdk.hpp"
#include "sdk/core/Threading/ZelThreadMgr.hpp"
#include "sdk/login/Channels/AndroidLoginProxy.hpp"

namespace {

using Engine::JavaBridge;
using Engine::JavaProxy;
using Engine::JavaRef;
using Engine::JavaValue;

std::shared_ptr<JavaProxy> ProxyIn(const std::vector<JavaValue>& args) {
    for (const auto& arg : args)
        if (auto* proxy = std::get_if<std::shared_ptr<JavaProxy>>(&arg)) return *proxy;
    return nullptr;
}

// The channel library: an "internal" channel whose extra texts and init failure are the input.
void InstallChannel(const std::string& loginExtra, const std::string& payExtra, const std::string& message) {
    auto cls = JavaBridge::Register(Zel::ZelSdk::JavaClassName);
    cls->SetMethod("getInstance", [](const std::vector<JavaValue>&) -> JavaValue {
        return JavaBridge::NewRef(Zel::ZelSdk::JavaClassName);
    });
    cls->SetInstanceResult("getCcn", std::string(Zel::AndroidLoginProxy::CHANNEL_INTERNAL));
    cls->SetInstanceResult("getLoginExtraInfo", loginExtra);
    cls->SetInstanceResult("getPayExtraInfo", payExtra);
    auto failWith = [message](const JavaRef&, const std::vector<JavaValue>& args) -> JavaValue {
        if (auto proxy = ProxyIn(args)) (void)proxy->Invoke("onFailed", {message});
        return std::monostate{};
    };
    cls->SetInstanceMethod("Init", failWith);
    cls->SetInstanceMethod("LoginInit", failWith);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::QuietLog();
    // Whatever the SDK keeps on the device goes to a scratch folder.
    Engine::ApplicationSettings settings;
    settings.persistentDataPath = FuzzSupport::ScratchFolder("channel");
    settings.temporaryCachePath = settings.persistentDataPath + "/tmp";
    (void)Engine::Application::Apply(settings);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const size_t cut = size / 2;
    JavaBridge::Clear();
    Zel::ZelSdk::ResetForTests();
    InstallChannel(text.substr(0, cut), text.substr(cut), text);
    (void)Zel::ZelSdk::GetPlatformFromCcn(Zel::Login::Platform::Unknown);
    (void)Zel::ZelSdk::GetProviderFromCcn();
    // Both halves whole as either extra: a JSON text cut in two is rarely an object.
    InstallChannel(text, text, text.substr(cut));
    Zel::ZelSdk::ResetForTests();
    (void)Zel::ZelSdk::GetPlatformFromCcn(Zel::Login::Platform::Unknown);
    (void)Zel::ZelSdk::GetProviderFromCcn();
    Zel::ZelSdk::Init();
    auto login = std::make_shared<Zel::ZelLoginInitListener>(nullptr);
    (void)login->Invoke("onFailed", {text});
    // The listener's answer waits on the SDK's queue: run it so nothing piles up.
    while (Zel::Chat::Utils::ZelThreadMgr::QueuedCount() > 0) {
        try {
            Zel::Chat::Utils::ZelThreadMgr::FixedUpdate();
        } catch (...) {
        }
    }
    Zel::ZelSdk::ResetForTests();
    JavaBridge::Clear();
    return 0;
}
