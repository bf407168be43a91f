/*
 * Answers locale queries from an override or the environment and keeps a log of vibration calls,
 * with one mutex guarding both.
 */
#include "engine/Device.hpp"

#include <cstdlib>
#include <mutex>
#include <string_view>

#include "engine/Time.hpp"

namespace Engine::Device {

namespace {
std::mutex g_Mutex;
std::optional<std::string> g_Locale;
std::vector<double> g_Vibrations;
}  // namespace

std::string SystemLocale() {
    {
        std::lock_guard lock(g_Mutex);
        if (g_Locale) return *g_Locale;
    }
    for (const char* var : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(var);
        if (value && *value) {
            std::string_view v(value);
            // Only $LANGUAGE is normally a list: "de_DE:en" gives "de_DE". Without a colon, find
            // returns npos and the whole value is kept.
            return std::string(v.substr(0, v.find(':')));
        }
    }
    return "C";
}

void SetSystemLocale(std::optional<std::string> locale) {
    std::lock_guard lock(g_Mutex);
    g_Locale = std::move(locale);
}

void Vibrate() {
    // Read before locking, so entries from competing threads may be stored slightly out of time
    // order.
    const double now = Time::RealtimeSinceStartup();
    std::lock_guard lock(g_Mutex);
    g_Vibrations.push_back(now);
}

std::vector<double> Vibrations() {
    std::lock_guard lock(g_Mutex);
    return g_Vibrations;
}

void ClearVibrations() {
    std::lock_guard lock(g_Mutex);
    g_Vibrations.clear();
}

}  // namespace Engine::Device
