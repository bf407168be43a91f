/*
 * Carries out Java calls in C++, without a virtual machine: classes are registered by name, and
 * each method is a function set on its class. A call through an object or class handle finds the
 * class, is recorded in its call list and in the global journal, and then runs the function or
 * throws a JavaException named after the Java error. Handles are counted while they hold
 * something, so leaks can be seen. Separately, a work queue with one thread plays the Java side's
 * thread, with inline and step modes for tests. Functions set by users run with no lock of this
 * code held.
 */
#include "engine/Java/JavaBridge.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "engine/Application.hpp"

namespace Engine {

namespace {

// The lock guards both members. The journal gathers the calls of all classes in one sequence,
// while each class also keeps its own list.
struct Registry {
    std::mutex lock;
    std::map<std::string, std::shared_ptr<JavaNativeClass>, std::less<>> classes;
    std::vector<JavaJournalEntry> journal;
};

Registry& TheRegistry() {
    static Registry* registry = new Registry();  // Java threads may still call during exit
    return *registry;
}

// Counts non-null JavaObject handles and unreleased JavaClass handles together.
std::atomic<int> g_liveHandles{0};
// Incremented before use, so the first reference gets id 1 and a recorded id of 0 means a call
// without an instance.
std::atomic<uint64_t> g_lastRef{0};

}  // namespace

// Gives the text used in the journal and in error messages. The suffixes keep types apart: an
// int32_t 5 reads 5, an int64_t 5 reads 5L. Strings are quoted but not escaped.
std::string JavaValueText(const JavaValue& value) {
    struct Visitor {
        std::string operator()(std::monostate) const { return "null"; }
        std::string operator()(bool b) const { return b ? "true" : "false"; }
        std::string operator()(int32_t i) const { return std::to_string(i); }
        std::string operator()(const std::string& s) const { return "\"" + s + "\""; }
        std::string operator()(const JavaRef& r) const { return r.className + "@" + std::to_string(r.id); }
        std::string operator()(int64_t l) const { return std::to_string(l) + "L"; }
        std::string operator()(float f) const {
            char buf[32];
            // Nine significant digits are enough to tell any two floats apart; 0.1f reads
            // 0.100000001f.
            std::snprintf(buf, sizeof(buf), "%.9gf", static_cast<double>(f));
            return buf;
        }
        std::string operator()(double d) const {
            char buf[32];
            // Seventeen digits do the same for a double: 0.1 reads 0.10000000000000001.
            std::snprintf(buf, sizeof(buf), "%.17g", d);
            return buf;
        }
        std::string operator()(const std::vector<std::string>& a) const {
            std::string out = "[";
            for (size_t i = 0; i < a.size(); ++i) out += (i ? "," : "") + (*this)(a[i]);
            return out + "]";
        }
        std::string operator()(const std::vector<JavaRef>& a) const {
            std::string out = "[";
            for (size_t i = 0; i < a.size(); ++i) out += (i ? "," : "") + (*this)(a[i]);
            return out + "]";
        }
        std::string operator()(const std::vector<int32_t>& a) const {
            std::string out = "[";
            for (size_t i = 0; i < a.size(); ++i) out += (i ? "," : "") + std::to_string(a[i]);
            return out + "]";
        }
        std::string operator()(const JavaClassRef& c) const { return "class " + c.name; }
        std::string operator()(const std::shared_ptr<JavaProxy>& p) const {
            return p ? "proxy " + p->Interface() : "null";
        }
    };
    return std::visit(Visitor{}, value);
}

// The base class is initialised first and copies the class name into the text; only then is the
// name moved into the member. With an empty class name the text is the message alone, which is how
// bridge failures without a Java exception are reported.
JavaException::JavaException(std::string javaClass, const std::string& message)
    : std::runtime_error(javaClass.empty() ? message : javaClass + ": " + message),
      m_javaClass(std::move(javaClass)) {}

// ---- JavaObject ----

JavaObject::JavaObject(JavaRef ref) : m_ref(std::move(ref)) {
    // A null reference is not counted, which matches Dispose returning early on one.
    if (!IsNull()) JavaBridge::CountHandle(1);
}

// The count stays as it is because the handle only changes owner; the source becomes null, so
// disposing it counts nothing.
JavaObject::JavaObject(JavaObject&& other) noexcept : m_ref(std::exchange(other.m_ref, JavaRef{})) {}

JavaObject& JavaObject::operator=(JavaObject&& other) noexcept {
    // Without this check a self-move would dispose the reference before taking it over.
    if (this != &other) {
        Dispose();
        m_ref = std::exchange(other.m_ref, JavaRef{});
    }
    return *this;
}

// The reference is nulled here, so a second call returns at once and the count drops once per
// handle.
void JavaObject::Dispose() {
    if (IsNull()) return;
    m_ref = JavaRef{};
    JavaBridge::CountHandle(-1);
}

namespace {
// The class is looked up by name on each use, so after a class is registered again, existing
// objects reach the new one.
std::shared_ptr<JavaNativeClass> ClassOf(std::string_view className) {
    if (!JavaBridge::Available())
        throw JavaException("",
                            "Java bridge is not available on platform \"" + Application::Platform() + "\"");
    auto cls = JavaBridge::Find(className);
    if (!cls) throw JavaException("java.lang.NoClassDefFoundError", std::string(className));
    return cls;
}
}  // namespace

JavaObject JavaObject::NewWithArgs(std::string_view className, std::vector<JavaValue> args) {
    if (!JavaBridge::Available())
        throw JavaException("",
                            "Java bridge is not available on platform \"" + Application::Platform() + "\"");
    auto cls = JavaBridge::Find(className);
    // Creating an object of an unknown class reports ClassNotFoundException, whereas using an
    // existing object whose class is gone reports NoClassDefFoundError through ClassOf.
    if (!cls) throw JavaException("java.lang.ClassNotFoundException", std::string(className));
    return JavaObject(cls->Construct(std::move(args)));
}

namespace {
JavaException NullCall(std::string_view method) {
    return JavaException("java.lang.NullPointerException", "call of " + std::string(method));
}
}  // namespace

// Gives the text that a call on a null object would throw, without throwing:
// "java.lang.NullPointerException: call of " and the method.
std::string JavaObject::NullCallFailure(std::string_view method) { return NullCall(method).what(); }

JavaValue JavaObject::CallWithArgs(std::string_view method, std::vector<JavaValue> args) const {
    if (IsNull()) throw NullCall(method);
    return ClassOf(m_ref.className)->InvokeInstance(m_ref, method, std::move(args));
}

JavaValue JavaObject::FieldValue(std::string_view field) const {
    if (IsNull()) throw JavaException("java.lang.NullPointerException", "field " + std::string(field));
    return ClassOf(m_ref.className)->GetInstanceField(m_ref, field);
}

// Only the object's class name is used; the call is recorded with id 0, like any static call.
JavaValue JavaObject::CallStaticWithArgs(std::string_view method, std::vector<JavaValue> args) const {
    if (IsNull()) throw JavaException("java.lang.NullPointerException", "call of " + std::string(method));
    return ClassOf(m_ref.className)->Invoke(method, std::move(args));
}

// ---- JavaNativeClass ----

struct JavaNativeClass::State {
    // Guards every member below. It is not recursive, so no method may call another locking method
    // while holding it.
    mutable std::mutex lock;
    std::map<std::string, Method, std::less<>> methods;
    std::map<std::string, JavaValue, std::less<>> fields;
    std::vector<JavaCall> calls;
    Constructor constructor;
    std::map<std::string, InstanceMethod, std::less<>> instanceMethods;
    // Keyed by reference id and field name, so each instance has its own values.
    std::map<std::pair<uint64_t, std::string>, JavaValue> instanceFields;
    // For each method name, the zero-based argument positions to mask in the journal.
    std::map<std::string, std::vector<size_t>, std::less<>> secrets;
};

std::shared_ptr<JavaNativeClass::State> JavaNativeClass::MakeState() { return std::make_shared<State>(); }

// Stored as a method that ignores its arguments, so whichever of SetResult, SetMethod and
// SetFailure came last for a name decides.
void JavaNativeClass::SetResult(const std::string& method, JavaValue value) {
    SetMethod(method, [value = std::move(value)](const std::vector<JavaValue>&) { return value; });
}

void JavaNativeClass::SetMethod(const std::string& method, Method fn) {
    std::lock_guard lock(m_state->lock);
    m_state->methods[method] = std::move(fn);
}

// The call is still recorded before it throws, because recording comes ahead of running the
// function.
void JavaNativeClass::SetFailure(const std::string& method, const std::string& javaClass,
                                 const std::string& message) {
    SetMethod(method, [javaClass, message](const std::vector<JavaValue>&) -> JavaValue {
        throw JavaException(javaClass, message);
    });
}

void JavaNativeClass::SetStaticField(const std::string& field, JavaValue value) {
    std::lock_guard lock(m_state->lock);
    m_state->fields[field] = std::move(value);
}

void JavaNativeClass::SetConstructor(Constructor fn) {
    std::lock_guard lock(m_state->lock);
    m_state->constructor = std::move(fn);
}

void JavaNativeClass::SetInstanceMethod(const std::string& method, InstanceMethod fn) {
    std::lock_guard lock(m_state->lock);
    m_state->instanceMethods[method] = std::move(fn);
}

void JavaNativeClass::SetInstanceResult(const std::string& method, JavaValue value) {
    SetInstanceMethod(
        method, [value = std::move(value)](const JavaRef&, const std::vector<JavaValue>&) { return value; });
}

void JavaNativeClass::SetInstanceFailure(const std::string& method, const std::string& javaClass,
                                         const std::string& message) {
    SetInstanceMethod(method,
                      [javaClass, message](const JavaRef&, const std::vector<JavaValue>&) -> JavaValue {
                          throw JavaException(javaClass, message);
                      });
}

// Usable from a constructor function, which already receives the new object's reference.
void JavaNativeClass::SetField(const JavaRef& self, const std::string& field, JavaValue value) {
    std::lock_guard lock(m_state->lock);
    m_state->instanceFields[{self.id, field}] = std::move(value);
}

// Replaces the earlier positions for this name and affects journal text only; Calls still returns
// the arguments as passed. Constructor arguments go under the name "<init>".
void JavaNativeClass::SetSecretArguments(const std::string& method, std::vector<size_t> positions) {
    std::lock_guard lock(m_state->lock);
    m_state->secrets[method] = std::move(positions);
}

// Notes a call in the class's list and builds its journal entry under the same lock.
void JavaNativeClass::Record(std::string_view method, const std::vector<JavaValue>& args, uint64_t self) {
    JavaJournalEntry entry{m_name, std::string(method), {}};
    {
        std::lock_guard lock(m_state->lock);
        m_state->calls.push_back({std::string(method), args, std::chrono::steady_clock::now(), self});
        const std::vector<size_t>* secret = nullptr;
        if (auto it = m_state->secrets.find(method); it != m_state->secrets.end()) secret = &it->second;
        for (size_t i = 0; i < args.size(); ++i) {
            // With position 1 marked, the arguments "a" and "b" are logged as "a" and ***. A
            // position past the last argument has no effect.
            const bool hidden = secret && std::find(secret->begin(), secret->end(), i) != secret->end();
            entry.args.push_back(hidden ? "***" : JavaValueText(args[i]));
        }
    }
    // Done after the class lock is released, so the class lock and the registry lock are not held
    // together here.
    JavaBridge::AddJournal(std::move(entry));
}

// The reference is made before the constructor function runs, so that function can fill the new
// object's fields. A class with no constructor function can still be constructed.
JavaRef JavaNativeClass::Construct(std::vector<JavaValue> args) {
    Record("<init>", args, 0);
    Constructor fn;
    {
        std::lock_guard lock(m_state->lock);
        fn = m_state->constructor;
    }
    JavaRef self = JavaBridge::NewRef(m_name);
    if (fn) fn(self, args);
    return self;
}

JavaValue JavaNativeClass::InvokeInstance(const JavaRef& self, std::string_view method,
                                          std::vector<JavaValue> args) {
    // Recorded before the lookup, so a call of a missing method shows up as well.
    Record(method, args, self.id);
    InstanceMethod fn;
    {
        std::lock_guard lock(m_state->lock);
        auto it = m_state->instanceMethods.find(method);
        // Copied so that the function can run after the lock is released and may itself change
        // this class's methods.
        if (it != m_state->instanceMethods.end()) fn = it->second;
    }
    if (!fn) throw JavaException("java.lang.NoSuchMethodError", m_name + "." + std::string(method));
    return fn(self, args);
}

JavaValue JavaNativeClass::GetInstanceField(const JavaRef& self, std::string_view field) {
    // A field read is recorded as a call named "field:" plus the field, so CallCount can count it.
    // This must come before the lock below, since Record takes the same mutex.
    Record("field:" + std::string(field), {}, self.id);
    std::lock_guard lock(m_state->lock);
    auto it = m_state->instanceFields.find({self.id, std::string(field)});
    if (it == m_state->instanceFields.end())
        throw JavaException("java.lang.NoSuchFieldError", m_name + "." + std::string(field));
    return it->second;
}

std::vector<JavaCall> JavaNativeClass::Calls() const {
    std::lock_guard lock(m_state->lock);
    return m_state->calls;
}

// Matches by name alone: static calls, instance calls and calls on different instances are added
// together.
size_t JavaNativeClass::CallCount(std::string_view method) const {
    std::lock_guard lock(m_state->lock);
    size_t n = 0;
    for (const auto& c : m_state->calls) n += c.method == method ? 1 : 0;
    return n;
}

// The global journal keeps its entries; ClearJournal empties that.
void JavaNativeClass::ClearCalls() {
    std::lock_guard lock(m_state->lock);
    m_state->calls.clear();
}

// Static methods have their own table, so a static and an instance method may share a name without
// clashing.
JavaValue JavaNativeClass::Invoke(std::string_view method, std::vector<JavaValue> args) {
    Record(method, args, 0);
    Method fn;
    {
        std::lock_guard lock(m_state->lock);
        auto it = m_state->methods.find(method);
        if (it != m_state->methods.end()) fn = it->second;
    }
    if (!fn) throw JavaException("java.lang.NoSuchMethodError", m_name + "." + std::string(method));
    return fn(args);  // outside the lock: a native may call the bridge again
}

JavaValue JavaNativeClass::GetField(std::string_view field) {
    Record("field:" + std::string(field), {}, 0);
    std::lock_guard lock(m_state->lock);
    auto it = m_state->fields.find(field);
    if (it == m_state->fields.end())
        throw JavaException("java.lang.NoSuchFieldError", m_name + "." + std::string(field));
    return it->second;
}

// ---- JavaBridge ----

std::shared_ptr<JavaNativeClass> JavaBridge::Register(const std::string& className) {
    auto cls = std::make_shared<JavaNativeClass>(className);
    auto& r = TheRegistry();
    std::lock_guard lock(r.lock);
    // Replaces an earlier class of this name. A JavaClass handle made before keeps using the old
    // one, since it holds the class itself.
    r.classes[className] = cls;
    return cls;
}

// Open JavaClass handles go on working, while calls on objects of the class now fail in ClassOf.
void JavaBridge::Unregister(const std::string& className) {
    auto& r = TheRegistry();
    std::lock_guard lock(r.lock);
    r.classes.erase(className);
}

// The handle count and the id counter are not reset, so ids are not handed out again after a
// clear.
void JavaBridge::Clear() {
    auto& r = TheRegistry();
    std::lock_guard lock(r.lock);
    r.classes.clear();
    r.journal.clear();
}

std::vector<JavaJournalEntry> JavaBridge::Journal() {
    auto& r = TheRegistry();
    std::lock_guard lock(r.lock);
    return r.journal;
}

void JavaBridge::ClearJournal() {
    auto& r = TheRegistry();
    std::lock_guard lock(r.lock);
    r.journal.clear();
}

void JavaBridge::AddJournal(JavaJournalEntry entry) {
    auto& r = TheRegistry();
    std::lock_guard lock(r.lock);
    r.journal.push_back(std::move(entry));
}

// The shared pointer keeps the class alive for the caller even if it is unregistered right after
// the lock is released.
std::shared_ptr<JavaNativeClass> JavaBridge::Find(std::string_view className) {
    auto& r = TheRegistry();
    std::lock_guard lock(r.lock);
    auto it = r.classes.find(className);
    return it == r.classes.end() ? nullptr : it->second;
}

// Ids are drawn from one atomic counter for all classes, so two objects never share an id even if
// they are of different classes.
JavaRef JavaBridge::NewRef(const std::string& className) { return JavaRef{className, ++g_lastRef}; }

bool JavaBridge::Available() { return Application::Platform() == "android"; }

int JavaBridge::LiveHandles() { return g_liveHandles.load(); }

void JavaBridge::CountHandle(int delta) { g_liveHandles.fetch_add(delta); }

// ---- JavaClass ----

namespace JavaDetail {
JavaValue ToJava(bool v) { return v; }
JavaValue ToJava(int32_t v) { return v; }
JavaValue ToJava(int64_t v) { return v; }
JavaValue ToJava(float v) { return v; }
JavaValue ToJava(double v) { return v; }
// Copies the characters, because a view does not own them and the value may outlive the source.
JavaValue ToJava(std::string_view v) { return std::string(v); }
JavaValue ToJava(const std::vector<std::string>& v) { return v; }
JavaValue ToJava(const std::vector<int32_t>& v) { return v; }
JavaValue ToJava(const JavaClassRef& v) { return v; }
JavaValue ToJava(const JavaValue& v) { return v; }
JavaValue ToJava(const std::shared_ptr<JavaProxy>& v) {
    // A null proxy is passed as the plain null value, so receivers need to check for only one kind
    // of null.
    if (!v) return std::monostate{};
    return v;
}
JavaValue ToJava(const JavaObject& v) {
    if (v.IsNull()) return std::monostate{};
    // Passes the reference alone; the live-handle count does not change.
    return v.Ref();
}
// Reports a result of an unexpected type as a missing method, as JNI does, where the return type
// is part of the signature looked up. A string "x" where int was wanted reads: getCount gives "x",
// not int.
void WrongType(std::string_view member, const JavaValue& value, std::string_view wanted) {
    throw JavaException(
        "java.lang.NoSuchMethodError",
        std::string(member) + " gives " + JavaValueText(value) + ", not " + std::string(wanted));
}
}  // namespace JavaDetail

namespace {
JavaException Unavailable() {
    return JavaException("", "Java bridge is not available on platform \"" + Application::Platform() + "\"");
}
JavaException NotFound(std::string_view className) {
    return JavaException("java.lang.ClassNotFoundException", std::string(className));
}
}  // namespace

JavaClass::JavaClass(std::string_view className) : m_name(className) {
    if (!JavaBridge::Available()) throw Unavailable();
    m_class = JavaBridge::Find(className);
    if (!m_class) throw NotFound(m_name);
    // Counted last: if a check above throws, the object was never built, no destructor runs, and
    // nothing would take the count back.
    JavaBridge::CountHandle(1);
}

// Makes the constructor's checks in the same order, but returns the text it would throw; empty
// when the class can be opened now.
std::string JavaClass::WhyMissing(std::string_view className) {
    if (!JavaBridge::Available()) return Unavailable().what();
    if (!JavaBridge::Find(className)) return NotFound(className).what();
    return {};
}

// The emptied source counts as released, so the total stays the same.
JavaClass::JavaClass(JavaClass&& other) noexcept
    : m_name(std::move(other.m_name)), m_class(std::exchange(other.m_class, nullptr)) {}

JavaClass& JavaClass::operator=(JavaClass&& other) noexcept {
    if (this != &other) {
        Dispose();
        m_name = std::move(other.m_name);
        m_class = std::exchange(other.m_class, nullptr);
    }
    return *this;
}

// Keeps the name, which later calls on the released handle put into their error text.
void JavaClass::Dispose() {
    if (!m_class) return;
    m_class.reset();
    JavaBridge::CountHandle(-1);
}

JavaValue JavaClass::Invoke(std::string_view method, std::vector<JavaValue> args) {
    if (!m_class)
        throw JavaException("java.lang.IllegalStateException", "class handle " + m_name + " was released");
    return m_class->Invoke(method, std::move(args));
}

JavaValue JavaClass::Field(std::string_view field) {
    if (!m_class)
        throw JavaException("java.lang.IllegalStateException", "class handle " + m_name + " was released");
    return m_class->GetField(field);
}

// ---- JavaProxy ----

void JavaProxy::On(const std::string& method, Handler handler) {
    std::lock_guard lock(m_mutex);
    // A handler set again replaces the old one in place, so each method name appears at most once.
    for (auto& entry : m_handlers) {
        if (entry.first == method) {
            entry.second = std::move(handler);
            return;
        }
    }
    m_handlers.emplace_back(method, std::move(handler));
}

JavaValue JavaProxy::Invoke(const std::string& method, const std::vector<JavaValue>& args) {
    Handler handler;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& entry : m_handlers) {
            // Copied out so that the handler runs without the lock and may call On for this same
            // proxy.
            if (entry.first == method) handler = entry.second;
        }
    }
    if (!handler) throw JavaException("java.lang.NoSuchMethodError", m_interface + "." + method);
    return handler(args);
}

