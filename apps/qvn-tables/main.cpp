// qvn-tables: builds binary config tables from TSV and "<lang>.bytes" localization tables
// from a key/text list; dumps and builds table files as JSON.
//
//   qvn-tables config <table.tsv> <out.bytes>
//   qvn-tables text <texts.tsv> <out folder>
//   qvn-tables dump <kind> <file>
//   qvn-tables build <kind> <in.json> <out>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>

#include "apps/ToolSupport/ToolFiles.hpp"
#include "apps/qvn-tables/TableFormats.hpp"
#include "apps/qvn-tables/TableTool.hpp"
#include "engine/CommandLine.hpp"
#include "engine/File/AtomicFile.hpp"

namespace {

// Table sources are text written by people or exporters; anything this large is a mistake.
constexpr size_t kMaxInputBytes = size_t{256} << 20;

int Error(const std::string& message) {
    std::cerr << "qvn-tables: error: " << message << "\n";
    return 1;
}

std::string Write(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    if (path.empty()) return "the output path is empty";
    std::string error = Engine::WriteFileAtomic(
        path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (!error.empty()) return error;
    std::cout << path.string() << ": " << bytes.size() << " bytes\n";
    return "";
}

}  // namespace

int main(int argc, char** argv) {
    Engine::CommandLine commandLine(
        "qvn-tables",
        "Builds config and localization tables from tab-separated text, and dumps or builds\n"
        "table files as JSON.");
    commandLine.Verb("config", "build a binary config table")
        .Positional("table.tsv", "title line of TYPE_name columns, then one row per line")
        .Positional("out.bytes", "the table file to write");
    commandLine.Verb("text", "build one <lang>.bytes localization table per language column")
        .Positional("texts.tsv", "title line key<TAB>lang..., then key<TAB>text... per line")
        .Positional("out folder", "gets one <lang>.bytes per language (created when missing)");
    const auto& kinds = QvnTables::TableFormats();
    commandLine.Verb("dump", "print every field of a table file as JSON")
        .Positional("kind", QvnTools::KindNames(kinds))
        .Positional("file", "the file to read")
        .Option("columns", "TABLE.TSV",
                "config: decode each row's fields with the title line of the TSV the table was built from");
    commandLine.Verb("build", "write a table file from its JSON form (as dump prints it)")
        .Positional("kind", QvnTools::KindNames(kinds))
        .Positional("in.json", "the description")
        .Positional("out", "the file to write");
    int exitCode = 0;
    auto args = commandLine.ParseMain(argc, argv, exitCode);
    if (!args) return exitCode;
    if (args->Verb() == "dump") {
        std::function<void(nlohmann::ordered_json&)> fields;
        if (auto columns = args->Value("columns")) {
            if (args->Positional(0) != "config") {
                std::fprintf(stderr, "qvn-tables: --columns is for config tables\n%s\n",
                             commandLine.Usage("dump").c_str());
                return 2;
            }
            std::string titles;
            if (auto error = QvnTools::ReadInputFile(*columns, kMaxInputBytes, titles); !error.empty())
                return Error(error);
            fields = [titles, source = *columns](nlohmann::ordered_json& dump) {
                QvnTables::AddConfigFields(dump, titles, source);
            };
        }
        return QvnTools::RunDump("qvn-tables", kinds, args->Positional(0), args->Positional(1), fields);
    }
    if (args->Verb() == "build")
        return QvnTools::RunBuild("qvn-tables", kinds, args->Positional(0), args->Positional(1),
                                  args->Positional(2));

    const std::string input = args->Positional(0);
    const std::filesystem::path output = args->Positional(1);
    std::string text;
    if (auto error = QvnTools::ReadInputFile(input, kMaxInputBytes, text); !error.empty())
        return Error(error);
    try {
        if (args->Verb() == "config") {
            auto bytes = QvnTables::BuildConfigTable(text, input);
            if (auto error = Write(output, bytes); !error.empty()) return Error(error);
        } else {
            // Every table is built before the folder is made, so bad input leaves nothing behind.
            auto tables = QvnTables::BuildLocalizationTables(text, input);
            if (output.empty()) return Error("the output folder is empty");
            std::error_code ec;
            std::filesystem::create_directories(output, ec);
            if (ec) return Error("cannot create " + output.string() + ": " + ec.message());
            for (const auto& [language, bytes] : tables)
                if (auto error = Write(output / (language + ".bytes"), bytes); !error.empty())
                    return Error(error);
        }
    } catch (const std::exception& e) {
        return Error(e.what());
    }
    return 0;
}
