/*
 * Asks Java for the device facts at the first question and keeps them in one cached record that
 * the getters share. A failed read is cached as well: its zeros stay until ResetForTests empties
 * the cache, so the Java calls and their error lines are not repeated.
 */
#include "core/Runtime/Device/AndroidDeviceInfo.hpp"

#include <optional>

#include "engine/Java/JavaBridge.hpp"
#include "engine/Log.hpp"

namespace Qvn {

namespace {

struct Facts {
    int32_t sdkInt = 0, realX = 0, realY = 0;
};

Facts Read() {
    Facts f;
    try {
        Engine::JavaClass version("android.os.Build$VERSION");
        f.sdkInt = version.GetStatic<int32_t>("SDK_INT");
    } catch (const std::exception& e) {
        Engine::Log::Error(e.what());
        return f;
    }
    // On other API levels the real size stays 0, which callers must read as "not asked", not as a
    // measured size.
    if (f.sdkInt != 26 && f.sdkInt != 27) return f;
    try {
        Engine::JavaClass player(Engine::JavaBridge::PlayerClassName);
        auto activity = player.GetStatic<Engine::JavaObject>(Engine::JavaBridge::CurrentActivityField);
        auto windowManager = activity.Call<Engine::JavaObject>("getWindowManager");
        auto display = windowManager.Call<Engine::JavaObject>("getDefaultDisplay");
        auto point = Engine::JavaObject::New("android.graphics.Point");
        display.Call("getRealSize", point);
        // Both values are read before either is stored, so an exception on y cannot leave a real
        // width beside a height of 0.
        const int32_t x = point.Get<int32_t>("x"), y = point.Get<int32_t>("y");
        f.realX = x;
        f.realY = y;
    } catch (const std::exception& e) {
        Engine::Log::Error(e.what());
    }
    return f;
}

std::optional<Facts>& Cache() {
    static std::optional<Facts> facts;
    return facts;
}

const Facts& Get() {
    if (!Cache()) Cache() = Read();
    return *Cache();
}

}  // namespace

int32_t AndroidDeviceInfo::SDK_INT() { return Get().sdkInt; }
int32_t AndroidDeviceInfo::RealScreenX() { return Get().realX; }
int32_t AndroidDeviceInfo::RealScreenY() { return Get().realY; }
void AndroidDeviceInfo::ResetForTests() { Cache().reset(); }

}  // namespace Qvn
