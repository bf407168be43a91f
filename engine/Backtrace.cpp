/*
 * Turns the current call stack and stored exceptions into readable text. CurrentBacktrace collects
 * raw frame lines from the C library and FormatFrame rewrites each one, demangling its symbol
 * where it can; DescribeException rethrows an exception to learn its type and message. Buffers
 * that the C calls allocate are owned by a unique_ptr that releases them with std::free.
 */
#include "engine/Backtrace.hpp"

#include <cxxabi.h>
#include <execinfo.h>

#include <cstdlib>
#include <memory>

namespace Engine {

std::string DemangleTypeName(const char* mangled) {
    if (!mangled) return {};
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> out(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                               std::free);
    return status == 0 && out ? std::string(out.get()) : std::string(mangled);
}

namespace {

// backtrace_symbols gives "module(symbol+0xoff) [0xaddr]"; the symbol part may be empty.
std::string FormatFrame(const char* raw) {
    // For example, /opt/libfoo.so(_Z3barv+0x1a) [0x40] comes out as bar() (libfoo.so+0x1a) after
    // the leading "at".
    std::string line(raw);
    auto open = line.find('(');
    auto close = line.find(')', open == std::string::npos ? 0 : open);
    if (open == std::string::npos || close == std::string::npos) return "  at " + line;
    std::string module = line.substr(0, open);
    std::string inside = line.substr(open + 1, close - open - 1);
    auto slash = module.rfind('/');
    if (slash != std::string::npos) module = module.substr(slash + 1);
    auto plus = inside.find('+');
    std::string symbol = inside.substr(0, plus);
    std::string offset = plus == std::string::npos ? std::string() : inside.substr(plus);
    // With no symbol to show, the offset and address are kept to identify the place.
    if (symbol.empty()) {
        auto bracket = line.find('[', close);
        std::string addr = bracket == std::string::npos ? std::string() : line.substr(bracket);
        return "  at " + module + offset + (addr.empty() ? "" : " " + addr);
    }
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(symbol.c_str(), nullptr, nullptr, &status), std::free);
    std::string name = status == 0 && demangled ? std::string(demangled.get()) : symbol;
    return "  at " + name + " (" + module + offset + ")";
}

}  // namespace

std::string CurrentBacktrace(int skip) {
    constexpr int kMaxFrames = 64;
    void* frames[kMaxFrames];
    int count = ::backtrace(frames, kMaxFrames);
    // Frame 0 is this function, so a skip of 2 starts at frame 3; a negative skip counts as 0.
    int first = 1 + (skip > 0 ? skip : 0);
    if (count <= first) return {};
    // One allocation holds the pointers and the strings, so only the array is freed. It is null
    // when memory ran out, and each frame then prints as a question mark.
    std::unique_ptr<char*, void (*)(void*)> symbols(::backtrace_symbols(frames, count), std::free);
    std::string text;
    for (int i = first; i < count; ++i) {
        if (!text.empty()) text += '\n';
        text += symbols ? FormatFrame(symbols.get()[i]) : "  at ?";
    }
    return text;
}

std::string DescribeException(std::exception_ptr error) {
    if (!error) return {};
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return TypeName(typeid(e)) + ": " + e.what();
    } catch (const std::string& s) {
        return "std::string: " + s;
    } catch (const char* s) {
        return std::string("const char*: ") + (s ? s : "");
    } catch (...) {
        const std::type_info* type = abi::__cxa_current_exception_type();
        return (type ? TypeName(*type) : std::string("unknown")) + ": (no message)";
    }
}

}  // namespace Engine
