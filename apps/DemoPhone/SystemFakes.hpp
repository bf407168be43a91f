#pragma once
// Fake Android classes for restarting, quitting and native dialogs. Install after
// JavaFakes::InstallPlayer() and DeviceFakes::Install() (they extend the activity, Intent
// and Process classes those register).
//
//  - the package manager: hasSystemFeature (the features set here), getLaunchIntentForPackage;
//  - "android.content.Intent": <init>(context, class), setFlags/addFlags, getComponent,
//    static makeRestartActivityTask(component);
//  - "android.app.PendingIntent": static getActivity(context, code, intent, flags);
//  - the "alarm" service: set(type, time, pendingIntent);
//  - "java.lang.System": currentTimeMillis (the clock set here), exit(code);
//  - "android.os.Process": killProcess(pid);
//  - the "vibrator" service: vibrate(long milliseconds), cancel();
//  - the activity: getPackageName, getClass, getPackageManager, finish, startActivity;
//  - "android.app.AlertDialog$Builder" and the dialog it shows, "android.text.Html",
//    "android.text.method.LinkMovementMethod", "android.widget.TextView", "java.lang.Class"
//    (forName, cast) and "java.lang.String".
//
// Killing the own process and System.exit are journalled and become the live loop's quit
// request; a relaunch (alarm or started activity) is journalled only. Dialog buttons are
// answered on the fake Java thread, as on a device.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "engine/Java/JavaBridge.hpp"

namespace DemoPhone::SystemFakes {

void Install();

void SetFeatures(std::set<std::string> features);
// What System.currentTimeMillis answers; the real clock until set.
void SetCurrentTimeMillis(int64_t millis);

// "launchIntent com.qvn.client", "setFlags 536870912", "pendingIntent 0 134217728",
// "alarm set 1 <time>", "finish", "startActivity", "kill 4242", "exit 0", "vibrate 250", "cancel".
std::vector<std::string> Journal();

struct Dialog {
    std::string title;
    std::string message;  // the text, or "html:" + the markup given to Html.fromHtml
    bool cancelable = true;
    std::string positive, negative;  // button names; "" when not set
    bool linksEnabled = false;       // the message view got the link movement method
    bool open = true;
};
std::vector<Dialog> Dialogs();
// Taps a button of a shown dialog (which: -1 positive, -2 negative): the dialog closes
// and its listener's onClick(dialog, which) is posted to the Java thread. False when the
// dialog is closed or has no such button.
bool TapButton(size_t dialog, int which);
// The back key: closes the dialog only when it is cancelable. Returns whether it closed.
bool PressBack(size_t dialog);

// Forgets journal, dialogs, features and clock (Install calls it).
void Reset();

}  // namespace DemoPhone::SystemFakes
