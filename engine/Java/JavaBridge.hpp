#pragma once
// The stand-in for the engine's Java bridge: static calls on a Java class by name, and
// Java objects as handles that must be released.
//
// There is no JVM here. A Java class is a native class registered under its Java name
// (JavaBridge::Register); it answers static calls with the values set on it (a fixed
// value, a function, or a thrown Java exception) and records every call. Nothing is
// registered by default, so on a plain headless run every class is missing and callers
// see ClassNotFoundException, as on a device without the app's Java library.
//
// Beyond static calls the stand-in speaks what the SDK's bridges need of a Java VM:
//  - objects made with constructor arguments (JavaObject::New), instance methods and fields;
//  - values: null, boolean, int, long, float, double, String, String[], object handles,
//    object arrays, class handles (JavaClassRef), proxies and runnables (JavaProxy);
//  - proxies: a native object names the Java interface it implements and answers calls by
//    method name; fakes call it (JavaProxy::Invoke), usually from a fake Java thread
//    (JavaThreads), which a test may switch to a step mode;
//  - a call journal of every class, method and argument text, where the arguments a fake
//    declares secret (SetSecretArguments) are written "***".
//
// Rules:
//  - the bridge exists only when Engine::Application::Platform() is "android"; on any
//    other platform opening a class throws JavaException (empty JavaClass()).
//  - every failure is a JavaException thrown to the caller: a missing class, method or
//    field, a result of another type than asked, or the exception a native method throws.
//  - JavaClass and JavaObject handles are counted while they live (LiveHandles), so a
//    test can see that a caller released what it took, also on failure.
//  - callable from any thread (the real bridge attaches the calling thread); the natives'
//    functions run outside the bridge's lock.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace Engine {

// A Java object as a value: the class it belongs to and its identity (never 0).
struct JavaRef {
    std::string className;
    uint64_t id = 0;
    bool operator==(const JavaRef&) const = default;
};

// A Java class as a value (java.lang.Class), by name.
struct JavaClassRef {
    std::string name;
    bool operator==(const JavaClassRef&) const = default;
};

class JavaProxy;

// What crosses the bridge: null, boolean, int, String, object, long, float, double, String[],
// object array, class, proxy (or runnable), int[].
using JavaValue = std::variant<std::monostate, bool, int32_t, std::string, JavaRef, int64_t, float, double,
                               std::vector<std::string>, std::vector<JavaRef>, JavaClassRef,
                               std::shared_ptr<JavaProxy>, std::vector<int32_t>>;

// For messages: null, true, 5, 5L, 1.5f, 1.5, "text", Class@7, ["a","b"], class Name, proxy Iface.
std::string JavaValueText(const JavaValue& value);

class JavaException : public std::runtime_error {
public:
    // what() is "<javaClass>: <message>", or the message alone when javaClass is empty
    // (a failure of the bridge itself).
    JavaException(std::string javaClass, const std::string& message);
    const std::string& JavaClass() const { return m_javaClass; }

private:
    std::string m_javaClass;
};

// A handle to a Java object; released when destroyed or disposed. Move-only.
class JavaObject {
public:
    JavaObject() = default;
    explicit JavaObject(JavaRef ref);  // a null ref gives a null handle
    ~JavaObject() { Dispose(); }
    JavaObject(JavaObject&& other) noexcept;
    JavaObject& operator=(JavaObject&& other) noexcept;
    JavaObject(const JavaObject&) = delete;
    JavaObject& operator=(const JavaObject&) = delete;

    bool IsNull() const { return m_ref.id == 0; }
    // The what() of the exception a call of `method` on a null handle throws.
    static std::string NullCallFailure(std::string_view method);
    const JavaRef& Ref() const { return m_ref; }
    void Dispose();

    // A new object of the class, its constructor run with the arguments. Throws
    // JavaException (no bridge, no such class, or the constructor failed).
    template <class... A>
    static JavaObject New(std::string_view className, const A&... args);
    static JavaObject NewWithArgs(std::string_view className, std::vector<JavaValue> args);

