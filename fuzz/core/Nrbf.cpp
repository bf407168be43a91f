// Object-graph reader on arbitrary bytes. Whatever it accepts must write back, and the
// written form must be stable: reading and writing it again gives the same bytes. The
// typed mappings must refuse or materialise without crashing.
#include "core/Runtime/Utils/Nrbf.hpp"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/Runtime/Utils/DataFormatter.hpp"

namespace {

struct Record {
    std::string name;
    float value = 0;
    std::vector<int32_t> list;
};

template <class T>
void TryTyped(const Qvn::Nrbf::Document& doc) {
    try {
        (void)Qvn::DataFormatter::FromDocument<T>(doc);
    } catch (const Qvn::DataFormatError&) {
    }
}

}  // namespace

template <>
struct Qvn::DataContract<Record> {
    static constexpr std::string_view Name = "Qvn.EventInfo";
    static constexpr std::string_view Library = "Assembly-CSharp";
    static constexpr auto Fields =
        std::make_tuple(DataField("bankName", &Record::name), DataField("maxAttenuation", &Record::value),
                        DataField("list", &Record::list));
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Qvn::Nrbf::Document doc;
    try {
        doc = Qvn::Nrbf::Read(std::span<const uint8_t>(data, size));
    } catch (const Qvn::Nrbf::FormatError&) {
        return 0;
    }
    TryTyped<std::map<std::string, std::string>>(doc);
    TryTyped<std::map<std::string, std::shared_ptr<Record>>>(doc);
    TryTyped<std::map<std::string, std::set<std::string>>>(doc);
    TryTyped<Record>(doc);

    std::vector<uint8_t> once;
    try {
        once = Qvn::Nrbf::Write(doc);
    } catch (const std::invalid_argument&) {
        return 0;  // a value type that contains itself: readable, but not writable
    }
    const std::vector<uint8_t> twice = Qvn::Nrbf::Write(Qvn::Nrbf::Read(once));
    if (twice != once) __builtin_trap();
    return 0;
}
