// The tools' command-line parser: both option forms, flags, repeats, verbs, positionals, help and
// the errors a user meets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Application.hpp"
#include "engine/CommandLine.hpp"
#include "platform/AppFolders.hpp"

namespace {

using Engine::CommandLine;
using Engine::CommandLineArgs;

// A tool shaped like the content tools: one global option, verbs with their own arguments.
struct Tool {
    CommandLine cl{"qvn-x", "Builds and dumps things."};
    Tool() {
        cl.Option("data", "DIR", "data folder").Flag("quiet", "print nothing");
        cl.Verb("build", "build a file")
            .Option("limit", "N", "size cap")
            .RepeatedOption("send", "ID:HEX", "a message to send")
            .Positional("in", "the description")
            .Positional("out", "the file to write");
        cl.Verb("dump", "print a file").Positional("file", "").RestPositionals("more", "more files");
    }
};

// Renders what a parse found, so that one table holds every case.
std::string Render(const CommandLineArgs& a) {
    std::string s = "verb=" + a.Verb();
    for (const char* name : {"data", "quiet", "limit", "send"})
        if (a.Has(name)) {
            s += std::string(" ") + name;
            for (const auto& v : a.Values(name)) s += "[" + v + "]";
        }
    for (const auto& p : a.Positionals()) s += " <" + p + ">";
    if (a.HelpRequested()) s += " help";
    return s;
}

TEST(CommandLineTest, ParsesOrRefusesEachLine) {
    struct Case {
        std::vector<std::string> args;
        std::string result;  // Render() or "error: ..."
    };
    const std::vector<Case> cases = {
        {{"build", "a", "b"}, "verb=build <a> <b>"},
        {{"--data", "/d", "build", "a", "b"}, "verb=build data[/d] <a> <b>"},
        {{"build", "--data=/d", "a", "--limit", "5", "b"}, "verb=build data[/d] limit[5] <a> <b>"},
        {{"build", "a", "b", "--quiet"}, "verb=build quiet[] <a> <b>"},
        {{"build", "--send", "1:ab", "--send=2:", "a", "b"}, "verb=build send[1:ab][2:] <a> <b>"},
        {{"build", "--limit=--x", "a", "b"}, "verb=build limit[--x] <a> <b>"},
        {{"build", "--limit", "-5", "a", "-"}, "verb=build limit[-5] <a> <->"},
        {{"build", "--", "--a", "-b"}, "verb=build <--a> <-b>"},
        {{"dump", "f"}, "verb=dump <f>"},
        {{"dump", "f", "g", "h"}, "verb=dump <f> <g> <h>"},
        // Help wins over every mistake and keeps the verb for the verb's own help.
        {{"--help"}, "verb= help"},
        {{"build", "-h", "--bogus"}, "verb=build help"},
        {{"build", "--", "--help", "b"}, "verb=build <--help> <b>"},
        // Mistakes.
        {{}, "error: missing verb (build, dump)"},
        {{"make"}, "error: unknown verb 'make'"},
        {{"build", "a"}, "error: missing <out>"},
        {{"build", "a", "b", "c"}, "error: unexpected argument 'c'"},
        {{"dump"}, "error: missing <file>"},
        {{"build", "--bogus", "a", "b"}, "error: unknown option --bogus"},
        {{"build", "-x", "a", "b"}, "error: unknown option -x"},
        {{"--limit", "5", "build", "a", "b"}, "error: unknown option --limit"},  // a verb's option before it
        {{"build", "a", "b", "--limit"}, "error: option --limit needs a value"},
        {{"build", "--limit", "--quiet", "a", "b"}, "error: option --limit needs a value"},
        {{"build", "--limit=", "a", "b"}, "error: option --limit needs a value"},
        {{"build", "--quiet=yes", "a", "b"}, "error: option --quiet takes no value"},
        {{"build", "--limit", "1", "--limit=2", "a", "b"}, "error: option --limit given twice"},
    };
    Tool tool;
    for (const auto& c : cases) {
        std::string error = "stale";
        auto args = tool.cl.Parse(c.args, error);
        std::string got = args ? Render(*args) : "error: " + error;
        std::string line;
        for (const auto& a : c.args) line += a + " ";
        EXPECT_EQ(got, c.result) << "args: " << line;
        if (args) {
            EXPECT_EQ(error, "");
        }
    }
}

TEST(CommandLineTest, KnownOptionsAreTakenAndTheRestLeftInOrder) {
    CommandLine cl("host", "");
    cl.Option("data", "DIR", "").Flag("fast", "");
    std::string error;
    auto args = cl.ParseKnown(
        {"run", "--frames", "10", "--data=/d", "--other=1", "--fast", "--", "--data", "x"}, error);
    ASSERT_TRUE(args) << error;
    EXPECT_EQ(args->Value("data"), "/d");
    EXPECT_TRUE(args->Has("fast"));
    EXPECT_EQ(args->Unparsed(),
              (std::vector<std::string>{"run", "--frames", "10", "--other=1", "--", "--data", "x"}));
    EXPECT_FALSE(cl.ParseKnown({"--data"}, error));
    EXPECT_EQ(error, "option --data needs a value");
}

TEST(CommandLineTest, IntegerOptionsAreStrictAndBounded) {
    CommandLine cl("t", "");
    cl.Option("port", "N", "");
    struct Case {
        std::string value;
        bool ok;
        int64_t want;
    };
    for (const auto& c : std::vector<Case>{{"0", true, 0},
                                           {"65535", true, 65535},
                                           {"65536", false, 0},
                                           {"-1", false, 0},
                                           {"+5", false, 0},
                                           {" 5", false, 0},
                                           {"5x", false, 0},
                                           {"99999999999999999999", false, 0}}) {
        std::string error;
        auto args = cl.Parse({"--port", c.value}, error);
        ASSERT_TRUE(args) << error;
        int64_t port = 7;
        EXPECT_EQ(args->Integer("port", 0, 65535, port, error), c.ok) << c.value;
        EXPECT_EQ(port, c.ok ? c.want : 7) << c.value;
        if (!c.ok) {
            EXPECT_NE(error.find("option --port must be a whole number from 0 to 65535"), std::string::npos);
        }
    }
    std::string error;
    auto none = cl.Parse({}, error);
    int64_t port = 7;
    EXPECT_TRUE(none->Integer("port", 0, 10, port, error));
    EXPECT_EQ(port, 7) << "an absent option leaves the default";
}

TEST(CommandLineTest, HelpIsBuiltFromTheDeclarations) {
    Tool tool;
    const std::string top = tool.cl.Help();
    for (const char* part :
         {"usage: qvn-x build [options] <in> <out>\n       qvn-x dump [options] <file> [<more>...]",
          "Builds and dumps things.", "build <in> <out>", "build a file", "dump <file> [<more>...]",
          "--data DIR", "data folder", "--quiet", "-h, --help"})
        EXPECT_NE(top.find(part), std::string::npos) << part << " in\n" << top;
    const std::string verb = tool.cl.Help("build");
    for (const char* part : {"usage: qvn-x build [options] <in> <out>", "<in>", "the description",
                             "--limit N", "--send ID:HEX ...", "--data DIR"})
        EXPECT_NE(verb.find(part), std::string::npos) << part << " in\n" << verb;
    EXPECT_EQ(verb.find("--send ID:HEX ...", verb.find("--data")), std::string::npos)
        << "a verb's own options come first";
}

// A host that parses its whole line first: a mistake anywhere creates no folder, and both
// option forms set the folders.
using CommandLineHostTest = AppFolders;

TEST_F(CommandLineHostTest, AppFoldersAreMadeOnlyAfterTheWholeLineParsed) {
    CommandLine host("qvn-host", "");
    Engine::Application::AddOptions(host);
    host.Flag("fast", "");
    const std::string data = (m_dir / "d").string(), temp = (m_dir / "t").string();
    std::string error;
    EXPECT_FALSE(host.Parse({"--data=" + data, "--temp", temp, "--bogus"}, error));
    EXPECT_EQ(error, "unknown option --bogus");
    EXPECT_FALSE(std::filesystem::exists(data));
    EXPECT_FALSE(std::filesystem::exists(temp));

    auto args = host.Parse({"--data=" + data, "--fast", "--temp", temp}, error);
    ASSERT_TRUE(args) << error;
    ASSERT_EQ(Engine::Application::Configure(*args), std::nullopt);
    EXPECT_EQ(Engine::Application::PersistentDataPath(), data);
    EXPECT_EQ(Engine::Application::TemporaryCachePath(), temp);
    EXPECT_TRUE(std::filesystem::is_directory(data));
    EXPECT_NE(host.Help().find("--data DIR"), std::string::npos);
}

}  // namespace
