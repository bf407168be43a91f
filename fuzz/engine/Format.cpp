// Format strings reach the formatter from localized tables: any text must end in a
// result or a FormatException, never a crash.
#include "engine/Text/Format.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view fmt(reinterpret_cast<const char*>(data), size);
    const Engine::FormatArg args[] = {Engine::FormatArg(int64_t{-1234567}), Engine::FormatArg(3.14159),
                                      Engine::FormatArg(std::string_view("text")),
                                      Engine::FormatArg(Engine::TimeSpan(int64_t{1234567890})),
                                      Engine::FormatArg(Engine::DateTime(int64_t{638000000000000000}))};
    (void)Engine::TryFormat(fmt, args);
    return 0;
}
