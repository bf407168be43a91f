#pragma once
// Fake Android classes for sharing a link to another app: the device's package list and the
// send intent wrapped in the system chooser. Install after JavaFakes::InstallPlayer(),
// JavaFakes::InstallArrayList() and SystemFakes::Install() (it extends the package manager
// and Intent classes those register, and reads the activity's started intents).
//
//  - the package manager: getInstalledPackages(flags) -> java.util.ArrayList of
//    "android.content.pm.PackageInfo" objects with the field packageName;
//  - "android.content.Intent": static fields ACTION_SEND, EXTRA_SUBJECT, EXTRA_TEXT;
//    setAction, setType, putExtra(String, String), setPackage (each answers the intent);
//    static createChooser(target, title).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/Java/JavaBridge.hpp"

namespace TestPhone::ShareFakes {

inline constexpr const char* ActionSend = "android.intent.action.SEND";
inline constexpr const char* ExtraSubject = "android.intent.extra.SUBJECT";
inline constexpr const char* ExtraText = "android.intent.extra.TEXT";

void Install(std::vector<std::string> installedPackages = {});
void SetInstalledPackages(std::vector<std::string> packages);
// The flags of every getInstalledPackages call, in order.
std::vector<int32_t> PackageListQueries();

// An intent as it was built through the bridge.
struct Intent {
    std::string action, type, package;
    std::map<std::string, std::string> extras;
    // For a chooser: its title and the intent it wraps.
    std::optional<std::string> chooserTitle;
    std::vector<Intent> target;  // empty, or the one wrapped intent
};
// The intents the current activity started, in order (ones not built here are empty).
std::vector<Intent> StartedIntents();

}  // namespace TestPhone::ShareFakes
