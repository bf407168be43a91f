/*
 * Feeds GameQuality with faked device readings and checks the level it chooses, what that level
 * does to the engine, what is stored in the preferences and who is told of a change. Levels run
 * from 0 for Low to 3 for VeryHigh, and the same numbers appear in the preferences and the shader
 * value. GameQuality keeps its state for the whole class and initialises itself on first use, so a
 * test describes the device before asking for a level. A stored level takes precedence over the
 * device decision.
 */
#include <cmath>
#include <limits>

#include "QualityFixture.hpp"
#include "engine/Bundle/AssetObjects.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/UI/Material.hpp"
#include "resources/Runtime/Settings/SettingsAssetTypes.hpp"

using Qvn::GameQuality;
using Q = Qvn::RenderQuality;

namespace {

class GameQualityTest : public QvnTest::QualityFixture {};

// Notes the change before running onCall, so a call that throws or alters the registrations is
// still counted. The registry holds the bare pointer, so a recorder has to be unregistered before
// it goes out of scope.
struct Recorder : Qvn::IGameQualityChangeHandler {
    std::vector<std::pair<Q, Q>> calls;
    std::function<void()> onCall;
    void OnQualityChanged(Q from, Q to) override {
        calls.emplace_back(from, to);
        if (onCall) onCall();
    }
};

}  // namespace

TEST_F(GameQualityTest, DefaultDecisionFromTheDeviceReadings) {
    struct Row {
        int cores, mhz;
        float memory;
        const char* gpu;
        int gpuMb;
        Q want;
        uint32_t code;
    };
    // The low digit of the code names the step reached, by cores and then clock speed; higher bits
    // record adjustments. Memory up to 1000 forces Low, while 0 or less counts as no reading and
    // changes nothing but the code. A graphics chip in the table replaces the level, up or down,
    // and its value is shifted by 16 bits: 2 gives 0x20000. Graphics memory then caps the result:
    // with 1900 MHz and a Mali-G76 MP14, 2048 gives High, 1024 Medium and 512 Low.
    const Row rows[] = {
        {3, 2500, 4000, "Mali-G76 MP14", 4096, Q::LowQuality, 1},
        {8, 1800, 4000, "Mali-G76 MP14", 256, Q::LowQuality, 2},  // graphics not consulted
        {8, 2000, 900, "Mali-G76 MP14", 2048, Q::LowQuality, 3 | 0x200},
        {8, 2000, 1000, "Unknown", 2048, Q::LowQuality, 3 | 0x200},
        {8, 2000, 1001, "Unknown", 2048, Q::MediumQuality, 3},
        {8, 2500, -1, "Unknown", 2048, Q::VeryHighQuality, 4 | 0x100},
        {8, 2200, 0, "Unknown", 2048, Q::MediumQuality, 3 | 0x100},
        {8, 1900, 3000, "Mali-G76 MP14", 2048, Q::HighQuality, 3 | 0x20000},  // the table raises
        {8, 1900, 3000, "Mali-G76 MP14", 1024, Q::MediumQuality, 3 | 0x20000 | 0x200000},
        {8, 1900, 3000, "Mali-G76 MP14", 512, Q::LowQuality, 3 | 0x20000 | 0x100000},
        {8, 2500, 3000, "Adreno (TM) 530", 2048, Q::HighQuality, 4 | 0x20000},
        {8, 2500, 3000, "Adreno (TM) 616", 2048, Q::MediumQuality, 4 | 0x10000},
        {8, 2500, 3000, "PowerVR Rogue GE8300", 2048, Q::LowQuality, 4},  // value 0 adds no bits
        {8, 2500, 3000, "Adreno (TM) 306", 1025, Q::LowQuality, 4},
        {8, 2500, 3000, "mali-g76 mp14", 2048, Q::VeryHighQuality, 4},  // names are exact
        {4, 2500, 3000, "Unknown", 1024, Q::MediumQuality, 4 | 0x200000},
    };
    for (const auto& r : rows) {
        Device(r.cores, r.mhz, r.memory, r.gpu, r.gpuMb);
        EXPECT_EQ(GameQuality::GetDefaultQuality(), r.want) << r.cores << " " << r.mhz << " " << r.gpu;
        EXPECT_EQ(GameQuality::DefaultQualityCheckCode(), r.code) << std::hex << r.code << " " << r.gpu;
    }
}

