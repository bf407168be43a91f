/*
 * Stands in for the Android system classes that the app reaches through the Java bridge: package
 * features, intents, alarms, vibration, the clock, process exit and alert dialogs. Install clears
 * the state and registers the classes; their methods then check their arguments and either append
 * a line to a journal or update a dialog record. Test code reads the results through Journal and
 * Dialogs and plays the user with TapButton and PressBack. One process-wide State behind a
 * non-recursive mutex is shared by both sides, so helpers that take the lock must not be called
 * while it is held.
 */
#include "apps/DemoPhone/SystemFakes.hpp"

#include <chrono>
#include <map>
#include <mutex>
#include <optional>

#include "apps/DemoPhone/JavaFakes.hpp"
#include "engine/Application.hpp"
#include "engine/Loop.hpp"

using namespace Engine;

namespace DemoPhone::SystemFakes {
namespace {

// One record per constructed builder, kept from the constructor until Reset. The ids tie later
// Java objects back to it: builder is set on construction, shown by show() and view by
// findViewById; the last two stay 0 until then.
struct DialogState {
    Dialog dialog;
    uint64_t builder = 0, shown = 0, view = 0;
    std::shared_ptr<JavaProxy> positive, negative;
    bool isShown = false;
};

// The maps are keyed by the id of the Java reference, since a JavaRef itself carries just a class
// name and an id. While now is empty, the real clock answers.
struct State {
    std::mutex mutex;
    std::set<std::string> features;
    std::optional<int64_t> now;
    std::vector<std::string> journal;
    std::vector<DialogState> dialogs;
    std::map<uint64_t, std::string> classNames;  // java.lang.Class objects from forName
    std::map<uint64_t, std::string> html;        // Spanned objects from Html.fromHtml
};

// Created on first use and not destroyed at exit, so late calls from other threads still find a
// live mutex.
State& S() {
    static State* state = new State();
    return *state;
}

// Takes the lock itself, so callers must not hold it. Callers build the line first: when an
// argument check throws there, nothing is journaled.
void Note(std::string line) {
    std::lock_guard lock(S().mutex);
    S().journal.push_back(std::move(line));
}

// Reuses a class that is already registered, so the methods set here join those that other fakes
// gave it, such as those of the activity.
std::shared_ptr<JavaNativeClass> ClassFor(const std::string& name) {
    auto c = JavaBridge::Find(name);
    return c ? c : JavaBridge::Register(name);
}

const JavaValue& Arg(const std::vector<JavaValue>& args, size_t i) {
    if (i >= args.size()) throw JavaException("java.lang.IllegalArgumentException", "missing argument");
    return args[i];
}
// The stored type must match exactly: an int32_t is not accepted where int64_t is asked, and null
// is not accepted as a JavaRef. Some callers drop the result and use the call just as a type
// check.
template <class T>
T ArgAs(const std::vector<JavaValue>& args, size_t i) {
    if (const auto* v = std::get_if<T>(&Arg(args, i))) return *v;
    throw JavaException("java.lang.IllegalArgumentException",
                        "unexpected argument " + JavaValueText(args[i]) + " at " + std::to_string(i));
}
// Accepts a Java long or an int, which is widened; another type throws from the int32_t check.
int64_t LongArg(const std::vector<JavaValue>& args, size_t i) {
    if (const auto* l = std::get_if<int64_t>(&Arg(args, i))) return *l;
    return ArgAs<int32_t>(args, i);
}

// Stops the current loop, if there is one, and returns. Code after System.exit or killProcess
// therefore still runs, unlike on a device.
void Quit() {
    if (auto* loop = Loop::Current()) loop->Quit();
}

// Asks the registered Process class for its pid, and falls back to 0 when the class is absent or
// the answer is not an int.
int32_t MyPid() {
    auto process = JavaBridge::Find("android.os.Process");
    if (!process) return 0;
    auto pid = process->Invoke("myPid", {});
    return std::holds_alternative<int32_t>(pid) ? std::get<int32_t>(pid) : 0;
}

// The caller must hold the lock and use the pointer only while holding it: a new builder may
// reallocate the vector, and Reset empties it.
DialogState* ByBuilder(uint64_t id) {
    for (auto& d : S().dialogs)
        if (d.builder == id) return &d;
    return nullptr;
}

// Runs the setter under the lock, so the setter must not call Note or lock again. Answers the
// builder itself, which lets calls be chained. A builder from before a Reset is unknown and
// throws.
JavaValue BuilderSet(const JavaRef& self, const std::function<void(DialogState&)>& set) {
    std::lock_guard lock(S().mutex);
    auto* d = ByBuilder(self.id);
    if (!d) throw JavaException("java.lang.IllegalStateException", "unknown builder");
    set(*d);
    return self;
}

// Reads the html map, so the caller must hold the lock. A plain string "Hi" stays "Hi", while a
// Spanned made from "Hi" becomes "html:Hi", which lets a test see which way the message was set.
std::string MessageOf(const JavaValue& value) {
    if (const auto* s = std::get_if<std::string>(&value)) return *s;
    if (const auto* r = std::get_if<JavaRef>(&value)) {
        auto it = S().html.find(r->id);
        if (it != S().html.end()) return "html:" + it->second;
    }
    throw JavaException("java.lang.IllegalArgumentException", "CharSequence expected");
}

// Null is a valid listener and comes back as nullptr: the button then just closes the dialog. A
// proxy for another interface fails here, when the button is set, rather than at the tap.
std::shared_ptr<JavaProxy> Listener(const std::vector<JavaValue>& args, size_t i) {
    const auto& v = Arg(args, i);
    if (std::holds_alternative<std::monostate>(v)) return nullptr;
    auto proxy = ArgAs<std::shared_ptr<JavaProxy>>(args, i);
    if (proxy && proxy->Interface() != "android.content.DialogInterface$OnClickListener") {
        throw JavaException("java.lang.ClassCastException", proxy->Interface());
    }
    return proxy;
}

void InstallDialogs() {
    auto builder = JavaBridge::Register("android.app.AlertDialog$Builder");
    builder->SetConstructor([](const JavaRef& self, const std::vector<JavaValue>& args) {
        ArgAs<JavaRef>(args, 0);  // the context
        std::lock_guard lock(S().mutex);
        DialogState d;
        d.builder = self.id;
        S().dialogs.push_back(std::move(d));
    });
    builder->SetInstanceMethod("setTitle", [](const JavaRef& self, const std::vector<JavaValue>& args) {
        auto title = ArgAs<std::string>(args, 0);
        return BuilderSet(self, [&](DialogState& d) { d.dialog.title = title; });
    });
    // Looks the record up itself instead of using BuilderSet, and holds the lock across MessageOf,
    // which needs it for the html map.
    builder->SetInstanceMethod("setMessage", [](const JavaRef& self, const std::vector<JavaValue>& args) {
        std::lock_guard lock(S().mutex);
        auto* d = ByBuilder(self.id);
        if (!d) throw JavaException("java.lang.IllegalStateException", "unknown builder");
        d->dialog.message = MessageOf(Arg(args, 0));
        return JavaValue(self);
    });
    builder->SetInstanceMethod("setCancelable", [](const JavaRef& self, const std::vector<JavaValue>& args) {
        bool cancelable = ArgAs<bool>(args, 0);
        return BuilderSet(self, [&](DialogState& d) { d.dialog.cancelable = cancelable; });
    });
    // The flag is captured by value because the lambda outlives the loop; the inner lambda may
    // capture by reference because BuilderSet runs it before returning.
    for (bool positive : {true, false}) {
        builder->SetInstanceMethod(positive ? "setPositiveButton" : "setNegativeButton",
                                   [positive](const JavaRef& self, const std::vector<JavaValue>& args) {
                                       auto name = ArgAs<std::string>(args, 0);
                                       auto listener = Listener(args, 1);
                                       return BuilderSet(self, [&](DialogState& d) {
                                           (positive ? d.dialog.positive : d.dialog.negative) = name;
                                           (positive ? d.positive : d.negative) = listener;
                                       });
                                   });
    }
    // Links the new AlertDialog id to the builder's record and makes the dialog visible to Dialogs
    // and TapButton. A second show on the same builder replaces the id instead of adding a dialog.
    builder->SetInstanceMethod("show", [](const JavaRef& self, const std::vector<JavaValue>&) -> JavaValue {
        JavaRef dialog = JavaBridge::NewRef("android.app.AlertDialog");
        std::lock_guard lock(S().mutex);
        auto* d = ByBuilder(self.id);
        if (!d) throw JavaException("java.lang.IllegalStateException", "unknown builder");
        d->isShown = true;
        d->shown = dialog.id;
        return dialog;
    });

    auto alert = JavaBridge::Register("android.app.AlertDialog");
    // Finds the message view alone, and only on a dialog that was shown; other ids answer null. A
    // repeated call makes a new view and overwrites the recorded id, so links can then be enabled
    // only through the newest view.
    alert->SetInstanceMethod("findViewById", [](const JavaRef& self, const std::vector<JavaValue>& args) {
        const int32_t id = ArgAs<int32_t>(args, 0);
        JavaRef view = JavaBridge::NewRef("android.view.View");
        std::lock_guard lock(S().mutex);
        for (auto& d : S().dialogs) {
            if (d.shown == self.id && id == 0x0102000b) {
                d.view = view.id;
                return JavaValue(view);
            }
        }
        return JavaValue();
    });
    // Must equal the id that findViewById compares with, or the app's lookup of the message view
    // would answer null.
    JavaBridge::Register("android.R$id")->SetStaticField("message", int32_t{0x0102000b});
    JavaBridge::Register("android.view.View");

    JavaBridge::Register("android.text.Html")->SetMethod("fromHtml", [](const std::vector<JavaValue>& args) {
        auto text = ArgAs<std::string>(args, 0);
        ArgAs<int32_t>(args, 1);
        JavaRef spanned = JavaBridge::NewRef("android.text.Spanned");
        std::lock_guard lock(S().mutex);
        S().html[spanned.id] = text;
        return JavaValue(spanned);
    });
    JavaBridge::Register("android.text.Spanned");
    JavaBridge::Register("android.text.method.LinkMovementMethod")
        ->SetMethod("getInstance", [](const std::vector<JavaValue>&) {
            return JavaValue(JavaBridge::NewRef("android.text.method.LinkMovementMethod"));
        });
    // Last step of making links clickable: findViewById gives a View, Class.cast turns it into a
    // TextView with the same id, and that id is matched here against the record. A view that
    // belongs to no dialog is ignored without an error.
    JavaBridge::Register("android.widget.TextView")
        ->SetInstanceMethod("setMovementMethod", [](const JavaRef& self, const std::vector<JavaValue>& args) {
            auto method = ArgAs<JavaRef>(args, 0);
            std::lock_guard lock(S().mutex);
            for (auto& d : S().dialogs) {
                if (d.view == self.id && method.className == "android.text.method.LinkMovementMethod") {
                    d.dialog.linksEnabled = true;
                }
            }
            return JavaValue();
        });

    auto cls = JavaBridge::Register("java.lang.Class");
    // Succeeds just for classes registered in the bridge, so a class must be installed before the
    // app asks for it by name. The returned object remembers its name through its id, for cast.
    cls->SetMethod("forName", [](const std::vector<JavaValue>& args) {
        auto name = ArgAs<std::string>(args, 0);
        if (!JavaBridge::Find(name)) throw JavaException("java.lang.ClassNotFoundException", name);
        JavaRef ref = JavaBridge::NewRef("java.lang.Class");
        std::lock_guard lock(S().mutex);
        S().classNames[ref.id] = name;
        return JavaValue(ref);
    });
    // A null argument passes through, as in Java. Otherwise the class names must be equal, apart
    // from the one View to TextView case; superclasses are not consulted.
    cls->SetInstanceMethod("cast", [](const JavaRef& self, const std::vector<JavaValue>& args) -> JavaValue {
        const auto& v = Arg(args, 0);
        if (std::holds_alternative<std::monostate>(v)) return v;
        auto source = ArgAs<JavaRef>(args, 0);
        std::string target;
        {
            std::lock_guard lock(S().mutex);
            target = S().classNames[self.id];
        }
        // The fakes know one family of views: a View may be seen as a TextView.
        const bool fits = source.className == target ||
                          (source.className == "android.view.View" && target == "android.widget.TextView");
        if (!fits) throw JavaException("java.lang.ClassCastException", source.className + " to " + target);
        // Keeps the source id and changes only the class name: a View with id 7 becomes a TextView
        // with id 7, which setMovementMethod can still match to its dialog.
        return JavaRef{target, source.id};
    });
    JavaBridge::Register("java.lang.String")
        ->SetConstructor([](const JavaRef& self, const std::vector<JavaValue>& args) {
            auto text = ArgAs<std::string>(args, 0);
            // Looked up at call time, so the closure does not hold a shared_ptr to the class that
            // stores it.
            JavaBridge::Find("java.lang.String")->SetField(self, "value", text);
        });
}

}  // namespace

// Starts by resetting, so features and a fixed time must be set after this call, not before it.
void Install() {
    Reset();
    auto pm = ClassFor("android.content.pm.PackageManager");
    pm->SetInstanceMethod("hasSystemFeature", [](const JavaRef&, const std::vector<JavaValue>& args) {
        auto feature = ArgAs<std::string>(args, 0);
        std::lock_guard lock(S().mutex);
        return JavaValue(S().features.contains(feature));
    });
    pm->SetInstanceMethod("getLaunchIntentForPackage",
                          [](const JavaRef&, const std::vector<JavaValue>& args) {
                              Note("launchIntent " + ArgAs<std::string>(args, 0));
                              return JavaValue(JavaBridge::NewRef("android.content.Intent"));
                          });

    auto intent = ClassFor("android.content.Intent");
    // Accepts no arguments, or a context and a class; a lone context throws for the missing second
    // argument.
    intent->SetConstructor([](const JavaRef&, const std::vector<JavaValue>& args) {
        if (!args.empty()) {
            ArgAs<JavaRef>(args, 0);
            ArgAs<JavaClassRef>(args, 1);
        }
    });
    for (const char* method : {"setFlags", "addFlags"}) {
        // Capturing the bare pointer is fine, as it points to a string literal that outlives the
        // loop.
        intent->SetInstanceMethod(method, [method](const JavaRef& self, const std::vector<JavaValue>& args) {
            Note(std::string(method) + " " + std::to_string(ArgAs<int32_t>(args, 0)));
            return JavaValue(self);
        });
    }
    intent->SetInstanceMethod("getComponent", [](const JavaRef&, const std::vector<JavaValue>&) {
        return JavaValue(JavaBridge::NewRef("android.content.ComponentName"));
    });
    intent->SetMethod("makeRestartActivityTask", [](const std::vector<JavaValue>& args) {
        ArgAs<JavaRef>(args, 0);
        return JavaValue(JavaBridge::NewRef("android.content.Intent"));
    });
    JavaBridge::Register("android.content.ComponentName");

    // The journal line holds the request code and then the flags: getActivity(context, 7, intent,
    // 5) gives "pendingIntent 7 5".
    JavaBridge::Register("android.app.PendingIntent")
        ->SetMethod("getActivity", [](const std::vector<JavaValue>& args) {
            ArgAs<JavaRef>(args, 0);
            ArgAs<JavaRef>(args, 2);
            Note("pendingIntent " + std::to_string(ArgAs<int32_t>(args, 1)) + " " +
                 std::to_string(ArgAs<int32_t>(args, 3)));
            return JavaValue(JavaBridge::NewRef("android.app.PendingIntent"));
        });
    // The alarm is journaled but does not fire. A call set(1, 1500, operation) gives "alarm set 1
    // 1500".
    ClassFor("android.app.AlarmManager")
        ->SetInstanceMethod("set", [](const JavaRef&, const std::vector<JavaValue>& args) {
            ArgAs<JavaRef>(args, 2);
            Note("alarm set " + std::to_string(ArgAs<int32_t>(args, 0)) + " " +
                 std::to_string(LongArg(args, 1)));
            return JavaValue();
        });

    auto vibrator = ClassFor("android.os.Vibrator");
    // Wants a Java long; an int throws here, whereas the alarm time above accepts both.
    vibrator->SetInstanceMethod("vibrate", [](const JavaRef&, const std::vector<JavaValue>& args) {
        Note("vibrate " + std::to_string(ArgAs<int64_t>(args, 0)));
        return JavaValue();
    });
    vibrator->SetInstanceMethod("cancel", [](const JavaRef&, const std::vector<JavaValue>&) {
        Note("cancel");
        return JavaValue();
    });

    auto system = JavaBridge::Register("java.lang.System");
    system->SetMethod("currentTimeMillis", [](const std::vector<JavaValue>&) {
        std::lock_guard lock(S().mutex);
        // A fixed time stands still between calls until it is set again or Reset clears it.
        if (S().now) return JavaValue(*S().now);
        return JavaValue(static_cast<int64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                  std::chrono::system_clock::now().time_since_epoch())
                                                  .count()));
    });
    system->SetMethod("exit", [](const std::vector<JavaValue>& args) {
        Note("exit " + std::to_string(ArgAs<int32_t>(args, 0)));
        Quit();
        return JavaValue();
    });
    // The kill is journaled for whatever pid is given, but the loop stops only when it is the
    // app's own.
    ClassFor("android.os.Process")->SetMethod("killProcess", [](const std::vector<JavaValue>& args) {
        const int32_t pid = ArgAs<int32_t>(args, 0);
        Note("kill " + std::to_string(pid));
        if (pid == MyPid()) Quit();
        return JavaValue();
    });

    auto activity = ClassFor(JavaFakes::ActivityClass);
    // Asks Application on each call, so a later change of the identifier is seen.
    activity->SetInstanceMethod("getPackageName", [](const JavaRef&, const std::vector<JavaValue>&) {
        return JavaValue(Application::Identifier());
    });
    activity->SetInstanceMethod("getClass", [](const JavaRef& self, const std::vector<JavaValue>&) {
        return JavaValue(JavaClassRef{self.className});
    });
    activity->SetInstanceMethod("getPackageManager", [](const JavaRef&, const std::vector<JavaValue>&) {
        return JavaValue(JavaBridge::NewRef("android.content.pm.PackageManager"));
    });
    activity->SetInstanceMethod("finish", [](const JavaRef&, const std::vector<JavaValue>&) {
        Note("finish");
        return JavaValue();
    });
    activity->SetInstanceMethod("startActivity", [](const JavaRef&, const std::vector<JavaValue>& args) {
        ArgAs<JavaRef>(args, 0);
        Note("startActivity");
        return JavaValue();
    });
    InstallDialogs();
}