// Arguments are ignored, and an empty function makes run do nothing.
JavaRunnable::JavaRunnable(std::function<void()> run) : JavaProxy("java.lang.Runnable") {
    On("run", [fn = std::move(run)](const std::vector<JavaValue>&) -> JavaValue {
        if (fn) fn();
        return std::monostate{};
    });
}

// ---- JavaThreads ----

namespace {

// Everything here is guarded by the mutex. The wake condition tells the thread that it may have
// work; the idle condition tells waiters that an item has finished.
struct JavaThreadState {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<std::function<void()>> queue;
    bool inlineMode = false;
    bool stepMode = false;
    size_t released = 0;  // step mode: items the thread may run
    // Items taken off the queue but not yet finished; 0 or 1, as there is a single thread.
    size_t running = 0;
    std::thread::id threadId;
    bool started = false;
};

JavaThreadState& Threads() {
    static JavaThreadState* state = new JavaThreadState();  // the thread lives for the process
    return *state;
}

// Java work that throws ends there, as an uncaught exception ends a Java thread's task.
void RunJavaWork(const std::function<void()>& work) {
    try {
        work();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "[JavaThread] uncaught %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "[JavaThread] uncaught exception\n");
    }
}

// Runs items one at a time in the order posted, and never returns.
void JavaThreadMain() {
    JavaThreadState& st = Threads();
    std::unique_lock lock(st.mutex);
    for (;;) {
        // Outside step mode any queued item will do; in step mode a permit is needed too. With 3
        // items queued and 1 permit, one runs and two stay.
        st.wake.wait(lock, [&] { return !st.queue.empty() && (!st.stepMode || st.released > 0); });
        auto work = std::move(st.queue.front());
        st.queue.pop_front();
        if (st.stepMode) --st.released;
        ++st.running;
        // Released while the work runs, so the work can post more items.
        lock.unlock();
        RunJavaWork(work);
        // Destroys what the work captured before the item counts as finished, and without the
        // lock, so a captured object's destructor may post too.
        work = nullptr;
        lock.lock();
        --st.running;
        st.idle.notify_all();
    }
}

}  // namespace

