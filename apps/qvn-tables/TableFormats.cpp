// JSON forms, one per kind ("kind" is optional in a build description):
//   config:       {"version", "longest", "strings": [text or null, ...] (slots 2.., slot 0 is null and
//                 slot 1 the empty text), "rows": [{"id", "offset", "data": hex}]}
//                 rows in data order; "data" runs from the row's offset to the next row's (rows
//                 sharing an offset are empty but the last). build writes the row data in list
//                 order and derives "longest" and the offsets.
//   localization: {"entries": [{"hash", "offset", "key", "value"}]} in index order; build takes
//                 key and value and derives the hash order and the offsets.
//   string-table: {"strings": [{"id", "text"}]} in stream order; build takes the texts (or plain
//                 texts) and gives the ids as the writer does.
#include "apps/qvn-tables/TableFormats.hpp"

#include <algorithm>
#include <cstdint>
#include <set>
#include <sstream>

#include "apps/ToolSupport/ToolFiles.hpp"
#include "apps/qvn-tables/CfgByteReader.hpp"
#include "core/Runtime/Config/CfgReader.hpp"
#include "core/Runtime/Localization/BinaryLocalizationTable.hpp"
#include "core/Runtime/Utils/BinaryWriterWithStringTable.hpp"
#include "engine/Bundle/ByteStream.hpp"

