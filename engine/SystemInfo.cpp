/*
 * Holds one set of system facts and an optional advertising handler behind a mutex. Facts are
 * copied in and out whole, so changing one value means Get, edit, Set, and a concurrent Set
 * between those steps is overwritten.
 */
#include "engine/SystemInfo.hpp"

#include <mutex>

#include "engine/Application.hpp"

namespace Engine {
namespace {

struct State {
    std::mutex mutex;
    SystemFacts facts;
    SystemInfo::AdvertisingHandler advertising;
};

State& GetState() {
    static State* state = new State();
    return *state;
}

// Unknown names get the same number as "android".
int PlatformNumber(const std::string& name) {
    if (name == "android") return 11;
    if (name == "ios") return 8;
    if (name == "windows") return 2;
    if (name == "osx") return 1;
    if (name == "linux") return 13;
    return 11;
}

}  // namespace

SystemFacts SystemInfo::Get() {
    std::lock_guard lock(GetState().mutex);
    return GetState().facts;
}

void SystemInfo::Set(const SystemFacts& facts) {
    std::lock_guard lock(GetState().mutex);
    GetState().facts = facts;
}

void SystemInfo::Reset() {
    std::lock_guard lock(GetState().mutex);
    GetState().facts = SystemFacts();
    GetState().advertising = nullptr;
}

int SystemInfo::Platform() {
    const int set = Get().platform;
    // Zero counts as a set platform; only negative values, such as the default -1, fall back to
    // the name.
    return set >= 0 ? set : PlatformNumber(Application::Platform());
}

bool SystemInfo::RequestAdvertisingIdentifierAsync(AdvertisingCallback callback) {
    AdvertisingHandler handler;
    {
        std::lock_guard lock(GetState().mutex);
        handler = GetState().advertising;
    }
    // Called after the lock is released, so the handler may use SystemInfo itself.
    if (handler) return handler(std::move(callback));
    return false;  // Android (and this headless platform) do not offer it
}

void SystemInfo::SetAdvertisingHandler(AdvertisingHandler handler) {
    std::lock_guard lock(GetState().mutex);
    GetState().advertising = std::move(handler);
}

}  // namespace Engine
