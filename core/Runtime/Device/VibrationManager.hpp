#pragma once
// Haptics for the gameplay: one static entry over a vibration component on a persistent
// "Vibration" object. The Android form drives the system vibrator for a duration; the
// generic form repeats the default short vibration every 0.5 s for the time asked.
// Durations that are not a finite number of 0 or more vibrate nothing. Main thread only.

#include <memory>

#include "engine/Component.hpp"
#include "engine/Java/JavaBridge.hpp"
#include "engine/Routine.hpp"

namespace Vibration::Device {

class IVibration {
public:
    virtual ~IVibration() = default;
    virtual void Stop() = 0;
    virtual void Play(float seconds, float intensity, float sharpness) = 0;
    virtual void SetEnableLog(bool enable) = 0;
    virtual bool EnableLog() const = 0;
};

class VibrationAndroid : public Engine::Component, public IVibration {
public:
    void Stop() override;
    // "vibrate" with the whole milliseconds (saturated at the longest a long holds).
    void Play(float seconds, float intensity, float sharpness) override;
    void SetEnableLog(bool enable) override { m_EnableLog = enable; }
    bool EnableLog() const override { return m_EnableLog; }
    // Forgets the Java handles taken at first use (tests).
    static void ResetForTests();

private:
    bool m_EnableLog = false;
};

class Vibration : public Engine::Component, public IVibration {
public:
    void Stop() override;
    void Play(float seconds, float intensity, float sharpness) override;
    void SetEnableLog(bool enable) override { m_EnableLog = enable; }
    bool EnableLog() const override { return m_EnableLog; }

private:
    Engine::Routine OnPlay(float seconds);
    bool m_EnableLog = false;
};

class VibrationManager {
public:
    static void Init(bool showLog);
    static void ShowLog(bool showLog);
    // Before Init: nothing but a warning.
    static void Play(float seconds, float intensity, float sharpness);
    static void Stop();
    static IVibration* Instance();
    static void ResetForTests();
};

}  // namespace Vibration::Device
