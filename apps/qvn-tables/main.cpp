// qvn-tables: builds binary config tables from TSV and "<lang>.bytes" localization tables
// from a key/text list.
//
//   qvn-tables config <table.tsv> <out.bytes>
//   qvn-tables text <texts.tsv> <out-folder>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "apps/qvn-tables/TableTool.hpp"

namespace {

int Usage() {
    std::cerr << "usage: qvn-tables config <table.tsv> <out.bytes>\n"
                 "       qvn-tables text <texts.tsv> <out-folder>\n";
    return 2;
}

bool ReadAll(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// Writes beside the target and renames, so a failed run never leaves half a table.
bool WriteAtomically(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::filesystem::path tmp = path;
    tmp += ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) return false;
    }
    std::error_code ec;
    std::filesystem::rename(tmp, path, ec);
    if (ec) std::filesystem::remove(tmp, ec);
    return !ec;
}

int Error(const std::string& message) {
    std::cerr << "qvn-tables: error: " << message << "\n";
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return Usage();
    std::string mode = argv[1], input = argv[2], output = argv[3];
    if (mode != "config" && mode != "text") return Usage();
    std::string text;
    if (!ReadAll(input, text)) return Error("cannot read " + input);
    try {
        if (mode == "config") {
            auto bytes = QvnTables::BuildConfigTable(text, input);
            if (!WriteAtomically(output, bytes)) return Error("cannot write " + output);
            std::cout << output << ": " << bytes.size() << " bytes\n";
        } else {
            std::error_code ec;
            std::filesystem::create_directories(output, ec);
            if (ec) return Error("cannot create " + output + ": " + ec.message());
            for (const auto& [language, bytes] : QvnTables::BuildLocalizationTables(text, input)) {
                auto path = std::filesystem::path(output) / (language + ".bytes");
                if (!WriteAtomically(path, bytes)) return Error("cannot write " + path.string());
                std::cout << path.string() << ": " << bytes.size() << " bytes\n";
            }
        }
    } catch (const std::exception& e) {
        return Error(e.what());
    }
    return 0;
}
