#include "apps/qvn-content/AudioFolder.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>
#include <stdexcept>

#include "apps/ToolSupport/ToolFiles.hpp"
#include "core/Runtime/Device/Wwise/SDKWwiseMgr.hpp"
#include "core/Runtime/Device/Wwise/SoundBankUtility.hpp"
#include "engine/Audio/BankFormat.hpp"
#include "engine/File/AtomicFile.hpp"
#include "engine/File/PathSafety.hpp"
#include "engine/Text/JsonDepth.hpp"

namespace QvnContent {

namespace {

constexpr size_t kMaxInput = 64u << 20;
constexpr size_t kMaxDepth = 16;

std::string ReadInput(const std::filesystem::path& path) {
    std::string text;
    if (auto failure = QvnTools::ReadInputFile(path, kMaxInput, text); !failure.empty()) {
        throw std::runtime_error(failure);
    }
    return text;
}

void CheckBankName(const std::string& name) {
    if (!Qvn::SDKWwiseMgr::IsSafeBankName(name)) {
        throw std::runtime_error("bank name \"" + name + "\" is not a file name or language/name");
    }
}

// The global audio object's template as an asset record of a content.json bundle: the
// manager loads "<root>/WwiseGlobal.prefab" from the bundles when it starts.
void WriteGlobalTemplate(const nlohmann::json& j, const std::filesystem::path& outFolder,
                         AudioFolderResult& result,
                         const std::function<void(const std::filesystem::path&, uintmax_t)>& onWritten) {
    if (j.contains("global") && j.at("global").is_boolean() && !j.at("global").get<bool>()) return;
    const std::string root = j.value("root", std::string("Assets/Audio"));
    if (!Engine::PathSafety::IsSafeAssetPath(root)) throw std::runtime_error("bad \"root\": " + root);
    nlohmann::json global = j.value("global", nlohmann::json::object());
    if (!global.is_object()) throw std::runtime_error("\"global\" is not an object");
    if (global.empty()) {
        // The default: the global emitter; the manager adds the listener itself.
        global = {{"name", "WwiseGlobal"}, {"components", nlohmann::json::array({{{"type", "AkGameObj"}}})}};
    }
    const nlohmann::json record = {
        {"path", root + "/" + std::string(Qvn::SDKWwiseMgr::WwiseGlobalPrefabName)},
        {"type", "prefab"},
        {"template", global}};
    const std::string text = record.dump(2) + "\n";
    const auto path = outFolder / (std::string(Qvn::SDKWwiseMgr::WwiseGlobalPrefabName) + ".json");
    std::filesystem::create_directories(outFolder);
    if (auto failure = Engine::WriteFileAtomic(path, text); !failure.empty())
        throw std::runtime_error(failure);
    ++result.files;
    if (onWritten) onWritten(path, text.size());
}

// "bankInfo" names a file in the description's own folder: a relative path that does not
// climb out, also through a link.
std::filesystem::path BankInfoPath(const std::filesystem::path& description, const std::string& name) {
    if (name.empty() || !Engine::PathSafety::IsSafeAssetPath(name))
        throw std::runtime_error("bad \"bankInfo\": \"" + name +
                                 "\" is not a path inside the description's folder");
    const auto folder =
        std::filesystem::weakly_canonical(std::filesystem::absolute(description).parent_path());
    const auto path = folder / name;
    const auto resolved = std::filesystem::weakly_canonical(path);
    const auto [end, _] = std::mismatch(folder.begin(), folder.end(), resolved.begin(), resolved.end());
    if (end != folder.end())
        throw std::runtime_error("bad \"bankInfo\": \"" + name + "\" leads outside the description's folder");
    return path;
}

}  // namespace

AudioFolderResult BuildAudioFolder(
    const std::filesystem::path& description, const std::filesystem::path& outFolder,
    const std::function<void(const std::filesystem::path&, uintmax_t)>& onWritten) {
    const std::string text = ReadInput(description);
    if (Engine::JsonNestingDepth(text) > kMaxDepth) {
        throw std::runtime_error(description.string() + ": nested deeper than " + std::to_string(kMaxDepth));
    }
    nlohmann::json j;
    try {
        j = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        throw std::runtime_error(description.string() + ": " + e.what());
    }
    if (!j.is_object()) throw std::runtime_error(description.string() + ": not a JSON object");

    AudioFolderResult result;
    try {
        const std::string platform = j.value("platform", std::string("Android"));
        if (!Engine::PathSafety::IsSafeComponent(platform))
            throw std::runtime_error("bad platform folder name");
        const auto dir = outFolder / platform;
        auto write = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
            auto path = dir / (name + ".bytes");
            std::filesystem::create_directories(path.parent_path());
            auto failure = Engine::WriteFileAtomic(
                path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
            if (!failure.empty()) throw std::runtime_error(failure);
            ++result.files;
            if (onWritten) onWritten(path, bytes.size());
        };

        // Sections held in locals: items() of a temporary would dangle.
        const auto section = [&](const char* name) {
            auto value = j.value(name, nlohmann::json::object());
            if (!value.is_object())
                throw std::runtime_error(std::string("\"") + name + "\" is not an object");
            return value;
        };
        const auto eventsJson = section("events"), multiJson = section("multilingual"),
                   depsJson = section("dependencies"), banksJson = section("banks");
        Qvn::SDKWwiseMgr::EventTable events;
        for (const auto& [name, e] : eventsJson.items()) {
            events[name] = Qvn::EventInfo{e.value("bank", std::string()), e.value("maxAttenuation", -1.0f)};
        }
        Qvn::SDKWwiseMgr::MultilingualTable multi;
        for (const auto& [key, bank] : multiJson.items()) {
            multi[key] = bank.get<std::string>();
        }
        Qvn::SDKWwiseMgr::DependencyTable deps;
        if (j.contains("bankInfo")) {
            const auto xmlPath = BankInfoPath(description, j.at("bankInfo").get<std::string>());
            const std::string xml = ReadInput(xmlPath);
            pugi::xml_document doc;
            if (!doc.load_buffer(xml.data(), xml.size()))
                throw std::runtime_error(xmlPath.string() + ": not XML");
            std::vector<pugi::xml_node> banks;
            for (auto n : doc.select_nodes("//SoundBanks/SoundBank")) banks.push_back(n.node());
            for (auto& [key, set] : Qvn::Wwise::SoundBankUtility::CalculateDependenceBank(banks))
                deps[key] = set;
        } else {
            for (const auto& [key, list] : depsJson.items()) {
                deps[key] = list.get<std::vector<std::string>>();
            }
        }
        for (const auto& [name, bankEvents] : banksJson.items()) {
            CheckBankName(name);
            Engine::Audio::BankContent bank{name, {}};
            for (const auto& [eventName, duration] : bankEvents.items()) {
                bank.events.push_back({eventName, duration.get<float>()});
            }
            write(name, Engine::Audio::WriteBank(bank));
            ++result.banks;
        }
        write(std::string(Qvn::SDKWwiseMgr::SoundBankEventsTableName), Qvn::DataFormatter::ToBytes(events));
        write(std::string(Qvn::SDKWwiseMgr::MultilingualSoundBankTableName),
              Qvn::DataFormatter::ToBytes(multi));
        write(std::string(Qvn::SDKWwiseMgr::BankDependenciesTableName), Qvn::DataFormatter::ToBytes(deps));
        WriteGlobalTemplate(j, outFolder, result, onWritten);
    } catch (const nlohmann::json::exception& e) {
        throw std::runtime_error(description.string() + ": " + e.what());
    } catch (const Qvn::Wwise::SoundBankUtility::DependencyError& e) {
        throw std::runtime_error(description.string() + ": bank info: " + e.what());
    }
    return result;
}

}  // namespace QvnContent
