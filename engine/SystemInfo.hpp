#pragma once
// The engine's system information: the device, its processor, graphics, language, screen
// and network, as a plain emulator reports them unless the host or a test sets others.
// Values are read and set from any thread (one lock).
//
// Platform numbers follow the original engine (11 Android, 8 iPhone, 2 Windows, 0 the
// macOS editor, 7 the Windows editor); the default follows Application::Platform().
// The advertising-identifier request is refused on Android, as there; a test may install
// another handler.

#include <cstdint>
#include <functional>
#include <string>

namespace Engine {

struct SystemFacts {
    int platform = -1;  // -1: from Application::Platform()
    std::string deviceModel = "Google sdk_gphone64_x86_64";
    std::string deviceName = "sdk_gphone64_x86_64";
    std::string operatingSystem = "Android OS 13 / API-33 (TE1A.220922.034/10940250)";
    int processorCount = 4;
    int processorFrequency = 2000;  // MHz
    std::string processorType = "ARM64 FP ASIMD AES";
    int systemMemorySize = 3072;  // MB
    std::string graphicsDeviceName = "Android Emulator OpenGL ES Translator";
    std::string graphicsDeviceVendor = "Google (ATI Technologies Inc.)";
    std::string graphicsDeviceType = "OpenGLES3";
    int graphicsMemorySize = 1024;  // MB
    std::string graphicsDeviceVersion = "OpenGL ES 3.0";
    int systemLanguage = 10;  // English, in the engine's language numbering
    int screenWidth = 1080, screenHeight = 2340;
    float safeX = 0, safeY = 0, safeWidth = 1080, safeHeight = 2340;
    int orientation = 1;   // portrait
    int reachability = 2;  // 0 none, 1 carrier data, 2 local network
    std::string deviceUniqueIdentifier = "3f9b2c7d1e8a4b60";
};

class SystemInfo {
public:
    static SystemFacts Get();
    static void Set(const SystemFacts& facts);
    static void Reset();
    // The platform number (Application::Platform() when not set).
    static int Platform();

    // (advertising id, tracking enabled, error text), on the main thread.
    using AdvertisingCallback = std::function<void(std::string, bool, std::string)>;
    // False when the platform refuses (Android); else the callback comes later.
    static bool RequestAdvertisingIdentifierAsync(AdvertisingCallback callback);
    using AdvertisingHandler = std::function<bool(AdvertisingCallback)>;
    static void SetAdvertisingHandler(AdvertisingHandler handler);
};

}  // namespace Engine
