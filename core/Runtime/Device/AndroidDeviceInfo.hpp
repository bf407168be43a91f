#pragma once
// Android facts read once, when first asked: the API level and, on API levels 26 and 27
// (whose safe area needs it), the display's real size. Failures are written to the engine's
// error log and leave 0. Main thread only.

#include <cstdint>

namespace Qvn {

class AndroidDeviceInfo {
public:
    static int32_t SDK_INT();
    static int32_t RealScreenX();
    static int32_t RealScreenY();
    // Reads again at the next question (tests).
    static void ResetForTests();
};

class iOSDeviceInfo {
public:
    // Nothing sets it on Android.
    static constexpr bool IOS_13_OR_NEWER = false;
};

}  // namespace Qvn
