#pragma once
// The bridge to the maker's Android channel SDK. Only its start-up entry exists yet.

namespace Zel {

class ZelSdk {
public:
    static void Init();
    static int InitCount();
};

}  // namespace Zel
