#pragma once
// The table tool's two builders, callable from main and from tests.
//
// Config tables: a TSV whose title line names each column "TYPE_name" (an optional scope
// prefix A_, C_ or S_ first). Types: INT, INT64, FLT or FLOAT, DBL, STR, BOOL, and the
// lists ARR_INT, ARR_INT64, ARR_FLT, ARR_STR (cells split at ","; an empty cell is an empty
// list). The first column is the row id and must be INT. Fields are written in column
// order, so a row class reads them in the same order.
//
// Localization tables: a TSV whose title line is "key" followed by one language code per
// column; each further line is a key and its texts (escapes \n, \t and \\). One
// "<lang>.bytes" per language column; empty cells are left out.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace QvnTables {

// Both throw std::runtime_error with "<file>:<line>: <reason>" on bad input.
std::vector<uint8_t> BuildConfigTable(const std::string& tsvText, const std::string& sourceName);
// language -> file bytes
std::vector<std::pair<std::string, std::vector<uint8_t>>> BuildLocalizationTables(
    const std::string& tsvText, const std::string& sourceName);

// Adds "fields" beside "data" to every row of a config table's dump: the row decoded with the
// column types of the title line of the TSV the table was built from (a name -> value object;
// texts from the string slots, null for a null text). Throws std::runtime_error when the
// titles are bad ("<file>:1: ...") or do not fit a row's bytes ("row <id>: ...").
void AddConfigFields(nlohmann::ordered_json& dump, const std::string& tsvText, const std::string& sourceName);

}  // namespace QvnTables
