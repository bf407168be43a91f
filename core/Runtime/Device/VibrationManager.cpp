/*
 * Plays and stops vibration through one shared instance. Init creates a scene object that survives
 * scene loads and puts the Android player on it; the static calls then forward to that player, or
 * log a warning if it is absent. The Android player passes a duration in milliseconds to the Java
 * vibrator, whose handles are fetched at first use and shared. The other player repeats the
 * engine's short vibration from a routine.
 */
#include "core/Runtime/Device/VibrationManager.hpp"

#include <cmath>
#include <limits>
#include <optional>

#include "engine/Device.hpp"
#include "engine/Log.hpp"
#include "engine/SceneObject.hpp"
#include "engine/Text/Format.hpp"
#include "engine/Time.hpp"

namespace Vibration::Device {
namespace {

struct AndroidHandles {
    std::optional<Engine::JavaClass> playerClass;
    Engine::JavaObject currentActivity, vibrator;
    bool fetched = false;
};

AndroidHandles& Handles() {
    static AndroidHandles handles;
    return handles;
}

// Fetched once, at first use; a failure is logged and leaves no vibrator.
Engine::JavaObject& Vibrator() {
    auto& h = Handles();
    if (!h.fetched) {
        // Set before the attempt, so a failure is logged once and not repeated at every Play or
        // Stop.
        h.fetched = true;
        try {
            h.playerClass.emplace(Engine::JavaBridge::PlayerClassName);
            h.currentActivity =
                h.playerClass->GetStatic<Engine::JavaObject>(Engine::JavaBridge::CurrentActivityField);
            h.vibrator =
                h.currentActivity.Call<Engine::JavaObject>("getSystemService", std::string("vibrator"));
        } catch (const std::exception& e) {
            Engine::Log::Error(std::string("[Vibration] No vibrator: ") + e.what());
        }
    }
    return h.vibrator;
}

// Refuses NaN, infinity and negative durations; zero passes.
bool Playable(float seconds) { return std::isfinite(seconds) && seconds >= 0; }

void LogPlay(float seconds, float intensity, float sharpness) {
    Engine::Log::Info(
        Engine::Format("vibrate seconds:{0} intensity:{1} sharpness:{2}", seconds, intensity, sharpness));
}

// The weak pointer tells whether the object still exists; the raw component pointer is usable only
// while it does, so access goes through Instance().
struct Manager {
    std::weak_ptr<Engine::SceneObject> object;
    IVibration* instance = nullptr;
};

Manager& M() {
    static Manager manager;
    return manager;
}

}  // namespace

void VibrationAndroid::Play(float seconds, float intensity, float sharpness) {
    if (m_EnableLog) LogPlay(seconds, intensity, sharpness);
    if (!Playable(seconds)) return;
    // Widened to double and rounded down: 0.25 seconds gives 250. Intensity and sharpness reach
    // only the log.
    const double ms = std::floor(static_cast<double>(seconds) * 1000.0);
    constexpr double kMax = static_cast<double>(std::numeric_limits<int64_t>::max());
    // The limit as a double rounds up to 2^63, which int64_t cannot hold, so equality has to be
    // clamped too.
    const int64_t millis = ms >= kMax ? std::numeric_limits<int64_t>::max() : static_cast<int64_t>(ms);
    auto& vibrator = Vibrator();
    if (vibrator.IsNull()) return;
    // The 64-bit argument matches Java's vibrate(long).
    vibrator.Call("vibrate", millis);
}

void VibrationAndroid::Stop() {
    auto& vibrator = Vibrator();
    if (!vibrator.IsNull()) vibrator.Call("cancel");
}

void VibrationAndroid::ResetForTests() { Handles() = AndroidHandles{}; }

void Vibration::Play(float seconds, float intensity, float sharpness) {
    // Runs before the duration check, so even a refused duration ends the vibration in progress.
    StopAllRoutines();
    if (m_EnableLog) LogPlay(seconds, intensity, sharpness);
    if (!Playable(seconds)) return;
    StartRoutine(OnPlay(seconds));
}

// Prevents further pulses; one already started is not cut short.
void Vibration::Stop() { StopAllRoutines(); }

// Pulses at half-second steps until the end time: 1.2 seconds gives pulses at about 0, 0.5 and
// 1.0, and zero gives none.
Engine::Routine Vibration::OnPlay(float seconds) {
    const double end = Engine::Time::RealtimeSinceStartup() + seconds;
    while (Engine::Time::RealtimeSinceStartup() < end) {
        Engine::Device::Vibrate();
        co_yield Engine::WaitForSeconds{0.5};
    }
}

void VibrationManager::Init(bool showLog) {
    auto object = Engine::SceneObject::Create("Vibration");
    Engine::DontDestroyOnLoad(object.get());
    auto* component = object->AddComponent<VibrationAndroid>();
    M().object = object;
    M().instance = component;
    component->SetEnableLog(showLog);
}

IVibration* VibrationManager::Instance() {
    // The object may have been destroyed with everything else.
    if (M().object.expired() || !M().instance) return nullptr;
    auto object = M().object.lock();
    // A destroyed object can still be held by a shared pointer elsewhere, so an unexpired weak
    // pointer is not enough.
    if (!object || object->Destroyed()) return nullptr;
    return M().instance;
}

void VibrationManager::ShowLog(bool showLog) {
    if (auto* instance = Instance()) instance->SetEnableLog(showLog);
}

void VibrationManager::Play(float seconds, float intensity, float sharpness) {
    auto* instance = Instance();
    if (!instance) {
        Engine::Log::Warning("[Vibration] Play before VibrationManager.Init");
        return;
    }
    instance->Play(seconds, intensity, sharpness);
}

void VibrationManager::Stop() {
    auto* instance = Instance();
    if (!instance) {
        Engine::Log::Warning("[Vibration] Stop before VibrationManager.Init");
        return;
    }
    instance->Stop();
}

void VibrationManager::ResetForTests() {
    if (auto object = M().object.lock()) Engine::DestroyImmediate(object.get());
    M() = Manager{};
    // Dropping the handles also clears the fetched flag, so the next use looks for the vibrator
    // again.
    VibrationAndroid::ResetForTests();
}

}  // namespace Vibration::Device