void JavaThreads::Post(std::function<void()> work) {
    JavaThreadState& st = Threads();
    std::unique_lock lock(st.mutex);
    if (st.inlineMode) {
        // Inline work runs on the caller's thread before Post returns. The lock is given up first
        // because the work may post again; an exception reaches the caller.
        lock.unlock();
        work();
        return;
    }
    if (!st.started) {
        st.started = true;
        std::thread thread(JavaThreadMain);
        // Set while the mutex is still held, so IsJavaThread never sees a started thread without
        // its id. The new thread itself waits for this mutex before doing anything.
        st.threadId = thread.get_id();
        thread.detach();
    }
    st.queue.push_back(std::move(work));
    st.wake.notify_all();
}

// Normally the work has finished on return and its exceptions are only printed. In step mode it is
// queued instead, so that Step controls it as well.
void JavaThreads::RunOnCallingThread(std::function<void()> work) {
    bool stepMode = false;
    {
        JavaThreadState& st = Threads();
        // Held only to read the mode; Post locks the same mutex.
        std::lock_guard lock(st.mutex);
        stepMode = st.stepMode;
    }
    if (stepMode) return Post(std::move(work));
    RunJavaWork(work);
}

bool JavaThreads::IsJavaThread() {
    JavaThreadState& st = Threads();
    std::lock_guard lock(st.mutex);
    return st.started && st.threadId == std::this_thread::get_id();
}