void SetFeatures(std::set<std::string> features) {
    std::lock_guard lock(S().mutex);
    S().features = std::move(features);
}

void SetCurrentTimeMillis(int64_t millis) {
    std::lock_guard lock(S().mutex);
    S().now = millis;
}

std::vector<std::string> Journal() {
    std::lock_guard lock(S().mutex);
    return S().journal;
}

// Lists shown dialogs in the order their builders were constructed, not the order of show().
// Copies are returned, so the list does not follow later taps.
std::vector<Dialog> Dialogs() {
    std::lock_guard lock(S().mutex);
    std::vector<Dialog> out;
    for (const auto& d : S().dialogs)
        if (d.isShown) out.push_back(d.dialog);
    return out;
}

namespace {
// Counts just the shown records, so an index means the same as in Dialogs(): with builders A, B
// and C where B was not shown, index 1 is C. The caller must hold the lock.
DialogState* Shown(size_t index) {
    size_t i = 0;
    for (auto& d : S().dialogs) {
        if (!d.isShown) continue;
        if (i++ == index) return &d;
    }
    return nullptr;
}
}  // namespace

// Takes -1 for the positive and -2 for the negative button. Answers false for another value, an
// unknown or closed dialog, or a button without a name. True means the dialog was closed; a
// listener, if set, runs later on the Java thread.
bool TapButton(size_t dialog, int which) {
    std::shared_ptr<JavaProxy> listener;
    JavaRef ref;
    {
        std::lock_guard lock(S().mutex);
        auto* d = Shown(dialog);
        if (!d || !d->dialog.open) return false;
        const std::string& name = which == -1 ? d->dialog.positive : d->dialog.negative;
        if ((which != -1 && which != -2) || name.empty()) return false;
        // Closed before the listener is posted, so a second tap answers false and cannot deliver
        // another click.
        d->dialog.open = false;
        listener = which == -1 ? d->positive : d->negative;
        ref = JavaRef{"android.app.AlertDialog", d->shown};
    }
    // Posted after the lock is released, since a listener may call back into these fakes, which
    // lock again.
    if (listener) {
        JavaThreads::Post([listener, ref, which] { listener->Invoke("onClick", {ref, int32_t{which}}); });
    }
    return true;
}

// Closes a cancelable dialog without telling a listener; one that is not cancelable stays open and
// answers false.
bool PressBack(size_t dialog) {
    std::lock_guard lock(S().mutex);
    auto* d = Shown(dialog);
    if (!d || !d->dialog.open || !d->dialog.cancelable) return false;
    d->dialog.open = false;
    return true;
}

// Clears the recorded state but leaves the classes registered. Clicks already posted hold their
// own listener and still run.
void Reset() {
    std::lock_guard lock(S().mutex);
    S().features.clear();
    S().now.reset();
    S().journal.clear();
    S().dialogs.clear();
    S().classNames.clear();
    S().html.clear();
}

}  // namespace DemoPhone::SystemFakes
