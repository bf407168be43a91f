/*
 * Turns tab-separated text into binary config tables and localization tables, and uses a config
 * title line to decode the rows of a dumped config table into named fields. The title line drives
 * the config side: each title gives a column's type and name, and a row's bytes are simply the
 * column values in that order, with no types or names stored. Building and decoding a config table
 * must therefore use the same titles in the same order. Localization titles are a key column
 * followed by language codes, with one table made for each language. Bad input ends in an
 * exception, with text errors placed by source and line and decoding errors by row id.
 */
#include "apps/qvn-tables/TableTool.hpp"

#include <cstdint>
#include <optional>
#include <set>
#include <stdexcept>
#include <string_view>

#include "apps/ToolSupport/ToolFiles.hpp"
#include "apps/qvn-tables/CfgByteReader.hpp"
#include "common/Runtime/Utils/SplitView.hpp"
#include "core/Runtime/Config/IO/CfgWriter.hpp"
#include "core/Runtime/Localization/BinaryLocalizationTable.hpp"
#include "core/Runtime/Localization/LocalizationMgr.hpp"
#include "engine/Text/NumberParse.hpp"
#include "engine/Text/Utf16.hpp"

namespace QvnTables {

namespace {

enum class Kind { Int, Long, Float, Double, String, Bool, ListInt, ListLong, ListFloat, ListString };

// One column of a config table. The name is the title without its type prefix; decoding uses it as
// the JSON field name and in read errors.
struct Column {
    Kind kind;
    std::string name;
};

// Throws "source:line: why". As it never returns, callers can use a checked value right after the
// check, as Number does with its optional.
[[noreturn]] void Fail(const std::string& source, size_t line, const std::string& why) {
    throw std::runtime_error(source + ":" + std::to_string(line) + ": " + why);
}

// Splits at LF, CR or CR LF after dropping a UTF-8 byte order mark. Empty lines are kept so that
// index n stays line n + 1 in error messages, while a break at the very end adds no line:
// "a\n\nb\n" gives "a", "", "b". Empty text gives no lines at all, which callers check before they
// touch lines[0].
std::vector<std::string> Lines(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = text.size();
        lines.emplace_back(text.substr(pos, end - pos));
        pos = end + 1;
        // CR LF counts as one break. In "a\r\nb" the CR is at 1, so pos becomes 2, finds the LF
        // and moves to 3; without this step an empty line would follow each CR LF line and the
        // line numbers would drift.
        if (end < text.size() && text[end] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
    }
    return lines;
}

std::vector<std::string> Split(std::string_view s, char sep) {
    std::vector<std::string> out;
    for (auto part : Qvn::SplitView(s, sep)) out.emplace_back(part);
    return out;
}

// Drops at most one leading "A_", "C_" or "S_", then matches a type prefix, so "C_INT_id" and
// "INT_id" both give an Int column named "id". Returns nothing for an unknown prefix or an empty
// name.
std::optional<Column> ParseTitle(std::string_view title) {
    auto starts = [&](std::string_view p) { return title.substr(0, p.size()) == p; };
    if (starts("A_") || starts("C_") || starts("S_")) title.remove_prefix(2);
    static const std::vector<std::pair<std::string_view, Kind>> prefixes = {
        {"ARR_INT64_", Kind::ListLong}, {"ARR_INT_", Kind::ListInt}, {"ARR_FLT_", Kind::ListFloat},
        {"ARR_STR_", Kind::ListString}, {"INT64_", Kind::Long},      {"INT_", Kind::Int},
        {"FLOAT_", Kind::Float},        {"FLT_", Kind::Float},       {"DBL_", Kind::Double},
        {"STR_", Kind::String},         {"BOOL_", Kind::Bool},
    };
    // The order of the table does not matter, since none of its prefixes begins another: "INT64_"
    // does not start with "INT_". The size test refuses a bare prefix such as "INT_".
    for (const auto& [prefix, kind] : prefixes) {
        if (starts(prefix) && title.size() > prefix.size())
            return Column{kind, std::string(title.substr(prefix.size()))};
    }
    return std::nullopt;
}

// Why ParseTitle refused a title: a known prefix with no name after it, an unknown prefix
// (capitals up to an "_", "ARR_" taking one more), or no prefix at all.
std::string TitleProblem(std::string_view title) {
    // Shown to the user only; keep it in step with the prefix table in ParseTitle.
    static const char* kKnown =
        "INT_, INT64_, FLT_, FLOAT_, DBL_, STR_, BOOL_, ARR_INT_, ARR_INT64_, ARR_FLT_, ARR_STR_";
    const std::string quoted = "column '" + std::string(title) + "'";
    std::string_view rest = title;
    if (rest.starts_with("A_") || rest.starts_with("C_") || rest.starts_with("S_")) rest.remove_prefix(2);
    // The length of "<CAPITALS>_" at the start of t, 0 when t does not start so.
    auto word = [](std::string_view t) -> size_t {
        size_t n = 0;
        while (n < t.size() && ((t[n] >= 'A' && t[n] <= 'Z') || (t[n] >= '0' && t[n] <= '9'))) ++n;
        // "INT64_id" gives 6, with digits allowed for the sake of such prefixes. "Int_id" gives 0,
        // because the capitals stop at "n" and not at "_".
        return n > 0 && n < t.size() && t[n] == '_' ? n + 1 : 0;
    };
    size_t end = word(rest);
    if (end == 0) return quoted + " has no type prefix (" + kKnown + ")";
    // "ARR_BOOL_x" is reported as "ARR_BOOL_" (4 + 5 characters). When no capitals and "_" follow,
    // word adds 0 and "ARR_" stands alone.
    if (rest.substr(0, end) == "ARR_") end += word(rest.substr(end));
    const std::string prefix(rest.substr(0, end));
    // If one more letter makes the title parse, only the name was missing: "INT_" fails but
    // "INT_x" passes, whereas "FOO_x" still fails and falls through to the unknown prefix message.
    if (ParseTitle(std::string(title) + "x")) return quoted + " has no name after its type prefix " + prefix;
    return quoted + " has an unknown type prefix " + prefix + " (known: " + kKnown + ")";
}

// Unwraps a parse result, or fails quoting the cell and what was expected of it.
template <class T>
T Number(std::optional<T> value, const std::string& cell, const std::string& source, size_t line,
         const char* what) {
    if (!value) Fail(source, line, "'" + cell + "' is not " + what);
    return *value;
}

std::string Unescape(const std::string& text, const std::string& source, size_t line) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i >= text.size()) Fail(source, line, "text ends with a lone backslash");
        switch (text[i]) {
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case '\\':
                out += '\\';
                break;
            default:
                Fail(source, line, std::string("unknown escape \\") + text[i]);
        }
    }
    return out;
}

}  // namespace

