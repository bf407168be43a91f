#pragma once
// Reader of typed tab-separated tables. The first line holds one title per column,
// "prefix_TYPE_name" (the prefix is ignored; the name may contain "_"); every further
// line is a row, empty lines included. No quoting, escaping or comments. Cell 0 is the
// row's key, read with column 0's type; cells 1.. are stored under their column's name.
//
// Types: INT (64-bit integer), FLT (32-bit float), STR (text as it stands), ARR and MAP
// (the mini JSON value tree), DEFAULT and any unknown key (text as it stands). Number
// cells use en-US rules.
//
// The first failing line ends the reading: the failure is written to the engine's log as
// an exception and the rows read before it are returned; only the log tells that the
// table was cut short. The reader keeps static state (the titles of
// the table being read and the path for messages): main thread only.

#include <cstddef>
#include <functional>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "common/Runtime/Utils/JsonValue.hpp"

class XsvReader {
public:
    using FieldParser = std::function<Qvn::JsonValue(const std::string&)>;

    struct Header {
        std::string Title;
        FieldParser Parser;
    };

    // One row: column name to cell value.
    using Row = Qvn::JsonMap;
    // Row key (compared by kind and value) to row, in file order.
    using Table = Qvn::InsertionOrderedMap<Qvn::JsonValue, Row, Qvn::JsonValueHash>;

    // Reads the file at path under the application data folder (an absolute path is
    // taken as it is). A file that cannot be opened throws std::runtime_error.
    static Table Parse(const std::string& path);
    // Reads the stream to its end.
    static Table Parse(std::istream& stream);
    // The parser of a type key, else the DEFAULT one.
    static FieldParser GetFieldParser(const std::string& type);

    // The titles of the table read last.
    static const std::vector<Header>& GetTitles() { return Titles; }

private:
    static Table ParseText(std::string_view text);
    static void ParseTitles(std::string_view line);
    static void ParseLine(std::string_view line, Table& result);

    static inline std::vector<Header> Titles;
    static inline std::string mPath;
    static constexpr char mChar4ColumnSplit = '\t';
};