// Affects later posts only; items already queued still go to the thread.
void JavaThreads::SetInlineForTests(bool inlineMode) {
    JavaThreadState& st = Threads();
    std::lock_guard lock(st.mutex);
    st.inlineMode = inlineMode;
}

void JavaThreads::SetStepModeForTests(bool stepMode) {
    JavaThreadState& st = Threads();
    std::lock_guard lock(st.mutex);
    st.stepMode = stepMode;
    // Unused permits do not carry over into the new mode.
    st.released = 0;
    // Leaving step mode makes all queued items runnable, so the thread has to check again.
    st.wake.notify_all();
}

// Lets up to count queued items run and waits for them, for at most the timeout. Permits are used
// up in step mode only. Calling it from the Java thread would wait out the timeout, since the
// calling item itself is still running.
size_t JavaThreads::Step(size_t count, std::chrono::milliseconds timeout) {
    JavaThreadState& st = Threads();
    std::unique_lock lock(st.mutex);
    const size_t before = st.queue.size();
    // Capped at the queue length so that no spare permit is left for an item posted later: with 3
    // queued and a count of 5, 3 are released.
    const size_t n = std::min(count, before);
    st.released += n;
    st.wake.notify_all();
    st.idle.wait_for(lock, timeout, [&] { return st.released == 0 && st.running == 0; });
    // Counts items started: if 3 were released and 1 permit remains at the timeout, the result is
    // 2, even if the second is still running. The min keeps the unsigned subtraction from wrapping
    // when permits from an earlier call remain.
    return n - std::min(n, st.released);
}

// The item now running is not included, as it has already left the queue.
size_t JavaThreads::Pending() {
    JavaThreadState& st = Threads();
    std::lock_guard lock(st.mutex);
    return st.queue.size();
}

bool JavaThreads::WaitIdle(std::chrono::milliseconds timeout) {
    JavaThreadState& st = Threads();
    std::unique_lock lock(st.mutex);
    // In step mode queued items are held back on purpose, so only the running one is waited for.
    // The result is false if the timeout passes first.
    return st.idle.wait_for(lock, timeout,
                            [&] { return (st.queue.empty() || st.stepMode) && st.running == 0; });
}

}  // namespace Engine
