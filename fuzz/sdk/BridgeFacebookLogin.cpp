// The Facebook package's answers as the Java side hands them over, fed with arbitrary bytes:
// the access-token record of a refresh and of the current sign-in, and the Graph profile
// answer. A stand-in of the package's Java class on the bridge answers the input; the
// adapter's public refresh and profile calls read it.

#include <any>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Application.hpp"
#include "engine/Java/JavaBridge.hpp"
#include "fuzz/FuzzSupport.hpp"
#include "sdk/login/Channels/FBLoginProxy.hpp"

namespace {

using Engine::JavaBridge;
using Engine::JavaProxy;
using Engine::JavaValue;

constexpr const char* kSdkClass = "com.kvo.sdkauth.facebook.FacebookSdk";

std::shared_ptr<JavaProxy> ProxyIn(const std::vector<JavaValue>& args) {
    for (const auto& arg : args)
        if (auto* proxy = std::get_if<std::shared_ptr<JavaProxy>>(&arg)) return *proxy;
    return nullptr;
}

void InstallPackage(bool loggedIn, const std::string& token, const std::string& error,
                    const std::string& graph) {
    auto cls = JavaBridge::Register(kSdkClass);
    cls->SetResult("isLoggedIn", loggedIn);
    cls->SetResult("getAppIds", std::vector<std::string>{"111", "222"});
    cls->SetResult("getCurrentAccessToken", token);
    cls->SetResult("logOut", std::monostate{});
    cls->SetMethod("refreshCurrentAccessToken",
                   [token, error](const std::vector<JavaValue>& args) -> JavaValue {
                       if (auto proxy = ProxyIn(args)) (void)proxy->Invoke("onRefreshResult", {token, error});
                       return std::monostate{};
                   });
    cls->SetMethod("graphGet", [graph](const std::vector<JavaValue>& args) -> JavaValue {
        if (auto proxy = ProxyIn(args)) (void)proxy->Invoke("onGraphResult", {std::string(), graph});
        return std::monostate{};
    });
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::QuietLog();
    // Whatever the SDK keeps on the device goes to a scratch folder.
    Engine::ApplicationSettings settings;
    settings.persistentDataPath = FuzzSupport::ScratchFolder("facebook");
    settings.temporaryCachePath = settings.persistentDataPath + "/tmp";
    (void)Engine::Application::Apply(settings);
    Zel::FBLoginProxy::BootstrapInit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const bool loggedIn = size == 0 || (data[0] & 1) == 0;
    Zel::FBLoginProxy* adapter = Zel::FBLoginProxy::Inst();
    auto ignore = [](Zel::Login::ResultCode, const std::string&, const std::any&) {};
    // The whole input as the token record and as the profile, then cut in two.
    InstallPackage(loggedIn, text, size % 3 == 0 ? std::string() : "error", text);
    adapter->RefreshAccessToken(ignore, false);
    adapter->GetUserInfoWithThirdChannel(ignore, std::any());
    const size_t cut = size / 2;
    InstallPackage(!loggedIn, text.substr(0, cut), std::string(), text.substr(cut));
    adapter->RefreshAccessToken(ignore, false);
    adapter->GetUserInfoWithThirdChannel(ignore, std::any());
    JavaBridge::Clear();
    return 0;
}
