#include "engine/Java/JavaBridge.hpp"

#include <atomic>
#include <map>
#include <mutex>
#include <utility>

#include "engine/Application.hpp"

namespace Engine {

namespace {

struct Registry {
    std::mutex lock;
    std::map<std::string, std::shared_ptr<JavaNativeClass>, std::less<>> classes;
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

std::atomic<int> g_liveHandles{0};
std::atomic<uint64_t> g_lastRef{0};

}  // namespace

std::string JavaValueText(const JavaValue& value) {
    struct Visitor {
        std::string operator()(std::monostate) const { return "null"; }
        std::string operator()(bool b) const { return b ? "true" : "false"; }
        std::string operator()(int32_t i) const { return std::to_string(i); }
        std::string operator()(const std::string& s) const { return "\"" + s + "\""; }
        std::string operator()(const JavaRef& r) const { return r.className + "@" + std::to_string(r.id); }
    };
    return std::visit(Visitor{}, value);
}

JavaException::JavaException(std::string javaClass, const std::string& message)
    : std::runtime_error(javaClass.empty() ? message : javaClass + ": " + message),
      m_javaClass(std::move(javaClass)) {}

// ---- JavaObject ----

JavaObject::JavaObject(JavaRef ref) : m_ref(std::move(ref)) {
    if (!IsNull()) JavaBridge::CountHandle(1);
}

JavaObject::JavaObject(JavaObject&& other) noexcept : m_ref(std::exchange(other.m_ref, JavaRef{})) {}

JavaObject& JavaObject::operator=(JavaObject&& other) noexcept {
    if (this != &other) {
        Dispose();
        m_ref = std::exchange(other.m_ref, JavaRef{});
    }
    return *this;
}

void JavaObject::Dispose() {
    if (IsNull()) return;
    m_ref = JavaRef{};
    JavaBridge::CountHandle(-1);
}

// ---- JavaNativeClass ----

struct JavaNativeClass::State {
    mutable std::mutex lock;
    std::map<std::string, Method, std::less<>> methods;
    std::map<std::string, JavaValue, std::less<>> fields;
    std::vector<JavaCall> calls;
};

std::shared_ptr<JavaNativeClass::State> JavaNativeClass::MakeState() { return std::make_shared<State>(); }

void JavaNativeClass::SetResult(const std::string& method, JavaValue value) {
    SetMethod(method, [value = std::move(value)](const std::vector<JavaValue>&) { return value; });
}

void JavaNativeClass::SetMethod(const std::string& method, Method fn) {
    std::lock_guard lock(m_state->lock);
    m_state->methods[method] = std::move(fn);
}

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

std::vector<JavaCall> JavaNativeClass::Calls() const {
    std::lock_guard lock(m_state->lock);
    return m_state->calls;
}

size_t JavaNativeClass::CallCount(std::string_view method) const {
    std::lock_guard lock(m_state->lock);
    size_t n = 0;
    for (const auto& c : m_state->calls) n += c.method == method ? 1 : 0;
    return n;
}

void JavaNativeClass::ClearCalls() {
    std::lock_guard lock(m_state->lock);
    m_state->calls.clear();
}

JavaValue JavaNativeClass::Invoke(std::string_view method, std::vector<JavaValue> args) {
    Method fn;
    std::vector<JavaValue> seen = args;
    {
        std::lock_guard lock(m_state->lock);
        m_state->calls.push_back({std::string(method), std::move(seen), std::chrono::steady_clock::now()});
        auto it = m_state->methods.find(method);
        if (it != m_state->methods.end()) fn = it->second;
    }
    if (!fn) throw JavaException("java.lang.NoSuchMethodError", m_name + "." + std::string(method));
    return fn(args);  // outside the lock: a native may call the bridge again
}

JavaValue JavaNativeClass::GetField(std::string_view field) {
    std::lock_guard lock(m_state->lock);
    m_state->calls.push_back({"field:" + std::string(field), {}, std::chrono::steady_clock::now()});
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
    r.classes[className] = cls;
    return cls;
}

void JavaBridge::Unregister(const std::string& className) {
    auto& r = TheRegistry();
    std::lock_guard lock(r.lock);
    r.classes.erase(className);
}

void JavaBridge::Clear() {
    auto& r = TheRegistry();
    std::lock_guard lock(r.lock);
    r.classes.clear();
}

std::shared_ptr<JavaNativeClass> JavaBridge::Find(std::string_view className) {
    auto& r = TheRegistry();
    std::lock_guard lock(r.lock);
    auto it = r.classes.find(className);
    return it == r.classes.end() ? nullptr : it->second;
}

JavaRef JavaBridge::NewRef(const std::string& className) { return JavaRef{className, ++g_lastRef}; }

bool JavaBridge::Available() { return Application::Platform() == "android"; }

int JavaBridge::LiveHandles() { return g_liveHandles.load(); }

void JavaBridge::CountHandle(int delta) { g_liveHandles.fetch_add(delta); }

// ---- JavaClass ----

namespace JavaDetail {
JavaValue ToJava(bool v) { return v; }
JavaValue ToJava(int32_t v) { return v; }
JavaValue ToJava(std::string_view v) { return std::string(v); }
JavaValue ToJava(const JavaObject& v) {
    if (v.IsNull()) return std::monostate{};
    return v.Ref();
}
void WrongType(std::string_view member, const JavaValue& value, std::string_view wanted) {
    throw JavaException(
        "java.lang.NoSuchMethodError",
        std::string(member) + " gives " + JavaValueText(value) + ", not " + std::string(wanted));
}
}  // namespace JavaDetail

JavaClass::JavaClass(std::string_view className) : m_name(className) {
    if (!JavaBridge::Available())
        throw JavaException("",
                            "Java bridge is not available on platform \"" + Application::Platform() + "\"");
    m_class = JavaBridge::Find(className);
    if (!m_class) throw JavaException("java.lang.ClassNotFoundException", m_name);
    JavaBridge::CountHandle(1);
}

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

}  // namespace Engine