    // Instance calls and fields. T as for JavaClass::CallStatic. Throws JavaException
    // (a null handle is java.lang.NullPointerException).
    template <class T = void, class... A>
    T Call(std::string_view method, const A&... args);
    JavaValue CallWithArgs(std::string_view method, std::vector<JavaValue> args) const;
    template <class T>
    T Get(std::string_view field);
    JavaValue FieldValue(std::string_view field) const;
    // A static method of the object's class.
    template <class T = void, class... A>
    T CallStatic(std::string_view method, const A&... args);
    JavaValue CallStaticWithArgs(std::string_view method, std::vector<JavaValue> args) const;

private:
    JavaRef m_ref;
};

// One recorded call on a class: a static call, a field read ("field:" + name), a
// constructor ("<init>"), or an instance call (self set, its id).
struct JavaCall {
    std::string method;
    std::vector<JavaValue> args;
    std::chrono::steady_clock::time_point time;
    uint64_t self = 0;
};

// One line of the bridge-wide call journal.
struct JavaJournalEntry {
    std::string className;
    std::string method;
    std::vector<std::string> args;  // JavaValueText, "***" for secret arguments
    bool operator==(const JavaJournalEntry&) const = default;
};

// A registered class: how each static method answers.
class JavaNativeClass {
public:
    using Method = std::function<JavaValue(const std::vector<JavaValue>& args)>;

    explicit JavaNativeClass(std::string name) : m_name(std::move(name)) {}
    const std::string& Name() const { return m_name; }

    // Each replaces the method's earlier answer.
    void SetResult(const std::string& method, JavaValue value);
    // fn may throw JavaException to fail the call.
    void SetMethod(const std::string& method, Method fn);
    void SetFailure(const std::string& method, const std::string& javaClass, const std::string& message);
    void SetStaticField(const std::string& field, JavaValue value);

    // Instances. Without a constructor every argument list is accepted.
    using Constructor = std::function<void(const JavaRef& self, const std::vector<JavaValue>& args)>;
    using InstanceMethod = std::function<JavaValue(const JavaRef& self, const std::vector<JavaValue>& args)>;
    void SetConstructor(Constructor fn);
    void SetInstanceMethod(const std::string& method, InstanceMethod fn);
    void SetInstanceResult(const std::string& method, JavaValue value);
    void SetInstanceFailure(const std::string& method, const std::string& javaClass,
                            const std::string& message);
    // Instance fields of one object (also set by the fakes themselves).
    void SetField(const JavaRef& self, const std::string& field, JavaValue value);
    // Argument positions of a method (static or instance) that the journal writes "***".
    void SetSecretArguments(const std::string& method, std::vector<size_t> positions);

    std::vector<JavaCall> Calls() const;
    size_t CallCount(std::string_view method) const;
    void ClearCalls();

    // Records the call, then answers it. Throws JavaException.
    JavaValue Invoke(std::string_view method, std::vector<JavaValue> args);
    JavaValue GetField(std::string_view field);
    JavaRef Construct(std::vector<JavaValue> args);
    JavaValue InvokeInstance(const JavaRef& self, std::string_view method, std::vector<JavaValue> args);
    JavaValue GetInstanceField(const JavaRef& self, std::string_view field);

private:
    void Record(std::string_view method, const std::vector<JavaValue>& args, uint64_t self);
    struct State;
    std::string m_name;
    std::shared_ptr<State> m_state = MakeState();
    static std::shared_ptr<State> MakeState();
};

class JavaBridge {
public:
    // The engine's own player class and its static field holding the current activity.
    static constexpr const char* PlayerClassName = "com.qvn.engine.Player";
    static constexpr const char* CurrentActivityField = "currentActivity";

    // Registers (or replaces) a class and returns it for setting its answers.
    static std::shared_ptr<JavaNativeClass> Register(const std::string& className);
    static void Unregister(const std::string& className);
    static void Clear();
    static std::shared_ptr<JavaNativeClass> Find(std::string_view className);

    // A fresh Java object of the class, for natives to hand out.
    static JavaRef NewRef(const std::string& className);

    static bool Available();  // the platform is "android"
    static int LiveHandles();

    // Every call of every class since the last ClearJournal (Clear() empties it too).
    static std::vector<JavaJournalEntry> Journal();
    static void ClearJournal();
    static void AddJournal(JavaJournalEntry entry);

private:
    friend class JavaClass;
    friend class JavaObject;
    static void CountHandle(int delta);
};