TEST_F(GameQualityTest, APcIsAlwaysVeryHighAt60) {
    DemoPhone::SystemFakes::SetFeatures({"org.chromium.arc"});
    // Two cores would mean Low on a phone. The feature set above marks the device as a PC, which
    // settles the level before any reading counts.
    Device(2, 1000, 500, "Adreno (TM) 306", 256);
    EXPECT_EQ(GameQuality::GetDefaultQuality(), Q::VeryHighQuality);
    EXPECT_EQ(GameQuality::DefaultQualityCheckCode(), 0x2000000u);
    EXPECT_EQ(GameQuality::Quality(), Q::VeryHighQuality);
    // Neither request is an error on a PC; both are simply overruled, and the rate is applied as
    // 60.
    GameQuality::SetQuality(Q::LowQuality);
    EXPECT_EQ(GameQuality::Quality(), Q::VeryHighQuality);
    GameQuality::SetTargetFrameRate(30);
    EXPECT_EQ(Engine::RenderSettings::TargetFrameRate(), 60);
    EXPECT_EQ(GameQuality::GetDefaultTargetRate(), 60);
}

TEST_F(GameQualityTest, ApplyingALevelSetsTheEngine) {
    struct Row {
        int width, height;
        Q level;
        int lod, outWidth, outHeight, fps;
    };
    // Low and Medium cap the width at 1280, the two higher levels at 1920, and the height follows
    // in proportion, rounded up: 1080 * 1280 / 2400 = 576. A width under the cap leaves both sides
    // alone. The LOD is 300 plus 100 for each level, and only VeryHigh runs at 60.
    const Row rows[] = {
        {2400, 1080, Q::LowQuality, 300, 1280, 576, 30},
        {2400, 1080, Q::MediumQuality, 400, 1280, 576, 30},
        {2400, 1080, Q::HighQuality, 500, 1920, 864, 30},
        {2400, 1080, Q::VeryHighQuality, 600, 1920, 864, 60},
        {1080, 2400, Q::HighQuality, 500, 1080, 2400, 30},  // the cap is on the width
        {1000, 333, Q::MediumQuality, 400, 1000, 333, 30},
        {2000, 999, Q::MediumQuality, 400, 1280, 640, 30},  // ceiling of 639.36
    };
    const int quality = Engine::Shader::PropertyToID("_Quality");
    for (const auto& r : rows) {
        Device(8, 2500, 4000, "Unknown", 2048, r.width, r.height);
        // The loop has to exist before a level is applied, since it takes over the frame rate and
        // its Step carries out the change of screen size.
        Engine::Loop loop;
        GameQuality::Init();
        // Setting the level already in force does nothing, so the test first moves to a different
        // one. Otherwise a row that matches the device decision would check only what Init had
        // done.
        GameQuality::SetQuality(r.level == Q::LowQuality ? Q::MediumQuality : Q::LowQuality);
        GameQuality::SetQuality(r.level);
        EXPECT_EQ(Engine::RenderSettings::GlobalMaximumLOD(), r.lod);
        EXPECT_EQ(Engine::RenderSettings::GetGlobalFloat(quality, -1), static_cast<float>(r.level));
        EXPECT_EQ(Engine::RenderSettings::QualityLevel(), static_cast<int>(r.level));
        EXPECT_EQ(Engine::RenderSettings::TargetFrameRate(), r.fps);
        EXPECT_EQ(loop.TargetFrameRate(), r.fps);
        EXPECT_EQ(GameQuality::ScreenWidth(), r.outWidth);
        EXPECT_EQ(GameQuality::ScreenHeight(), r.outHeight);
        // The screen follows at the next frame; the raw size never shrinks.
        loop.Step(0.016);
        EXPECT_EQ(Engine::Screen::Width(), r.outWidth) << r.width << "x" << r.height;
        EXPECT_EQ(Engine::Screen::Height(), r.outHeight);
        EXPECT_EQ(GameQuality::RawScreenWidth(), r.width);
        EXPECT_EQ(Engine::Prefs::GetInt(GameQuality::TargetFrameRatePrefKey), r.fps);
    }
}

