#pragma once
// The login configuration tool. Only the start-up's load exists yet.

namespace Zel {

class SDKAuthParameterTool {
public:
    static void LoadZelConfig();
};

}  // namespace Zel