// Decodes each row's "data" by the title line and adds the result as "fields"; only the first line
// of the text is used. The dump must have the config form, with "strings" and "rows". A row gets
// its fields only once it has decoded completely, but rows before a failing one keep theirs.
void AddConfigFields(nlohmann::ordered_json& dump, const std::string& tsvText, const std::string& source) {
    auto lines = Lines(tsvText);
    if (lines.empty()) Fail(source, 1, "no title line");
    std::vector<Column> columns;
    for (const auto& title : Split(lines[0], '\t')) {
        auto column = ParseTitle(title);
        if (!column) Fail(source, 1, TitleProblem(title));
        columns.push_back(*column);
    }
    const auto& strings = dump.at("strings");
    for (auto& row : dump.at("rows")) {
        const std::string id = std::to_string(row.at("id").get<int32_t>());
        const auto bytes =
            QvnTools::FromHex(row.at("data").get<std::string>()).value_or(std::vector<uint8_t>{});
        // The reader covers this row alone, so byte numbers in its errors count from the start of
        // the row, and "the file ends" means the row's bytes ran out. It only views the bytes,
        // which must outlive it.
        CfgByteReader in(bytes);
        // Reads a string slot and looks up its text. Slots 0 and 1 are null and the empty text and
        // are not in the array, so slot 2 is strings[0] and slot 5 is strings[3]. The negative
        // test has to come before the cast to size_t.
        auto text = [&]() -> nlohmann::ordered_json {
            const int32_t slot = in.Int("a string slot");
            if (slot == 0) return nullptr;
            if (slot == 1) return "";
            if (slot < 0 || static_cast<size_t>(slot - 2) >= strings.size())
                in.Fail("string slot " + std::to_string(slot) + " is not in the table");
            return strings[static_cast<size_t>(slot - 2)];
        };
        nlohmann::ordered_json fields = nlohmann::ordered_json::object();
        try {
            for (const auto& column : columns) {
                const char* what = column.name.c_str();
                nlohmann::ordered_json value;
                switch (column.kind) {
                    case Kind::Int:
                        value = in.Int(what);
                        break;
                    case Kind::Long:
                        value = in.Long(what);
                        break;
                    case Kind::Float:
                        value = in.Float(what);
                        break;
                    case Kind::Double:
                        value = in.Double(what);
                        break;
                    case Kind::String:
                        value = text();
                        break;
                    case Kind::Bool:
                        // Stored as an integer; any value but 0 reads as true.
                        value = in.Int(what) != 0;
                        break;
                    case Kind::ListInt:
                    case Kind::ListLong:
                    case Kind::ListFloat:
                    case Kind::ListString: {
                        value = nlohmann::ordered_json::array();
                        // A list is its count, then its elements. Each element takes at least one
                        // byte, so a count of 5 with 3 bytes left is refused before the loop
                        // starts.
                        for (size_t n = in.Count(what, 1); n > 0; --n) {
                            if (column.kind == Kind::ListInt)
                                value.push_back(in.Int(what));
                            else if (column.kind == Kind::ListLong)
                                value.push_back(in.Long(what));
                            else if (column.kind == Kind::ListFloat)
                                value.push_back(in.Float(what));
                            else
                                value.push_back(text());
                        }
                        break;
                    }
                }
                fields[column.name] = std::move(value);
            }
            // Leftover bytes mean the titles do not describe this row, for example when a column
            // is missing from the title line.
            if (in.Remaining() != 0) in.Fail("bytes are left after the last column");
        } catch (const QvnTools::FormatError& e) {
            throw std::runtime_error("row " + id + ": " + e.what());
        }
        row["fields"] = std::move(fields);
    }
}

