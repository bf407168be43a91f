// The table tool's TSV inputs: a config table or localization tables, or an error naming
// the line; never a crash. What the tool writes must open in the client's readers. The
// first byte picks the builder; the rest is the TSV text.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "TableTool.hpp"
#include "core/Runtime/Config/CfgReader.hpp"
#include "core/Runtime/Localization/BinaryLocalizationTable.hpp"
#include "fuzz/FuzzSupport.hpp"

namespace {

void CheckConfigTable(const std::vector<uint8_t>& bytes) {
    auto stream =
        std::make_shared<Qvn::Misc::TextAssetExStream>(bytes.data(), static_cast<int64_t>(bytes.size()));
    Qvn::Cfg::CfgReader reader;
    try {
        if (!reader.StartRead(stream, "Fuzz")) __builtin_trap();
    } catch (const Qvn::Cfg::CfgFormatError&) {
        __builtin_trap();
    }
}

void CheckLocalizationTable(const std::vector<uint8_t>& bytes) {
    auto stream =
        std::make_unique<Qvn::Misc::TextAssetExStream>(bytes.data(), static_cast<int64_t>(bytes.size()));
    if (!Qvn::Localization::BinaryLocalizationTable::Load(stream)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    try {
        if (data[0] & 1) {
            for (const auto& [language, bytes] : QvnTables::BuildLocalizationTables(text, "fuzz.tsv"))
                CheckLocalizationTable(bytes);
        } else {
            CheckConfigTable(QvnTables::BuildConfigTable(text, "fuzz.tsv"));
        }
    } catch (const std::runtime_error&) {
    }
    return 0;
}
