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

// What crosses the bridge: null, a boolean, an int, a string or an object.
using JavaValue = std::variant<std::monostate, bool, int32_t, std::string, JavaRef>;

std::string JavaValueText(const JavaValue& value);  // for messages: null, true, 5, "text", Class@7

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
    const JavaRef& Ref() const { return m_ref; }
    void Dispose();

private:
    JavaRef m_ref;
};

// One recorded static call or field read ("field:" + name).
struct JavaCall {
    std::string method;
    std::vector<JavaValue> args;
    std::chrono::steady_clock::time_point time;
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

    std::vector<JavaCall> Calls() const;
    size_t CallCount(std::string_view method) const;
    void ClearCalls();

    // Records the call, then answers it. Throws JavaException.
    JavaValue Invoke(std::string_view method, std::vector<JavaValue> args);
    JavaValue GetField(std::string_view field);

private:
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
JavaValue ToJava(std::string_view v);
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
    ~JavaClass() { Dispose(); }
    JavaClass(JavaClass&& other) noexcept;
    JavaClass& operator=(JavaClass&& other) noexcept;
    JavaClass(const JavaClass&) = delete;
    JavaClass& operator=(const JavaClass&) = delete;

    const std::string& Name() const { return m_name; }
    void Dispose();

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

private:
    JavaValue Invoke(std::string_view method, std::vector<JavaValue> args);
    JavaValue Field(std::string_view field);

    std::string m_name;
    std::shared_ptr<JavaNativeClass> m_class;
};

}  // namespace Engine
