#include "support/phone/ShareFakes.hpp"

#include <mutex>
#include <utility>

#include "apps/DemoPhone/JavaFakes.hpp"

using namespace DemoPhone;
using namespace Engine;

namespace TestPhone::ShareFakes {

namespace {

constexpr const char* IntentClass = "android.content.Intent";
constexpr const char* PackageManagerClass = "android.content.pm.PackageManager";
constexpr const char* PackageInfoClass = "android.content.pm.PackageInfo";

struct State {
    std::mutex mutex;
    std::vector<std::string> packages;
    std::vector<int32_t> queries;
    std::map<uint64_t, Intent> intents;
    std::map<uint64_t, uint64_t> chooserTargets;
};
State& S() {
    static State state;
    return state;
}

std::shared_ptr<JavaNativeClass> ClassFor(const std::string& name) {
    auto c = JavaBridge::Find(name);
    return c ? c : JavaBridge::Register(name);
}

template <class T>
T ArgAs(const std::vector<JavaValue>& args, size_t i) {
    if (i >= args.size()) throw JavaException("java.lang.IllegalArgumentException", "missing argument");
    if (auto* v = std::get_if<T>(&args[i])) return *v;
    throw JavaException("java.lang.IllegalArgumentException",
                        "argument " + std::to_string(i) + " is " + JavaValueText(args[i]));
}

// A setter of the intent: stores the text arguments and answers the intent itself.
void Setter(JavaNativeClass& intent, const char* method,
            void (*store)(Intent&, const std::vector<JavaValue>&)) {
    intent.SetInstanceMethod(method, [store](const JavaRef& self, const std::vector<JavaValue>& args) {
        std::lock_guard lock(S().mutex);
        store(S().intents[self.id], args);
        return JavaValue(self);
    });
}

Intent Resolve(uint64_t id) {
    auto it = S().intents.find(id);
    Intent out = it == S().intents.end() ? Intent{} : it->second;
    if (auto target = S().chooserTargets.find(id); target != S().chooserTargets.end()) {
        out.target.push_back(Resolve(target->second));
    }
    return out;
}

}  // namespace

void Install(std::vector<std::string> installedPackages) {
    {
        std::lock_guard lock(S().mutex);
        S().packages = std::move(installedPackages);
        S().queries.clear();
        S().intents.clear();
        S().chooserTargets.clear();
    }
    ClassFor(PackageInfoClass);
    ClassFor(PackageManagerClass)
        ->SetInstanceMethod("getInstalledPackages", [](const JavaRef&, const std::vector<JavaValue>& args) {
            std::vector<std::string> packages;
            {
                std::lock_guard lock(S().mutex);
                S().queries.push_back(ArgAs<int32_t>(args, 0));
                packages = S().packages;
            }
            auto list = JavaBridge::Find(JavaFakes::ArrayListClass);
            auto info = JavaBridge::Find(PackageInfoClass);
            if (!list || !info)
                throw JavaException("java.lang.ClassNotFoundException", "java.util.ArrayList");
            const JavaRef ref = list->Construct({});
            for (const auto& name : packages) {
                const JavaRef item = info->Construct({});
                info->SetField(item, "packageName", name);
                list->InvokeInstance(ref, "add", {item});
            }
            return JavaValue(ref);
        });

    auto intent = ClassFor(IntentClass);
    intent->SetStaticField("ACTION_SEND", std::string(ActionSend));
    intent->SetStaticField("EXTRA_SUBJECT", std::string(ExtraSubject));
    intent->SetStaticField("EXTRA_TEXT", std::string(ExtraText));
    Setter(*intent, "setAction",
           [](Intent& i, const std::vector<JavaValue>& a) { i.action = ArgAs<std::string>(a, 0); });
    Setter(*intent, "setType",
           [](Intent& i, const std::vector<JavaValue>& a) { i.type = ArgAs<std::string>(a, 0); });
    Setter(*intent, "setPackage",
           [](Intent& i, const std::vector<JavaValue>& a) { i.package = ArgAs<std::string>(a, 0); });
    Setter(*intent, "putExtra", [](Intent& i, const std::vector<JavaValue>& a) {
        i.extras[ArgAs<std::string>(a, 0)] = ArgAs<std::string>(a, 1);
    });
    intent->SetMethod("createChooser", [](const std::vector<JavaValue>& args) {
        const JavaRef target = ArgAs<JavaRef>(args, 0);
        const std::string title = ArgAs<std::string>(args, 1);
        const JavaRef chooser = JavaBridge::NewRef(IntentClass);
        std::lock_guard lock(S().mutex);
        S().intents[chooser.id].chooserTitle = title;
        S().chooserTargets[chooser.id] = target.id;
        return JavaValue(chooser);
    });
}

void SetInstalledPackages(std::vector<std::string> packages) {
    std::lock_guard lock(S().mutex);
    S().packages = std::move(packages);
}

std::vector<int32_t> PackageListQueries() {
    std::lock_guard lock(S().mutex);
    return S().queries;
}

std::vector<Intent> StartedIntents() {
    std::vector<Intent> out;
    auto activity = JavaBridge::Find(JavaFakes::ActivityClass);
    if (!activity) return out;
    const auto calls = activity->Calls();
    std::lock_guard lock(S().mutex);
    for (const auto& call : calls) {
        if (call.method != "startActivity" || call.args.empty()) continue;
        const auto* ref = std::get_if<JavaRef>(&call.args[0]);
        out.push_back(ref ? Resolve(ref->id) : Intent{});
    }
    return out;
}

}  // namespace TestPhone::ShareFakes
