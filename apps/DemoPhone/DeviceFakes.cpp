#include "apps/DemoPhone/DeviceFakes.hpp"

#include <fstream>
#include <mutex>

#include "apps/DemoPhone/JavaFakes.hpp"

using namespace Engine;

namespace DemoPhone::DeviceFakes {
namespace {

struct State {
    std::mutex mutex;
    Device device;
    std::map<uint64_t, std::string> fileLines;
};

State& Fakes() {
    static State* state = new State();
    return *state;
}

Device Get() {
    std::lock_guard lock(Fakes().mutex);
    return Fakes().device;
}

std::string Text(const std::vector<JavaValue>& args, size_t i) {
    if (i < args.size()) {
        if (auto* s = std::get_if<std::string>(&args[i])) return *s;
    }
    throw JavaException("java.lang.IllegalArgumentException", "String expected at " + std::to_string(i));
}

JavaRef Obj(const std::string& cls) { return JavaBridge::NewRef(cls); }

// A class whose every instance answers one method with a value computed now.
void Simple(const std::string& cls, const std::string& method, std::function<JavaValue()> value) {
    auto c = JavaBridge::Find(cls);
    if (!c) c = JavaBridge::Register(cls);
    c->SetInstanceMethod(method, [value](const JavaRef&, const std::vector<JavaValue>&) { return value(); });
}

}  // namespace

Device Current() { return Get(); }

void Update(const Device& device) {
    std::lock_guard lock(Fakes().mutex);
    Fakes().device = device;
}

void Install(const Device& device) {
    Update(device);
    auto env = JavaBridge::Register("android.os.Environment");
    env->SetMethod("getExternalStorageDirectory", [](const std::vector<JavaValue>&) -> JavaValue {
        if (Get().externalStorage.empty()) return std::monostate{};
        return Obj("java.io.File");
    });
    Simple("java.io.File", "getAbsolutePath", [] { return Get().externalStorage; });

    auto settings = JavaBridge::Register("android.provider.Settings$System");
    settings->SetMethod("getString", [](const std::vector<JavaValue>& args) -> JavaValue {
        if (args.size() != 2 || !std::holds_alternative<JavaRef>(args[0])) {
            throw JavaException("java.lang.NullPointerException", "content resolver");
        }
        return Text(args, 1) == "android_id" ? JavaValue(Get().androidId) : JavaValue();
    });

    auto version = JavaBridge::Register("android.os.Build$VERSION");
    version->SetStaticField("RELEASE", device.release);
    version->SetStaticField("SDK_INT", device.sdkInt);
    auto build = JavaBridge::Register("android.os.Build");
    build->SetStaticField("MANUFACTURER", device.manufacturer);

    auto activity = JavaBridge::Find(JavaFakes::ActivityClass);
    if (!activity) activity = JavaBridge::Register(JavaFakes::ActivityClass);
    activity->SetInstanceMethod("getIntent", [](const JavaRef&, const std::vector<JavaValue>&) -> JavaValue {
        return Obj("android.content.Intent");
    });
    activity->SetInstanceMethod("registerReceiver",
                                [](const JavaRef&, const std::vector<JavaValue>& args) -> JavaValue {
                                    if (args.size() != 2 || !std::holds_alternative<JavaRef>(args[1])) {
                                        throw JavaException("java.lang.NullPointerException", "filter");
                                    }
                                    return Obj("android.content.Intent");
                                });
    activity->SetInstanceMethod("getSystemService",
                                [](const JavaRef&, const std::vector<JavaValue>& args) -> JavaValue {
                                    const std::string name = Text(args, 0);
                                    if (name == "activity") return Obj("android.app.ActivityManager");
                                    if (name == "phone") return Obj("android.telephony.TelephonyManager");
                                    if (name == "window") return Obj("android.view.WindowManager");
                                    if (name == "alarm") return Obj("android.app.AlarmManager");
                                    if (name == "vibrator") return Obj("android.os.Vibrator");
                                    return std::monostate{};
                                });
    activity->SetInstanceMethod("getResources",
                                [](const JavaRef&, const std::vector<JavaValue>&) -> JavaValue {
                                    return Obj("android.content.res.Resources");
                                });

    auto intent = JavaBridge::Register("android.content.Intent");
    intent->SetInstanceMethod("getData", [](const JavaRef&, const std::vector<JavaValue>&) -> JavaValue {
        if (Get().urlData.empty()) return std::monostate{};
        return Obj("android.net.Uri");
    });
    intent->SetInstanceMethod("getIntExtra",
                              [](const JavaRef&, const std::vector<JavaValue>& args) -> JavaValue {
                                  const std::string key = Text(args, 0);
                                  const Device d = Get();
                                  if (key == "level") return d.batteryLevel;
                                  if (key == "scale") return d.batteryScale;
                                  if (key == "status") return d.batteryStatus;
                                  if (key == "temperature") return d.batteryTemperature;
                                  return args.size() > 1 ? args[1] : JavaValue(int32_t{0});
                              });
    Simple("android.net.Uri", "toString", [] { return Get().urlData; });
    JavaBridge::Register("android.content.IntentFilter");

    auto memoryInfo = JavaBridge::Register("android.app.ActivityManager$MemoryInfo");
    auto manager = JavaBridge::Register("android.app.ActivityManager");
    manager->SetInstanceMethod(
        "getMemoryInfo", [memoryInfo](const JavaRef&, const std::vector<JavaValue>& args) -> JavaValue {
            const JavaRef* info = args.empty() ? nullptr : std::get_if<JavaRef>(&args[0]);
            if (!info) throw JavaException("java.lang.NullPointerException", "outInfo");
            memoryInfo->SetField(*info, "totalMem", Get().totalMem);
            memoryInfo->SetField(*info, "availMem", Get().availMem);
            return std::monostate{};
        });
    manager->SetInstanceMethod(
        "getProcessMemoryInfo", [](const JavaRef&, const std::vector<JavaValue>& args) -> JavaValue {
            const auto* pids = args.empty() ? nullptr : std::get_if<std::vector<int32_t>>(&args[0]);
            if (!pids) throw JavaException("java.lang.IllegalArgumentException", "int[] expected");
            std::vector<JavaRef> out;
            for (size_t i = 0; i < pids->size(); ++i) out.push_back(Obj("android.os.Debug$MemoryInfo"));
            return out;
        });
    Simple("android.os.Debug$MemoryInfo", "getTotalPrivateDirty", [] { return Get().totalPrivateDirty; });
    auto process = JavaBridge::Register("android.os.Process");
    process->SetMethod("myPid", [](const std::vector<JavaValue>&) -> JavaValue { return Get().pid; });
    Simple("android.telephony.TelephonyManager", "getNetworkType", [] { return Get().networkType; });
    Simple("android.view.WindowManager", "getDefaultDisplay", [] { return Obj("android.view.Display"); });
    Simple("android.view.Display", "getRotation", [] { return Get().rotation; });

    auto resources = JavaBridge::Register("android.content.res.Resources");
    resources->SetInstanceMethod("getConfiguration",
                                 [](const JavaRef&, const std::vector<JavaValue>&) -> JavaValue {
                                     const JavaRef config = Obj("android.content.res.Configuration");
                                     JavaBridge::Find("android.content.res.Configuration")
                                         ->SetField(config, "locale", Obj("java.util.Locale"));
                                     return config;
                                 });
    resources->SetInstanceMethod("getIdentifier",
                                 [](const JavaRef&, const std::vector<JavaValue>& args) -> JavaValue {
                                     if (Text(args, 0) == "status_bar_height" && Text(args, 1) == "dimen" &&
                                         Text(args, 2) == "android") {
                                         return Get().statusBarId;
                                     }
                                     return int32_t{0};
                                 });
    resources->SetInstanceMethod(
        "getDimensionPixelSize", [](const JavaRef&, const std::vector<JavaValue>& args) -> JavaValue {
            if (args.empty() || args[0] != JavaValue(Get().statusBarId)) {
                throw JavaException("android.content.res.Resources$NotFoundException", "dimension");
            }
            return Get().statusBarHeight;
        });
    auto configuration = JavaBridge::Register("android.content.res.Configuration");
    configuration->SetInstanceMethod("getLocales",
                                     [](const JavaRef&, const std::vector<JavaValue>&) -> JavaValue {
                                         return Obj("android.os.LocaleList");
                                     });
    Simple("android.os.LocaleList", "get", [] { return Obj("java.util.Locale"); });
    Simple("java.util.Locale", "getCountry", [] { return Get().country; });

    auto file = JavaBridge::Register("java.io.RandomAccessFile");
    file->SetConstructor([](const JavaRef& self, const std::vector<JavaValue>& args) {
        const std::string path = Text(args, 0);
        if (Text(args, 1) != "r") throw JavaException("java.lang.IllegalArgumentException", "mode");
        std::ifstream in(Get().fileRoot + path);
        if (!in) throw JavaException("java.io.FileNotFoundException", path + " (No such file or directory)");
        std::string line;
        std::getline(in, line);
        std::lock_guard lock(Fakes().mutex);
        Fakes().fileLines[self.id] = line;
    });
    file->SetInstanceMethod("readLine", [](const JavaRef& self, const std::vector<JavaValue>&) -> JavaValue {
        std::lock_guard lock(Fakes().mutex);
        return Fakes().fileLines[self.id];
    });
    file->SetInstanceResult("close", std::monostate{});
}

void InstallAdvertisingId(Answer answer, std::string id) {
    auto cls = JavaBridge::Register("com.kvo.google.ads.AdvertisingId");
    cls->SetMethod("loadAdvertisingId", [answer, id](const std::vector<JavaValue>& args) -> JavaValue {
        auto* listener = args.size() == 2 ? std::get_if<std::shared_ptr<JavaProxy>>(&args[1]) : nullptr;
        if (!listener || !*listener) throw JavaException("java.lang.NullPointerException", "listener");
        if (answer != Answer::Never) {
            auto proxy = *listener;
            const std::string value = answer == Answer::Value ? id : std::string();
            JavaThreads::Post([proxy, value] { proxy->Invoke("onAdvertisingIdLoad", {value}); });
        }
        return std::monostate{};
    });
}

void InstallBadgeUtil() {
    JavaBridge::Register("com.kvo.utils.BadgeUtil")->SetResult("resetBadgeCount", std::monostate{});
}

void InstallFirebasePush(Answer answer, std::string id) {
    auto cls = JavaBridge::Register("com.kvo.push.firebase.FirebasePush");
    const JavaRef instance = JavaBridge::NewRef("com.kvo.push.firebase.FirebasePush");
    cls->SetResult("getInstance", instance);
    cls->SetInstanceMethod(
        "requestInstanceId", [answer, id](const JavaRef&, const std::vector<JavaValue>& args) -> JavaValue {
            auto* listener = args.size() == 2 ? std::get_if<std::shared_ptr<JavaProxy>>(&args[1]) : nullptr;
            if (!listener || !*listener) throw JavaException("java.lang.NullPointerException", "listener");
            if (answer != Answer::Never) {
                auto proxy = *listener;
                const bool ok = answer == Answer::Value;
                JavaThreads::Post([proxy, ok, id] {
                    proxy->Invoke("onSdkFinish",
                                  {int32_t{ok ? 2000 : 2001}, std::string(ok ? "success" : "failed"),
                                   ok ? JavaValue(id) : JavaValue()});
                });
            }
            return true;
        });
}

}  // namespace DemoPhone::DeviceFakes
