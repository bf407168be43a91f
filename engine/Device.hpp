#pragma once
// Facts about the device the client runs on that the platform would answer. Any thread.

#include <optional>
#include <string>

namespace Engine::Device {

// The device's language as a locale name ("de_DE.UTF-8", "zh_TW", "pt-BR"): the one the host
// set, else the process locale (the first entry of $LANGUAGE, then $LC_ALL, $LC_MESSAGES,
// $LANG), else "C".
std::string SystemLocale();
// What SystemLocale answers from now on; nothing goes back to the process locale.
void SetSystemLocale(std::optional<std::string> locale);

}  // namespace Engine::Device
