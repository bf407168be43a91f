// Stored UI templates come from downloaded bundles: any bytes must decode to a template
// or a read error, and any decoded template must build into objects (bad types, fields
// and references logged and skipped), never a crash or a hang.
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/Bundle/BundleFormat.hpp"
#include "engine/Bundle/ByteStream.hpp"
#include "engine/ComponentFields.hpp"
#include "engine/Log.hpp"
#include "engine/SceneObject.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (Engine::Log::SetConsole(false), true);
    (void)quiet;
    Engine::ByteReader reader(std::span<const uint8_t>(data, size));
    Engine::ObjectTemplate t;
    try {
        t = Engine::BundleFormat::DecodeTemplate(reader);
    } catch (const std::exception&) {
        return 0;
    }
    auto root = Engine::ComponentFields::Build(t);
    if (root) {
        (void)Engine::ComponentFields::ToTemplate(*root);
        Engine::DestroyImmediate(root.get());
    }
    return 0;
}
