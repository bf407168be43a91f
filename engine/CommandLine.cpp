/*
 * Declares a program's options, positionals and verbs, then checks an argument list against them
 * and prints usage and help. A verb is itself a CommandLine owned by its parent, with its own
 * options and positionals, and the parent's options stay valid after it. The Parse functions and
 * ParseKnown share one scanner, Run, which returns the collected CommandLineArgs or nothing with a
 * message in error. Mistakes in the declarations throw std::logic_error, while mistakes in the
 * arguments are reported through error. ParseMain adds the printing and the exit code on top.
 */
#include "engine/CommandLine.hpp"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "engine/Text/StrictNumber.hpp"

namespace Engine {

namespace {

// Lets Values return a reference for an absent option: the static outlives the call, where a local
// vector would not.
const std::vector<std::string>& NoValues() {
    static const std::vector<std::string> none;
    return none;
}

bool IsHelp(std::string_view arg) { return arg == "-h" || arg == "--help"; }

// "-x" is an option we do not know; "-" (standard input) and "-5" are values.
bool LooksLikeShortOption(std::string_view arg) {
    // The dot keeps "-.5" a value as well. Words starting with "--" are excluded because Run has
    // handled them before it asks.
    return arg.size() > 1 && arg[0] == '-' && arg[1] != '-' && !(arg[1] >= '0' && arg[1] <= '9') &&
           arg[1] != '.';
}

// The help text starts after 28 characters: two of indent and 26 for the left part. "-h, --help"
// has 10 characters and gets 16 spaces, while a left part of 24 or more puts its help on the next
// line, so at least three spaces separate the two.
void AddRow(std::string& out, const std::string& left, const std::string& help) {
    constexpr size_t kColumn = 26;
    out += "  " + left;
    if (left.size() + 2 >= kColumn) {
        out += "\n" + std::string(kColumn + 2, ' ');
    } else {
        out += std::string(kColumn - left.size(), ' ');
    }
    out += help + "\n";
}

}  // namespace

// An index past the end gives "", which looks the same as an empty argument; required positionals
// have been counted by Run already.
std::string CommandLineArgs::Positional(size_t index) const {
    return index < m_positionals.size() ? m_positionals[index] : std::string();
}

bool CommandLineArgs::Has(std::string_view name) const { return m_values.find(name) != m_values.end(); }

// The last value wins when a repeated option was given several times. A flag that was given yields
// "" rather than nothing, because Run stores an empty string for it.
std::optional<std::string> CommandLineArgs::Value(std::string_view name) const {
    auto it = m_values.find(name);
    if (it == m_values.end() || it->second.empty()) return std::nullopt;
    return it->second.back();
}

std::string CommandLineArgs::ValueOr(std::string_view name, std::string fallback) const {
    auto value = Value(name);
    return value ? *value : std::move(fallback);
}

const std::vector<std::string>& CommandLineArgs::Values(std::string_view name) const {
    auto it = m_values.find(name);
    return it == m_values.end() ? NoValues() : it->second;
}

// An absent option counts as success and leaves out untouched, so the caller puts the default
// there first. Both bounds are inclusive, and out is also left alone on failure.
bool CommandLineArgs::Integer(std::string_view name, int64_t lo, int64_t hi, int64_t& out,
                              std::string& error) const {
    auto text = Value(name);
    if (!text) return true;
    auto value = ParseStrictInt64(*text);
    if (!value || *value < lo || *value > hi) {
        error = "option --" + std::string(name) + " must be a whole number from " + std::to_string(lo) +
                " to " + std::to_string(hi) + ", not '" + *text + "'";
        return false;
    }
    out = *value;
    return true;
}

CommandLine::CommandLine(std::string program, std::string summary)
    : m_program(std::move(program)), m_summary(std::move(summary)) {}

CommandLine::~CommandLine() = default;

// Names are declared without dashes. "=" is refused because Run cuts the name at the first one,
// and "help" because Run handles it itself. Duplicates are looked for in this object alone, so a
// verb may reuse a name of its parent; FindOption then picks the verb's.
void CommandLine::CheckNewOption(const std::string& name) const {
    if (name.empty() || name.rfind("-", 0) == 0 || name.find('=') != std::string::npos || name == "help")
        throw std::logic_error("bad option name '" + name + "'");
    for (const auto& o : m_options)
        if (o.name == name) throw std::logic_error("option --" + name + " declared twice");
}

CommandLine& CommandLine::Flag(std::string name, std::string help) {
    CheckNewOption(name);
    // The last two values are takesValue and repeated, here and in the two methods below.
    m_options.push_back({std::move(name), "", std::move(help), false, false});
    return *this;
}

CommandLine& CommandLine::Option(std::string name, std::string valueName, std::string help) {
    CheckNewOption(name);
    m_options.push_back({std::move(name), std::move(valueName), std::move(help), true, false});
    return *this;
}

CommandLine& CommandLine::RepeatedOption(std::string name, std::string valueName, std::string help) {
    CheckNewOption(name);
    m_options.push_back({std::move(name), std::move(valueName), std::move(help), true, true});
    return *this;
}

// Required positionals must come first: Run names the missing one by using the number of words
// given as an index into this list.
CommandLine& CommandLine::Positional(std::string name, std::string help) {
    for (const auto& p : m_positionals)
        if (p.kind != PositionalDecl::Required)
            throw std::logic_error("required positional <" + name + "> after an optional one");
    m_positionals.push_back({std::move(name), std::move(help), PositionalDecl::Required, 0});
    return *this;
}

CommandLine& CommandLine::OptionalPositional(std::string name, std::string help) {
    if (!m_positionals.empty() && m_positionals.back().kind == PositionalDecl::Rest)
        throw std::logic_error("positional <" + name + "> after a list");
    m_positionals.push_back({std::move(name), std::move(help), PositionalDecl::Optional, 0});
    return *this;
}

// The minimum counts words for the list itself, on top of the required and optional ones before
// it. Nothing can be declared after the list, as the checks in all three methods refuse it.
CommandLine& CommandLine::RestPositionals(std::string name, std::string help, size_t minimum) {
    if (!m_positionals.empty() && m_positionals.back().kind == PositionalDecl::Rest)
        throw std::logic_error("two positional lists");
    m_positionals.push_back({std::move(name), std::move(help), PositionalDecl::Rest, minimum});
    return *this;
}

// Returns the new verb, not this object, so chained calls declare on the verb. The reference stays
// valid when more verbs are added, because the vector holds pointers.
CommandLine& CommandLine::Verb(std::string name, std::string summary) {
    if (FindVerb(name)) throw std::logic_error("verb '" + name + "' declared twice");
    m_verbs.push_back(std::make_unique<CommandLine>(m_program + " " + name, std::move(summary)));
    return *m_verbs.back();
}

// A verb's m_program is the parent's plus a space and the name, so the name is what follows: with
// "tool" and "tool build", substr(5) gives "build".
const CommandLine* CommandLine::FindVerb(std::string_view name) const {
    for (const auto& v : m_verbs)
        if (v->m_program.substr(m_program.size() + 1) == name) return v.get();
    return nullptr;
}

// Searches the verb before the program's own options. While Run has not met the verb yet it passes
// null, so a verb's option placed ahead of the verb is unknown.
const CommandLine::OptionDecl* CommandLine::FindOption(std::string_view name, const CommandLine* verb) const {
    for (const CommandLine* scope : {verb, this}) {
        if (!scope) continue;
        for (const auto& o : scope->m_options)
            if (o.name == name) return &o;
    }
    return nullptr;
}

// With knownOnly, words that match no option of this object go to m_unparsed in their order, and
// neither verbs nor positionals are interpreted. Otherwise everything must be accounted for. In
// both modes a wrongly used known option is an error.
std::optional<CommandLineArgs> CommandLine::Run(const std::vector<std::string>& args, bool knownOnly,
                                                std::string& error) const {
    CommandLineArgs out;
    // Help wins over every other mistake on the line, so look for it first.
    if (!knownOnly)
        for (const auto& a : args) {
            // Words after "--" are plain positionals, so "-h" there does not ask for help.
            if (a == "--") break;
            if (IsHelp(a)) out.m_help = true;
        }
    const CommandLine* verb = nullptr;
    std::vector<std::string> positionals;
    // Returns whether to give up. In help mode it returns false, and the caller's continue skips
    // the faulty word so that a verb further on can still be found for the help text.
    auto fail = [&](std::string why) {
        error = std::move(why);
        return !out.m_help;  // in help mode mistakes are not reported
    };

    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--") {
            if (knownOnly) {
                // The "--" itself is passed on too, so whoever parses the remainder still sees
                // where options end.
                out.m_unparsed.insert(out.m_unparsed.end(), args.begin() + static_cast<std::ptrdiff_t>(i),
                                      args.end());
                break;
            }
            positionals.insert(positionals.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                               args.end());
            break;
        }
        if (!knownOnly && IsHelp(a)) continue;
        if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
            const size_t eq = a.find('=');
            // Splits at the first "=", so "--out=a=b" has eq at 5, the name "out" and the value
            // "a=b".
            const std::string name = a.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
            const OptionDecl* decl = FindOption(name, verb);
            if (!decl) {
                if (knownOnly) {
                    out.m_unparsed.push_back(a);
                    continue;
                }
                if (fail("unknown option --" + name)) return std::nullopt;
                continue;
            }
            std::string value;
            if (!decl->takesValue) {
                if (eq != std::string::npos) {
                    if (fail("option --" + name + " takes no value")) return std::nullopt;
                    continue;
                }
            } else if (eq != std::string::npos) {
                // The next word is taken as the value unless it starts with "--"; "-5", "-" and
                // even "-x" are accepted. A value that does start with "--" has to be written as
                // --name=value.
                value = a.substr(eq + 1);
            } else if (i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0) {
                value = args[++i];
            }
            // Covers "--out" at the end of the line, "--out=" and an empty next word alike. An
            // empty string in m_values therefore comes from a flag.
            if (decl->takesValue && value.empty()) {
                if (fail("option --" + name + " needs a value")) return std::nullopt;
                continue;
            }
            // Creates the entry, and a flag gets one empty string in it. That entry is what Has
            // looks for, and what reveals a second use of an option that may not repeat.
            auto& values = out.m_values[name];
            if (!values.empty() && !decl->repeated) {
                if (fail("option --" + name + " given twice")) return std::nullopt;
                continue;
            }
            values.push_back(std::move(value));
            continue;
        }
        if (knownOnly) {
            out.m_unparsed.push_back(a);
            continue;
        }
        if (LooksLikeShortOption(a)) {
            if (fail("unknown option " + a)) return std::nullopt;
            continue;
        }
        // The first plain word is the verb and later ones are its positionals; verbs of a verb are
        // not looked up here.
        if (!m_verbs.empty() && !verb) {
            verb = FindVerb(a);
            if (!verb) {
                if (fail("unknown verb '" + a + "'")) return std::nullopt;
                continue;
            }
            out.m_verb = a;
            continue;
        }
        positionals.push_back(a);
    }
    // The counts below are not checked in these modes: a request for help may leave out required
    // words, and knownOnly has collected none.
    if (knownOnly || out.m_help) {
        out.m_positionals = std::move(positionals);
        error.clear();
        return out;
    }
    if (!m_verbs.empty() && !verb) {
        std::string names;
        for (const auto& v : m_verbs)
            names += (names.empty() ? "" : ", ") + v->m_program.substr(m_program.size() + 1);
        error = "missing verb (" + names + ")";
        return std::nullopt;
    }

    // Once a verb is chosen its positionals apply, not those of the program.
    const CommandLine& scope = verb ? *verb : *this;
    size_t required = 0, optional = 0;
    const PositionalDecl* rest = nullptr;
    for (const auto& p : scope.m_positionals) {
        if (p.kind == PositionalDecl::Required) ++required;
        if (p.kind == PositionalDecl::Optional) ++optional;
        if (p.kind == PositionalDecl::Rest) rest = &p;
    }
    if (positionals.size() < required) {
        error = "missing <" + scope.m_positionals[positionals.size()].name + ">";
        return std::nullopt;
    }
    // Without a list, required + optional is the most that fits, and also the index of the first
    // word too many: with one of each, positionals[2] is named.
    if (!rest && positionals.size() > required + optional) {
        error = "unexpected argument '" + positionals[required + optional] + "'";
        return std::nullopt;
    }
    // Optional places fill before the list does, so one required, one optional and a minimum of 1
    // need three words in total.
    if (rest && positionals.size() < required + optional + rest->minimum) {
        error = "missing <" + rest->name + ">";
        return std::nullopt;
    }
    out.m_positionals = std::move(positionals);
    error.clear();
    return out;
}

