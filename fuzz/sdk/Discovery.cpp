// The name-service answer and the switch answer, from arbitrary bytes: the parse into
// the discovery table (then URLs and fail-over over it) and the switch object with its
// log configuration.

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/Runtime/Utils/TMiniJSON.hpp"
#include "sdk/core/Http/HttpResponseParser.hpp"
#include "sdk/core/Names/Names.hpp"
#include "sdk/core/Names/ZelSwitch.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    auto& names = Zel::Names::SharedInstance();
    names.ResetForTests();
    names.ParseServers(text);
    for (int s = -2; s <= 13; ++s) {
        const auto server = static_cast<Zel::ServerName>(s);
        const std::string url = names.GetServerUrl(server);
        (void)names.RetryGetServerUrl(server, url + "/path?q=1");
    }
    (void)names.GetChatServer(true);
    (void)names.GetChatServer(false);
    (void)names.GetUsingServers();

    Zel::ZelSwitch::ResetForTests();
    if (auto object = Zel::HttpResponseParser::ReadObject(text)) {
        auto it = object->find("switch");
        if (it != object->end() && it->second.GetMap()) {
            Zel::ZelSwitch::UpdateSwitchFromServer(it->second.GetMap());
        } else {
            Zel::ZelSwitch::UpdateSwitchFromServer(&*object);
        }
        for (const auto& [key, value] : *object) (void)Zel::ZelSwitch::GetSwitch(key, true);
    }
    return 0;
}
