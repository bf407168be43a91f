#pragma once
// Fake Java classes of the Android framework and the engine, for the Java-bridge stand-in.
// They answer as a plain emulator would; tests set what differs. Install them after
// JavaBridge::Clear(); each Install registers (or replaces) its classes.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/Java/JavaBridge.hpp"

namespace DemoPhone::JavaFakes {

inline constexpr const char* ActivityClass = "android.app.Activity";
inline constexpr const char* ArrayListClass = "java.util.ArrayList";
inline constexpr const char* GoogleApiAvailabilityClass =
    "com.google.android.gms.common.GoogleApiAvailability";
inline constexpr const char* ActivityLifecycleClass = "com.kvo.activity.ActivityLifecycle";

struct ActivityRefs {
    Engine::JavaRef activity, application, contentResolver, resources;
};

// The engine's player class with its static current activity: getPreferences(mode) gives
// SharedPreferences (getString, edit -> putString/commit/apply), getApplication,
// getContentResolver and getResources give plain objects.
ActivityRefs InstallPlayer();
// getFilesDir().getAbsolutePath() of the activity; nothing (the default) answers null.
void SetFilesDir(std::optional<std::string> path);
// What SharedPreferences hold (written through edit/putString/commit).
std::map<std::string, std::string> SharedPreferences();

// java.util.ArrayList: <init>, add(Object) -> true, size(), get(int).
void InstallArrayList();
std::vector<Engine::JavaValue> ArrayListItems(const Engine::JavaRef& list);

// GoogleApiAvailability: getInstance, isGooglePlayServicesAvailable(activity) ->
// availability, isUserResolvableError(code) -> resolvable, getErrorDialog(activity, code,
// requestCode) -> a dialog whose show() is recorded.
struct PlayServices {
    int32_t availability = 0;
    bool resolvable = false;
};
void InstallGoogleApiAvailability(PlayServices services = {});
// (code, requestCode) of every dialog shown.
std::vector<std::pair<int32_t, int32_t>> ShownDialogs();

// com.kvo.activity.ActivityLifecycle: <init>, put(key, listener) keeps the listener.
void InstallActivityLifecycle();
// Calls the kept "ActivityLifecycleKey" listener's OnForegroundChanged(foreground, activity)
// on the Java thread; false when no listener was put.
bool ReportForeground(bool foreground);

void InstallAll();

}  // namespace DemoPhone::JavaFakes
