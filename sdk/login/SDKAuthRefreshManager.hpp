#pragma once
// The hourly renewal of the account token and, with it, the character token, started
// after a character is authorised and stopped before the next one is set and on quit.
// The timer reads the SDK clock; its tick moves to the main thread before it does
// anything. No trace line carries a token.

#include <cstdint>
#include <memory>
#include <string>

namespace Zel {

namespace Utils {
class SdkTimer;
}

class SDKAuthRefreshManager {
public:
    static constexpr int64_t refreshInterval = 3600000;

    static SDKAuthRefreshManager& Instance();

    void Init();
    void Stop();
    bool Running() const { return m_timer != nullptr; }

    void RefreshAccountToken();
    void RefreshAccountTokenCallback(bool success, const std::string& message, const std::string& data);
    void RefreshCharacterToken();
    void RefreshCharacterTokenCallback(bool success, const std::string& message, const std::string& data);

    // A new process (tests).
    void ResetForTests();

private:
    SDKAuthRefreshManager() = default;
    void Arm();
    bool isInit = false;
    // Each tick arms the next one; a stop drops the chain by its generation.
    std::shared_ptr<Utils::SdkTimer> m_timer;
    uint64_t m_generation = 0;
};

}  // namespace Zel
