#include "apps/DemoPhone/JavaFakes.hpp"

#include <mutex>
#include <optional>

using namespace Engine;

namespace DemoPhone::JavaFakes {
namespace {

struct State {
    std::mutex mutex;
    std::map<std::string, std::string> prefs;
    std::map<uint64_t, std::vector<JavaValue>> lists;
    std::vector<std::pair<int32_t, int32_t>> dialogs;
    std::map<uint64_t, std::pair<int32_t, int32_t>> pendingDialogs;
    std::map<std::string, std::shared_ptr<JavaProxy>> lifecycle;
    JavaRef activity;
    PlayServices services;
    std::optional<std::string> filesDir;
};

// The files folder is a java.io.File too; its own fake class keeps it apart from the
// external-storage File of the device fakes.
constexpr const char* FilesDirClass = "java.io.File$FilesDir";

State& Fakes() {
    static State* state = new State();
    return *state;
}

int32_t IntArg(const std::vector<JavaValue>& args, size_t i) {
    if (i < args.size()) {
        if (auto* v = std::get_if<int32_t>(&args[i])) return *v;
    }
    throw JavaException("java.lang.IllegalArgumentException", "int expected at " + std::to_string(i));
}

std::string TextArg(const std::vector<JavaValue>& args, size_t i) {
    if (i < args.size()) {
        if (auto* v = std::get_if<std::string>(&args[i])) return *v;
        if (std::holds_alternative<std::monostate>(args[i])) return {};
    }
    throw JavaException("java.lang.IllegalArgumentException", "String expected at " + std::to_string(i));
}

}  // namespace

ActivityRefs InstallPlayer() {
    ActivityRefs refs{JavaBridge::NewRef(ActivityClass), JavaBridge::NewRef("android.app.Application"),
                      JavaBridge::NewRef("android.content.ContentResolver"),
                      JavaBridge::NewRef("android.content.res.Resources")};
    {
        std::lock_guard lock(Fakes().mutex);
        Fakes().prefs.clear();
        Fakes().filesDir.reset();
        Fakes().activity = refs.activity;
    }
    auto player = JavaBridge::Register(JavaBridge::PlayerClassName);
    player->SetStaticField(JavaBridge::CurrentActivityField, refs.activity);

    auto activity = JavaBridge::Register(ActivityClass);
    activity->SetInstanceMethod("getPreferences",
                                [](const JavaRef&, const std::vector<JavaValue>& args) -> JavaValue {
                                    IntArg(args, 0);
                                    return JavaBridge::NewRef("android.content.SharedPreferences");
                                });
    activity->SetInstanceResult("getApplication", refs.application);
    activity->SetInstanceResult("getContentResolver", refs.contentResolver);
    activity->SetInstanceResult("getResources", refs.resources);
    activity->SetInstanceMethod("getFilesDir",
                                [](const JavaRef&, const std::vector<JavaValue>&) -> JavaValue {
                                    return JavaBridge::NewRef(FilesDirClass);
                                });
    JavaBridge::Register(FilesDirClass)
        ->SetInstanceMethod("getAbsolutePath",
                            [](const JavaRef&, const std::vector<JavaValue>&) -> JavaValue {
                                std::lock_guard lock(Fakes().mutex);
                                return Fakes().filesDir ? JavaValue(*Fakes().filesDir) : JavaValue();
                            });
    JavaBridge::Register("android.app.Application");
    JavaBridge::Register("android.content.ContentResolver");
    JavaBridge::Register("android.content.res.Resources");

    auto prefs = JavaBridge::Register("android.content.SharedPreferences");
    prefs->SetInstanceMethod("getString",
                             [](const JavaRef&, const std::vector<JavaValue>& args) -> JavaValue {
                                 const std::string key = TextArg(args, 0);
                                 std::lock_guard lock(Fakes().mutex);
                                 auto it = Fakes().prefs.find(key);
                                 if (it != Fakes().prefs.end()) return it->second;
                                 return args.size() > 1 ? args[1] : JavaValue();
                             });
    prefs->SetInstanceMethod("edit", [](const JavaRef&, const std::vector<JavaValue>&) -> JavaValue {
        return JavaBridge::NewRef("android.content.SharedPreferences$Editor");
    });
    auto editor = JavaBridge::Register("android.content.SharedPreferences$Editor");
    editor->SetInstanceMethod("putString",
                              [](const JavaRef& self, const std::vector<JavaValue>& args) -> JavaValue {
                                  const std::string key = TextArg(args, 0);
                                  const std::string value = TextArg(args, 1);
                                  std::lock_guard lock(Fakes().mutex);
                                  Fakes().prefs[key] = value;
                                  return self;
                              });
    editor->SetInstanceResult("commit", true);
    editor->SetInstanceResult("apply", std::monostate{});
    return refs;
}

std::map<std::string, std::string> SharedPreferences() {
    std::lock_guard lock(Fakes().mutex);
    return Fakes().prefs;
}

void SetFilesDir(std::optional<std::string> path) {
    std::lock_guard lock(Fakes().mutex);
    Fakes().filesDir = std::move(path);
}

void InstallArrayList() {
    auto list = JavaBridge::Register(ArrayListClass);
    list->SetConstructor([](const JavaRef& self, const std::vector<JavaValue>&) {
        std::lock_guard lock(Fakes().mutex);
        Fakes().lists[self.id] = {};
    });
    list->SetInstanceMethod("add", [](const JavaRef& self, const std::vector<JavaValue>& args) -> JavaValue {
        if (args.size() != 1) throw JavaException("java.lang.NoSuchMethodError", "java.util.ArrayList.add");
        std::lock_guard lock(Fakes().mutex);
        Fakes().lists[self.id].push_back(args[0]);
        return true;
    });
    list->SetInstanceMethod("size", [](const JavaRef& self, const std::vector<JavaValue>&) -> JavaValue {
        std::lock_guard lock(Fakes().mutex);
        return static_cast<int32_t>(Fakes().lists[self.id].size());
    });
    list->SetInstanceMethod("get", [](const JavaRef& self, const std::vector<JavaValue>& args) -> JavaValue {
        const int32_t index = IntArg(args, 0);
        std::lock_guard lock(Fakes().mutex);
        const auto& items = Fakes().lists[self.id];
        if (index < 0 || static_cast<size_t>(index) >= items.size()) {
            throw JavaException("java.lang.IndexOutOfBoundsException", std::to_string(index));
        }
        return items[static_cast<size_t>(index)];
    });
}

std::vector<JavaValue> ArrayListItems(const JavaRef& list) {
    std::lock_guard lock(Fakes().mutex);
    auto it = Fakes().lists.find(list.id);
    return it == Fakes().lists.end() ? std::vector<JavaValue>{} : it->second;
}

void InstallGoogleApiAvailability(PlayServices services) {
    {
        std::lock_guard lock(Fakes().mutex);
        Fakes().services = services;
        Fakes().dialogs.clear();
    }
    auto api = JavaBridge::Register(GoogleApiAvailabilityClass);
    const JavaRef instance = JavaBridge::NewRef(GoogleApiAvailabilityClass);
    api->SetResult("getInstance", instance);
    api->SetInstanceMethod("isGooglePlayServicesAvailable",
                           [](const JavaRef&, const std::vector<JavaValue>& args) -> JavaValue {
                               if (args.size() != 1 || !std::holds_alternative<JavaRef>(args[0])) {
                                   throw JavaException("java.lang.NullPointerException", "context");
                               }
                               std::lock_guard lock(Fakes().mutex);
                               return Fakes().services.availability;
                           });
    api->SetInstanceMethod("isUserResolvableError",
                           [](const JavaRef&, const std::vector<JavaValue>& args) -> JavaValue {
                               IntArg(args, 0);
                               std::lock_guard lock(Fakes().mutex);
                               return Fakes().services.resolvable;
                           });
    api->SetInstanceMethod("getErrorDialog",
                           [](const JavaRef&, const std::vector<JavaValue>& args) -> JavaValue {
                               const JavaRef dialog = JavaBridge::NewRef("android.app.Dialog");
                               std::lock_guard lock(Fakes().mutex);
                               Fakes().pendingDialogs[dialog.id] = {IntArg(args, 1), IntArg(args, 2)};
                               return dialog;
                           });
    auto dialog = JavaBridge::Register("android.app.Dialog");
    dialog->SetInstanceMethod("show", [](const JavaRef& self, const std::vector<JavaValue>&) -> JavaValue {
        std::lock_guard lock(Fakes().mutex);
        Fakes().dialogs.push_back(Fakes().pendingDialogs[self.id]);
        return std::monostate{};
    });
}

std::vector<std::pair<int32_t, int32_t>> ShownDialogs() {
    std::lock_guard lock(Fakes().mutex);
    return Fakes().dialogs;
}

void InstallActivityLifecycle() {
    {
        std::lock_guard lock(Fakes().mutex);
        Fakes().lifecycle.clear();
    }
    auto lifecycle = JavaBridge::Register(ActivityLifecycleClass);
    lifecycle->SetInstanceMethod("put", [](const JavaRef&, const std::vector<JavaValue>& args) -> JavaValue {
        const std::string key = TextArg(args, 0);
        auto* proxy = args.size() > 1 ? std::get_if<std::shared_ptr<JavaProxy>>(&args[1]) : nullptr;
        if (!proxy || !*proxy) throw JavaException("java.lang.NullPointerException", "listener");
        std::lock_guard lock(Fakes().mutex);
        Fakes().lifecycle[key] = *proxy;
        return std::monostate{};
    });
}

bool ReportForeground(bool foreground) {
    std::shared_ptr<JavaProxy> listener;
    JavaRef activity;
    {
        std::lock_guard lock(Fakes().mutex);
        auto it = Fakes().lifecycle.find("ActivityLifecycleKey");
        if (it == Fakes().lifecycle.end()) return false;
        listener = it->second;
        activity = Fakes().activity;
    }
    JavaThreads::Post([listener, foreground, activity] {
        listener->Invoke("OnForegroundChanged",
                         {foreground, activity.id ? JavaValue(activity) : JavaValue()});
    });
    return true;
}

void InstallAll() {
    InstallPlayer();
    InstallArrayList();
    InstallGoogleApiAvailability();
    InstallActivityLifecycle();
}

}  // namespace DemoPhone::JavaFakes
