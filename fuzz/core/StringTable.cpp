// String-table reader on arbitrary bytes, over memory and over a stream: both must read
// the same texts and stop with the same error.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "core/Runtime/Utils/BinaryReaderWithStringTable.hpp"
#include "core/Runtime/Utils/MemoryInputStream.hpp"

namespace {

struct Outcome {
    std::vector<const std::string*> texts;
    int error = -1;
};

Outcome ReadAll(BinaryReaderWithStringTable& reader) {
    Outcome out;
    try {
        while (true) out.texts.push_back(&reader.ReadString());
    } catch (const BinaryStreamError& e) {
        out.error = static_cast<int>(e.GetKind());
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Qvn::MemoryInputStream bytes(std::span<const uint8_t>(data, size));
    BinaryReaderWithStringTable memory(bytes);
    Outcome a = ReadAll(memory);
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    BinaryReaderWithStringTable stream(in);
    Outcome b = ReadAll(stream);
    // Texts are interned: equal texts are one object, so pointers compare the contents.
    if (a.texts != b.texts || a.error != b.error) __builtin_trap();
    return 0;
}
