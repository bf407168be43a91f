#pragma once
// The hidden "ZEL Life Cycle Delegator" object: at quit it flushes the SDK's collected log
// (and waits for it, bounded, so the last entries reach the file before the process ends).

#include "engine/Component.hpp"

namespace Zel::Utils {

class ZELLifeCycleDelegator : public Engine::Component {
public:
    static constexpr const char* ObjectName = "ZEL Life Cycle Delegator";
    static void CheckInstance();
    static bool IsCreated();
    static ZELLifeCycleDelegator* Instance();

protected:
    void OnApplicationQuit() override;
    void OnDestroy() override;
};

}  // namespace Zel::Utils
