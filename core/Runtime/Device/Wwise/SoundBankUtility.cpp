/*
 * Works out which banks must be loaded alongside each bank, from the parsed XML bank nodes. One
 * pass gathers the file Ids each bank includes and excludes; a second pairs every excluding bank
 * with the banks that include one of those Ids. Links are direct only, not followed further, and
 * malformed input throws instead of giving a partial table.
 */
#include "core/Runtime/Device/Wwise/SoundBankUtility.hpp"

namespace Qvn::Wwise {

namespace {

void SetMemoryFilesData(const pugi::xml_node& node, const char* path, std::set<std::string>& out) {
    for (const auto& selected : node.select_nodes(path)) {
        auto id = selected.node().attribute("Id");
        if (!id) throw SoundBankUtility::DependencyError("a File element has no Id attribute");
        out.insert(id.value());
    }
}

bool Shares(const std::set<std::string>& a, const std::set<std::string>& b) {
    for (const auto& x : a)
        if (b.contains(x)) return true;
    return false;
}

}  // namespace

// A backslash in Path marks a bank in a subfolder, so the folder stays in the key:
// "English(US)\VO.bnk" becomes "English(US)/VO". Otherwise ShortName is the key.
std::string SoundBankUtility::BankKey(const pugi::xml_node& bank) {
    std::string path = bank.child("Path").text().get();
    if (path.find('\\') == std::string::npos) return bank.child("ShortName").text().get();
    for (char& c : path)
        if (c == '\\') c = '/';
    for (auto at = path.find(".bnk"); at != std::string::npos; at = path.find(".bnk")) path.erase(at, 4);
    return path;
}

std::map<std::string, BankNameSet> SoundBankUtility::CalculateDependenceBank(
    const std::vector<pugi::xml_node>& modelNodes) {
    std::vector<std::pair<std::string, BankMemoryFiles>> banks;
    std::set<std::string> keys;
    for (const auto& node : modelNodes) {
        BankMemoryFiles files;
        SetMemoryFilesData(node, "IncludedMemoryFiles/File", files.includedMemoryFiles);
        SetMemoryFilesData(node, "ExcludedMemoryFiles/File", files.excludedMemoryFiles);
        // Event-level files join the bank's own sets, so an Id listed in both places counts once.
        if (auto events = node.child("IncludedEvents")) {
            for (const auto& e : events.children()) {
                if (e.type() != pugi::node_element) continue;
                SetMemoryFilesData(e, "IncludedMemoryFiles/File", files.includedMemoryFiles);
                SetMemoryFilesData(e, "ExcludedMemoryFiles/File", files.excludedMemoryFiles);
            }
        }
        std::string key = BankKey(node);
        // Keys must be unique, since the pairing below recognises a bank itself by key alone.
        if (!keys.insert(key).second) throw DependencyError("the bank key " + key + " occurs twice");
        banks.emplace_back(std::move(key), std::move(files));
    }
    std::map<std::string, BankNameSet> result;
    for (const auto& [key, files] : banks) {
        if (files.excludedMemoryFiles.empty()) continue;
        // Created before the search, so a bank whose excluded files no other bank includes still
        // gets an empty entry.
        auto& entry = result[key];
        for (const auto& [other, otherFiles] : banks) {
            if (other == key || otherFiles.includedMemoryFiles.empty()) continue;
            if (Shares(files.excludedMemoryFiles, otherFiles.includedMemoryFiles)) entry.insert(other);
        }
    }
    return result;
}

}  // namespace Qvn::Wwise
