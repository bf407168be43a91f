// The native bridge's answer reader and the account, real-name and gateway answer readers
// fed with arbitrary bytes; the same bytes also become form fields whose multipart body
// must keep every part apart.

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/Application.hpp"
#include "fuzz/FuzzSupport.hpp"
#include "sdk/core/Http/ZelHttpManager.hpp"
#include "sdk/core/Http/ZelHttpRequest.hpp"
#include "sdk/core/Manager/LoginRecords.hpp"
#include "sdk/core/Manager/ZelGameTime.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::QuietLog();
    // The account reader hands the refresh token to the protected store: keep it in memory.
    Engine::ApplicationSettings settings;
    settings.persistentDataPath = FuzzSupport::ScratchFolder("answers");
    settings.temporaryCachePath = settings.persistentDataPath + "/tmp";
    settings.platform = "android";
    Engine::Application::Apply(settings);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    using namespace Zel::Network::Http;
    if (auto response = ZelHttpManager::ParseResponse(text)) {
        (void)response->GetDataAsText();
        (void)response->GetHeadersList();
    }
    Zel::SDKAuthResultInfo account;
    account.SetAuth2Info(Zel::Login::Platform::Anonymous, text);
    (void)account.SetRealNameInfo(text);
    (void)account.GetAccountPhoneNumber();
    (void)account.GetAntiAddictionInfo();
    (void)account.ToString();
    Zel::SDKGateWayResultInfo gateway;
    gateway.SetGateway2Info(text);
    (void)gateway.ToString();
    Zel::ZelGameTime::UpdateTime(text);
    (void)Zel::ZelGameTime::Time();

    // Names and values from outside never break the multipart framing.
    ZelHttpRequest request(Zel::SDKCore::Method::Post);
    const size_t half = text.size() / 2;
    request.AddField(text.substr(0, half), text.substr(half));
    request.AddBinaryData("b", std::vector<uint8_t>(data, data + size), text.substr(half));
    auto form = request.SelectFormImplementation();
    form->PrepareRequest(request);
    const std::vector<uint8_t> body = form->GetData();
    const std::string type = request.GetFirstHeaderValue("Content-Type").value_or("");
    const std::string boundary = "--" + type.substr(type.find('=') + 1);
    const std::string bodyText(body.begin(), body.end());
    size_t count = 0;
    for (size_t at = bodyText.find(boundary); at != std::string::npos; at = bodyText.find(boundary, at + 1))
        ++count;
    if (count != 3) __builtin_trap();  // two parts and the end
    return 0;
}
