// "<lang>.bytes" reader on arbitrary bytes: loading fails cleanly or gives a table whose
// lookups and key listing answer or fail with LocalizationFormatError.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/Runtime/Localization/BinaryLocalizationTable.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using Qvn::Localization::BinaryLocalizationTable;
    using Qvn::Localization::LocalizationFormatError;
    auto stream = std::make_unique<Qvn::Misc::TextAssetExStream>(data, static_cast<int64_t>(size));
    // There is no catch here: unreadable bytes must give a null table, and an exception from
    // loading ends the run.
    auto table = BinaryLocalizationTable::Load(stream);
    if (!table) return 0;
    std::vector<std::string> keys;
    try {
        // If the listing throws, keys stays empty and the lookups run on the two fixed keys below.
        keys = table->GetAllLocaleKeys();
    } catch (const LocalizationFormatError&) {
    }
    keys.push_back("LC_HELLO");
    keys.push_back("");
    for (bool precise : {false, true}) {
        BinaryLocalizationTable::SetPreciseSearch(precise);
        // The cap bounds the work on a table that lists many keys.
        for (size_t i = 0; i < keys.size() && i < 64; ++i) {
            std::string value;
            try {
                table->TryGetValue(keys[i], value);
            } catch (const LocalizationFormatError&) {
            }
        }
    }
    // The switch is static and outlives this table, so it is put back before the next input loads.
    BinaryLocalizationTable::SetPreciseSearch(false);
    return 0;
}
