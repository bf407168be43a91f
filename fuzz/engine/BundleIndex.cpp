// The bundle index and the object templates of prefab and scene payloads on arbitrary
// bytes: a BinaryReadError or a value that writes and reads back unchanged.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/Bundle/BundleFormat.hpp"
#include "engine/Bundle/ByteStream.hpp"

namespace {

void CheckIndex(std::span<const uint8_t> bytes) {
    Engine::BundleIndex index;
    try {
        index = Engine::BundleFormat::ParseIndex(bytes);
    } catch (const Engine::BinaryReadError&) {
        return;
    }
    // Floats may be NaN, so compare encodings: one write and read must be stable.
    std::vector<uint8_t> once = Engine::BundleFormat::EncodeIndex(index);
    std::vector<uint8_t> twice = Engine::BundleFormat::EncodeIndex(Engine::BundleFormat::ParseIndex(once));
    if (once != twice) __builtin_trap();
}

void CheckTemplates(std::span<const uint8_t> bytes) {
    try {
        Engine::ByteReader r(bytes);
        Engine::ObjectTemplate t = Engine::BundleFormat::DecodeTemplate(r);
        std::vector<uint8_t> written = Engine::BundleFormat::EncodeTemplateBytes(t);
        Engine::ByteReader again(written);
        if (!(Engine::BundleFormat::DecodeTemplate(again) == t) || !again.AtEnd()) __builtin_trap();
    } catch (const Engine::BinaryReadError&) {
    }
    // A scene payload: a count of root templates.
    try {
        Engine::ByteReader r(bytes);
        int32_t n = r.ReadCount(10, "scene root");
        std::vector<Engine::ObjectTemplate> roots;
        for (int32_t i = 0; i < n; ++i) roots.push_back(Engine::BundleFormat::DecodeTemplate(r));
        std::vector<uint8_t> written = Engine::BundleFormat::EncodeSceneBytes(roots);
        if (written.size() > bytes.size()) __builtin_trap();  // texts never grow when written
    } catch (const Engine::BinaryReadError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> bytes(data, size);
    CheckIndex(bytes);
    CheckTemplates(bytes);
    return 0;
}
