#pragma once
// The SDK's self-update. Only the two start-up entries exist yet; they change nothing.

namespace Zel::HotUpdate {

class HotUpdateLoader {
public:
    static void LoadLocalDll();
    static void SlientDownloadDll();
};

}  // namespace Zel::HotUpdate
