/*
 * Turns tab-separated text into a table of typed rows. Both public Parse overloads end in
 * ParseText, which cleans the encoding and walks the lines: the first fills the static Titles, and
 * each later one is read against them into the result. Titles must therefore be complete before a
 * row is parsed. Errors inside a line travel as exceptions up to ParseText, which logs them and
 * returns what has been gathered, whereas open and read failures reach the caller.
 */
#include "core/Runtime/Utils/XsvReader.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <unordered_map>

#include "common/Runtime/Utils/SplitView.hpp"
#include "common/Runtime/Utils/TMiniJSON.hpp"
#include "engine/Application.hpp"
#include "engine/Log.hpp"
#include "engine/Text/NumberParse.hpp"
#include "engine/Text/Utf16.hpp"

namespace {

// Marks a line that breaks the table's format; its message starts with the path in brackets.
// ParseText catches it through std::exception.
class XsvFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

Qvn::JsonValue FP_Int(const std::string& cell) { return Qvn::JsonValue(Engine::ParseInt64(cell)); }
Qvn::JsonValue FP_Float(const std::string& cell) { return Qvn::JsonValue(Engine::ParseSingle(cell)); }
Qvn::JsonValue FP_Str(const std::string& cell) { return Qvn::JsonValue(cell); }
Qvn::JsonValue FP_Array(const std::string& cell) { return Qvn::TMiniJSON::Deserialize(cell); }
Qvn::JsonValue FP_Json(const std::string& cell) { return Qvn::TMiniJSON::Deserialize(cell); }

// The table is built on the first call and shared afterwards. Keys are case-sensitive, so "int" is
// not found and falls back to the DEFAULT parser.
const std::unordered_map<std::string, XsvReader::FieldParser>& ParseFunctions() {
    static const std::unordered_map<std::string, XsvReader::FieldParser> table = {
        {"INT", FP_Int},   {"FLT", FP_Float}, {"STR", FP_Str},
        {"ARR", FP_Array}, {"MAP", FP_Json},  {"DEFAULT", FP_Str},
    };
    return table;
}

}  // namespace

XsvReader::FieldParser XsvReader::GetFieldParser(const std::string& type) {
    const auto& table = ParseFunctions();
    auto it = table.find(type);
    return it != table.end() ? it->second : table.at("DEFAULT");
}

XsvReader::Table XsvReader::Parse(const std::string& path) {
    // Kept for the error messages that the title and row parsers build later.
    mPath = path;
    std::filesystem::path full = std::filesystem::path(Engine::Application::DataPath()) / path;
    std::ifstream file(full, std::ios::binary);
    if (!file) throw std::runtime_error("XsvReader: cannot open " + full.string());
    return Parse(file);
}

XsvReader::Table XsvReader::Parse(std::istream& stream) {
    std::string text((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    if (stream.bad()) throw std::runtime_error("XsvReader: read failed");
    return ParseText(text);
}

XsvReader::Table XsvReader::ParseText(std::string_view text) {
    // A UTF-8 byte order mark would otherwise become part of the first title's prefix.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    // Declared outside the block because text may become a view into it and is read until the loop
    // ends.
    std::string clean;
    if (!Engine::Utf16::IsValidUtf8(text)) {
        clean = Engine::Utf16::Sanitize(text);
        text = clean;
    }
    Table result;
    size_t pos = 0;
    size_t lineNumber = 0;
    std::string_view line;
    try {
        while (Qvn::NextLine(text, pos, line)) {
            ++lineNumber;
            if (lineNumber == 1) {
                ParseTitles(line);
            } else {
                // Rows go straight into result, so those added before a failing line survive the
                // exception. A failure in the title line returns an empty table.
                ParseLine(line, result);
            }
        }
    } catch (const std::exception& e) {
        Engine::Log::Exception(e.what());
    }
    return result;
}

void XsvReader::ParseTitles(std::string_view line) {
    Titles.clear();
    for (std::string_view title : Qvn::SplitView(line, mChar4ColumnSplit)) {
        auto parts = Qvn::SplitView(title, '_');
        if (parts.size() < 3) {
            throw XsvFormatError("[" + mPath + "] title \"" + std::string(title) +
                                 "\" is not prefix_TYPE_name");
        }
        // The name is joined again from the third part on: "k_INT_max_hp" splits into k, INT, max
        // and hp, and gives the type INT and the name "max_hp".
        std::string name(parts[2]);
        for (size_t i = 3; i < parts.size(); ++i) {
            name += '_';
            name += parts[i];
        }
        Titles.push_back(Header{std::move(name), GetFieldParser(std::string(parts[1]))});
    }
}

void XsvReader::ParseLine(std::string_view line, Table& result) {
    auto cells = Qvn::SplitView(line, mChar4ColumnSplit);
    // This check keeps Titles[i] below in range. A shorter line is accepted, and its missing
    // trailing columns are simply absent from the row.
    if (cells.size() > Titles.size()) {
        throw XsvFormatError("[" + mPath + "] a line has " + std::to_string(cells.size()) +
                             " cells, the table " + std::to_string(Titles.size()) + " columns");
    }
    Row row;
    for (size_t i = 1; i < cells.size(); ++i) {
        const Header& header = Titles[i];
        std::string cell(cells[i]);
        Qvn::JsonValue value;
        try {
            value = header.Parser(cell);
        } catch (const std::exception& e) {
            Engine::Log::Exception(e.what());
            throw XsvFormatError("[" + mPath + "] " + header.Title + ": \"" + cell + "\" parse error");
        }
        // Two columns with the same name make the second add fail, which ends the reading at the
        // first row that fills both.
        if (!row.TryAdd(header.Title, std::move(value))) {
            Engine::Log::Exception("An item with the same key has already been added. Key: " + header.Title);
            throw XsvFormatError("[" + mPath + "] " + header.Title + ": \"" + cell + "\" add error");
        }
    }
    // The key is handled last, so a bad cell is reported before a duplicate key.
    Qvn::JsonValue key = Titles[0].Parser(std::string(cells[0]));
    // The text is taken before the key is moved into the table, as the error message still needs
    // it.
    std::string keyText = key.ToText();
    if (!result.TryAdd(std::move(key), std::move(row))) {
        Engine::Log::Exception("An item with the same key has already been added. Key: " + keyText);
        throw XsvFormatError("[" + mPath + "] [" + keyText + "]: add error");
    }
}
