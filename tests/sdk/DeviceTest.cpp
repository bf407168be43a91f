// Device facts and file utilities over the engine's system information and fake Android
// classes in the Java-bridge stand-in.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "SdkTestSupport.hpp"
#include "apps/DemoPhone/DeviceFakes.hpp"
#include "apps/DemoPhone/JavaFakes.hpp"
#include "engine/Log.hpp"
#include "engine/SystemInfo.hpp"
#include "engine/Text/Utf16.hpp"
#include "sdk/core/Device/Foundation.hpp"
#include "sdk/core/Device/GameFileUtilAndroid.hpp"
#include "sdk/core/Device/ZqOpenUDID.hpp"
#include "sdk/core/Utils/LogUtil.hpp"
#include "support/PlatformScope.hpp"

namespace {

namespace fs = std::filesystem;
using Engine::JavaBridge;
using Zel::Foundation;
using Zel::GameFileUtilAndroid;
using Zel::RenderQuality;

// Checks device readings, quality classes, file utilities, emoji tags and the iOS id callback
// against values set by the test. Readings draw on two process-wide sources: the engine's system
// facts, changed through SetFacts, and fake Android classes in the Java bridge, changed through
// SetDevice or made to fail one by one. The fixture clears both sources before and after a test,
// and points external storage and the file root into the test's own folder. The emoji and iOS
// tests work on plain text and do without the fixture.
struct Device : testing::Test {
    // The bridge is cleared before the fakes go in, since clearing afterwards would remove them.
    // The storage folder is created here, but the file root is not: the CPU temperature test first
    // expects to find no file there.
    void SetUp() override {
        JavaBridge::Clear();
        Engine::SystemInfo::Reset();
        Foundation::ResetIdsForTests();
        DemoPhone::JavaFakes::InstallPlayer();
        DemoPhone::JavaFakes::InstallGoogleApiAvailability();
        device.externalStorage = (scope.Root() / "sdcard").string();
        device.fileRoot = (scope.Root() / "root").string();
        fs::create_directories(device.externalStorage);
        DemoPhone::DeviceFakes::Install(device);
    }
    void TearDown() override {
        JavaBridge::Clear();
        Engine::SystemInfo::Reset();
    }
    // Takes the present facts, changes some and sets them all again, so facts that the change does
    // not touch keep their values and several calls add up.
    void SetFacts(const std::function<void(Engine::SystemFacts&)>& change) {
        auto facts = Engine::SystemInfo::Get();
        change(facts);
        Engine::SystemInfo::Set(facts);
    }
    // The change is made on the fixture's own copy, so it also survives a later Install(device) in
    // the same test.
    void SetDevice(const std::function<void(DemoPhone::DeviceFakes::Device&)>& change) {
        change(device);
        DemoPhone::DeviceFakes::Update(device);
    }
    ZelTest::SdkScope scope;
    DemoPhone::DeviceFakes::Device device;
};

// The check code is a sum of parts. The rows show 1 to 4 for cores and clock rate, 0x100 for
// unreadable memory, 0x200 for 900 MiB, 0x10000 for each GPU penalty step, 0x100000 for 512 MB of
// graphics memory and 0x200000 for 768 MB. The third row thus gives 4 + 0x100 + 0x200000 =
// 0x200104.
TEST_F(Device, QualityClassification) {
    struct Case {
        const char* name;
        int cores, mhz;
        int64_t memoryMiB;  // -1: the reading fails
        const char* gpu;
        int gpuMemory;
        RenderQuality quality;
        uint32_t code;
    };
    // The same penalty of 1 gives medium quality at 2400 MHz but low quality at 2000 MHz, so clock
    // rate and GPU row are weighed together.
    const Case cases[] = {
        {"two cores", 2, 3000, 8000, "Mali-G51", 4096, RenderQuality::LowQuality, 1},
        {"penalty 1 at 2000 MHz", 8, 2000, 4000, "Mali-G52 MC2", 2048, RenderQuality::LowQuality,
         3 + 0x10000},
        {"unknown memory, 768 MB", 8, 2400, -1, "Unlisted GPU", 768, RenderQuality::MediumQuality,
         4 + 0x100 + 0x200000},
        {"900 MiB", 8, 2400, 900, "Adreno (TM) 306", 4096, RenderQuality::LowQuality, 4 + 0x200},
        {"slow processor", 8, 1800, 4000, "Unlisted GPU", 4096, RenderQuality::LowQuality, 2},
        {"fast, unlisted", 8, 2400, 4000, "Unlisted GPU", 4096, RenderQuality::HighQuality, 4},
        {"penalty 2 row", 8, 2400, 4000, "PowerVR Rogue GE8320", 4096, RenderQuality::LowQuality,
         4 + 0x20000},
        {"penalty 1 row", 8, 2400, 4000, "Adreno (TM) 610", 4096, RenderQuality::MediumQuality, 4 + 0x10000},
        {"penalty 2 at 2000", 8, 2000, 4000, "Mali-T720 MP2", 4096, RenderQuality::LowQuality, 3 + 0x20000},
        {"512 MB graphics", 8, 2400, 4000, "Unlisted GPU", 512, RenderQuality::LowQuality, 4 + 0x100000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetFacts([&](Engine::SystemFacts& f) {
            f.processorCount = c.cores;
            f.processorFrequency = c.mhz;
            f.graphicsDeviceName = c.gpu;
            f.graphicsMemorySize = c.gpuMemory;
        });
        // Installing the fakes anew keeps the getMemoryInfo failure of the unknown-memory row from
        // reaching the 900 MiB row after it.
        DemoPhone::DeviceFakes::Install(device);
        if (c.memoryMiB < 0) {
            JavaBridge::Find("android.app.ActivityManager")
                ->SetInstanceFailure("getMemoryInfo", "java.lang.SecurityException", "denied");
        } else {
            // The fake takes bytes: 900 MiB shifted left by 20 is 943718400.
            SetDevice([&](DemoPhone::DeviceFakes::Device& d) { d.totalMem = c.memoryMiB << 20; });
        }
        EXPECT_EQ(Foundation::GetDefaultQualityEnum(), c.quality);
        EXPECT_EQ(Foundation::DefaultQualityCheckCode(), c.code);
    }
    // Pins the size of the GPU table, so adding or removing a row there means changing this number
    // too.
    EXPECT_EQ(Foundation::LowGpuDict().size(), 45u);
}

TEST_F(Device, DeviceInfoMatchesPythonsJson) {
    if (!ZelTest::HavePython()) GTEST_SKIP() << "python3 missing";
    Zel::Utils::LogUtil::SetInternalLogEnable(false);
    SetFacts([](Engine::SystemFacts& f) {
        f.deviceModel = "Pixel \"7\" Pro";
        f.graphicsDeviceName = "Mali-G71 MP8";
        f.processorFrequency = 2400;
        // With reachability 1 the network state is the telephony fake's network type, so the 20
        // set below comes back as the text "20".
        f.reachability = 1;
    });
    SetDevice([](DemoPhone::DeviceFakes::Device& d) { d.networkType = 20; });
    const std::string ours = Foundation::DeviceInfo();
    // The script pairs these readings with its keys by position, so both lists must keep the same
    // order. Memory is turned into text first because DeviceInfo writes it as a JSON string.
    nlohmann::json readings = {Foundation::GetDeviceModel(),
                               std::to_string(Foundation::GetMemorySize()),
                               Foundation::GetOperatingSystem(),
                               Foundation::GetProcessorCount(),
                               Foundation::GetProcessorFrequency(),
                               Foundation::GetProcessorType(),
                               Foundation::GetGPUName(),
                               Foundation::GetGPUMemorySize(),
                               Foundation::GetGPUType(),
                               Foundation::GraphicsDeviceVersion(),
                               Foundation::RenderQualityName(Foundation::GetDefaultQuality()),
                               Foundation::GetNetworkState()};
    // The dict keeps the order of its keys and the separators leave out spaces, so the comparison
    // covers key order and layout as well as values. The quotes in the device model bring escaping
    // into it.
    const std::string expected = ZelTest::RunPython(R"(
import json, sys
v = json.load(open(sys.argv[1]))
keys = ["model", "memory", "os", "CPUCou", "CPUFre", "CPUTyp", "GPUNam", "GPUMem", "GPUTyp", "GPUVersion",
        "GameDefaultQuality", "network"]
sys.stdout.write(json.dumps(dict(zip(keys, v)), separators=(",", ":")))
)",
                                                    readings.dump());
    EXPECT_EQ(ours, expected);
    // The expected text is built from the same getters as DeviceInfo, so a wrong getter would
    // change both sides alike. These two checks tie the result to fixed values.
    EXPECT_NE(ours.find("\"network\":\"20\""), std::string::npos);
    EXPECT_NE(ours.find("\"GameDefaultQuality\":\"MediumQuality\""), std::string::npos);
}

TEST_F(Device, PlatformNamesAndLanguages) {
    struct PlatformCase {
        int number;
        const char* name;
    };
    // The numbers 1, 13 and 3 have no name and give an empty string. Only the -1 tested after the
    // loop falls back to ANDROID.
    for (PlatformCase c : {PlatformCase{11, "ANDROID"},
                           {8, "IOS"},
                           {0, "OSXEditor"},
                           {2, "Windows"},
                           {7, "WindowsEditor"},
                           {1, ""},
                           {13, ""},
                           {3, ""}}) {
        SetFacts([&](Engine::SystemFacts& f) { f.platform = c.number; });
        EXPECT_EQ(Foundation::PlatformName(), c.name) << c.number;
    }
    SetFacts([](Engine::SystemFacts& f) { f.platform = -1; });
    EXPECT_EQ(Foundation::PlatformName(), "ANDROID") << "the headless client is an Android device";

    struct LanguageCase {
        int language;
        const char* code;
    };
    // Three language numbers, 6, 40 and 41, share "zh". The last three rows show the fallback to
    // "en", which also takes in a negative number.
    for (LanguageCase c : {LanguageCase{6, "zh"},
                           {40, "zh"},
                           {41, "zh"},
                           {31, "sh"},
                           {10, "en"},
                           {15, "de"},
                           {42, "en"},
                           {43, "en"},
                           {-5, "en"}}) {
        SetFacts([&](Engine::SystemFacts& f) { f.systemLanguage = c.language; });
        EXPECT_EQ(Foundation::LocaleLanguageCode(), c.code) << c.language;
    }
}

// Reads everything once from working fakes, then breaks one class or method at a time to see the
// value a caller gets on failure, and last checks what is logged.
TEST_F(Device, JavaReadingsAndTheirDefaults) {
    // Readings from the fakes as they are.
    EXPECT_EQ(Foundation::OSVersion(), "13");
    EXPECT_EQ(Foundation::GetAndroidManufacturer(), "Google");
    EXPECT_EQ(Foundation::LocaleCountryCode(), "US");
    EXPECT_EQ(Foundation::GetMemorySize(), 4096);
    EXPECT_EQ(Foundation::GetUnusedMemory(), 2048);
    EXPECT_EQ(Foundation::GetCurrentAppUsedMemory(), 300);
    EXPECT_DOUBLE_EQ(Foundation::GetBattery(), 1.0);
    EXPECT_EQ(Foundation::GetBatteryStatus(), 2);
    EXPECT_DOUBLE_EQ(Foundation::GetBatteryTemperature(), 25.0);
    EXPECT_EQ(Foundation::GetAndroidStatusBarHeight(), 63);
    EXPECT_EQ(Foundation::GetAndroidScreenAngle(), Zel::AndroidScreenAngle::Angle_0);
    EXPECT_EQ(Foundation::OpenUUIDs(), (std::vector<std::string>{"9774d56d682e549c"}));
    EXPECT_TRUE(Foundation::IsPlayServicesAvailable());
    // Rotation counts quarter turns, so 3 comes out as 270 degrees. The remaining fields of the
    // device stay as they were.
    SetDevice([](DemoPhone::DeviceFakes::Device& d) {
        d.sdkInt = 23;
        d.country = "DE";
        d.urlData = "kvo://open?x=1";
        d.rotation = 3;
    });
    EXPECT_EQ(Foundation::LocaleCountryCode(), "DE") << "the configuration's locale field at SDK 23";
    EXPECT_EQ(Foundation::GetURLScheme(), "kvo://open?x=1");
    EXPECT_EQ(Foundation::GetAndroidScreenAngle(), Zel::AndroidScreenAngle::Angle_270);

    struct Case {
        const char* what;
        const char* cls;
        const char* method;  // instance method made to throw; "" = unregister the class
        std::function<std::string()> read;
        std::string expected;
    };
    // Brings integers, doubles and booleans to text, so that one table can hold them all; a double
    // of -1 prints as "-1" and false as "false".
    auto text = [](auto v) { return testing::PrintToString(v); };
    // Failure values differ by reading: -1 for most numbers, an empty string for most texts, the
    // text "-1" for the network type, and 0 for the status bar and the rotation. A rotation of 0
    // is also Angle_0, so a caller cannot tell a failed reading from an unturned screen.
    const Case cases[] = {
        {"OS version", "android.os.Build$VERSION", "", [] { return Foundation::OSVersion(); }, ""},
        {"manufacturer", "android.os.Build", "", [] { return Foundation::GetAndroidManufacturer(); }, ""},
        {"country", "java.util.Locale", "getCountry", [] { return Foundation::LocaleCountryCode(); }, ""},
        {"memory", "android.app.ActivityManager", "getMemoryInfo",
         [&] { return text(Foundation::GetMemorySize()); }, "-1"},
        {"unused memory", "android.app.ActivityManager", "getMemoryInfo",
         [&] { return text(Foundation::GetUnusedMemory()); }, "-1"},
        {"app memory", "android.os.Process", "", [&] { return text(Foundation::GetCurrentAppUsedMemory()); },
         "-1"},
        {"battery", "android.content.Intent", "getIntExtra", [&] { return text(Foundation::GetBattery()); },
         "-1"},
        {"battery status", "android.content.Intent", "getIntExtra",
         [&] { return text(Foundation::GetBatteryStatus()); }, "-1"},
        {"battery temperature", "android.content.IntentFilter", "",
         [&] { return text(Foundation::GetBatteryTemperature()); }, "-1"},
        {"network type", "android.telephony.TelephonyManager", "getNetworkType",
         [] { return Foundation::GetNetworkState(); }, "-1"},
        {"status bar", "android.content.res.Resources", "getIdentifier",
         [&] { return text(Foundation::GetAndroidStatusBarHeight()); }, "0"},
        {"rotation", "android.view.Display", "getRotation",
         [&] { return text(static_cast<int>(Foundation::GetAndroidScreenAngle())); }, "0"},
        {"URL scheme", "android.net.Uri", "toString", [] { return Foundation::GetURLScheme(); }, ""},
        {"android id", "android.provider.Settings$System", "", [] { return Foundation::OpenUUIDs().at(0); },
         ""},
        {"play services", DemoPhone::JavaFakes::GoogleApiAvailabilityClass, "",
         [&] { return text(Foundation::IsPlayServicesAvailable()); }, "false"},
    };
    SetFacts([](Engine::SystemFacts& f) { f.reachability = 1; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row starts from whole fakes. Without this, the class removed or broken by an
        // earlier row would still be failing, and a row could pass for that reason alone.
        DemoPhone::DeviceFakes::Install(device);
        DemoPhone::JavaFakes::InstallGoogleApiAvailability();
        if (std::string(c.method).empty()) {
            JavaBridge::Unregister(c.cls);
        } else {
            JavaBridge::Find(c.cls)->SetInstanceFailure(c.method, "java.lang.RuntimeException",
                                                        "fake failure");
        }
        EXPECT_EQ(c.read(), c.expected);
    }
    // Logged readings name their failure.
    Zel::Utils::LogUtil::SetInternalLogEnable(true);
    Engine::LogCapture console;
    // The last row took away only the play services class, so app memory can be read as usual
    // here.
    EXPECT_EQ(Foundation::GetCurrentAppUsedMemory(), 300);
    JavaBridge::Find("android.content.Intent")
        ->SetInstanceFailure("getIntExtra", "java.lang.RuntimeException", "x");
    // Only the log matters here: the entry names the reading, the Java exception class and its
    // message.
    Foundation::GetBattery();
    EXPECT_TRUE(console.Contains("ZqFoundation error : GetBattery error -> java.lang.RuntimeException: x"));
    // Without an activity the memory readings fail as the call on it would.
    JavaBridge::Unregister(JavaBridge::PlayerClassName);
    // Drops the battery failure, so that the count below covers the two memory readings alone.
    console.Clear();
    EXPECT_EQ(Foundation::GetMemorySize(), -1);
    EXPECT_EQ(Foundation::GetUnusedMemory(), -1);
    const std::string noActivity = "java.lang.NullPointerException: call of getSystemService";
    // Each reading logs two errors, so entries 1 and 3 are the failures themselves. GetMemorySize
    // logs the bare exception text, while GetUnusedMemory puts its own name in front. The ASSERT
    // stops the test before those entries are read from a shorter list.
    ASSERT_EQ(console.Count(Engine::LogType::Error), 4u) << "each reading: no activity, then its failure";
    EXPECT_EQ(console.Entries()[1].message, noActivity);
    EXPECT_EQ(console.Entries()[3].message, "ZqFoundation error : GetUnusedMemory error -> " + noActivity);
}

// The battery value is level divided by scale. A level of 40 over 0 has no finite result and over
// -100 would be -0.4, so both are answered with -1 and a logged error.
TEST_F(Device, BatteryWithAScaleOfZeroOrLessFailsLikeAnyReading) {
    Zel::Utils::LogUtil::SetInternalLogEnable(true);
    for (int scale : {0, -100}) {
        SetDevice([scale](DemoPhone::DeviceFakes::Device& d) {
            d.batteryLevel = 40;
            d.batteryScale = scale;
        });
        Engine::LogCapture console;
        EXPECT_EQ(Foundation::GetBattery(), -1) << scale;
        EXPECT_TRUE(console.Contains("ZqFoundation error : GetBattery error -> ")) << scale;
    }
    // The level of 40 is still set from the loop, so a scale of 80 gives 40 / 80 = 0.5.
    SetDevice([](DemoPhone::DeviceFakes::Device& d) { d.batteryScale = 80; });
    EXPECT_DOUBLE_EQ(Foundation::GetBattery(), 0.5);
}

TEST_F(Device, TheHostsUdidPropertyIsKeptAsSet) {
    EXPECT_FALSE(Foundation::uUdId.has_value()) << "none until the host sets it";
    Foundation::uUdId = "host-udid";
    EXPECT_EQ(Foundation::uUdId, "host-udid");
    // The property is static and outlives the test. The first check above relies on it being
    // empty, so it is emptied again.
    Foundation::uUdId.reset();
}

TEST_F(Device, CpuTemperaturesFromFiles) {
    EXPECT_TRUE(Foundation::GetCPUTemperature().empty()) << "none of the files exists";
    const fs::path root = device.fileRoot;
    for (const char* dir : {"sys/class/thermal/thermal_zone0", "sys/devices/system/cpu/cpu0/cpufreq",
                            "sys/class/thermal/thermal_zone1", "sys/devices/platform/s5p-tmu"}) {
        fs::create_directories(root / dir);
    }
    // Only the first line of a file counts, so "second line" does not show up in the result.
    QvnTest::WriteFile(root / "sys/class/thermal/thermal_zone0/temp", "41000\nsecond line\n");
    QvnTest::WriteFile(root / "sys/devices/system/cpu/cpu0/cpufreq/cpu_temp", "39");
    QvnTest::WriteFile(root / "sys/class/thermal/thermal_zone1/temp", "\n");  // empty first line: skipped
    QvnTest::WriteFile(root / "sys/devices/platform/s5p-tmu/curr_temp", "55000\n");
    // The texts come back as the files hold them, without converting units, so 39 and 41000 stand
    // side by side. Their order is not the order in which the files were written above.
    EXPECT_EQ(Foundation::GetCPUTemperature(), (std::vector<std::string>{"39", "41000", "55000"}));
    EXPECT_EQ(Foundation::ThermalPaths().size(), 14u);
}

// Two kinds of path are in use. WriteFile, ReadFile and Rename take full paths, while AppendFile,
// FileExist, Save and FileRemove take paths below the external storage folder.
TEST_F(Device, FileUtilities) {
    const std::string root = device.externalStorage;
    EXPECT_EQ(GameFileUtilAndroid::GetWritePath("/a/b.txt"), root + "/a/b.txt");
    // No path and an empty path both give an empty result, not the storage folder itself.
    EXPECT_EQ(GameFileUtilAndroid::FilePath(std::nullopt), "");
    EXPECT_EQ(GameFileUtilAndroid::FilePath(std::string()), "");

    const std::string file = (scope.Root() / "w/x/y.txt").string();
    // WriteFile ends the text with a line break and replaces what was there before; ReadFile hands
    // that line break back.
    GameFileUtilAndroid::WriteFile(file, "first");
    EXPECT_EQ(QvnTest::ReadFile(file), "first\n") << "the missing folder was made";
    GameFileUtilAndroid::WriteFile(file, "second");
    EXPECT_EQ(GameFileUtilAndroid::ReadFile(file), "second\n");

    GameFileUtilAndroid::AppendFile("/logs/a.txt", "one");
    GameFileUtilAndroid::AppendFile("/logs/a.txt", "two");
    EXPECT_EQ(QvnTest::ReadFile(root + "/logs/a.txt"), "one\ntwo\n");
    // The full path is written to the caller's string only when the file exists.
    std::string full = "unchanged";
    EXPECT_FALSE(GameFileUtilAndroid::FileExist(std::string("/logs/none.txt"), full));
    EXPECT_EQ(full, "unchanged");
    EXPECT_TRUE(GameFileUtilAndroid::FileExist(std::string("/logs/a.txt"), full));
    EXPECT_EQ(full, root + "/logs/a.txt");

    Engine::LogCapture console;
    // Internal logging is switched on before the read; with it off, the missing log entry would
    // prove nothing.
    Zel::Utils::LogUtil::SetInternalLogEnable(true);
    EXPECT_EQ(GameFileUtilAndroid::ReadFile((scope.Root() / "missing").string()), "");
    EXPECT_FALSE(console.Contains("FileUtil.ReadFile")) << "a missing file logs nothing";

    // Save copies from the stream's present read position: 30 characters less the 10 skipped leave
    // 20 bytes.
    std::istringstream stream(std::string(30, 'z'));
    stream.seekg(10);
    EXPECT_TRUE(GameFileUtilAndroid::Save(&stream, "/saved/s.bin"));
    EXPECT_EQ(fs::file_size(root + "/saved/s.bin"), 20u);
    // A null stream is refused without touching the file already there, which still has its 20
    // bytes when it is renamed below.
    EXPECT_FALSE(GameFileUtilAndroid::Save(static_cast<std::istream*>(nullptr), "/saved/s.bin"));
    // Save writes the text as it is, with no line break added, unlike WriteFile.
    EXPECT_TRUE(GameFileUtilAndroid::Save(std::optional<std::string>("\xC3\xA9t\xC3\xA9"), "/saved/t.txt"));
    EXPECT_EQ(QvnTest::ReadFile(root + "/saved/t.txt"), "\xC3\xA9t\xC3\xA9");
    EXPECT_FALSE(GameFileUtilAndroid::CreateFolderByFile("noslash"));
    EXPECT_TRUE(GameFileUtilAndroid::FileRemove("/saved/t.txt"));
    EXPECT_FALSE(GameFileUtilAndroid::FileRemove("/saved/t.txt"));
    // Rename replaces an existing target: a.txt held the 8 bytes of "one\ntwo\n" and has 20
    // afterwards.
    EXPECT_TRUE(GameFileUtilAndroid::Rename(root + "/saved/s.bin", root + "/logs/a.txt"));
    EXPECT_EQ(fs::file_size(root + "/logs/a.txt"), 20u);

    // These slots start with an empty string rather than nullopt, since a slot without a value is
    // not filled.
    std::optional<std::string> dir = "", name = "";
    GameFileUtilAndroid::SeparateFileDirAndName("name.txt", dir, name);
    EXPECT_EQ(dir, "");
    EXPECT_EQ(name, "name.txt");
    GameFileUtilAndroid::SeparateFileDirAndName("/a/b/c.txt", dir, name);
    EXPECT_EQ(dir, "/a/b/");
    EXPECT_EQ(name, "c.txt");
    std::optional<std::string> untouched, ext = "";
    GameFileUtilAndroid::SeparateFileDirAndName("/a/b/c.txt", untouched, name);
    EXPECT_FALSE(untouched.has_value()) << "an empty slot stays empty";
    // The name is split at its last dot, and the dot itself goes to neither part.
    GameFileUtilAndroid::SeparateFileDirNameExt("/a/b/c.tar.gz", dir, name, ext);
    EXPECT_EQ(name, "c.tar");
    EXPECT_EQ(ext, "gz");
    // The only dot belongs to the folder, so the name has no extension to split off, and that is
    // an exception rather than an empty result.
    EXPECT_THROW(GameFileUtilAndroid::SeparateFileDirNameExt("/a.b/c", dir, name, ext), std::out_of_range);
    // A slash at the end is taken off before the last part is cut, and backslashes are turned into
    // slashes. "abc/" becomes "abc", which has no slash left to cut at, hence the exception below.
    EXPECT_EQ(GameFileUtilAndroid::GetParentDir("a/b/c/"), "a/b");
    EXPECT_EQ(GameFileUtilAndroid::GetParentDir("a\\b\\c.txt"), "a/b");
    EXPECT_THROW(GameFileUtilAndroid::GetParentDir("abc/"), std::out_of_range);

    fs::create_directories(scope.Root() / "tree/one/deep");
    fs::create_directories(scope.Root() / "tree/two");
    QvnTest::WriteFile(scope.Root() / "tree/top.txt", "");
    QvnTest::WriteFile(scope.Root() / "tree/one/deep/d.txt", "");
    auto all = GameFileUtilAndroid::GetAllFileName((scope.Root() / "tree").string());
    // The first entry stays in place to show that files of the top folder come first; the rest is
    // sorted so that the file system's listing order does not matter. The empty folder "two" adds
    // nothing.
    std::sort(all.begin() + 1, all.end());
    EXPECT_EQ(all, (std::vector<std::string>{(scope.Root() / "tree/top.txt").string(),
                                             (scope.Root() / "tree/one/deep/d.txt").string()}));
    // A missing folder is an exception, not an empty list.
    EXPECT_THROW(GameFileUtilAndroid::GetDirs((scope.Root() / "nope").string()), std::exception);

    // Without external storage every relative path is empty.
    SetDevice([](DemoPhone::DeviceFakes::Device& d) { d.externalStorage.clear(); });
    EXPECT_EQ(GameFileUtilAndroid::GetWritePath("/a"), "");
    EXPECT_FALSE(GameFileUtilAndroid::FileExist(std::string("/logs/a.txt")));
}

TEST(EmojiTags, ExamplesAndItems) {
    struct Case {
        std::u16string text;
        std::u16string tagged;
        std::vector<int32_t> points;  // EmojiPoint of each item, in order
    };
    // Neighbouring code points of one emoji share a tag, joined by underscores, yet each yields an
    // item of its own: a heart with its variation selector is one tag and two items. Text between
    // two emoji separates their tags.
    const Case cases[] = {
        {u"plain text", u"plain text", {}},
        {u"a\U0001F600b", u"a[1F600]b", {0x1F600}},
        {u"\u2764\uFE0F", u"[2764_FE0F]", {0x2764, 0xFE0F}},
        {u"\U0001F44D\U0001F3FB", u"[1F44D_1F3FB]", {0x1F44D, 0x1F3FB}},
        {u"\U0001F468\u200D\U0001F469", u"[1F468_200D_1F469]", {0x1F468, 0x200D, 0x1F469}},
        {u"\U0001F600x\U0001F600", u"[1F600]x[1F600]", {0x1F600, 0x1F600}},
        {u"\U0001F3F3\uFE0F", u"[1F3F3_FE0F]", {0x1F3F3, 0xFE0F}},
        // Text is never dropped, and every tag is closed.
        {u"a\u200Db", u"a[200D]b", {0x200D}},
        {u"\U0001F468\u200D", u"[1F468_200D]", {0x1F468, 0x200D}},
    };
    for (const Case& c : cases) {
        std::vector<Zel::EmojiCodePoint> items;
        const std::u16string out =
            Foundation::ReplaceEmojiInStringWithTagEx(c.text, &items, u"[", u"]", true);
        EXPECT_EQ(Engine::Utf16::ToUtf8(out), Engine::Utf16::ToUtf8(c.tagged));
        std::vector<int32_t> points;
        for (const auto& item : items) points.push_back(item.EmojiPoint);
        EXPECT_EQ(points, c.points) << Engine::Utf16::ToUtf8(c.text);
    }
    std::vector<Zel::EmojiCodePoint> items;
    Foundation::ReplaceEmojiInStringWithTagEx(u"a\U0001F600", &items, u"<", u">", false);
    ASSERT_EQ(items.size(), 1u);
    // U+1F600 takes two UTF-16 units, 0xD83D and 0xDE00. After the "a" they stand at index 1 and
    // 2, and the item keeps both units with their positions next to the combined code point.
    EXPECT_EQ(items[0], (Zel::EmojiCodePoint{0xD83D, 1, 0xDE00, 2, 0x1F600, 2}));
    // This overload takes UTF-8: the four bytes F0 9F 98 80 are the same U+1F600.
    EXPECT_EQ(Foundation::ReplaceEmojiInStringWithTag(std::string("hi \xF0\x9F\x98\x80!"), "<e:", ">", false),
              "hi <e:1F600>!");
    EXPECT_EQ(Foundation::EmptyCodePoint(), (Zel::EmojiCodePoint{-1, -1, -1, -1, -1, -1}));
}

}  // namespace

namespace {

// The iOS library's callback form: a C text read byte for byte, split at ",", handed once
// to the waiting caller.
TEST(IosCallbacks, OpenUuidsAnswerTheWaitingCallerOnce) {
    using Zel::Foundation;
    // Each byte is read as one character, so 0xE9 becomes U+00E9, which takes the two bytes C3 A9
    // in UTF-8. A null pointer gives an empty string, and the text ends at its first zero byte.
    const struct {
        const char* in;
        std::string out;
    } texts[] = {{nullptr, ""}, {"", ""}, {"abc", "abc"}, {"\xE9t\xE9", "\xC3\xA9t\xC3\xA9"}, {"a\0b", "a"}};
    for (const auto& t : texts) EXPECT_EQ(Foundation::StringFromCString(t.in), t.out);

    std::vector<std::vector<std::string>> got;
    Foundation::OnOpenUUIDsResponse("x,y");  // no one waits: nothing happens
    Foundation::sWaitingOpenUUIDsResponse = [&](std::vector<std::string> ids) {
        got.push_back(std::move(ids));
    };
    // Nothing between two commas still counts as an entry, so this text gives three ids. The
    // answer uses up the waiting callback, and the second call finds no one to tell.
    Foundation::OnOpenUUIDsResponse("id-1,,id-3");
    Foundation::OnOpenUUIDsResponse("again");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], (std::vector<std::string>{"id-1", "", "id-3"}));
    // The callback refers to the local list, so it must not stay registered once this test has
    // ended.
    EXPECT_FALSE(Foundation::sWaitingOpenUUIDsResponse);
}

}  // namespace
