// Localization inputs from the server and from downloaded text assets: typed server
// strings (JSON naming a kind) and the separated-text readers of tables. The first byte
// picks the reader (and the separator); the rest is the text. Never a crash, a hang, or
// fields that hold more bytes than the text.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/Runtime/Localization/LocalizationMgr.hpp"
#include "core/Runtime/Localization/XSVReaders.hpp"
#include "core/Runtime/TextAssetEx/TextAssetExStream.hpp"
#include "fuzz/FuzzSupport.hpp"

namespace {

using Qvn::Localization::LocalizationMgr;

void TypedString(std::string_view text) {
    std::string shown = LocalizationMgr::LocalizationParse::Parse(text);
    (void)LocalizationMgr::LocalizationParse::InitParseLanguage("cn")(text);
    (void)LocalizationMgr::LocalizationParse::FormatInteger(text, 3, ",");
    (void)shown;
}

void StreamReader(const uint8_t* data, size_t size, char separator) {
    auto stream = std::make_unique<Qvn::Misc::TextAssetExStream>(data, static_cast<int64_t>(size));
    Qvn::Localization::XSVStreamReader reader(std::move(stream), separator);
    size_t fieldBytes = 0;
    // Every field or line step consumes at least one byte, except the one past the end.
    for (size_t steps = 0; !reader.EndOfStream(); ++steps) {
        if (steps > 2 * size + 2) __builtin_trap();
        if (steps % 3 == 2) {
            (void)reader.NextLine();
        } else {
            fieldBytes += reader.ReadString().size();
        }
    }
    if (fieldBytes > size) __builtin_trap();
    reader.Rewind();
    (void)reader.ReadString();
    reader.Dispose();
}

void TextReader(std::string_view text, char separator) {
    Qvn::Localization::XSVTextReader reader;
    reader.Set(std::string(text), separator);
    size_t fieldBytes = 0;
    size_t lines = 0;
    do {
        if (++lines > text.size() + 1) __builtin_trap();
        for (int i = 0; i < 8; ++i) {
            try {
                fieldBytes += reader.ReadString().size();
            } catch (const std::out_of_range&) {
                break;
            }
        }
    } while (reader.NextLine());
    if (fieldBytes > text.size()) __builtin_trap();
    reader.Rewind();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t mode = data[0];
    const char separator = (mode & 4) ? ',' : '\t';
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (mode % 4) {
        case 0:
        case 1:
            TypedString(text);
            break;
        case 2:
            StreamReader(data + 1, size - 1, separator);
            break;
        default:
            TextReader(text, separator);
            break;
    }
    return 0;
}
