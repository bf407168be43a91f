#pragma once
// The bank dependency table from the audio engine's generated bank information: a bank
// that leaves media to other banks (excluded files) depends on every bank that carries
// any of them (included files).

#include <map>
#include <pugixml.hpp>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Runtime/Device/Wwise/BankNameSet.hpp"

namespace Qvn::Wwise {

class SoundBankUtility {
public:
    struct BankMemoryFiles {
        std::set<std::string> includedMemoryFiles;
        std::set<std::string> excludedMemoryFiles;
    };
    class DependencyError : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    // One element per sound bank. Throws DependencyError for a key that occurs twice or a
    // File element without an "Id" attribute.
    // Each entry names its banks in the order of the elements.
    static std::map<std::string, BankNameSet> CalculateDependenceBank(
        const std::vector<pugi::xml_node>& modelNodes);
    // The bank key of an element: ShortName, or the Path of a bank in a language folder.
    static std::string BankKey(const pugi::xml_node& bank);
};

}  // namespace Qvn::Wwise
