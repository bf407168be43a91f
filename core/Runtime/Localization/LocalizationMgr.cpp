#include "core/Runtime/Localization/LocalizationMgr.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <utility>

#include "common/Runtime/Debug/D.hpp"
#include "core/Runtime/Localization/BinaryLocalizationTable.hpp"
#include "core/Runtime/Localization/LocalizationSetting.hpp"
#include "core/Runtime/TextAssetEx/TextAssetSource.hpp"
#include "core/Runtime/UI/Component/RTL/RTLSupport.hpp"
#include "core/Runtime/Utils/LocalizationText.hpp"
#include "core/Runtime/Utils/TimeFormatCachePool.hpp"
#include "engine/Device.hpp"
#include "engine/MainThread.hpp"
#include "engine/Prefs.hpp"

namespace Qvn::Localization {

namespace {

struct SplitHandler {
    std::weak_ptr<Misc::ITextAssetSource> source;
    Engine::EventHandle handle = 0;
};

struct State {
    int32_t languageId = 0;
    bool showLocaleKey = false;
    bool initialized = false;
    std::string assetPath = std::string(LocalizationMgr::DefaultAssetPath);
    std::string currentLanguage = "en";
    std::map<std::string, std::unique_ptr<ILocalizationTable>> tables;
    // Split files' group-completion handlers, subscribed until Reset; each load of a language
    // adds its own.
    std::vector<SplitHandler> pending;
};

State& S() {
    static State s;
    return s;
}

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string Upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::string Slashes(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

std::string JoinFile(const std::string& folder, const std::string& language) {
    std::string path = folder;
    if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
    return Slashes(path + language + "." + std::string(LocalizationMgr::LocaleAssetType));
}

// The framework's number and duration texts read the language and keys through this.
class MgrText : public Qvn::ILocalizationText {
public:
    std::string CurrentLanguage() const override { return LocalizationMgr::CurrentLanguage(); }
    std::string Get(std::string_view key) const override { return LocalizationMgr::Get(key); }
    std::string Format(std::string_view key, const Engine::FormatArg& arg) const override {
        return LocalizationMgr::Format(key, arg);
    }
};

// The number and duration texts follow the manager from the start, before Init too (the
// manager then works with its defaults), as they read it directly.
[[maybe_unused]] const bool g_TextServiceInstalled = [] {
    Qvn::LocalizationText::Set(std::make_shared<MgrText>());
    return true;
}();

void DropHandlers() {
    auto pending = std::move(S().pending);
    S().pending.clear();
    for (const auto& handler : pending)
        if (auto source = handler.source.lock()) source->OnGroupRetrieveCompleted().Remove(handler.handle);
}

}  // namespace

SystemLanguage SystemLanguageFromLocale(std::string_view locale) {
    std::string l = Lower(locale);
    auto cut = l.find_first_of(".@");
    if (cut != std::string::npos) l.resize(cut);
    std::replace(l.begin(), l.end(), '-', '_');
    std::string lang = l.substr(0, l.find('_'));
    if (lang == "zh") {
        if (l.find("tw") != std::string::npos || l.find("hk") != std::string::npos ||
            l.find("mo") != std::string::npos || l.find("hant") != std::string::npos)
            return SystemLanguage::ChineseTraditional;
        return SystemLanguage::ChineseSimplified;
    }
    static const std::map<std::string, SystemLanguage> table = {
        {"ar", SystemLanguage::Arabic},     {"fr", SystemLanguage::French},
        {"de", SystemLanguage::German},     {"id", SystemLanguage::Indonesian},
        {"it", SystemLanguage::Italian},    {"ja", SystemLanguage::Japanese},
        {"ko", SystemLanguage::Korean},     {"pl", SystemLanguage::Polish},
        {"pt", SystemLanguage::Portuguese}, {"ru", SystemLanguage::Russian},
        {"es", SystemLanguage::Spanish},    {"th", SystemLanguage::Thai},
        {"tr", SystemLanguage::Turkish},    {"vi", SystemLanguage::Vietnamese},
        {"en", SystemLanguage::English},
    };
    auto it = table.find(lang);
    return it == table.end() ? SystemLanguage::Unknown : it->second;
}

const std::vector<std::string>& LocalizationMgr::Languages() {
    static const std::vector<std::string> languages = {"en", "cn", "ar", "de", "fr", "jp", "kr", "po", "ru",
                                                       "sp", "th", "tr", "zh", "vi", "id", "it", "pl"};
    return languages;
}

std::string LocalizationMgr::LanguageCode(SystemLanguage language) {
    switch (language) {
        case SystemLanguage::Arabic:
            return "ar";
        case SystemLanguage::Chinese:
        case SystemLanguage::ChineseSimplified:
            return "cn";
        case SystemLanguage::ChineseTraditional:
            return "zh";
        case SystemLanguage::French:
            return "fr";
        case SystemLanguage::German:
            return "de";
        case SystemLanguage::Indonesian:
            return "id";
        case SystemLanguage::Italian:
            return "it";
        case SystemLanguage::Japanese:
            return "jp";
        case SystemLanguage::Korean:
            return "kr";
        case SystemLanguage::Polish:
            return "pl";
        case SystemLanguage::Portuguese:
            return "po";
        case SystemLanguage::Russian:
            return "ru";
        case SystemLanguage::Spanish:
            return "sp";
        case SystemLanguage::Thai:
            return "th";
        case SystemLanguage::Turkish:
            return "tr";
        case SystemLanguage::Vietnamese:
            return "vi";
        default:
            return "en";
    }
}

std::string LocalizationMgr::GetSystemLanguage() {
    return LanguageCode(SystemLanguageFromLocale(Engine::Device::SystemLocale()));
}

std::string LocalizationMgr::ValidateLanguage(std::string_view language) {
    std::string lower = Lower(language);
    const auto& all = Languages();
    return std::find(all.begin(), all.end(), lower) != all.end() ? lower : "en";
}

void LocalizationMgr::Init(const std::string& assetPath, const std::string& forceLanguage) {
    QVN_ASSERT_MAIN_THREAD();
    if (assetPath.empty()) throw std::invalid_argument("Asset path is empty");
    auto& s = S();
    s.assetPath = assetPath;
    s.showLocaleKey = Engine::Prefs::GetInt(ShowLocaleKeyPrefKey, 0) != 0;
    std::string choice = !forceLanguage.empty()
                             ? forceLanguage
                             : Engine::Prefs::GetString(LocaleSettingPrefKey, GetSystemLanguage());
    s.currentLanguage = ValidateLanguage(choice);
    s.initialized = true;
}

void LocalizationMgr::SetLocalizationLanguage(const std::string& language) {
    QVN_ASSERT_MAIN_THREAD();
    auto& s = S();
    s.currentLanguage = ValidateLanguage(language);
    Engine::Prefs::SetString(LocaleSettingPrefKey, s.currentLanguage);
    Engine::Prefs::Save();
    Qvn::TimeFormatCachePool::Clear();
    std::vector<std::string> others;
    for (const auto& [code, table] : s.tables)
        if (code != s.currentLanguage) others.push_back(code);
    for (const auto& code : others) ReleaseLanguage(code);
}

const std::string& LocalizationMgr::CurrentLanguage() { return S().currentLanguage; }

std::string LocalizationMgr::Language() {
    int32_t id = S().languageId;
    if (id < 0 || id >= static_cast<int32_t>(Languages().size())) return "";
    return Upper(Languages()[static_cast<size_t>(id)]);
}

int32_t LocalizationMgr::LanguageID() { return S().languageId; }
void LocalizationMgr::LanguageID(int32_t id) { S().languageId = id; }
bool LocalizationMgr::ShowLocaleKey() { return S().showLocaleKey; }
void LocalizationMgr::ShowLocaleKey(bool show) { S().showLocaleKey = show; }
bool LocalizationMgr::Initialized() { return S().initialized; }
const std::string& LocalizationMgr::AssetPath() { return S().assetPath; }

bool LocalizationMgr::IsArabic() { return S().currentLanguage == AR; }
std::string LocalizationMgr::Cut() { return IsArabic() ? "<cut/>" : ""; }
std::string LocalizationMgr::Clip() { return IsArabic() ? "<clip/>" : ""; }

std::string LocalizationMgr::LTR(std::string_view str) {
    if (IsArabic() && !str.empty()) return "<ltr>" + std::string(str) + "</ltr>";
    return std::string(str);
}

std::string LocalizationMgr::Fix(std::string_view src) {
    return UI::RTLSupport::Fix(src, /*farsi=*/false, /*fixTextTags=*/true, /*preserveNumbers=*/true,
                               /*fixLigature=*/true);
}

// A lookup whose seek or read fails raises that failure to the caller.
bool LocalizationMgr::Lookup(ILocalizationTable* table, std::string_view key, std::string& value) {
    value.clear();
    if (!table) return false;
    return table->TryGetValue(key, value);
}

std::string LocalizationMgr::Get(std::string_view key) {
    if (key.empty()) return std::string(key);
    std::string value;
    if (Lookup(GetLanguageTable({}), key, value) && !value.empty())
        return S().showLocaleKey ? std::string(key) : value;
    return std::string(key);
}

std::string LocalizationMgr::GetText(std::string_view key, int32_t) {
    if (key.substr(0, LocalKeyPrefix.size()) == LocalKeyPrefix) return Get(key);
    return LocalizationParse::Parse(key);
}

std::string LocalizationMgr::Format(std::string_view key, const Engine::FormatArg& arg) {
    if (key.empty()) return std::string(key);
    std::string pattern = Get(key);
    try {
        const Engine::FormatArg args[] = {arg};
        return Engine::Format(pattern, std::span<const Engine::FormatArg>(args));
    } catch (const std::exception& e) {
        D::Error(std::string_view("Locale format failed, key: {0}, arg: {1}, message: {2}"), key, arg,
                 std::string_view(e.what()));
        return std::string(key);
    }
}

std::string LocalizationMgr::Format(std::string_view key, const Engine::FormatArg& arg0,
                                    const Engine::FormatArg& arg1) {
    if (key.empty()) return std::string(key);
    std::string pattern = Get(key);
    try {
        const Engine::FormatArg args[] = {arg0, arg1};
        return Engine::Format(pattern, std::span<const Engine::FormatArg>(args));
    } catch (const std::exception& e) {
        D::Error(std::string_view("Locale format failed, key: {0}, arg0: {1}, arg1: {2}, message: {3}"), key,
                 arg0, arg1, std::string_view(e.what()));
        return std::string(key);
    }
}

std::string LocalizationMgr::Format(std::string_view key, std::span<const Engine::FormatArg> args) {
    if (key.empty()) return std::string(key);
    std::string pattern = Get(key);
    try {
        return Engine::Format(pattern, args);
    } catch (const std::exception& e) {
        D::Error(std::string_view("Locale format failed, key: {0}, args length: {1}, message: {2}"), key,
                 args.size(), std::string_view(e.what()));
        return std::string(key);
    }
}

std::string LocalizationMgr::FormatWithStringArray(std::string_view key,
                                                   const std::vector<std::string>& args) {
    if (key.empty()) return std::string(key);
    std::string pattern = Get(key);
    try {
        std::vector<Engine::FormatArg> list(args.begin(), args.end());
        return Engine::Format(pattern, std::span<const Engine::FormatArg>(list));
    } catch (const std::exception& e) {
        D::Error(std::string_view("Failed format. key:{0}, args.Length = {1}. {2}"), key, args.size(),
                 std::string_view(e.what()));
        return std::string(key);
    }
}

bool LocalizationMgr::HasKey(std::string_view key, int32_t language) {
    std::string code =
        language >= 1 && language <= 16 ? Languages()[static_cast<size_t>(language)] : std::string();
    std::string value;
    return Lookup(GetLanguageTable(code), key, value);
}

void LocalizationMgr::ReleaseLanguage(const std::string& language) {
    QVN_ASSERT_MAIN_THREAD();
    auto& s = S();
    std::string code = language.empty() ? s.currentLanguage : language;
    // The split handlers stay subscribed: a later completion of their group loads the
    // language again.
    auto it = s.tables.find(code);
    if (it == s.tables.end()) return;
    auto table = std::move(it->second);
    s.tables.erase(it);
    if (table) table->Dispose();
}

std::string LocalizationMgr::GetLanguageFileName(const std::string& language) {
    return JoinFile(S().assetPath, language);
}

ILocalizationTable* LocalizationMgr::GetLanguageTable(std::string language) {
    auto& s = S();
    if (language.empty()) language = s.currentLanguage;
    auto it = s.tables.find(language);
    if (it != s.tables.end()) return it->second.get();
    auto table = LoadLanguage(language);
    if (!table) return nullptr;
    return (s.tables[language] = std::move(table)).get();
}

std::unique_ptr<ILocalizationTable> LocalizationMgr::LoadTableFile(const std::string& path) {
    auto stream = Misc::TextAssets::LoadTextUnmanagedStream(path);
    if (!stream) return nullptr;
    auto table = BinaryLocalizationTable::Load(stream);
    if (!table) {
        if (stream) stream->Close();
        return nullptr;
    }
    return table;
}

std::unique_ptr<ILocalizationTable> LocalizationMgr::LoadLanguage(const std::string& language) {
    auto table = LoadTableFile(GetLanguageFileName(language));
    if (!table) return nullptr;
    auto setting = LocalizationSetting::Instance();
    if (!setting) return table;
    for (const auto& split : setting->splits) {
        std::string path = JoinFile(split.outputFolder, language);
        if (Misc::TextAssets::Exists(path, true)) {
            AddLanguage(language, path, table.get());
            continue;
        }
        auto groups = Misc::TextAssets::GetBundleGroups(path);
        auto source = Misc::TextAssets::Source();
        if (groups.empty() || !source) {
            QVN_D_WARNING("Bundle groups for '" + path + "' not found");
            continue;
        }
        QVN_D_LOG("Add split localization file: " + path);
        auto handle =
            source->OnGroupRetrieveCompleted().Add([language, path, groups](const std::string& group) {
                if (std::find(groups.begin(), groups.end(), group) == groups.end()) return;
                QVN_D_LOG("Load split localization file: " + path + ", StreamingGroup = " + group);
                // Every completion attaches the file again (an updated download is read anew),
                // loading the language first when it is not loaded.
                AddLanguage(language, path, nullptr);
            });
        S().pending.push_back(SplitHandler{source, handle});
    }
    return table;
}

void LocalizationMgr::AddLanguage(const std::string& language, const std::string& languageFilePath,
                                  ILocalizationTable* table) {
    QVN_ASSERT_MAIN_THREAD();
    if (!table) table = GetLanguageTable(language);
    if (!table) return;
    auto patch = LoadTableFile(languageFilePath);
    if (!patch) return;
    table->AddLocalization(languageFilePath, std::move(patch));
}

std::vector<std::string> LocalizationMgr::LoadedLanguages() {
    std::vector<std::string> out;
    for (const auto& [code, table] : S().tables) out.push_back(code);
    return out;
}

size_t LocalizationMgr::PendingSplitCount() { return S().pending.size(); }

void LocalizationMgr::ResetForTests() {
    QVN_ASSERT_MAIN_THREAD();
    auto& s = S();
    for (auto& [code, table] : s.tables)
        if (table) table->Dispose();
    s.tables.clear();
    DropHandlers();
    s = State();
    Qvn::LocalizationText::Set(std::make_shared<MgrText>());
}

}  // namespace Qvn::Localization