namespace QvnTables {

namespace {

using nlohmann::json;
using Out = nlohmann::ordered_json;
using QvnTools::FormatError;
using QvnTools::JsonIn;

// ---- config tables -------------------------------------------------------------------------

Out DumpConfig(std::span<const uint8_t> bytes) {
    CfgByteReader in(bytes);
    const int32_t version = in.Int("the version");
    const int32_t slots = in.Int("the string count");
    if (slots < 2) in.Fail("the string count " + std::to_string(slots) + " is below 2");
    if (static_cast<uint64_t>(slots - 2) > in.Remaining()) in.Fail("the string count does not fit the file");
    const int32_t longest = in.Int("the longest string length");
    Out strings = Out::array();
    for (int32_t i = 2; i < slots; ++i) {
        const int32_t length = in.Int("a string length");
        if (length < 0) {
            strings.push_back(nullptr);
            continue;
        }
        if (length > longest)
            in.Fail("string " + std::to_string(i) + " is longer than the declared longest " +
                    std::to_string(longest));
        if (static_cast<size_t>(length) > in.Remaining())
            in.Fail("the file ends inside string " + std::to_string(i));
        auto text = in.Bytes(static_cast<size_t>(length));
        strings.push_back(std::string(text.begin(), text.end()));
    }
    const size_t rows = in.Count("the row count", 2);
    std::vector<std::pair<int32_t, int32_t>> index;
    for (size_t i = 0; i < rows; ++i) {
        const int32_t id = in.Int("a row id");
        index.emplace_back(id, in.Int("a row offset"));
    }
    const size_t start = in.Position();
    const size_t dataSize = in.Remaining();
    for (const auto& [id, offset] : index) {
        if (offset < 0 || static_cast<size_t>(offset) > dataSize)
            throw FormatError("row " + std::to_string(id) + " has offset " + std::to_string(offset) +
                              " outside the " + std::to_string(dataSize) + " bytes of row data");
    }
    // Rows in data order, each with its own bytes: build writes the rows in list order, so this
    // order gives back the same file. Rows that share an offset were written empty, all but
    // the last, which holds the bytes up to the next larger offset.
    std::vector<size_t> order(index.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return index[a].second < index[b].second; });
    Out rowList = Out::array();
    for (size_t k = 0; k < order.size(); ++k) {
        const auto [id, offset] = index[order[k]];
        size_t end = dataSize;
        if (k + 1 < order.size()) end = static_cast<size_t>(index[order[k + 1]].second);
        rowList.push_back({{"id", id},
                           {"offset", offset},
                           {"data", QvnTools::ToHex(bytes.data() + start + static_cast<size_t>(offset),
                                                    end - static_cast<size_t>(offset))}});
    }
    return {{"kind", "config"},
            {"version", version},
            {"longest", longest},
            {"strings", strings},
            {"rows", rowList}};
}

std::vector<uint8_t> BuildConfig(const json& description) {
    JsonIn in = QvnTools::Described(description, "config");
    std::vector<uint8_t> out;
    using Qvn::Cfg::AppendCfgVarInt32;
    AppendCfgVarInt32(out, static_cast<int32_t>(
                               in.IntOr("version", Qvn::Cfg::CfgReader::VersionCode, INT32_MIN, INT32_MAX)));
    std::vector<const json*> strings;
    size_t longest = 0;
    for (const JsonIn& s : in.List("strings")) {
        if (!s.Raw().is_string() && !s.Raw().is_null()) s.Fail("must be a text or null");
        if (s.Raw().is_string()) longest = std::max(longest, s.Raw().get_ref<const std::string&>().size());
        strings.push_back(&s.Raw());
    }
    if (strings.size() > INT32_MAX - 2 || longest > INT32_MAX) in.Fail("too many or too long strings");
    AppendCfgVarInt32(out, static_cast<int32_t>(strings.size() + 2));
    AppendCfgVarInt32(out, static_cast<int32_t>(longest));
    for (const json* s : strings) {
        if (s->is_null()) {
            AppendCfgVarInt32(out, -1);
            continue;
        }
        const auto& text = s->get_ref<const std::string&>();
        AppendCfgVarInt32(out, static_cast<int32_t>(text.size()));
        out.insert(out.end(), text.begin(), text.end());
    }
    std::vector<std::pair<int32_t, int32_t>> index;  // id, offset
    std::vector<uint8_t> data;
    std::set<int32_t> ids;
    for (const JsonIn& r : in.List("rows")) {
        const auto id = static_cast<int32_t>(r.Int("id", INT32_MIN, INT32_MAX));
        if (!ids.insert(id).second) r.Fail("row id " + std::to_string(id) + " appears twice");
        auto bytes = r.Hex("data");
        if (data.size() + bytes.size() > INT32_MAX) r.Fail("the row data exceeds 2 GiB");
        index.emplace_back(id, static_cast<int32_t>(data.size()));
        data.insert(data.end(), bytes.begin(), bytes.end());
    }
    std::sort(index.begin(), index.end());
    AppendCfgVarInt32(out, static_cast<int32_t>(index.size()));
    for (const auto& [id, offset] : index) {
        AppendCfgVarInt32(out, id);
        AppendCfgVarInt32(out, offset);
    }
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// ---- localization tables -------------------------------------------------------------------

Out DumpLocalization(std::span<const uint8_t> bytes) {
    Engine::ByteReader header(bytes);
    const int32_t count = header.ReadCount(8, "entry");
    std::vector<int32_t> hashes(static_cast<size_t>(count)), offsets(static_cast<size_t>(count));
    for (auto& h : hashes) h = header.ReadI32();
    for (auto& o : offsets) o = header.ReadI32();
    Out entries = Out::array();
    for (size_t i = 0; i < hashes.size(); ++i) {
        if (offsets[i] < 0 || static_cast<size_t>(offsets[i]) >= bytes.size())
            throw FormatError("entry " + std::to_string(i) + " has offset " + std::to_string(offsets[i]) +
                              " outside the file");
        Engine::ByteReader entry(bytes.subspan(static_cast<size_t>(offsets[i])));
        std::string value = entry.ReadString();
        std::string key = entry.ReadString();
        entries.push_back({{"hash", hashes[i]}, {"offset", offsets[i]}, {"key", key}, {"value", value}});
    }
    return {{"kind", "localization"}, {"entries", entries}};
}

std::vector<uint8_t> BuildLocalization(const json& description) {
    JsonIn in = QvnTools::Described(description, "localization");
    std::vector<std::pair<std::string, std::string>> entries;
    for (const JsonIn& e : in.List("entries")) entries.emplace_back(e.Text("key"), e.Text("value"));
    try {
        return Qvn::Localization::LocalizationTableWriter::Build(entries);
    } catch (const std::exception& e) {
        throw FormatError(std::string("cannot write this table: ") + e.what());
    }
}

// ---- string-table binary -------------------------------------------------------------------

Out DumpStringTable(std::span<const uint8_t> bytes) {
    // Every occurrence with its own bytes (the runtime reader keeps the first text of an id).
    Engine::ByteReader in(bytes);
    Out strings = Out::array();
    while (!in.AtEnd()) {
        const int32_t id = in.ReadI32();
        strings.push_back({{"id", id}, {"text", in.ReadString()}});
    }
    return {{"kind", "string-table"}, {"strings", strings}};
}

std::vector<uint8_t> BuildStringTable(const json& description) {
    JsonIn in = QvnTools::Described(description, "string-table");
    std::ostringstream out;
    {
        BinaryWriterWithStringTable writer(out);
        for (const JsonIn& s : in.List("strings")) {
            if (s.Raw().is_string())
                writer.Write(s.Raw().get_ref<const std::string&>());
            else
                writer.Write(s.Text("text"));
        }
    }
    const std::string bytes = out.str();
    return {bytes.begin(), bytes.end()};
}

}  // namespace

const std::vector<QvnTools::FormatKind>& TableFormats() {
    static const std::vector<QvnTools::FormatKind> kinds = {
        {"config", "a binary config table (what \"config\" writes)", DumpConfig, BuildConfig},
        {"localization", "a <lang>.bytes localization table (what \"text\" writes)", DumpLocalization,
         BuildLocalization},
        {"string-table", "a string-table binary (id, then length-prefixed UTF-8 text, repeated)",
         DumpStringTable, BuildStringTable},
    };
    return kinds;
}

}  // namespace QvnTables
