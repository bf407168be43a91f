// The localization manager: language choice and persistence, lookups, formatting
// failures, split patches attached when their download group completes.
#include <gtest/gtest.h>

#include <cstdlib>

#include "LocalizationFixtures.hpp"
#include "core/Runtime/Localization/BinaryLocalizationTable.hpp"
#include "core/Runtime/Localization/LocalizationMgr.hpp"
#include "core/Runtime/Localization/LocalizationSetting.hpp"
#include "core/Runtime/Utils/LocalizationText.hpp"
#include "engine/Application.hpp"
#include "engine/Bundle/BuiltinResources.hpp"
#include "engine/Device.hpp"
#include "engine/Log.hpp"
#include "engine/Prefs.hpp"

namespace QvnLocalizationTest {
namespace {

using Qvn::Localization::LocalizationMgr;
using Qvn::Localization::LocalizationSetting;

// Has to match the manager's own default folder, because one test looks texts up before Init and
// expects these files to be found.
const std::string kFolder = "Assets/K5/Config/Gen/i18n/";

// Gives each test a manager in its initial state, empty preferences, an English device language
// and three small language files. Manager, preferences, settings and environment are process-wide,
// which is why both SetUp and TearDown reset them.
class LocalizationMgrTest : public LocalizationFixtureTest {
protected:
    void SetUp() override {
        LocalizationFixtureTest::SetUp();
        // A skip in the base SetUp returns from that function only; without this check the encoder
        // would be called on a machine that lacks python.
        if (IsSkipped()) return;
        Engine::ApplicationSettings app;
        app.persistentDataPath = (m_Dir / "data").string();
        ASSERT_FALSE(Engine::Application::Apply(app).has_value());
        // Follows the new data path, so that the preferences deleted next are those in the
        // temporary folder.
        Engine::Prefs::Reload();
        Engine::Prefs::DeleteAll();
        LocalizationMgr::ResetForTests();
        SetSplits({});
        // Fixes the device language, so that tests with no forced or saved language start in
        // English on each machine.
        setenv("LANGUAGE", "en_US", 1);
        // Besides a normal text, this holds an empty one and two with placeholders. German has a
        // key that English lacks, which lets HasKey tell the languages apart.
        Encode(kFolder + "en.bytes",
               {{"LC_HELLO", "Hello"}, {"LC_EMPTY", ""}, {"LC_TWO", "{0} and {1}"}, {"LC_ONE", "one {0}"}});
        Encode(kFolder + "de.bytes", {{"LC_HELLO", "Hallo"}, {"LC_DE_ONLY", "nur deutsch"}});
        Encode(kFolder + "cn.bytes", {{"LC_HELLO", "你好"}});
    }
    void TearDown() override {
        // The manager goes first, while the text source its tables came from is still installed;
        // the base class removes that source last.
        LocalizationMgr::ResetForTests();
        Engine::BuiltinResources::Unregister("LocalizationSetting");
        Qvn::Settings::SerializedUtils::ClearCacheForTests();
        unsetenv("LANGUAGE");
        LocalizationFixtureTest::TearDown();
    }
    // Replaces the list of split folders. The cache is cleared before the reload, or the settings
    // object loaded earlier would be served again. Tests that need splits call this before Init.
    void SetSplits(std::vector<std::string> folders) {
        Qvn::Settings::SerializedUtils::ClearCacheForTests();
        // The folder list is captured by value because the factory may run again after this
        // function has returned.
        Engine::BuiltinResources::Register("LocalizationSetting", [folders] {
            auto s = std::make_shared<LocalizationSetting>();
            for (const auto& f : folders) s->splits.push_back({{"LC_"}, f});
            return s;
        });
        LocalizationSetting::Reload();
    }
};

// The order of choice is the forced language, the saved preference, then the device language. A
// preference that names no known language ends at English and not at the device language: "xx" on
// a German device gives "en".
TEST_F(LocalizationMgrTest, LanguageChoice) {
    struct Case {
        std::string pref, forced, locale, want;
    };
    const std::vector<Case> cases = {
        {"de", "cn", "en_US", "cn"},    // a forced language wins
        {"DE", "", "en_US", "de"},      // the preference, lower-cased
        {"xx", "", "de_DE", "en"},      // an unknown code
        {"", "", "de_DE.UTF-8", "de"},  // no preference: the device language
        {"", "", "zh_TW", "zh"},       {"", "", "pt_BR", "po"}, {"", "", "nl_NL", "en"},
    };
    for (const auto& c : cases) {
        // Without this, the preference of an earlier case would decide the later ones that have
        // none.
        Engine::Prefs::DeleteAll();
        if (!c.pref.empty()) Engine::Prefs::SetString(LocalizationMgr::LocaleSettingPrefKey, c.pref);
        setenv("LANGUAGE", c.locale.c_str(), 1);
        // Init runs again for each case without a reset, so it must choose the language afresh
        // each time.
        LocalizationMgr::Init(kFolder, c.forced);
        EXPECT_EQ(LocalizationMgr::CurrentLanguage(), c.want) << c.pref << "/" << c.forced << "/" << c.locale;
    }
    // A language the host sets for the device wins over the process locale.
    Engine::Prefs::DeleteAll();
    // The last case left LANGUAGE at nl_NL, which leads to "en"; the German result can only come
    // from this call.
    Engine::Device::SetSystemLocale("de_AT");
    LocalizationMgr::Init(kFolder, "");
    // Cleared before the checks, because the setting is process-wide and would outrank LANGUAGE in
    // later tests.
    Engine::Device::SetSystemLocale(std::nullopt);
    EXPECT_EQ(LocalizationMgr::CurrentLanguage(), "de");
    EXPECT_TRUE(LocalizationMgr::Initialized());
    EXPECT_THROW(LocalizationMgr::Init("", ""), std::invalid_argument);
    LocalizationMgr::LanguageID(3);
    EXPECT_EQ(LocalizationMgr::Language(), "DE");
    // An id that stands for no language gives an empty name and no exception.
    LocalizationMgr::LanguageID(17);
    EXPECT_EQ(LocalizationMgr::Language(), "");
}

TEST_F(LocalizationMgrTest, GetAndGetText) {
    LocalizationMgr::Init(kFolder, "");
    EXPECT_EQ(LocalizationMgr::GetLanguageFileName("en"), kFolder + "en.bytes");
    EXPECT_EQ(LocalizationMgr::Get("LC_HELLO"), "Hello");
    EXPECT_EQ(LocalizationMgr::Get("LC_EMPTY"), "LC_EMPTY") << "an empty text answers the key";
    EXPECT_EQ(LocalizationMgr::Get("LC_NONE"), "LC_NONE");
    EXPECT_EQ(LocalizationMgr::Get(""), "");
    // GetText takes three kinds of input: plain text comes back as it is, a bare key is looked up,
    // and a small JSON object of type "lc" is looked up by its "txt".
    EXPECT_EQ(LocalizationMgr::GetText("Hello"), "Hello");
    EXPECT_EQ(LocalizationMgr::GetText("LC_HELLO"), "Hello");
    EXPECT_EQ(LocalizationMgr::GetText(R"({"typ":"lc","txt":"LC_HELLO"})"), "Hello");
    EXPECT_EQ(Qvn::LocalizationText::Get("LC_HELLO"), "Hello") << "installed for the framework's texts";
    EXPECT_EQ(Qvn::LocalizationText::CurrentLanguage(), "en");

    // The preference is set before a second Init. With it on, Get answers the key even where a
    // text exists.
    Engine::Prefs::SetInt(LocalizationMgr::ShowLocaleKeyPrefKey, 1);
    LocalizationMgr::Init(kFolder, "");
    EXPECT_EQ(LocalizationMgr::Get("LC_HELLO"), "LC_HELLO");
}

TEST_F(LocalizationMgrTest, MissingLanguageFileAnswersKeysAndIsRetried) {
    Engine::LogCapture log;
    // SetUp writes no French file, so each lookup finds the table missing and falls back to the
    // key.
    LocalizationMgr::Init(kFolder, "fr");
    EXPECT_EQ(LocalizationMgr::Get("LC_HELLO"), "LC_HELLO");
    EXPECT_EQ(LocalizationMgr::Get("LC_HELLO"), "LC_HELLO");
    EXPECT_EQ(log.Count(Engine::LogType::Error), 2u) << "each lookup tries the file again";
    // The file appears after two failed lookups and is used without another Init, so a failed load
    // is not remembered.
    Encode(kFolder + "fr.bytes", {{"LC_HELLO", "Bonjour"}});
    EXPECT_EQ(LocalizationMgr::Get("LC_HELLO"), "Bonjour");
}

TEST_F(LocalizationMgrTest, FormatFailuresAreLoggedAndAnswerTheKey) {
    LocalizationMgr::Init(kFolder, "");
    EXPECT_EQ(LocalizationMgr::Format("LC_ONE", 5), "one 5");
    EXPECT_EQ(LocalizationMgr::Format("LC_TWO", "a", "b"), "a and b");
    EXPECT_EQ(LocalizationMgr::FormatWithStringArray("LC_TWO", {"x", "y"}), "x and y");
    // An empty key gives an empty text and is not treated as a format failure.
    EXPECT_EQ(LocalizationMgr::Format("", 1), "");

    // The single-argument, span and string-array calls each log a message of their own. In each
    // case the text needs two values and gets one.
    struct Case {
        std::function<std::string()> call;
        std::string logged;
    };
    const std::vector<Case> cases = {
        {[] { return LocalizationMgr::Format("LC_TWO", 7); },
         "Locale format failed, key: LC_TWO, arg: 7, message: "},
        {[] {
             const Engine::FormatArg none[] = {Engine::FormatArg(1)};
             return LocalizationMgr::Format("LC_TWO", std::span<const Engine::FormatArg>(none));
         },
         "Locale format failed, key: LC_TWO, args length: 1, message: "},
        {[] { return LocalizationMgr::FormatWithStringArray("LC_TWO", {"only"}); },
         "Failed format. key:LC_TWO, args.Length = 1. "},
    };
    for (const auto& c : cases) {
        // A new capture for each case, so that a message logged by an earlier one cannot satisfy
        // the check.
        Engine::LogCapture log;
        EXPECT_EQ(c.call(), "LC_TWO");
        EXPECT_TRUE(log.Contains(c.logged)) << c.logged;
    }
    // An unclosed placeholder fails however many arguments are given. The English table is already
    // loaded, so it is released below to make the next lookup read the new file.
    Encode(kFolder + "en.bytes", {{"LC_BROKEN", "{0"}});
    LocalizationMgr::ReleaseLanguage();
    Engine::LogCapture log;
    EXPECT_EQ(LocalizationMgr::Format("LC_BROKEN", 1, 2), "LC_BROKEN");
    EXPECT_TRUE(log.Contains("Locale format failed, key: LC_BROKEN, arg0: 1, arg1: 2, message: "));
}

TEST_F(LocalizationMgrTest, HasKeySwitchingAndPersistence) {
    LocalizationMgr::Init(kFolder, "");
    EXPECT_TRUE(LocalizationMgr::HasKey("LC_HELLO", 0));
    EXPECT_FALSE(LocalizationMgr::HasKey("LC_DE_ONLY", 0)) << "index 0 is the current language";
    // Asking about index 3 loads the German table as a side effect, which is why two languages and
    // two live assets are expected next.
    EXPECT_TRUE(LocalizationMgr::HasKey("LC_DE_ONLY", 3));
    EXPECT_EQ(LocalizationMgr::LoadedLanguages(), (std::vector<std::string>{"de", "en"}));
    EXPECT_EQ(m_Source->LiveAssets(), 2);

    // The upper-case code is lowered before use. The switch also drops the tables of other
    // languages and saves the choice.
    LocalizationMgr::SetLocalizationLanguage("DE");
    EXPECT_EQ(LocalizationMgr::CurrentLanguage(), "de");
    EXPECT_EQ(LocalizationMgr::LoadedLanguages(), (std::vector<std::string>{"de"}));
    EXPECT_EQ(m_Source->LiveAssets(), 1) << "the English table was released";
    EXPECT_EQ(LocalizationMgr::Get("LC_HELLO"), "Hallo");

    Engine::Prefs::Reload();  // as after a restart
    EXPECT_EQ(Engine::Prefs::GetString(LocalizationMgr::LocaleSettingPrefKey), "de");
    // Clears the choice held in memory. LANGUAGE is still en_US, so German after the next Init can
    // only come from the saved preference.
    LocalizationMgr::ResetForTests();
    LocalizationMgr::Init(kFolder, "");
    EXPECT_EQ(LocalizationMgr::CurrentLanguage(), "de");
}

TEST_F(LocalizationMgrTest, InitLeavesThePreciseSearchSwitchAlone) {
    // Must be written before Init, so that the table is read with just this one entry. The other
    // key of the pair shares its hash but is absent.
    Encode(kFolder + "en.bytes", {{kCollisionB.first, "only B"}});
    LocalizationMgr::Init(kFolder, "");
    EXPECT_EQ(LocalizationMgr::Get(kCollisionB.second), "only B") << "the documented default";
    // Drops the loaded table, so that the next lookup reads the file under the new setting and not
    // a cached answer.
    LocalizationMgr::ResetForTests();
    Qvn::Localization::BinaryLocalizationTable::SetPreciseSearch(true);
    LocalizationMgr::Init(kFolder, "");
    // If Init turned the switch off again, this would still answer "only B".
    EXPECT_EQ(LocalizationMgr::Get(kCollisionB.second), kCollisionB.second);
    // This fixture's TearDown does not restore the switch, so the test does it.
    Qvn::Localization::BinaryLocalizationTable::SetPreciseSearch(false);
}

TEST_F(LocalizationMgrTest, TextsFollowTheManagerBeforeInitAndLookupFailuresReachTheCaller) {
    // Before Init: the default folder and language, and a switch that the framework's texts see.
    EXPECT_EQ(Qvn::LocalizationText::Get("LC_HELLO"), "Hello");
    // Works without Init and must reach the framework's texts too, which ask the same manager.
    LocalizationMgr::SetLocalizationLanguage("de");
    EXPECT_EQ(Qvn::LocalizationText::CurrentLanguage(), "de");
    EXPECT_EQ(Qvn::LocalizationText::Get("LC_HELLO"), "Hallo");

    // A table whose entry points past its end: the lookup's failure is the caller's.
    int32_t hash = Qvn::Localization::BinaryLocalizationTable::CalculateHash("LC_BAD");
    std::string bytes("\x01\x00\x00\x00", 4);
    bytes.append(reinterpret_cast<const char*>(&hash), 4);
    bytes.append("\xF0\x00\x00\x00", 4);
    QvnTest::WriteFile(m_Dir / (kFolder + "fr.bytes"), bytes);
    // Init succeeds, as the bad offset is not noticed until the lookup. The exception then passes
    // through Get, unlike a missing key or file, which answers the key.
    LocalizationMgr::Init(kFolder, "fr");
    EXPECT_THROW(LocalizationMgr::Get("LC_BAD"), Qvn::Localization::LocalizationFormatError);
}

TEST_F(LocalizationMgrTest, ArabicMarkers) {
    // No Arabic file exists here: the markers and the shaping depend on the chosen language, not
    // on a loaded table.
    LocalizationMgr::Init(kFolder, "ar");
    EXPECT_TRUE(LocalizationMgr::IsArabic());
    EXPECT_EQ(LocalizationMgr::LTR("12"), "<ltr>12</ltr>");
    // Empty text gets no tags, so an empty label stays empty.
    EXPECT_EQ(LocalizationMgr::LTR(""), "");
    EXPECT_EQ(LocalizationMgr::Cut(), "<cut/>");
    // Shaped and shown from the last letter to the first; numbers keep their order.
    EXPECT_EQ(LocalizationMgr::Fix("مرحبا"), "\uFE8E\uFE92\uFEA3\uFEAE\uFEE3");
    // The letters around the number are reversed, but its digits must not become 321.
    EXPECT_NE(LocalizationMgr::Fix("بحر 123").find("123"), std::string::npos);
    // Outside Arabic the same calls add nothing: the text passes through and the marker is empty.
    LocalizationMgr::Init(kFolder, "en");
    EXPECT_EQ(LocalizationMgr::LTR("12"), "12");
    EXPECT_EQ(LocalizationMgr::Clip(), "");
}

TEST_F(LocalizationMgrTest, SplitPatchesAttachWhenPresentOrWheneverTheirGroupCompletes) {
    // Two split folders: the first has its file at hand from the start, while the second waits for
    // a download group.
    SetSplits({"Assets/Split/Local", "Assets/Split/Remote"});
    Encode("Assets/Split/Local/en.bytes", {{"LC_LOCAL", "local patch"}, {"LC_HELLO", "Hello (patched)"}});
    Encode("Assets/Split/Remote/en.bytes", {{"LC_REMOTE", "remote patch"}});
    Encode("Assets/Split/Remote/de.bytes", {{"LC_REMOTE", "entfernt"}});
    // Marks the English file of the second folder as unavailable until this group completes,
    // although the file is already on disk.
    m_Source->SetBundleGroups("Assets/Split/Remote/en.bytes", {"extra_text"});

    LocalizationMgr::Init(kFolder, "");
    // The base table has this key as well; the attached patch wins.
    EXPECT_EQ(LocalizationMgr::Get("LC_HELLO"), "Hello (patched)");
    EXPECT_EQ(LocalizationMgr::Get("LC_LOCAL"), "local patch");
    EXPECT_EQ(LocalizationMgr::Get("LC_REMOTE"), "LC_REMOTE");
    // One handler, for the waiting folder; the local patch needed none.
    EXPECT_EQ(LocalizationMgr::PendingSplitCount(), 1u);

    // Completing an unrelated group must not attach the patch.
    m_Source->CompleteGroup("another_group");
    EXPECT_EQ(LocalizationMgr::Get("LC_REMOTE"), "LC_REMOTE");
    m_Source->CompleteGroup("extra_text");
    EXPECT_EQ(LocalizationMgr::Get("LC_REMOTE"), "remote patch");
    // The handler stays: an updated download is read again at the next completion.
    Encode("Assets/Split/Remote/en.bytes", {{"LC_REMOTE", "remote patch v2"}});
    m_Source->CompleteGroup("extra_text");
    EXPECT_EQ(LocalizationMgr::Get("LC_REMOTE"), "remote patch v2");
    // One read for each of the two completions of the group, and none at Init, when the file was
    // still unavailable.
    EXPECT_EQ(m_Source->LoadCount("Assets/Split/Remote/en.bytes"), 2);
    EXPECT_EQ(LocalizationMgr::PendingSplitCount(), 1u);

    // A language released before its group completes is loaded again by the event. Each load
    // of the language before then added a handler of its own.
    m_Source->SetBundleGroups("Assets/Split/Remote/de.bytes", {"late_group"});
    // Loads the German table, whose missing patch registers a second handler beside the English
    // one.
    EXPECT_TRUE(LocalizationMgr::HasKey("LC_HELLO", 3));
    EXPECT_EQ(LocalizationMgr::PendingSplitCount(), 2u);
    // Releasing a language frees its table but leaves its handler, so loading it again brings the
    // count to three.
    LocalizationMgr::ReleaseLanguage("de");
    EXPECT_TRUE(LocalizationMgr::HasKey("LC_HELLO", 3));
    EXPECT_EQ(LocalizationMgr::PendingSplitCount(), 3u) << "loading again adds a handler";
    LocalizationMgr::ReleaseLanguage("de");
    EXPECT_EQ(LocalizationMgr::LoadedLanguages(), (std::vector<std::string>{"en"}));
    // German is not loaded at this point; the handlers that stayed behind bring it back.
    m_Source->CompleteGroup("late_group");
    EXPECT_EQ(LocalizationMgr::LoadedLanguages(), (std::vector<std::string>{"de", "en"}));
    // Two loads by the HasKey calls and one by the event.
    EXPECT_EQ(m_Source->LoadCount(kFolder + "de.bytes"), 3);
    // Once by the language load (present now), once by each of the two handlers.
    EXPECT_EQ(m_Source->LoadCount("Assets/Split/Remote/de.bytes"), 3);
    // The event loaded German but did not change the current language, so English still answers.
    EXPECT_EQ(LocalizationMgr::Get("LC_REMOTE"), "remote patch v2");
    LocalizationMgr::SetLocalizationLanguage("de");
    EXPECT_EQ(LocalizationMgr::Get("LC_REMOTE"), "entfernt");
    // Switching the language releases the English table, yet all three handlers remain.
    EXPECT_EQ(LocalizationMgr::PendingSplitCount(), 3u);
}

}  // namespace
}  // namespace QvnLocalizationTest