TEST_F(GameQualityTest, InitUsesTheStoredLevelAcrossAReload) {
    Device(8, 2500, 4000, "Unknown", 2048);
    EXPECT_EQ(GameQuality::Quality(), Q::VeryHighQuality);  // the device decision
    EXPECT_EQ(GameQuality::TargetFrameRate(), 60);
    GameQuality::SetQuality(Q::MediumQuality);
    EXPECT_EQ(GameQuality::TargetFrameRate(), 30);

    // A new process: the stored level and its rate, read back from the file.
    Engine::Prefs::Reload();
    Engine::RenderSettings::ResetForTests();
    Device(8, 2500, 4000, "Unknown", 2048);
    EXPECT_EQ(Engine::Prefs::GetInt(GameQuality::GameQualityPrefKey, -1), 1);
    EXPECT_EQ(GameQuality::Quality(), Q::MediumQuality);
    EXPECT_EQ(GameQuality::TargetFrameRate(), 30);
    EXPECT_EQ(Engine::RenderSettings::GlobalMaximumLOD(), 400);

    // A stored level outside 0 to 3 reads as missing.
    for (int stored : {7, -5, 4}) {
        Engine::Prefs::SetInt(GameQuality::GameQualityPrefKey, stored);
        Device(8, 2000, 4000, "Unknown", 2048);
        EXPECT_EQ(GameQuality::Quality(), Q::MediumQuality) << stored;
        EXPECT_EQ(Engine::Prefs::GetInt(GameQuality::GameQualityPrefKey), 1);
    }
}

TEST_F(GameQualityTest, SetQualityNotifiesOnlyOnAChangeAndRefusesBadLevels) {
    Device(8, 2500, 4000, "Unknown", 2048);
    GameQuality::Init();
    Recorder handler;
    std::vector<std::pair<Q, Q>> events;
    // The check on the handler holds only for the first change, since the recorder's list is no
    // longer empty after that. This test makes just one.
    GameQuality::QualityChanged().Add([&](Q from, Q to) {
        events.emplace_back(from, to);
        EXPECT_TRUE(handler.calls.empty());  // the event first
    });
    ASSERT_TRUE(GameQuality::RegisterQualityChangeHandler(&handler));
    // A second registration of the same pointer is refused, so one change does not call a handler
    // twice.
    EXPECT_FALSE(GameQuality::RegisterQualityChangeHandler(&handler));

    // Init has stored the level by now. With the key deleted and the journal cleared, any write or
    // engine call made by the next SetQuality would be visible.
    Engine::Prefs::DeleteKey(GameQuality::GameQualityPrefKey);
    Engine::RenderSettings::ClearJournal();
    GameQuality::SetQuality(Q::VeryHighQuality);  // the current level
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(Engine::Prefs::HasKey(GameQuality::GameQualityPrefKey));
    EXPECT_TRUE(Engine::RenderSettings::Journal().empty());

    // With false the change is applied and announced as usual but not stored.
    GameQuality::SetQuality(Q::LowQuality, false);
    EXPECT_EQ(events, (std::vector<std::pair<Q, Q>>{{Q::VeryHighQuality, Q::LowQuality}}));
    EXPECT_EQ(handler.calls, events);
    EXPECT_FALSE(Engine::Prefs::HasKey(GameQuality::GameQualityPrefKey));

    Engine::LogCapture log;
    // A level off the scale is refused before anything is altered: the current level stays, no
    // event is raised and each attempt logs one error.
    for (int bad : {4, -1, 99}) GameQuality::SetQuality(static_cast<Q>(bad));
    EXPECT_EQ(GameQuality::Quality(), Q::LowQuality);
    EXPECT_EQ(log.Count(Engine::LogType::Error), 3u);
    EXPECT_TRUE(log.Contains("[GameQuality] Refused quality level 99"));
    EXPECT_EQ(events.size(), 1u);
    GameQuality::UnregisterQualityChangeHandler(&handler);
}

