#pragma once
// The client's command line after its verb: options as "--name value" or "--name=value"
// (a repeatable option keeps every value in order), flags without a value, "--help", and
// the remaining words. Nothing is acted on while parsing: a caller creates folders or
// opens sockets only once the whole line has been read.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace QvnClient {

struct ArgSpec {
    std::set<std::string> valued;  // "--cdn", "--source", ...
    std::set<std::string> flags;   // "--fast", ...
};

struct Args {
    std::map<std::string, std::vector<std::string>> values;
    std::set<std::string> flags;
    std::vector<std::string> words;
    bool help = false;

    // The last value given for the option, or nothing.
    std::optional<std::string> Get(const std::string& name) const {
        auto it = values.find(name);
        if (it == values.end() || it->second.empty()) return std::nullopt;
        return it->second.back();
    }
    const std::vector<std::string>& All(const std::string& name) const {
        static const std::vector<std::string> none;
        auto it = values.find(name);
        return it == values.end() ? none : it->second;
    }
    bool Has(const std::string& flag) const { return flags.count(flag) > 0; }
};

// Reads args[from..]; the reason on an unknown option or a missing value. "--" ends the
// options (the words after it are taken as they are).
inline std::optional<std::string> ParseArgs(const std::vector<std::string>& args, size_t from,
                                            const ArgSpec& spec, Args& out) {
    bool optionsEnded = false;
    for (size_t i = from; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (optionsEnded || a.size() < 2 || a.compare(0, 2, "--") != 0) {
            if (a == "-h" && !optionsEnded) {
                out.help = true;
                continue;
            }
            out.words.push_back(a);
            continue;
        }
        if (a == "--") {
            optionsEnded = true;
            continue;
        }
        if (a == "--help") {
            out.help = true;
            continue;
        }
        const size_t eq = a.find('=');
        const std::string name = a.substr(0, eq);
        if (spec.flags.count(name)) {
            if (eq != std::string::npos) return "option " + name + " takes no value";
            out.flags.insert(name);
            continue;
        }
        if (!spec.valued.count(name)) return "unknown option " + name;
        if (eq != std::string::npos) {
            out.values[name].push_back(a.substr(eq + 1));
        } else {
            if (i + 1 >= args.size()) return "option " + name + " needs a value";
            out.values[name].push_back(args[++i]);
        }
    }
    return std::nullopt;
}

}  // namespace QvnClient