// Builds a config table from a title line and one line per row. Blank lines are skipped but still
// counted in line numbers. Each row needs exactly as many cells as there are titles.
std::vector<uint8_t> BuildConfigTable(const std::string& tsvText, const std::string& source) {
    auto lines = Lines(tsvText);
    if (lines.empty()) Fail(source, 1, "no title line");
    std::vector<Column> columns;
    for (const auto& title : Split(lines[0], '\t')) {
        auto column = ParseTitle(title);
        if (!column) Fail(source, 1, TitleProblem(title));
        columns.push_back(*column);
    }
    if (columns[0].kind != Kind::Int) Fail(source, 1, "the first column is the row id and must be INT_");
    Qvn::Cfg::IO::CfgWriter writer;
    for (size_t n = 1; n < lines.size(); ++n) {
        const size_t lineNo = n + 1;
        if (lines[n].empty()) continue;
        auto cells = Split(lines[n], '\t');
        if (cells.size() != columns.size())
            Fail(source, lineNo,
                 std::to_string(cells.size()) + " cells where the title line has " +
                     std::to_string(columns.size()));
        auto row = writer.NewRow();
        int32_t id = 0;
        for (size_t c = 0; c < columns.size(); ++c) {
            const std::string& cell = cells[c];
            switch (columns[c].kind) {
                case Kind::Int: {
                    int32_t v = Number(Engine::TryParseInt32(cell), cell, source, lineNo, "a 32-bit integer");
                    // The id is given to AddRow and is also written as the row's first field, so
                    // decoding with the same titles reads it back as an ordinary column.
                    if (c == 0) id = v;
                    row.WriteInt(v);
                    break;
                }
                case Kind::Long:
                    row.WriteLong(
                        Number(Engine::TryParseInt64(cell), cell, source, lineNo, "a 64-bit integer"));
                    break;
                case Kind::Float:
                    row.WriteFloat(Number(Engine::TryParseSingle(cell), cell, source, lineNo, "a number"));
                    break;
                case Kind::Double:
                    row.WriteDouble(Number(Engine::TryParseDouble(cell), cell, source, lineNo, "a number"));
                    break;
                case Kind::String:
                    // The cell is written as it stands: escapes are not resolved here, so a
                    // backslash followed by "n" stays two characters.
                    if (!Engine::Utf16::IsValidUtf8(cell)) Fail(source, lineNo, "text is not valid UTF-8");
                    row.WriteString(cell);
                    break;
                case Kind::Bool:
                    // Only these spellings are accepted, and an empty cell means false.
                    if (cell == "1" || cell == "true" || cell == "TRUE" || cell == "True")
                        row.WriteBool(true);
                    else if (cell == "0" || cell == "false" || cell == "FALSE" || cell == "False" ||
                             cell.empty())
                        row.WriteBool(false);
                    else
                        Fail(source, lineNo, "'" + cell + "' is not a boolean (1, 0, true, false)");
                    break;
                case Kind::ListInt:
                case Kind::ListLong:
                case Kind::ListFloat:
                case Kind::ListString: {
                    // An empty cell is a list of no elements. A comma always separates, so a text
                    // inside a list cannot contain one.
                    std::vector<std::string> parts =
                        cell.empty() ? std::vector<std::string>{} : Split(cell, ',');
                    // The count must precede the elements, as AddConfigFields reads it first:
                    // "7,8" is written as 2, 7, 8.
                    row.WriteCount(static_cast<int32_t>(parts.size()));
                    for (const auto& p : parts) {
                        if (columns[c].kind == Kind::ListInt)
                            row.WriteInt(
                                Number(Engine::TryParseInt32(p), p, source, lineNo, "a 32-bit integer"));
                        else if (columns[c].kind == Kind::ListLong)
                            row.WriteLong(
                                Number(Engine::TryParseInt64(p), p, source, lineNo, "a 64-bit integer"));
                        else if (columns[c].kind == Kind::ListFloat)
                            row.WriteFloat(Number(Engine::TryParseSingle(p), p, source, lineNo, "a number"));
                        else if (!Engine::Utf16::IsValidUtf8(p))
                            Fail(source, lineNo, "text is not valid UTF-8");
                        else
                            row.WriteString(p);
                    }
                    break;
                }
            }
        }
        try {
            writer.AddRow(id, row);
        } catch (const std::invalid_argument&) {
            // An invalid_argument from AddRow is reported as a repeated id, with the line where it
            // occurred.
            Fail(source, lineNo, "row id " + std::to_string(id) + " appears twice");
        }
    }
    return writer.Build();
}

