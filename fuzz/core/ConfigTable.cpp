// Binary config table reader on arbitrary bytes: opening either gives a table or a
// CfgFormatError, and every row then decodes or fails with a row error, never reading
// outside the buffer.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>

#include "core/Runtime/Config/CfgReader.hpp"

namespace {

struct AnyRow {
    int32_t DoRead(Qvn::Cfg::CfgReader& r) {
        // A mix of every read kind, driven by the data itself.
        int32_t id = r.DoReadInt();
        r.DoReadNullableString();
        r.DoReadLong();
        r.DoReadFloat();
        r.DoReadDouble();
        r.DoReadBool();
        r.DoReadListString();
        r.DoReadListInt2();
        r.DoReadListFloat();
        r.DoReadDictionary([&] { return r.DoReadString(); }, [&] { return r.DoReadInt(); });
        return id;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto stream = std::make_shared<Qvn::Misc::TextAssetExStream>(data, static_cast<int64_t>(size));
    Qvn::Cfg::CfgReader reader;
    try {
        if (!reader.StartRead(stream, "AnyRow")) return 0;
    } catch (const Qvn::Cfg::CfgFormatError&) {
        return 0;
    }
    Qvn::Cfg::CfgTable<int32_t, AnyRow> table("AnyRow");
    for (int64_t i = 0; i < reader.Count() && i < 64; ++i) {
        try {
            reader.DoRead<AnyRow>(reader.GetIdAtRowIndex(i));
        } catch (const Qvn::Cfg::CfgFormatError&) {
        } catch (const std::out_of_range&) {
        } catch (const std::invalid_argument&) {
        }
    }
    try {
        reader.DoReadAll(table);
    } catch (const std::exception&) {
    }
    return 0;
}
