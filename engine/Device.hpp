#pragma once
// Facts about the device the client runs on that the platform would answer. Any thread.

#include <optional>
#include <string>
#include <vector>

namespace Engine::Device {

// The device's language as a locale name ("de_DE.UTF-8", "zh_TW", "pt-BR"): the one the host
// set, else the process locale (the first entry of $LANGUAGE, then $LC_ALL, $LC_MESSAGES,
// $LANG), else "C".
std::string SystemLocale();
// What SystemLocale answers from now on; nothing goes back to the process locale.
void SetSystemLocale(std::optional<std::string> locale);

// The device's default short vibration (the engine's one-call haptic). Nothing moves
// here: each call is recorded with the real time since start-up (Time::RealtimeSinceStartup).
void Vibrate();
std::vector<double> Vibrations();
void ClearVibrations();

}  // namespace Engine::Device