std::optional<CommandLineArgs> CommandLine::Parse(const std::vector<std::string>& args,
                                                  std::string& error) const {
    return Run(args, false, error);
}

// Skips argv[0], the program's name, and turns a null entry into "" because a std::string cannot
// be built from a null pointer.
std::optional<CommandLineArgs> CommandLine::Parse(int argc, const char* const* argv,
                                                  std::string& error) const {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
    return Parse(args, error);
}

std::optional<CommandLineArgs> CommandLine::ParseKnown(const std::vector<std::string>& args,
                                                       std::string& error) const {
    return Run(args, true, error);
}

// Each piece brings its own leading space, so the result can be appended directly and is empty
// without positionals. A list is bracketed as optional when its minimum is 0.
std::string CommandLine::PositionalUsage() const {
    std::string out;
    for (const auto& p : m_positionals) {
        if (p.kind == PositionalDecl::Required) out += " <" + p.name + ">";
        if (p.kind == PositionalDecl::Optional) out += " [<" + p.name + ">]";
        if (p.kind == PositionalDecl::Rest)
            out += p.minimum > 0 ? " <" + p.name + ">..." : " [<" + p.name + ">...]";
    }
    return out;
}

// An unknown verb falls back to the program's usage. With verbs declared, that is a line for each
// verb, and the seven spaces match the width of "usage: ".
std::string CommandLine::Usage(std::string_view verb) const {
    if (const CommandLine* v = verb.empty() ? nullptr : FindVerb(verb)) return v->Usage();
    std::string out = "usage: " + m_program;
    if (!m_verbs.empty()) {
        // One line per verb, aligned under the first.
        std::string lines;
        for (const auto& v : m_verbs)
            lines += (lines.empty() ? "usage: " : "\n       ") + v->m_program + " [options]" +
                     v->PositionalUsage();
        return lines;
    }
    return out + " [options]" + PositionalUsage();
}

