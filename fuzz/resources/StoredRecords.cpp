// Small records the app stored on the device and reads back at start: the extraction's
// bundle-hash record and extraction patterns, a bundle cache version's __info, and the
// saved streaming queue. A damaged record is refused, never a crash; what reads writes
// back to the same. The first byte picks the record; the rest is its bytes.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/BundleCache/BundleCache.hpp"
#include "fuzz/FuzzSupport.hpp"
#include "resources/Runtime/Streaming/StreamingManager.hpp"
#include "resources/Runtime/TextAssetExtractor.hpp"

namespace {

namespace fs = std::filesystem;
using Qvn::ResourceManagement::StreamingManager;

fs::path g_version;  // a cache version folder with a __data file

bool Same(const std::vector<Qvn::ResourceManagement::BundleHash>& a,
          const std::vector<Qvn::ResourceManagement::BundleHash>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].name != b[i].name || a[i].hash != b[i].hash) return false;
    return true;
}

void HashRecord(const std::string& bytes) {
    using Qvn::ResourceManagement::BundleHashes;
    std::istringstream in(bytes);
    std::vector<Qvn::ResourceManagement::BundleHash> partial;
    BundleHashes read;
    try {
        read = BundleHashes::Read(in, &partial);
    } catch (const std::runtime_error&) {
        // What was read before the damage is kept, never more than the record held.
        if (partial.size() * 2 > bytes.size()) __builtin_trap();
        return;
    }
    if (partial.size() != read.hashes.size()) __builtin_trap();
    std::istringstream again(read.Write());
    if (!Same(BundleHashes::Read(again).hashes, read.hashes)) __builtin_trap();
}

void Patterns(const std::string& bytes) {
    using Qvn::ResourceManagement::BundleTextAssetExtractPatterns;
    BundleTextAssetExtractPatterns read;
    try {
        std::istringstream in(bytes);
        read.Read(in);
    } catch (const std::runtime_error&) {
        return;
    }
    std::string written = read.Write();
    BundleTextAssetExtractPatterns again;
    std::istringstream in(written);
    again.Read(in);
    if (again.Write() != written) __builtin_trap();
}

void InfoFile(const std::string& bytes) {
    const fs::path info = g_version / std::string(Engine::BundleCache::InfoFileName);
    {
        std::ofstream out(info, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    auto stamp = Engine::BundleCache::ReadInfoStamp(info);
    if (!stamp) return;
    if (*stamp < 0) __builtin_trap();
    Engine::BundleCache::WriteInfoFile(info, *stamp);
    if (Engine::BundleCache::ReadInfoStamp(info) != stamp) __builtin_trap();
}

void StreamingQueue(std::string_view text) {
    // As the queue is restored: pieces between '|'.
    size_t start = 0;
    while (start <= text.size()) {
        size_t bar = text.find('|', start);
        if (bar == std::string_view::npos) bar = text.size();
        std::string_view piece = text.substr(start, bar - start);
        start = bar + 1;
        auto task = StreamingManager::ParseRetrieveTask(piece);
        if (!task) continue;
        std::string saved = task->name + "," + std::string(StreamingManager::ToString(task->timing)) + "," +
                            std::string(StreamingManager::ToString(task->type));
        if (saved != piece || StreamingManager::ParseRetrieveTask(saved) != task) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::QuietLog();
    const std::string folder = FuzzSupport::ScratchFolder("records");
    g_version = fs::path(folder) / "bundle" / "0123456789abcdef0123456789abcdef";
    fs::create_directories(g_version);
    std::ofstream(g_version / std::string(Engine::BundleCache::DataFileName)) << "data";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 4) {
        case 0:
            HashRecord(bytes);
            break;
        case 1:
            Patterns(bytes);
            break;
        case 2:
            InfoFile(bytes);
            break;
        default:
            StreamingQueue(bytes);
            break;
    }
    return 0;
}
