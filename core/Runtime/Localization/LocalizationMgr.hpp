#pragma once
// The localization service: the current language (chosen once, persisted), one text table
// per language loaded on first use, split patch files attached when present or when their
// download group completes, texts by key, composite formatting and typed server strings.
//
// Text assets come through Qvn::Misc::TextAssets (the resource facade's text streams).
// A language's table is released by ReleaseLanguage or by switching away from it; its
// pending split handlers are dropped with it, so a released language is not loaded again
// by a late group completion. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Text/Format.hpp"

namespace Qvn::Localization {

class ILocalizationTable;

// The device languages that the client maps to its own codes.
enum class SystemLanguage {
    Arabic,
    Chinese,
    ChineseSimplified,
    ChineseTraditional,
    English,
    French,
    German,
    Indonesian,
    Italian,
    Japanese,
    Korean,
    Polish,
    Portuguese,
    Russian,
    Spanish,
    Thai,
    Turkish,
    Vietnamese,
    Unknown,
};

// The device language from a POSIX locale name ("de_DE.UTF-8", "zh_TW", "pt-BR", "C").
SystemLanguage SystemLanguageFromLocale(std::string_view locale);

class LocalizationMgr {
public:
    static const std::vector<std::string>& Languages();
    static constexpr std::string_view AR = "ar";
    static constexpr std::string_view LocaleSettingPrefKey = "LOCALIZATION_LANGUAGE_PLAYER_SETTING";
    static constexpr std::string_view ShowLocaleKeyPrefKey = "ShowLCKey";
    static constexpr std::string_view LocaleAssetType = "bytes";
    static constexpr std::string_view LocalKeyPrefix = "LC_";
    static constexpr std::string_view DefaultAssetPath = "Assets/K5/Config/Gen/i18n/";

    // Throws std::invalid_argument("Asset path is empty") for an empty folder.
    static void Init(const std::string& assetPath, const std::string& forceLanguage = {});
    // Switches, persists the choice at once and releases every other loaded language.
    static void SetLocalizationLanguage(const std::string& language);

    static const std::string& CurrentLanguage();
    // The device language's code ("en" for any language without one).
    static std::string GetSystemLanguage();
    static std::string LanguageCode(SystemLanguage language);
    // Languages()[LanguageID] in upper case, "" outside 0..16.
    static std::string Language();
    static int32_t LanguageID();
    static void LanguageID(int32_t id);
    static bool ShowLocaleKey();
    static void ShowLocaleKey(bool show);
    static bool Initialized();
    static const std::string& AssetPath();

    static bool IsArabic();
    static std::string Cut();
    static std::string Clip();

    // The current language's text of the key; the key itself when there is none (or when
    // ShowLocaleKey is on).
    static std::string Get(std::string_view key);
    // A key ("LC_...") through Get, anything else through the typed-string parser.
    static std::string GetText(std::string_view key, int32_t language = 0);

    // The key's text as a composite format pattern. A failure is logged and answers the key.
    static std::string Format(std::string_view key, const Engine::FormatArg& arg);
    static std::string Format(std::string_view key, const Engine::FormatArg& arg0,
                              const Engine::FormatArg& arg1);
    static std::string Format(std::string_view key, std::span<const Engine::FormatArg> args);
    static std::string FormatWithStringArray(std::string_view key, const std::vector<std::string>& args);

    // Index 1..16 names a language; 0 and anything else mean the current one.
    static bool HasKey(std::string_view key, int32_t language);
    static std::string LTR(std::string_view str);
    // Shapes and reorders a right-to-left text for display (farsi off, tags, numbers and
    // ligatures kept).
    static std::string Fix(std::string_view src);

    // Disposes and forgets the language's table ("" = the current language).
    static void ReleaseLanguage(const std::string& language = {});

    static std::string ValidateLanguage(std::string_view language);
    static std::string GetLanguageFileName(const std::string& language);

    // Loaded languages, and subscribed split handlers (for inspection).
    static std::vector<std::string> LoadedLanguages();
    static size_t PendingSplitCount();
    // Forgets everything, back to the state before Init (tests and restarts).
    static void ResetForTests();

    // Typed server strings: JSON documents naming a kind and its data.
    class LocalizationParse {
    public:
        using LuaFuncInvoke = std::function<std::vector<std::string>()>;
        // Nesting deeper than this, or more decimals than kMaxPrecision, leave the text as is.
        static constexpr int kMaxDepth = 16;
        static constexpr int kMaxPrecision = 15;

        // The text of a typed string, or str unchanged when it is not one. Never throws.
        static std::string Parse(std::string_view str);
        static std::function<std::string(std::string_view)> InitParseLanguage(std::string_view language);
        // Throws std::invalid_argument for a name registered twice.
        static void RegisterFunction(const std::string& globaldata, LuaFuncInvoke func);

        // Digit grouping of the language: "en" and others 3 with ",", "cn" 4 with " ".
        static std::string FormatIntegerByLanguage(std::string_view language, int64_t num);
        static std::string FormatInteger(std::string_view num, int digit, std::string_view split);
    };

private:
    static ILocalizationTable* GetLanguageTable(std::string language);
    static std::unique_ptr<ILocalizationTable> LoadLanguage(const std::string& language);
    static std::unique_ptr<ILocalizationTable> LoadTableFile(const std::string& path);
    static void AddLanguage(const std::string& language, const std::string& languageFilePath,
                            ILocalizationTable* table);
    static bool Lookup(ILocalizationTable* table, std::string_view key, std::string& value);
};

}  // namespace Qvn::Localization