// Returns a language code and table bytes for each language, in title order. A key is left out of
// a language whose cell is empty or missing, and a language without any texts still gets a table.
std::vector<std::pair<std::string, std::vector<uint8_t>>> BuildLocalizationTables(const std::string& tsvText,
                                                                                  const std::string& source) {
    auto lines = Lines(tsvText);
    if (lines.empty()) Fail(source, 1, "no title line");
    auto titles = Split(lines[0], '\t');
    if (titles.size() < 2 || titles[0] != "key")
        Fail(source, 1, "the title line must be: key<TAB>lang<TAB>lang...");
    const auto& known = Qvn::Localization::LocalizationMgr::Languages();
    std::set<std::string> seenLanguages;
    for (size_t c = 1; c < titles.size(); ++c) {
        if (std::find(known.begin(), known.end(), titles[c]) == known.end())
            Fail(source, 1, "'" + titles[c] + "' is not a language code");
        if (!seenLanguages.insert(titles[c]).second)
            Fail(source, 1, "language '" + titles[c] + "' appears twice");
    }
    std::vector<std::vector<std::pair<std::string, std::string>>> perLanguage(titles.size() - 1);
    std::set<std::string> keys;
    for (size_t n = 1; n < lines.size(); ++n) {
        const size_t lineNo = n + 1;
        if (lines[n].empty()) continue;
        auto cells = Split(lines[n], '\t');
        // Unlike config rows, a line may be short: with two languages, "k<TAB>x" adds k to the
        // first language only.
        if (cells.size() > titles.size())
            Fail(source, lineNo,
                 std::to_string(cells.size()) + " cells where the title line has " +
                     std::to_string(titles.size()));
        const std::string& key = cells[0];
        if (key.empty()) Fail(source, lineNo, "empty key");
        // One check covers the key and all texts of the line.
        if (!Engine::Utf16::IsValidUtf8(lines[n])) Fail(source, lineNo, "line is not valid UTF-8");
        // Keys must be unique over the whole text, even when the two lines fill different
        // languages.
        if (!keys.insert(key).second) Fail(source, lineNo, "key '" + key + "' appears twice");
        // Column 0 is the key, so the language in column c has its entries at c - 1.
        for (size_t c = 1; c < cells.size(); ++c)
            if (!cells[c].empty()) perLanguage[c - 1].emplace_back(key, Unescape(cells[c], source, lineNo));
    }
    std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
    for (size_t c = 1; c < titles.size(); ++c)
        out.emplace_back(titles[c], Qvn::Localization::LocalizationTableWriter::Build(perLanguage[c - 1]));
    return out;
}

}  // namespace QvnTables
