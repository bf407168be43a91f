#pragma once
// The framework logger. Static calls write the message unchanged to the engine's log;
// the extension calls on the logger instance (DExtensions, reached through D::I(), which is
// null while the debug switch is off) put "[file] [member] hh:mm:ss.fffffff: " in front,
// also when no member name is given. Call sites test D::I() first so that with the switch
// off no message is built:
//
//     if (auto* d = Qvn::D::I()) d->Log("loaded " + path, __func__);
//
// or use the QVN_D_LOG / QVN_D_WARNING / QVN_D_ERROR macros below, which do exactly that.

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "engine/Text/Format.hpp"

namespace Qvn {

// Short type name for the generic Log: "Foo" for Qvn::Ui::Foo, template arguments kept.
template <class T>
std::string_view ShortTypeName() {
    std::string_view name = __PRETTY_FUNCTION__;
    // g++: "... ShortTypeName() [with T = Qvn::Foo; std::string_view = ...]"
    constexpr std::string_view key = "T = ";
    auto start = name.find(key);
    if (start == std::string_view::npos) return name;
    start += key.size();
    auto end = name.find_first_of(";]", start);
    name = name.substr(start, end - start);
    // Drop the namespaces of the outer name, not those inside template arguments.
    auto angle = name.find('<');
    auto head = name.substr(0, angle);
    auto colon = head.rfind("::");
    if (colon != std::string_view::npos) name.remove_prefix(colon + 2);
    return name;
}

class DExtensions;

class D {
public:
    // Time of day in ticks of 100 ns since local midnight.
    using Clock = std::function<int64_t()>;

    // The logger instance while the debug switch is on, else nullptr.
    static const DExtensions* I();
    static void SetEnable(bool enable);
    static bool IsEnabled();

    // Replaces the clock of the line prefix (tests); an empty function restores the
    // local wall clock.
    static void SetClockForTests(Clock clock);
    // "hh:mm:ss" plus ".fffffff" unless the fraction is zero.
    static std::string FormatTimeOfDay(int64_t ticks);
    // The line prefix as the instance calls write it, without the message.
    static std::string Prefix(std::string_view memberName, std::string_view sourceFilePath);

    // Always written, whatever the switch says.
    static void Log(std::string_view msg);
    // An object that is not text: nothing is written.
    template <class T>
    requires(!std::is_convertible_v<const T&, std::string_view>) static void Log(const T&) {}
    static void Warning(std::string_view msg);
    static void Error(std::string_view msg);
    // Written as an error line.
    static void Notice(std::string_view msg);
    // Writes nothing: assertions are compiled in but silent.
    static void Assert(bool condition, std::string_view msg = {}) {}

    // Composite-format overloads ("{0}", "{1:N2}" ...). A format that does not fit its
    // arguments throws Engine::FormatException to the caller. With C-string literals as
    // the only arguments the call means the instance call below: pass a std::string_view
    // (or std::string) argument to format a literal statically.
    template <class A0, class... A>
    static void Log(std::string_view fmt, const A0& a0, const A&... args) {
        Log(Engine::Format(fmt, a0, args...));
    }
    static void Log(std::string_view fmt, std::span<const Engine::FormatArg> para) {
        Log(Engine::Format(fmt, para));
    }
    template <class A0, class... A>
    static void Warning(std::string_view fmt, const A0& a0, const A&... args) {
        Warning(Engine::Format(fmt, a0, args...));
    }
    static void Warning(std::string_view fmt, std::span<const Engine::FormatArg> para) {
        Warning(Engine::Format(fmt, para));
    }
    // Built in a pooled builder, as the other short texts of the framework are.
    template <class A0, class... A>
    static void Error(std::string_view fmt, const A0& a0, const A&... args) {
        const Engine::FormatArg list[] = {Engine::FormatArg(a0), Engine::FormatArg(args)...};
        Error(fmt, std::span<const Engine::FormatArg>(list));
    }
    static void Error(std::string_view fmt, std::span<const Engine::FormatArg> para);
    template <class A0, class... A>
    static void Assert(bool condition, std::string_view fmt, const A0&, const A&...) {}
};

// The extension calls of the logger instance (D::I()).
class DExtensions {
public:
    // Prefixed calls. The framework's own call sites pass the member name (__func__) and
    // leave the path empty; without them the brackets are empty.
    void Log(std::string_view msg, std::string_view memberName = {},
             std::string_view sourceFilePath = {}) const;
    void Warning(std::string_view msg, std::string_view memberName = {},
                 std::string_view sourceFilePath = {}) const;
    void Error(std::string_view msg, std::string_view memberName = {},
               std::string_view sourceFilePath = {}) const;
    // Builds the prefixed text and drops it: no check, no output.
    void Assert(bool condition, std::string_view msg = {}, std::string_view memberName = {},
                std::string_view sourceFilePath = {}) const;
    // Information line tagged with the short name of T, and with `functions` when given.
    template <class T>
    void LogT(std::string_view msg, std::string_view functions = {}, std::string_view memberName = {},
              std::string_view sourceFilePath = {}) const {
        LogTagged(ShortTypeName<T>(), msg, functions, memberName, sourceFilePath);
    }
    void LogTagged(std::string_view typeName, std::string_view msg, std::string_view functions,
                   std::string_view memberName, std::string_view sourceFilePath) const;

private:
    friend class D;
    DExtensions() = default;
};

}  // namespace Qvn

// Call-site helpers: the message expression is evaluated only while the switch is on.
#define QVN_D_CALL_(method, msg, file)                                         \
    do {                                                                       \
        if (auto* qvnD_ = ::Qvn::D::I()) qvnD_->method((msg), __func__, file); \
    } while (0)
#define QVN_D_LOG(msg) QVN_D_CALL_(Log, msg, "")
#define QVN_D_WARNING(msg) QVN_D_CALL_(Warning, msg, "")
#define QVN_D_ERROR(msg) QVN_D_CALL_(Error, msg, "")
// Same, with the source file in the first brackets.
#define QVN_D_LOG_SRC(msg) QVN_D_CALL_(Log, msg, __FILE__)
#define QVN_D_WARNING_SRC(msg) QVN_D_CALL_(Warning, msg, __FILE__)
#define QVN_D_ERROR_SRC(msg) QVN_D_CALL_(Error, msg, __FILE__)
