// The gateway and collector answer readers (the success flag, the heartbeat answer, the
// client configuration) and the batch log's store reader, fed with arbitrary bytes.

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/Application.hpp"
#include "fuzz/FuzzSupport.hpp"
#include "sdk/core/Collector/UploadLogUtil.hpp"
#include "sdk/core/Manager/SDKGateway.hpp"
#include "sdk/core/V3SDKManager.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::QuietLog();
    Engine::ApplicationSettings settings;
    settings.persistentDataPath = FuzzSupport::ScratchFolder("collector");
    settings.temporaryCachePath = settings.persistentDataPath + "/tmp";
    Engine::Application::Apply(settings);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    (void)Zel::SDKGateway::SuccessFlag(text);
    (void)Zel::SDKGateway::ReadHeartBeatAnswer(text);
    std::string error;
    if (auto config = Zel::ClientConfig::FromAnswer(text, &error)) {
        (void)config->ToString();
    } else if (error.empty()) {
        __builtin_trap();  // a refusal always names its reason
    }
    if (auto store = Zel::UploadLogUtil::ReadStore(text)) {
        // New records take ids past every stored one.
        for (const auto& [id, record] : store->records)
            if (id >= store->nextId) __builtin_trap();
    }
    return 0;
}
