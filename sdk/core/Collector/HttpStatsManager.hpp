#pragma once
// Request statistics. Only the start-up's upload entry exists yet.

namespace Zel {

class HttpStatsManager {
public:
    static void UploadFileIfNeed();
};

}  // namespace Zel