namespace JavaDetail {
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

JavaValue ToJava(bool v);
JavaValue ToJava(int32_t v);
JavaValue ToJava(int64_t v);
JavaValue ToJava(float v);
JavaValue ToJava(double v);
JavaValue ToJava(std::string_view v);
JavaValue ToJava(const std::vector<std::string>& v);
JavaValue ToJava(const std::vector<int32_t>& v);
JavaValue ToJava(const JavaClassRef& v);
JavaValue ToJava(const JavaValue& v);
JavaValue ToJava(const std::shared_ptr<JavaProxy>& v);
template <class P>
requires(std::is_base_of_v<JavaProxy, P> && !std::is_same_v<P, JavaProxy>) JavaValue
    ToJava(const std::shared_ptr<P>& v) {
    return ToJava(std::shared_ptr<JavaProxy>(v));
}
inline JavaValue ToJava(const char* v) { return ToJava(std::string_view(v)); }
inline JavaValue ToJava(const std::string& v) { return ToJava(std::string_view(v)); }
JavaValue ToJava(const JavaObject& v);
inline JavaValue ToJava(std::nullptr_t) { return std::monostate{}; }

[[noreturn]] void WrongType(std::string_view member, const JavaValue& value, std::string_view wanted);

template <class T>
T FromJava(std::string_view member, JavaValue value) {
    if constexpr (std::is_void_v<T>) {
        return;
    } else if constexpr (std::is_same_v<T, JavaObject>) {
        if (std::holds_alternative<std::monostate>(value)) return JavaObject();
        if (auto* ref = std::get_if<JavaRef>(&value)) return JavaObject(std::move(*ref));
        WrongType(member, value, "an object");
    } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
        if (std::holds_alternative<std::monostate>(value)) return std::nullopt;
        if (auto* s = std::get_if<std::string>(&value)) return std::move(*s);
        WrongType(member, value, "a string");
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (auto* s = std::get_if<std::string>(&value)) return std::move(*s);
        WrongType(member, value, "a non-null string");
    } else if constexpr (std::is_same_v<T, bool>) {
        if (auto* b = std::get_if<bool>(&value)) return *b;
        WrongType(member, value, "a boolean");
    } else if constexpr (std::is_same_v<T, int32_t>) {
        if (auto* i = std::get_if<int32_t>(&value)) return *i;
        WrongType(member, value, "an int");
    } else if constexpr (std::is_same_v<T, int64_t>) {
        if (auto* l = std::get_if<int64_t>(&value)) return *l;
        if (auto* i = std::get_if<int32_t>(&value)) return *i;
        WrongType(member, value, "a long");
    } else if constexpr (std::is_same_v<T, float>) {
        if (auto* f = std::get_if<float>(&value)) return *f;
        WrongType(member, value, "a float");
    } else if constexpr (std::is_same_v<T, double>) {
        if (auto* d = std::get_if<double>(&value)) return *d;
        if (auto* f = std::get_if<float>(&value)) return *f;
        WrongType(member, value, "a double");
    } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
        if (std::holds_alternative<std::monostate>(value)) return {};
        if (auto* a = std::get_if<std::vector<std::string>>(&value)) return std::move(*a);
        WrongType(member, value, "a String[]");
    } else if constexpr (std::is_same_v<T, std::vector<JavaObject>>) {
        std::vector<JavaObject> out;
        if (std::holds_alternative<std::monostate>(value)) return out;
        if (auto* a = std::get_if<std::vector<JavaRef>>(&value)) {
            for (auto& r : *a) out.emplace_back(std::move(r));
            return out;
        }
        WrongType(member, value, "an object array");
    } else if constexpr (std::is_same_v<T, JavaValue>) {
        return value;
    } else {
        static_assert(!sizeof(T), "unsupported Java result type");
    }
}
}  // namespace JavaDetail

// A handle to a Java class, opened by name. Move-only; released when destroyed.
class JavaClass {
public:
    // Throws JavaException: the bridge is unavailable, or the class is not registered
    // ("java.lang.ClassNotFoundException").
    explicit JavaClass(std::string_view className);
    // The what() of the exception the constructor would throw for `className`, or "" when
    // it would succeed: a lookup for callers that expect the class to be missing.
    static std::string WhyMissing(std::string_view className);
    ~JavaClass() { Dispose(); }
    JavaClass(JavaClass&& other) noexcept;
    JavaClass& operator=(JavaClass&& other) noexcept;
    JavaClass(const JavaClass&) = delete;
    JavaClass& operator=(const JavaClass&) = delete;