// For a verb, its own options come first and the program's follow, since Run accepts both after
// the verb. An unknown or empty verb gives the program's help.
std::string CommandLine::Help(std::string_view verb) const {
    const CommandLine* v = verb.empty() ? nullptr : FindVerb(verb);
    const CommandLine& scope = v ? *v : *this;
    std::string out = Usage(verb) + "\n";
    if (!scope.m_summary.empty()) out += scope.m_summary + "\n";
    if (!scope.m_verbs.empty()) {
        out += "\nverbs:\n";
        for (const auto& sub : scope.m_verbs)
            AddRow(out, sub->m_program.substr(m_program.size() + 1) + sub->PositionalUsage(), sub->m_summary);
        out += "\nRun '" + m_program + " <verb> --help' for the arguments of a verb.\n";
    }
    bool argumentsShown = false;
    for (const auto& p : scope.m_positionals) {
        // Positionals without help text are left out, and the heading is printed with the first
        // one that has some.
        if (p.help.empty()) continue;
        if (!argumentsShown) out += "\narguments:\n";
        argumentsShown = true;
        AddRow(out, "<" + p.name + ">", p.help);
    }
    out += "\noptions:\n";
    std::vector<const OptionDecl*> options;
    if (v)
        for (const auto& o : v->m_options) options.push_back(&o);
    for (const auto& o : m_options) options.push_back(&o);
    for (const OptionDecl* o : options)
        AddRow(out, "--" + o->name + (o->takesValue ? " " + o->valueName : "") + (o->repeated ? " ..." : ""),
               o->help);
    AddRow(out, "-h, --help", "show this help");
    return out;
}

// An empty result means the caller should exit with exitCode: 2 after a mistake, with the message
// and usage on stderr, or 0 after help was printed to stdout. When arguments are returned exitCode
// is 0 as well, so test the result and not the code.
std::optional<CommandLineArgs> CommandLine::ParseMain(int argc, const char* const* argv,
                                                      int& exitCode) const {
    std::string error;
    auto args = Parse(argc, argv, error);
    if (!args) {
        // Name the verb's usage when the verb was recognised before the mistake.
        std::string verb;
        // A failed Parse returns no arguments, so the verb it may have met is searched for again
        // in argv.
        for (int i = 1; i < argc && verb.empty(); ++i)
            if (argv[i] && FindVerb(argv[i])) verb = argv[i];
        std::fprintf(stderr, "%s: %s\n%s\nRun '%s --help' for more.\n", m_program.c_str(), error.c_str(),
                     Usage(verb).c_str(), (verb.empty() ? m_program : m_program + " " + verb).c_str());
        exitCode = 2;
        return std::nullopt;
    }
    if (args->HelpRequested()) {
        std::fputs(Help(args->Verb()).c_str(), stdout);
        exitCode = 0;
        return std::nullopt;
    }
    exitCode = 0;
    return args;
}

}  // namespace Engine
