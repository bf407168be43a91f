#pragma once
// Calls a callback and logs any exception (type, message and stack trace) instead of
// letting it escape. A null callback does nothing.

#include <exception>
#include <functional>
#include <utility>

namespace Qvn {

class SafeExecutor {
public:
    template <class F, class... A>
    static void SafeInvoke(F&& callback, A&&... args) {
        if constexpr (requires { callback == nullptr; }) {
            if (callback == nullptr) return;
        }
        try {
            std::invoke(std::forward<F>(callback), std::forward<A>(args)...);
        } catch (...) {
            LogException(std::current_exception());
        }
    }

private:
    static void LogException(std::exception_ptr error);
};

}  // namespace Qvn
