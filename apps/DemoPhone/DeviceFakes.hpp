#pragma once
// Fake Android framework classes for the device readings, and the maker's advertising-id,
// badge and Firebase push classes. Install after JavaFakes::InstallPlayer() (they extend
// the fake activity). Values are those of a plain emulator unless the test sets others.

#include <cstdint>
#include <string>

#include "engine/Java/JavaBridge.hpp"

namespace DemoPhone::DeviceFakes {

struct Device {
    std::string externalStorage;  // getExternalStorageDirectory(); a folder the test gives
    std::string androidId = "9774d56d682e549c";
    std::string release = "13";
    int32_t sdkInt = 33;
    std::string manufacturer = "Google";
    std::string urlData;  // getIntent().getData().toString(); "" = no data (null)
    int32_t batteryLevel = 100, batteryScale = 100, batteryStatus = 2, batteryTemperature = 250;
    int64_t totalMem = 4096LL << 20, availMem = 2048LL << 20;  // bytes
    int32_t totalPrivateDirty = 307200;                        // KiB
    int32_t pid = 4242;
    int32_t networkType = 13;
    int32_t rotation = 0;
    std::string country = "US";
    int32_t statusBarId = 0x01050010, statusBarHeight = 63;
    std::string fileRoot;  // java.io.RandomAccessFile opens fileRoot + path
};

// Android classes: Environment and File, Settings$System, Build and Build$VERSION, the
// activity's getIntent/registerReceiver/getSystemService("activity"|"phone"|"window"|"alarm"|"vibrator"),
// resources (configuration, locales, identifiers), IntentFilter, Intent, MemoryInfo,
// Process, RandomAccessFile.
void Install(const Device& device);
Device Current();
void Update(const Device& device);

// How a maker library answers a request.
enum class Answer { Value, Empty, Never };

// "com.kvo.google.ads.AdvertisingId": static loadAdvertisingId(activity, listener) answering
// listener.onAdvertisingIdLoad on the Java thread.
void InstallAdvertisingId(Answer answer, std::string id = {});
// "com.kvo.utils.BadgeUtil": static resetBadgeCount().
void InstallBadgeUtil();
// "com.kvo.push.firebase.FirebasePush": static getInstance(), requestInstanceId(activity,
// listener) -> true, answering onSdkFinish(code, message, id) on the Java thread.
void InstallFirebasePush(Answer answer, std::string id = {});

}  // namespace DemoPhone::DeviceFakes