TEST_F(GameQualityTest, HandlersWalkASnapshotAndAThrowReachesTheCaller) {
    Device(8, 2500, 4000, "Unknown", 2048);
    GameQuality::Init();
    Recorder a, b, c, late;
    // Runs in the middle of the walk over a, b and c. Although c is in the snapshot, it is skipped
    // because it is no longer registered when its turn comes; late is registered but not in the
    // snapshot.
    b.onCall = [&] {
        GameQuality::UnregisterQualityChangeHandler(&c);
        GameQuality::RegisterQualityChangeHandler(&late);
    };
    for (auto* h : {&a, &b, &c}) GameQuality::RegisterQualityChangeHandler(h);
    GameQuality::SetQuality(Q::LowQuality);
    EXPECT_EQ(a.calls.size(), 1u);
    EXPECT_EQ(b.calls.size(), 1u);
    EXPECT_TRUE(c.calls.empty());     // removed during the walk
    EXPECT_TRUE(late.calls.empty());  // added during the walk: hears the next one
    // Without this, the next change would try the same removal and registration again.
    b.onCall = nullptr;
    GameQuality::SetQuality(Q::HighQuality);
    EXPECT_EQ(late.calls.size(), 1u);

    a.onCall = [] { throw std::runtime_error("listener failed"); };
    EXPECT_THROW(GameQuality::SetQuality(Q::MediumQuality), std::runtime_error);
    // The two calls are from the changes to Low and High. Because a comes first and throws, b does
    // not hear of Medium, yet the level is already in force: it is set before the handlers are
    // called.
    EXPECT_EQ(b.calls.size(), 2u);  // the walk ended at the throw
    EXPECT_EQ(GameQuality::Quality(), Q::MediumQuality);
    // c is left out because it was unregistered during the first walk.
    for (auto* h : {&a, &b, &late}) GameQuality::UnregisterQualityChangeHandler(h);
}

TEST_F(GameQualityTest, Variants) {
    Device(8, 2000, 4000, "Unknown", 2048);
    EXPECT_EQ(GameQuality::UsingVariant(), "");  // no settings
    EXPECT_FALSE(GameQuality::ChangeVariantByQuality());

    auto config = std::make_shared<Qvn::QualityConfig>();
    config->defaultVariant = "hd";
    // The loader hands out this same object, so later edits to config take effect without loading
    // again. The cache is cleared because the lookup above has already run without settings.
    Qvn::Settings::SerializedUtils::SetSerializedLoader(
        [config](const std::string&) -> std::shared_ptr<Qvn::Settings::ScriptableObject> { return config; });
    Qvn::Settings::ProjectSettings::ClearConfigCache();
    EXPECT_EQ(GameQuality::UsingVariant(), "hd");
    EXPECT_FALSE(GameQuality::ChangeVariantByQuality());  // no map

    config->VariantMap = std::make_shared<Qvn::QualityVariantMap>();
    config->VariantMap->Set(Q::LowQuality, "sd");
    // A map that lacks the current level changes nothing and stores nothing, so the default
    // variant stays in use. Once Medium has a name, that name is stored and wins over the default.
    EXPECT_FALSE(GameQuality::ChangeVariantByQuality());  // none for Medium
    EXPECT_FALSE(Engine::Prefs::HasKey(GameQuality::VariantPrefKey));
    config->VariantMap->Set(Q::MediumQuality, "md");
    EXPECT_TRUE(GameQuality::ChangeVariantByQuality());
    EXPECT_EQ(GameQuality::UsingVariant(), "md");
}

TEST_F(GameQualityTest, NormalisedValues) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The value is multiplied by 3 and rounded: 0.16 gives 0.48 and so Low, 0.17 gives 0.51 and so
    // Medium, 0.83 gives 2.49 and so High, 0.84 gives 2.52 and so VeryHigh. Values outside 0 to 1
    // go to the nearest end, and NaN to Low.
    const std::pair<float, Q> rows[] = {
        {0.5f, Q::HighQuality},  // 1.5 goes to the even 2
        {-1, Q::LowQuality},     {2, Q::VeryHighQuality},   {0, Q::LowQuality},
        {0.16f, Q::LowQuality},  {0.17f, Q::MediumQuality}, {0.84f, Q::VeryHighQuality},
        {0.83f, Q::HighQuality}, {nan, Q::LowQuality},
    };
    for (auto [value, want] : rows)
        EXPECT_EQ(GameQuality::NormalizedValueToGameQuality(value), want) << value;
    EXPECT_FLOAT_EQ(GameQuality::GameQualityToNormalizedValue(Q::MediumQuality), 1.0f / 3);
    EXPECT_FLOAT_EQ(GameQuality::GameQualityToNormalizedValue(Q::Undefined), 0);
    EXPECT_FLOAT_EQ(GameQuality::GameQualityToNormalizedValue(Q::VeryHighQuality), 1);
}

