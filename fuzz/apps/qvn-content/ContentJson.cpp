// The content tool's description, content.json, from arbitrary text: a build or an error,
// never a crash. Each input is one content.json in a source folder that also holds two
// small files the description may name; the build writes into a fresh output folder.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>

#include "ContentBuilder.hpp"
#include "fuzz/FuzzSupport.hpp"

namespace {
namespace fs = std::filesystem;
fs::path g_source, g_out;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::QuietLog();
    const std::string folder = FuzzSupport::ScratchFolder("content");
    g_source = fs::path(folder) / "src";
    g_out = fs::path(folder) / "out";
    fs::create_directories(g_source);
    std::ofstream(g_source / "a.txt") << "text";
    std::ofstream(g_source / "b.bytes", std::ios::binary) << std::string("\x00\x01\x02\x03", 4);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        std::ofstream out(g_source / "content.json", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::error_code ec;
    fs::remove_all(g_out, ec);
    QvnContent::BuildOptions options;
    options.sourceFolder = g_source;
    options.outFolder = g_out;
    try {
        (void)QvnContent::Build(options);
    } catch (const std::exception&) {
        // Bad input or a refused write: the tool reports it and exits non-zero.
    }
    return 0;
}
