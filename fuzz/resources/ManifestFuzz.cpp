// Fuzzes the manifest readers: the bytes as a whole archive, and as an entry body alone
// (which reaches the section readers without going through inflate); and the large body's
// inflate (zlib with the reader's own CRC), which whole archives reach only from 1 MiB on.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/Bundle/Zip.hpp"
#include "engine/Log.hpp"
#include "resources/Runtime/Bundle/BundleDatas.hpp"
#include "resources/Runtime/Bundle/BundleManifest.hpp"
#include "resources/Runtime/Bundle/SourceManifestFile.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = (Engine::Log::SetConsole(false), true);
    (void)quiet;
    std::span<const uint8_t> bytes(data, size);
    using namespace Qvn::ResourceManagement;
    try {
        BundleManifest::Create(bytes);
    } catch (const std::exception&) {
    }
    try {
        auto o = BundleDatas::ReadBody(bytes);
        BundleManifest m;
        m.ReadFromData(o.get());
        m.GetAssetPath("Assets/x");
    } catch (const std::exception&) {
    }
    try {
        auto reader = Engine::Zip::Reader::OpenView(bytes);
        const size_t inflated = Engine::Zip::FirstEntrySize(*reader, 16u << 20);
        std::vector<uint8_t> out(inflated);
        reader->InflateInto(0, out, nullptr);
    } catch (const std::exception&) {
    }
    try {
        SourceManifestFile::ReadBody(bytes);
    } catch (const std::exception&) {
    }
    return 0;
}
