// The headless browser's reading of a page it fetched: refresh instructions, forms and their
// fields, entities and relative addresses, from arbitrary bytes.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/Browser/HeadlessBrowser.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view html(reinterpret_cast<const char*>(data), size);
    static const std::vector<std::pair<std::string, std::string>> values{{"username", "alice"},
                                                                         {"password", "p w"}};
    auto step =
        Engine::Browser::HeadlessBrowser::FollowPage("http://127.0.0.1:8/oauth/authorize?x=1", html, values);
    if (step && step->method != "GET" && step->method != "POST") __builtin_trap();
    return 0;
}
