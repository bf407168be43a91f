// The commands README.md and docs/ show, checked against the tools themselves: every tool
// and script named exists, every verb answers its --help with a usage, and every option a
// command line in the docs uses is one the tool or script declares.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ToolRun.hpp"

#ifndef QVN_BACKEND_BIN
// An empty path means the tool is not built in this preset; commands that name it are then passed
// over instead of failing.
#define QVN_BACKEND_BIN ""
#endif
#ifndef QVN_UISHOT_TOOL
#define QVN_UISHOT_TOOL ""
#endif
#ifndef QVN_GAMESERVER_TOOL
#define QVN_GAMESERVER_TOOL ""
#endif

namespace {

namespace fs = std::filesystem;

// One command found in the docs. words[0] is the tool or script and is present in each entry,
// because both patterns require a name.
struct Shown {
    std::string where;  // file:line
    std::vector<std::string> words;
};

// Splits at white space only; quotes have no meaning here, so a quoted argument with a blank in it
// becomes two words.
std::vector<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// Indented command lines and `code` spans that start with a tool or a script.
std::vector<Shown> ShownCommands() {
    const fs::path root = QVN_SOURCE_DIR;
    std::vector<fs::path> files{root / "README.md"};
    // Looks only at the .md files directly in docs/, not in its subfolders.
    for (const auto& entry : fs::directory_iterator(root / "docs"))
        if (entry.path().extension() == ".md") files.push_back(entry.path());
    // The name has to open the command and be followed by a blank or the end. "./scripts/test x"
    // matches, while "build/qvn-client" and "scripts/a.py" do not and go unchecked.
    const std::regex start(R"(^(\./)?(scripts/[a-z-]+|qvn-[a-z]+)( |$))");
    const std::regex span(R"(`((\./)?(scripts/[a-z-]+|qvn-[a-z]+)( [^`]*)?)`)");
    std::vector<Shown> shown;
    for (const auto& file : files) {
        std::ifstream in(file);
        int number = 0;
        for (std::string line; std::getline(in, line);) {
            ++number;
            const std::string where = file.filename().string() + ":" + std::to_string(number);
            // Four leading blanks make the whole line a candidate command; such a line is not
            // searched for code spans as well.
            if (line.rfind("    ", 0) == 0) {
                // A usage line may end with a comment after two or more blanks.
                std::string command = line.substr(4);
                // "qvn-content dump x  shows it" is cut to "qvn-content dump x". Otherwise a dash
                // in the remark could be taken for an option.
                if (auto gap = command.find("  "); gap != std::string::npos) command.resize(gap);
                if (std::regex_search(command, start)) shown.push_back({where, Words(command)});
                continue;
            }
            // Group 1 is the span without its backticks; a line may hold several spans, and each
            // becomes an entry of its own.
            for (std::sregex_iterator it(line.begin(), line.end(), span), end; it != end; ++it)
                shown.push_back({where, Words((*it)[1].str())});
        }
    }
    return shown;
}

// Returns one static map by reference, so the iterator from find() and the end() it is compared
// with belong to the same object.
const std::map<std::string, std::string>& Tools() {
    static const std::map<std::string, std::string> tools = {
        {"qvn-client", QVN_CLIENT_TOOL},  {"qvn-content", QVN_CONTENT_TOOL},
        {"qvn-tables", QVN_TABLES_TOOL},  {"qvn-gameserver", QVN_GAMESERVER_TOOL},
        {"qvn-backend", QVN_BACKEND_BIN}, {"qvn-uishot", QVN_UISHOT_TOOL},
    };
    return tools;
}

// Tells a verb or preset from an option or a placeholder: "dump" passes, "--help", "[--shots" and
// "<preset>" do not. The cast is needed because isalpha is undefined for negative char values.
bool IsWord(const std::string& w) { return !w.empty() && std::isalpha(static_cast<unsigned char>(w[0])); }

// "--name", "--name=x", "[--name" and "-j" forms, without their values.
std::vector<std::string> Options(const std::vector<std::string>& words) {
    std::vector<std::string> options;
    // Works on a copy of each word, as the brackets are cut off it: "[--name=x]" loses its "[" and
    // is then cut at "=", which leaves "--name". A lone "-" is no option.
    for (std::string w : words) {
        while (!w.empty() && (w[0] == '[' || w[0] == '(')) w.erase(0, 1);
        if (w.rfind("-", 0) != 0 || w.size() < 2) continue;
        w = w.substr(0, w.find_first_of("=]),"));
        options.push_back(w);
    }
    return options;
}

TEST(DocsCommandsTest, EveryShownCommandNamesWhatTheToolsDeclare) {
    const auto shown = ShownCommands();
    // Guards against an empty pass: if the patterns stopped matching the docs, the loop below
    // would check nothing and succeed.
    ASSERT_GT(shown.size(), 20u) << "the docs show commands";
    QvnTest::TempDir dir{"docs-commands"};
    // Each help text is fetched once and kept under the tool's path and arguments, since the docs
    // repeat commands. It must stay a node-based map: the reference `top` is held while verb helps
    // are added, and std::map does not move its elements on insertion.
    std::map<std::string, QvnAppsTest::ToolResult> helps;
    auto help = [&](const std::string& tool,
                    const std::vector<std::string>& args) -> const QvnAppsTest::ToolResult& {
        std::string key = tool;
        for (const auto& a : args) key += " " + a;
        auto it = helps.find(key);
        if (it == helps.end()) it = helps.emplace(key, QvnAppsTest::RunTool(tool, args, dir.Path())).first;
        return it->second;
    };
    std::set<std::string> checked;
    for (const auto& s : shown) {
        SCOPED_TRACE(s.where);
        std::string first = s.words[0];
        if (first.rfind("./", 0) == 0) first.erase(0, 2);
        if (first.rfind("scripts/", 0) == 0) {
            const fs::path script = fs::path(QVN_SOURCE_DIR) / first;
            ASSERT_TRUE(fs::exists(script)) << first;
            EXPECT_EQ(fs::status(script).permissions() & fs::perms::owner_exec, fs::perms::owner_exec)
                << first;
            // A script is not run; an option counts as known when its name appears anywhere in the
            // script's text.
            std::ifstream in(script);
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            for (const auto& option : Options(s.words))
                EXPECT_NE(text.find(option), std::string::npos) << first << " knows no " << option;
            // `scripts/test <preset>`: the preset exists.
            if (first == "scripts/test" && s.words.size() > 1 && IsWord(s.words[1])) {
                std::ifstream presets(fs::path(QVN_SOURCE_DIR) / "CMakePresets.json");
                const std::string p((std::istreambuf_iterator<char>(presets)),
                                    std::istreambuf_iterator<char>());
                EXPECT_NE(p.find("\"name\": \"" + s.words[1] + "\""), std::string::npos) << s.words[1];
            }
            checked.insert(first);
            continue;
        }
        const auto tool = Tools().find(first);
        ASSERT_NE(tool, Tools().end()) << first << " is no tool of this build";
        // Skipped tools do not enter `checked`, so the names required at the end of the test must
        // be built.
        if (tool->second.empty()) continue;  // not built in this preset
        const auto& top = help(tool->second, {"--help"});
        EXPECT_EQ(top.status, 0) << first << " --help\n" << top.err;
        // A copy, so that the help of each verb can be added. An option passes if either the
        // tool's own help or that of one of the shown verbs names it.
        std::string helpText = top.out;
        if (s.words.size() > 1 && IsWord(s.words[1])) {
            // "dump|build": each verb answers.
            std::stringstream verbs(s.words[1]);
            // For "dump|build" this asks for "dump --help" and "build --help" in turn, and each
            // must print a usage line with its own name.
            for (std::string verb; std::getline(verbs, verb, '|');) {
                const auto& verbHelp = help(tool->second, {verb, "--help"});
                EXPECT_EQ(verbHelp.status, 0) << first << " " << verb << " --help\n" << verbHelp.err;
                EXPECT_NE(verbHelp.out.find("usage: " + first + " " + verb), std::string::npos)
                    << first << " " << verb << "\n"
                    << verbHelp.out;
                helpText += verbHelp.out;
            }
        }
        for (const auto& option : Options(s.words))
            EXPECT_NE(helpText.find(option), std::string::npos) << first << " knows no " << option;
        checked.insert(first);
    }
    // The two README commands and every tool are among what was checked.
    for (const char* name : {"scripts/run-client", "scripts/test", "qvn-client", "qvn-content", "qvn-tables"})
        EXPECT_TRUE(checked.count(name)) << name;
}

}  // namespace