    const std::string& Name() const { return m_name; }
    void Dispose();
    // The class as an argument value.
    JavaClassRef AsValue() const { return JavaClassRef{m_name}; }
    bool IsNull() const { return m_class == nullptr; }

    // T: void, bool, int32_t, std::string, std::optional<std::string> (null allowed) or
    // JavaObject. Arguments: bool, int32_t, texts, JavaObject, nullptr.
    template <class T = void, class... A>
    T CallStatic(std::string_view method, const A&... args) {
        return JavaDetail::FromJava<T>(method, Invoke(method, {JavaDetail::ToJava(args)...}));
    }
    template <class T>
    T GetStatic(std::string_view field) {
        return JavaDetail::FromJava<T>(field, Field(field));
    }
    JavaValue Invoke(std::string_view method, std::vector<JavaValue> args);

private:
    JavaValue Field(std::string_view field);

    std::string m_name;
    std::shared_ptr<JavaNativeClass> m_class;
};

// A native object that implements a Java interface. The Java side (a fake) calls Invoke
// with the method's name and Java arguments (int, long, float, boolean and String arrive
// as int32_t, int64_t, float, bool and std::string; other objects as handles). A method
// without a handler throws java.lang.NoSuchMethodError to the Java caller.
class JavaProxy : public std::enable_shared_from_this<JavaProxy> {
public:
    using Handler = std::function<JavaValue(const std::vector<JavaValue>& args)>;

    explicit JavaProxy(std::string javaInterface) : m_interface(std::move(javaInterface)) {}
    virtual ~JavaProxy() = default;
    JavaProxy(const JavaProxy&) = delete;
    JavaProxy& operator=(const JavaProxy&) = delete;

    const std::string& Interface() const { return m_interface; }
    // Sets the method's handler (before the proxy is handed to Java).
    void On(const std::string& method, Handler handler);
    virtual JavaValue Invoke(const std::string& method, const std::vector<JavaValue>& args);

private:
    std::string m_interface;
    mutable std::mutex m_mutex;
    std::vector<std::pair<std::string, Handler>> m_handlers;
};

// A java.lang.Runnable.
class JavaRunnable final : public JavaProxy {
public:
    explicit JavaRunnable(std::function<void()> run);
};

// The fake Java threads: fakes answer listeners here, never inline unless a test asks.
// One Java thread runs posted work in order. In step mode work waits until Step() lets it
// run (still on the Java thread), so a test decides when each answer arrives.
class JavaThreads {
public:
    static void Post(std::function<void()> work);
    // Work a Java library does on a thread of its own (the one that finished a transfer,
    // say): it runs at once on the calling thread, which must hold no lock the work could
    // need. In step mode it is queued as by Post, so a test still decides when it arrives.
    static void RunOnCallingThread(std::function<void()> work);
    static bool IsJavaThread();
    // Posted work runs on the posting thread at once (for tests that ask for it).
    static void SetInlineForTests(bool inlineMode);
    static void SetStepModeForTests(bool stepMode);
    // Step mode: runs up to `count` waiting items on the Java thread and waits for them
    // (at most `timeout`). Returns how many ran.
    static size_t Step(size_t count = SIZE_MAX, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    static size_t Pending();
    // Waits until no work waits or runs (outside step mode), at most `timeout`.
    static bool WaitIdle(std::chrono::milliseconds timeout = std::chrono::seconds(10));
};

template <class... A>
JavaObject JavaObject::New(std::string_view className, const A&... args) {
    return NewWithArgs(className, {JavaDetail::ToJava(args)...});
}
template <class T, class... A>
T JavaObject::Call(std::string_view method, const A&... args) {
    return JavaDetail::FromJava<T>(method, CallWithArgs(method, {JavaDetail::ToJava(args)...}));
}
template <class T>
T JavaObject::Get(std::string_view field) {
    return JavaDetail::FromJava<T>(field, FieldValue(field));
}
template <class T, class... A>
T JavaObject::CallStatic(std::string_view method, const A&... args) {
    return JavaDetail::FromJava<T>(method, CallStaticWithArgs(method, {JavaDetail::ToJava(args)...}));
}

}  // namespace Engine
