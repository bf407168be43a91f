#pragma once
// A scratch folder under TMPDIR for the SDK core's file decoders, removed at exit.

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace CoreFuzz {

// Never destroyed, so the exit handler that removes it can still read its name.
inline const std::string& Scratch() {
    static const std::string* folder = [] {
        const char* tmp = std::getenv("TMPDIR");
        auto* pattern = new std::string(std::string(tmp && *tmp ? tmp : "/tmp") + "/qvn-fuzz-core-XXXXXX");
        if (!::mkdtemp(pattern->data())) std::abort();
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(Scratch(), ec);
        });
        return pattern;
    }();
    return *folder;
}

}  // namespace CoreFuzz