TEST_F(GameQualityTest, QualitySettingAppliesTheCurrentLevelOnly) {
    Device(8, 2000, 4000, "Unknown", 2048);
    Engine::Loop loop;
    int events = 0;
    GameQuality::QualityChanged().Add([&](Q, Q) { ++events; });
    auto obj = Engine::SceneObject::Create("quality");
    auto* setting = obj->AddComponent<Qvn::QualitySetting>();
    EXPECT_EQ(setting->m_Quality, Q::MediumQuality);
    EXPECT_EQ(setting->m_RenderQuality, Q::MediumQuality);
    // Adding the component starts GameQuality, which raises one event. Applying the level it has
    // just read is no change and raises no second one.
    EXPECT_EQ(events, 1);  // the implicit Init only
}

TEST_F(GameQualityTest, QualitySettingsDecodeFromABundleDataAsset) {
    GameQuality::RawScreenWidth();  // starts the class, which registers the decoder
    // Gives null when the decoder returns nothing or settings of another type, which the callers
    // check before they use the result where that is in question.
    auto decode = [](const char* json) {
        return std::dynamic_pointer_cast<Qvn::QualityConfig>(Qvn::Settings::SettingsAssetTypes::Decode(
            std::make_shared<Engine::DataAsset>("QualityConfig", "QualityConfig", json)));
    };
    auto config =
        decode(R"({"defaultVariant": "hd", "VariantMap": {"m_keys": [0, 3], "m_values": ["sd", "uhd"]}})");
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(config->defaultVariant, "hd");
    std::string variant;
    ASSERT_TRUE(config->VariantMap->TryGetValue(Q::VeryHighQuality, variant));
    EXPECT_EQ(variant, "uhd");
    // Settings without a map decode to a null map, whereas a malformed map, as in the cases below,
    // decodes to one that is present but lacks the unusable pairs.
    EXPECT_EQ(decode(R"({"defaultVariant": "hd"})")->VariantMap, nullptr);
    // Each pair on its own: levels off the scale are kept (never current), pairs of the wrong
    // kind passed over, a repeated level keeps its last name; arrays that do not pair up are
    // ignored. None of it refuses the settings.
    Engine::LogCapture log;
    // In the second case 5 is no name, "2" is no number and 2.5 is no whole level, so of four
    // pairs only 3 with "c" remains.
    const struct {
        const char* json;
        std::map<int, std::string> entries;
    } cases[] = {
        {R"({"defaultVariant": "hd", "VariantMap": {"m_keys": [7, -1, 1], "m_values": ["x", "u", "md"]}})",
         {{7, "x"}, {-1, "u"}, {1, "md"}}},
        {R"({"defaultVariant": "hd", "VariantMap": {"m_keys": [1, "2", 2.5, 3], "m_values": [5, "a", "b", "c"]}})",
         {{3, "c"}}},
        {R"({"defaultVariant": "hd", "VariantMap": {"m_keys": [1, 1], "m_values": ["a", "b"]}})", {{1, "b"}}},
        {R"({"defaultVariant": "hd", "VariantMap": {"m_keys": [1, 2], "m_values": ["x"]}})", {}},
        {R"({"defaultVariant": "hd", "VariantMap": {"m_keys": 1, "m_values": ["x"]}})", {}},
        {R"({"defaultVariant": "hd", "VariantMap": {"m_values": ["x"]}})", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        auto read = decode(c.json);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->defaultVariant, "hd");
        ASSERT_NE(read->VariantMap, nullptr);
        std::map<int, std::string> entries;
        // Copied into a map of plain ints, so that levels off the scale can be compared and the
        // order of iteration does not matter.
        for (const auto& [level, name] : *read->VariantMap) entries[static_cast<int>(level)] = name;
        EXPECT_EQ(entries, c.entries);
    }
    // The capture spans the whole loop, so none of the malformed maps may log an error.
    EXPECT_EQ(log.Count(Engine::LogType::Error), 0u);
}
