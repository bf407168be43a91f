#pragma once
// Fake maker push libraries for the Java-bridge stand-in: the vendor plug-in folder of the
// app's assets with a vendor's PushSDK class, the Firebase push object and the Huawei push
// class. Install after JavaFakes::InstallPlayer() (the plug-in folder extends the fake
// activity). The Report* calls play the vendor: they reach the listener the app handed over
// on the fake Java thread and answer false when none was handed over yet.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace DemoPhone::PushFakes {

// activity.getAssets().list("zel-plugin/push") answers these names; nothing answers null.
void InstallPluginFolder(std::optional<std::vector<std::string>> entries);
// "com.zel.plugin.push.<name>.PushSDK": <init>, static setPushTokenListener(listener), static
// init(activity).
void InstallVendorPushSdk(const std::string& name);
bool ReportVendorToken(const std::string& name, const std::string& platform, const std::string& token,
                       const std::string& extraInfo);

// "com.kvo.push.firebase.FirebasePush": getInstance; checkDependencyAvailable answers
// onSdkFinish(dependencyCode, "dependencies checked", "") on the Java thread; authInitEnabled,
// setTokenUpdateListener, setMessageReceivedListener, requestToken, requestPermission and
// requestInstanceId answer true.
struct Firebase {
    int32_t dependencyCode = 2000;
};
void InstallFirebase(Firebase firebase = {});
bool ReportFirebaseToken(const std::string& token);
bool ReportFirebaseMessage(const std::string& text);

// "com.kvo.push.huaweihms.HuaweiHmsPush": <init>, static init(appId, activity, listener).
void InstallHuawei();
bool ReportHuaweiToken(const std::string& token);
bool ReportHuaweiMessage(const std::string& text);

// The vendor listeners handed over so far are forgotten.
void Reset();

}  // namespace DemoPhone::PushFakes
