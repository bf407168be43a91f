/*
 * Each proxy constructor registers one handler under the Java method's name. The handler checks
 * and unpacks the arguments with IntArg and TextArg, copies the callback out with Take, and runs
 * the copy without holding the mutex. SetCallback swaps the stored function under the same mutex,
 * so it may run while Java is calling.
 */
#include "sdk/core/Native/NativeCallbacks.hpp"

namespace Zel {

namespace NativeDetail {

// No conversion is made: a null, a text or another number type at this position throws, as does a
// list that is too short.
int32_t IntArg(const std::vector<Engine::JavaValue>& args, size_t i) {
    if (i < args.size()) {
        if (auto* v = std::get_if<int32_t>(&args[i])) return *v;
    }
    throw Engine::JavaException("java.lang.IllegalArgumentException", "int expected at " + std::to_string(i));
}

// A Java null becomes empty text, so receivers cannot tell the two apart; a missing argument or
// another type throws.
std::string TextArg(const std::vector<Engine::JavaValue>& args, size_t i) {
    if (i < args.size()) {
        if (auto* v = std::get_if<std::string>(&args[i])) return *v;
        if (std::holds_alternative<std::monostate>(args[i])) return {};
    }
    throw Engine::JavaException("java.lang.IllegalArgumentException",
                                "String expected at " + std::to_string(i));
}

// Returns a copy so that the callback runs after the lock is released. Run under the lock, a
// callback that calls SetCallback on its own proxy would lock the same std::mutex twice.
template <class F>
F Take(std::mutex& mutex, const F& f) {
    std::lock_guard lock(mutex);
    return f;
}

}  // namespace NativeDetail

using NativeDetail::IntArg;
using NativeDetail::Take;
using NativeDetail::TextArg;

AndroidNativeCallback::AndroidNativeCallback(OnZelSDKFinish<std::string> cb)
    : Engine::JavaProxy(JavaInterface), _callback(std::move(cb)) {
    On("OnAndroidNativeCallback", [this](const std::vector<Engine::JavaValue>& args) -> Engine::JavaValue {
        // The arguments are unpacked before the callback is taken, so a malformed call throws
        // without reaching the receiver.
        const int32_t code = IntArg(args, 0);
        const std::string msg = TextArg(args, 1);
        const std::string data = TextArg(args, 2);
        if (auto fn = Take(m_mutex, _callback)) fn(true, code, msg, data);
        return std::monostate{};
    });
}

std::shared_ptr<AndroidNativeCallback> AndroidNativeCallback::SetCallback(OnZelSDKFinish<std::string> cb) {
    {
        std::lock_guard lock(m_mutex);
        _callback = std::move(cb);
    }
    // The proxy must already be owned by a shared_ptr, otherwise shared_from_this throws
    // std::bad_weak_ptr.
    return std::static_pointer_cast<AndroidNativeCallback>(shared_from_this());
}

AndroidNativeSDKCallback::AndroidNativeSDKCallback(OnZelSDKFinish<std::string> cb)
    : Engine::JavaProxy(JavaInterface), _callback(std::move(cb)) {
    On("onSdkFinish", [this](const std::vector<Engine::JavaValue>& args) -> Engine::JavaValue {
        const int32_t code = IntArg(args, 0);
        const std::string msg = TextArg(args, 1);
        const std::string data = TextArg(args, 2);
        if (auto fn = Take(m_mutex, _callback)) fn(true, code, msg, data);
        return std::monostate{};
    });
}

std::shared_ptr<AndroidNativeSDKCallback> AndroidNativeSDKCallback::SetCallback(
    OnZelSDKFinish<std::string> cb) {
    {
        std::lock_guard lock(m_mutex);
        _callback = std::move(cb);
    }
    return std::static_pointer_cast<AndroidNativeSDKCallback>(shared_from_this());
}

OnAndroidNativeSDKFinish::OnAndroidNativeSDKFinish(OnZelFinish<std::string> cb)
    : Engine::JavaProxy(JavaInterface), callback(std::move(cb)) {
    On("onSdkFinish", [this](const std::vector<Engine::JavaValue>& args) -> Engine::JavaValue {
        const int32_t code = IntArg(args, 0);
        const std::string errorMessage = TextArg(args, 1);
        const std::string data = TextArg(args, 2);
        // The hook runs without the lock and even when no callback is set; an exception from it
        // keeps the callback from running.
        OnNativeSdkFinish(code, errorMessage, data);
        if (auto fn = Take(m_mutex, callback)) fn(true, code, errorMessage, data);
        return std::monostate{};
    });
}

void OnAndroidNativeSDKFinish::SetCallback(OnZelFinish<std::string> cb) {
    std::lock_guard lock(m_mutex);
    callback = std::move(cb);
}

OnAndroidNativeChange::OnAndroidNativeChange(OnChange<std::string> cb)
    : Engine::JavaProxy(JavaInterface), callback(std::move(cb)) {
    On("onSdkChanged", [this](const std::vector<Engine::JavaValue>& args) -> Engine::JavaValue {
        const std::string data = TextArg(args, 0);
        if (auto fn = Take(m_mutex, callback)) fn(data);
        return std::monostate{};
    });
}

// Takes effect from the next report; one that has already copied the old callback finishes with
// it.
void OnAndroidNativeChange::SetCallback(OnChange<std::string> cb) {
    std::lock_guard lock(m_mutex);
    callback = std::move(cb);
}

}  // namespace Zel
