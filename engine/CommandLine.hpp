#pragma once
// The command-line parser of every tool and of the headless client.
//
// A tool declares its flags, options, positionals and verbs, then parses. Parsing has no side
// effects: the caller creates folders, opens files and so on only once everything parsed.
//
// Rules:
// - "--name value" and "--name=value" both give an option its value. The separate form refuses
//   a value that starts with "--" (it is almost always a forgotten value); "--name=--x" passes one.
//   An empty value is refused.
// - A flag takes no value ("--fast"); "--fast=1" is an error.
// - An option declared repeated collects every value in order; any other option given twice is
//   an error, so a mistyped duplicate never silently overrides the first.
// - "--" ends the options: everything after it is positional, even "--x".
// - "-h" or "--help" anywhere asks for help: Parse succeeds with `help` set and checks nothing
//   else, and the caller prints Help(verb) and exits 0.
// - With verbs declared, the first positional names the verb; options declared on the tool hold
//   for every verb, a verb's own options only after its name.
// - Errors are one line naming the argument ("unknown option --x", "option --data needs a
//   value", "missing <out folder>"); the caller prints it with the usage and exits non-zero.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Engine {

// What one parse found. Names are given without the leading "--".
class CommandLineArgs {
public:
    const std::string& Verb() const { return m_verb; }
    bool HelpRequested() const { return m_help; }
    const std::vector<std::string>& Positionals() const { return m_positionals; }
    // A positional by its index ("" when absent).
    std::string Positional(size_t index) const;
    // True when a flag or option was given at least once.
    bool Has(std::string_view name) const;
    // The value of an option (the last one of a repeated option), or nullopt.
    std::optional<std::string> Value(std::string_view name) const;
    std::string ValueOr(std::string_view name, std::string fallback) const;
    // Every value of an option in the order given (empty when absent).
    const std::vector<std::string>& Values(std::string_view name) const;
    // Arguments left alone by ParseKnown, in order.
    const std::vector<std::string>& Unparsed() const { return m_unparsed; }

    // A whole number option in [lo, hi]. Returns false with `error` set ("option --port must be
    // a whole number from 0 to 65535") when it is given but bad; `out` is left alone when absent.
    bool Integer(std::string_view name, int64_t lo, int64_t hi, int64_t& out, std::string& error) const;

private:
    friend class CommandLine;
    std::string m_verb;
    bool m_help = false;
    std::vector<std::string> m_positionals;
    std::map<std::string, std::vector<std::string>, std::less<>> m_values;  // a flag has one ""
    std::vector<std::string> m_unparsed;
};

class CommandLine {
public:
    CommandLine(std::string program, std::string summary);
    ~CommandLine();
    CommandLine(const CommandLine&) = delete;
    CommandLine& operator=(const CommandLine&) = delete;

    // Declarations; each returns *this so that they chain.
    CommandLine& Flag(std::string name, std::string help);
    CommandLine& Option(std::string name, std::string valueName, std::string help);
    CommandLine& RepeatedOption(std::string name, std::string valueName, std::string help);
    // Positionals are matched in declaration order: required ones first, then optional ones,
    // then at most one list that takes the rest (`minimum` values at least).
    CommandLine& Positional(std::string name, std::string help);
    CommandLine& OptionalPositional(std::string name, std::string help);
    CommandLine& RestPositionals(std::string name, std::string help, size_t minimum = 0);
    // Declares a verb and returns its own declarations (valid as long as this parser lives).
    CommandLine& Verb(std::string name, std::string summary);

    // Parses arguments (without the program name). nullopt with `error` set on bad input.
    std::optional<CommandLineArgs> Parse(const std::vector<std::string>& args, std::string& error) const;
    // argv[0] is skipped.
    std::optional<CommandLineArgs> Parse(int argc, const char* const* argv, std::string& error) const;
    // Takes only the declared options and flags and leaves everything else, in order, in
    // Unparsed(): for a host that reads its own arguments as well. Positionals and verbs are not
    // checked; `help` is not looked at.
    std::optional<CommandLineArgs> ParseKnown(const std::vector<std::string>& args, std::string& error) const;

    // The whole help text of the tool, or of one verb.
    std::string Help(std::string_view verb = "") const;
    // The usage line ("usage: qvn-tables text [options] <texts.tsv> <out folder>"); for a tool
    // with verbs and no verb named, one line per verb.
    std::string Usage(std::string_view verb = "") const;

    // For a tool's main: parses argv; on help prints Help() to stdout and sets exitCode 0; on an
    // error prints "<program>: <reason>" and the usage to stderr and sets exitCode 2. Returns the
    // arguments only when the tool should go on.
    std::optional<CommandLineArgs> ParseMain(int argc, const char* const* argv, int& exitCode) const;

private:
    struct OptionDecl {
        std::string name, valueName, help;
        bool takesValue = false;
        bool repeated = false;
    };
    struct PositionalDecl {
        std::string name, help;
        enum { Required, Optional, Rest } kind = Required;
        size_t minimum = 0;
    };

    const OptionDecl* FindOption(std::string_view name, const CommandLine* verb) const;
    const CommandLine* FindVerb(std::string_view name) const;
    std::optional<CommandLineArgs> Run(const std::vector<std::string>& args, bool knownOnly,
                                       std::string& error) const;
    std::string PositionalUsage() const;
    void CheckNewOption(const std::string& name) const;

    std::string m_program;
    std::string m_summary;
    std::vector<OptionDecl> m_options;
    std::vector<PositionalDecl> m_positionals;
    std::vector<std::unique_ptr<CommandLine>> m_verbs;
};

}  // namespace Engine
