// A downloaded bundle file loaded from memory, and every asset of it loaded in every kind.
// The first byte picks the form: even, the rest is the archive as it came; odd, the rest is
// the index and the payloads cut at "#~#", packed into an archive here so that the
// fuzzer works on the bundle's own records rather than on the ZIP layer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Bundle/AssetBundle.hpp"
#include "engine/Bundle/BundleFormat.hpp"
#include "engine/Bundle/Zip.hpp"
#include "fuzz/FuzzSupport.hpp"

namespace {

constexpr std::string_view kSeparator = "#~#";

std::vector<uint8_t> PackEntries(std::string_view rest, bool compress) {
    std::vector<Engine::Zip::Entry> entries;
    size_t start = 0;
    for (int n = 0;; ++n) {
        size_t cut = rest.find(kSeparator, start);
        std::string_view piece = rest.substr(start, cut == std::string_view::npos ? cut : cut - start);
        std::string name = n == 0 ? Engine::BundleFormat::kIndexEntry : "p/" + std::to_string(n - 1);
        entries.push_back({name, std::vector<uint8_t>(piece.begin(), piece.end()), compress});
        if (cut == std::string_view::npos) break;
        start = cut + kSeparator.size();
    }
    return Engine::Zip::Write(entries);
}

void LoadEverything(Engine::AssetBundle& bundle) {
    using Engine::AssetKind;
    for (const std::string& name : bundle.GetAllAssetNames()) {
        if (!bundle.Contains(name)) __builtin_trap();
        for (int k = 0; k <= static_cast<int>(AssetKind::Material); ++k) {
            auto kind = static_cast<AssetKind>(k);
            auto asset = bundle.LoadAsset(name, kind);
            if (asset && !asset->Is(kind)) __builtin_trap();
            for (const auto& sub : bundle.LoadAssetWithSubAssets(name, kind))
                if (sub && !sub->Is(kind)) __builtin_trap();
        }
    }
    for (const std::string& path : bundle.GetAllScenePaths()) (void)bundle.LoadScene(path);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::vector<uint8_t> archive;
    if ((data[0] & 1) == 0) {
        archive.assign(data + 1, data + size);
    } else {
        std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
        try {
            archive = PackEntries(rest, (data[0] & 2) != 0);
        } catch (const Engine::Zip::ZipError&) {
            return 0;
        }
    }
    std::string error;
    auto bundle = Engine::AssetBundle::LoadFromMemory(std::move(archive), &error);
    if (!bundle) {
        if (error.empty()) __builtin_trap();  // a refusal always says why
        return 0;
    }
    LoadEverything(*bundle);
    bundle->Unload((data[0] & 4) != 0);
    return 0;
}
