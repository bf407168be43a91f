#pragma once
// The advertising id from the maker's Android library "com.kvo.google.ads.AdvertisingId",
// for when the engine cannot give it. The answer reaches the callback on the main thread
// (through ZelThreadMgr's queue).

#include <functional>
#include <string>

#include "engine/Java/JavaBridge.hpp"

namespace sdkzel::Runtime::Native {

class AndroidAdvertisingIdListener : public Engine::JavaProxy {
public:
    explicit AndroidAdvertisingIdListener(std::function<void(std::string)> callback);

private:
    std::function<void(std::string)> _callback;
};

class GoogleAdvertisingId {
public:
    // Throws JavaException when the class is missing.
    static Engine::JavaClass AndroidAdvertisingId();
    // A failure logs "Exception load advertising id.e={0}" and answers "" at once.
    static void LoadAdvertisingId(std::function<void(std::string)> callback);
};

}  // namespace sdkzel::Runtime::Native
