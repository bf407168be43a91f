/*
 * Chooses, applies and remembers the render quality level and the frame rate. One lazily made
 * State holds the raw screen size, the current level and the listeners; Quality and
 * TargetFrameRate run Init first, which takes the stored level or derives one from the hardware.
 * SetQuality is the path for a change: it checks the level, applies it to the renderer, saves it
 * if asked, and then tells the event's listeners and the registered handlers. The variant
 * functions map the level to a stored name through QualityConfig, whose loader is registered when
 * State is made.
 */
#include "core/Runtime/Device/GameQuality.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "common/Runtime/Debug/D.hpp"
#include "core/Runtime/Device/PlatformUtil.hpp"
#include "engine/Prefs.hpp"
#include "engine/RenderSettings.hpp"
#include "engine/SystemInfo.hpp"
#include "engine/UI/Material.hpp"
#include "engine/UI/Screen.hpp"
#include "resources/Runtime/Settings/SettingsAssetTypes.hpp"

namespace Qvn {

const char* GameQuality::QualityName(RenderQuality quality) {
    switch (quality) {
        case RenderQuality::LowQuality:
            return "LowQuality";
        case RenderQuality::MediumQuality:
            return "MediumQuality";
        case RenderQuality::HighQuality:
            return "HighQuality";
        case RenderQuality::VeryHighQuality:
            return "VeryHighQuality";
        default:
            return "Undefined";
    }
}
namespace {

using Q = RenderQuality;

// The three tables give a GPU the level 2, 1 or 0 in GetDefaultQualityEnum. Names are compared
// whole and with case, so "Adreno (TM) 619" and "Adreno (TM) 619L" are separate entries with
// different levels.
const char* const kHighGpus[] = {
    "Mali-G76 MP14",   "Mali-G76 MP12",   "Mali-G76 MP10",   "Mali-G76 MP5",     "Mali-G76 MC4",
    "Mali-G72 MP18",   "Mali-G72 MP12",   "Mali-G72",        "Mali-G71 MP20",    "Mali-G68 MC5",
    "Mali-G68 MC4",    "Mali-G68 MC2",    "Mali-G68",        "Mali-G57 MC6",     "Mali-G57 MC5",
    "Mali-G57 MC4",    "Mali-G57 MC3",    "Mali-G57 MC2",    "Mali-G57",         "Mali-G52 MP6",
    "Mali-G52 MP4",    "Adreno (TM) 644", "Adreno (TM) 642", "Adreno (TM) 642L", "Adreno (TM) 630",
    "Adreno (TM) 620", "Adreno (TM) 619", "Adreno (TM) 618", "Adreno (TM) 530",
};
const char* const kMediumGpus[] = {
    "Adreno (TM) 619L", "Adreno (TM) 616", "Adreno (TM) 418",      "Adreno (TM) 420", "Adreno (TM) 430",
    "Adreno (TM) 508",  "Adreno (TM) 509", "Adreno (TM) 510",      "Adreno (TM) 512", "Adreno (TM) 610",
    "Adreno (TM) 612",  "Adreno (TM) 615", "PowerVR Rogue GM9446", "Mali-G52",        "Mali-G52 MC2",
    "Mali-G52 MP1",     "Mali-G52 MP2",    "Mali-G51 MP4",         "Mali-G51",        "Mali-G71 MP8",
    "Mali-G71",         "Mali-G72 MP3",    "Mali-T760 MP8",        "Mali-T830 MP3",   "Mali-T860 MP4",
    "Mali-T880 MP12",
};
const char* const kLowGpus[] = {
    "Adreno (TM) 306",      "Adreno (TM) 308",      "Adreno (TM) 405",      "Adreno (TM) 504",
    "Adreno (TM) 505",      "Adreno (TM) 506",      "Mali-450 MP4",         "Mali-G71 MP1",
    "Mali-G71 MP2",         "Mali-T604 MP4",        "Mali-T628 MP4",        "Mali-T628 MP6",
    "Mali-T720 MP1",        "Mali-T720 MP2",        "Mali-T760 MP2",        "Mali-T760 MP4",
    "Mali-T760 MP6",        "Mali-T830 MP1",        "Mali-T830 MP2",        "Mali-T860 MP2",
    "Mali-T880 MP2",        "Mali-T880 MP4",        "PowerVR Rogue G6200",  "PowerVR Rogue GE8100",
    "PowerVR Rogue GE8320", "PowerVR Rogue GE8322", "PowerVR Rogue GE8300",
};

// The constructor reads the screen size at first use, before ApplyQuality can change the
// resolution; raw sizes read later could be the already reduced ones.
struct State {
    int32_t rawWidth = 0, rawHeight = 0;
    Engine::Event<Q, Q> qualityChanged;
    uint32_t checkCode = 0;
    bool isInit = false;
    int32_t screenWidth = 0, screenHeight = 0;
    int defaultTargetRate = 60;
    std::unordered_map<Q, int32_t, GameQuality::RenderQualityComparer, GameQuality::RenderQualityComparer>
        resolution;
    Q current = Q::Undefined;
    Utility::IndexedSet<IGameQualityChangeHandler*> handlers;
    std::unordered_map<std::string, int32_t> lowGpu;
    int qualityProperty = 0;

    State() {
        rawWidth = Engine::Screen::Width();
        rawHeight = Engine::Screen::Height();
        screenWidth = rawWidth;
        screenHeight = rawHeight;
        resolution = {{Q::VeryHighQuality, 1920},
                      {Q::HighQuality, 1920},
                      {Q::MediumQuality, 1280},
                      {Q::LowQuality, 1280}};
        for (const char* n : kHighGpus) lowGpu[n] = 2;
        for (const char* n : kMediumGpus) lowGpu[n] = 1;
        for (const char* n : kLowGpus) lowGpu[n] = 0;
        qualityProperty = Engine::Shader::PropertyToID("_Quality");
        QualityConfig::RegisterAssetType();
    }
};

// Held by pointer so that ResetForTests can destroy the state and the next use can build it
// afresh.
std::unique_ptr<State>& Slot() {
    static std::unique_ptr<State> state;
    return state;
}

State& S() {
    auto& slot = Slot();
    if (!slot) slot = std::make_unique<State>();
    return *slot;
}

// Relies on the enumerators running without a gap from LowQuality to VeryHighQuality.
bool IsLevel(Q q) { return q >= Q::LowQuality && q <= Q::VeryHighQuality; }

}  // namespace

// Handlers may register or unregister while being called, so the loop runs over a copy. The
// Contains check skips one that an earlier handler removed, which may already be destroyed; one
// added meanwhile waits for the next change.
void NotifyQualityHandlers(const Utility::IndexedSet<IGameQualityChangeHandler*>& set, Q from, Q to) {
    std::vector<IGameQualityChangeHandler*> snapshot(set.Count());
    set.CopyTo(snapshot, 0);
    for (auto* handler : snapshot) {
        if (set.Contains(handler)) handler->OnQualityChanged(from, to);
    }
}

int32_t GameQuality::RawScreenWidth() { return S().rawWidth; }
int32_t GameQuality::RawScreenHeight() { return S().rawHeight; }
Engine::Event<Q, Q>& GameQuality::QualityChanged() { return S().qualityChanged; }
uint32_t GameQuality::DefaultQualityCheckCode() { return S().checkCode; }
int32_t GameQuality::ScreenWidth() { return S().screenWidth; }
int32_t GameQuality::ScreenHeight() { return S().screenHeight; }

Q GameQuality::Quality() {
    Init();
    return S().current;
}

void GameQuality::Init() {
    auto& s = S();
    if (s.isInit) return;
    // Set first: SetQuality below reads Quality through its listeners.
    s.isInit = true;
    int stored = Engine::Prefs::GetInt(GameQualityPrefKey, -1);
    // A level outside 0 to 3 (a damaged or foreign value) reads as missing.
    Q level = stored >= 0 && stored <= 3 ? static_cast<Q>(stored) : GetDefaultQualityEnum();
    // The current level is still Undefined here, so SetQuality cannot return early as unchanged
    // and the first level does get applied.
    SetQuality(level, true);
    SetTargetFrameRate(
        Engine::Prefs::GetInt(TargetFrameRatePrefKey, Engine::RenderSettings::TargetFrameRate()), true);
}

Q GameQuality::GetDefaultQuality() { return GetDefaultQualityEnum(); }

// Derives a level from the hardware without applying it, and records in checkCode which branches
// were taken. Example: 8 processors, clock 2000, memory 3000, "Adreno (TM) 630" and graphics
// memory 2048 start at level 1 with code 3; the GPU table raises this to level 2 and the code to
// 0x20003.
Q GameQuality::GetDefaultQualityEnum() {
    auto& s = S();
    uint32_t code = 0;
    s.checkCode = code;
    if (PlatformUtil::IsPC()) {
        s.checkCode = 0x2000000;
        return Q::VeryHighQuality;
    }
    const auto facts = Engine::SystemInfo::Get();
    if (facts.processorCount < 4) {
        s.checkCode = 1;
        return Q::LowQuality;
    }
    int level;
    const bool fastClock = facts.processorFrequency > 1800;
    if (!fastClock) {
        level = 0;
        code = 2;
    } else if (facts.processorFrequency <= 2200) {
        level = 1;
        code = 3;
    } else {
        level = 3;
        code = 4;
    }
    s.checkCode = code;
    const float memory = PlatformUtil::GetTotalMemorySize();
    // A size of 0 or less counts as unknown: it is marked in the code but does not lower the
    // level. A known size up to 1000 ends the search at the lowest level, whatever the clock and
    // GPU.
    if (memory <= 0) {
        code |= 0x100;
    } else if (memory <= 1000) {
        code |= 0x200;
        s.checkCode = code;
        return Q::LowQuality;
    }
    // With a clock of 1800 or less the level is already 0, and a good GPU is not allowed to raise
    // it.
    if (fastClock) {
        auto it = s.lowGpu.find(facts.graphicsDeviceName);
        if (it != s.lowGpu.end()) {
            // The table replaces the clock's level in either direction: a clock of 2500 gives 3,
            // but a listed GPU brings that to 2 or less. Off the PC, level 3 is thus left to
            // unlisted GPUs.
            level = it->second;
            code |= static_cast<uint32_t>(it->second) << 16;
        }
        // Graphics memory can only lower the level. With 1024, the level 2 of a listed GPU becomes
        // 1, and a code of 0x20003 becomes 0x220003.
        if (facts.graphicsMemorySize <= 512) {
            level = std::min(level, 0);
            code |= 0x100000;
        } else if (facts.graphicsMemorySize <= 1024) {
            level = std::min(level, 1);
            code |= 0x200000;
        }
    }
    s.checkCode = code;
    if (level < 0) return Q::LowQuality;
    return static_cast<Q>(std::min(level, 3));
}

void GameQuality::SetQuality(Q quality, bool saveToPrefs) {
    auto& s = S();
    if (!IsLevel(quality)) {
        D::Error("[GameQuality] Refused quality level " + std::to_string(static_cast<int>(quality)));
        return;
    }
    if (quality == s.current) return;
    const Q old = s.current;
    // On a PC the requested level is replaced, so what is applied, saved and announced below is
    // s.current and not the argument.
    s.current = PlatformUtil::IsPC() ? Q::VeryHighQuality : quality;
    ApplyQuality();
    if (saveToPrefs) {
        Engine::Prefs::SetInt(GameQualityPrefKey, static_cast<int>(s.current));
        Engine::Prefs::Save();
    }
    // Listeners run last, so one that asks for Quality or the screen size already gets the new
    // values. The event's listeners come before the registered handlers.
    s.qualityChanged.Raise(old, s.current);
    NotifyQualityHandlers(s.handlers, old, s.current);
}

// Needs a valid current level, because resolution.at throws for one that is not in the table;
// SetQuality checks this before it calls here.
void GameQuality::ApplyQuality() {
    auto& s = S();
    const int level = static_cast<int>(s.current);
    Engine::RenderSettings::SetGlobalMaximumLOD(level * 100 + 300);
    Engine::RenderSettings::SetGlobalFloat(s.qualityProperty, static_cast<float>(level));
    // A raw width of 0 (no screen) has no aspect to keep: the resolution stays as it is.
    if (s.rawWidth > 0) {
        // The table's width is an upper limit, so a smaller screen is never scaled up. Starting
        // from the raw size keeps repeated changes from shrinking the result further. A raw 2340 x
        // 1080 at MediumQuality gives width 1280 and height 590.77, rounded up to 591.
        const int32_t width = std::min(s.rawWidth, s.resolution.at(s.current));
        const float height = std::ceil(static_cast<float>(width) * static_cast<float>(s.rawHeight) /
                                       static_cast<float>(s.rawWidth));
        s.screenWidth = width;
        s.screenHeight = static_cast<int32_t>(height);
        Engine::RenderSettings::SetResolution(s.screenWidth, s.screenHeight, true);
    }
    // A change of level also sets and saves the frame rate that belongs to it: 60 for
    // VeryHighQuality, 30 for the others.
    SetTargetFrameRate(QualityToFrameRate(s.current), true);
    Engine::RenderSettings::SetQualityLevel(level, true);
}

int GameQuality::TargetFrameRate() {
    Init();
    return Engine::RenderSettings::TargetFrameRate();
}

// On a PC the rate is fixed at 60, and that number, not the argument, is remembered and saved.
void GameQuality::SetTargetFrameRate(int targetFrameRate, bool saveToPrefs) {
    if (PlatformUtil::IsPC()) targetFrameRate = 60;
    Engine::RenderSettings::SetTargetFrameRate(targetFrameRate);
    S().defaultTargetRate = targetFrameRate;
    if (saveToPrefs) {
        Engine::Prefs::SetInt(TargetFrameRatePrefKey, targetFrameRate);
        Engine::Prefs::Save();
    }
}

// Returns the rate last set through SetTargetFrameRate, or 60 before the first; unlike
// TargetFrameRate it does not run Init.
int GameQuality::GetDefaultTargetRate() { return S().defaultTargetRate; }
int GameQuality::QualityToFrameRate(Q quality) { return quality == Q::VeryHighQuality ? 60 : 30; }

std::string GameQuality::UsingVariant() {
    auto config = Settings::ProjectSettings::Config<QualityConfig>();
    if (!config) return "";
    // A stored variant wins over the config's default, which serves only while nothing is stored.
    return Engine::Prefs::GetString(VariantPrefKey, config->defaultVariant);
}

void GameQuality::SetUsingVariant(const std::string& variant) {
    Engine::Prefs::SetString(VariantPrefKey, variant);
}

// Returns false and keeps the stored variant when there is no config, no map or no name for the
// current level. Quality() may run Init here, with its listeners.
bool GameQuality::ChangeVariantByQuality() {
    auto config = Settings::ProjectSettings::Config<QualityConfig>();
    if (!config || !config->VariantMap) return false;
    std::string variant;
    if (!config->VariantMap->TryGetValue(Quality(), variant)) return false;
    SetUsingVariant(variant);
    return true;
}

// Null and already registered handlers give false. The set holds plain pointers and owns nothing,
// so a handler must unregister before it is destroyed.
bool GameQuality::RegisterQualityChangeHandler(IGameQualityChangeHandler* handler) {
    return handler && S().handlers.AddUnique(handler);
}
bool GameQuality::UnregisterQualityChangeHandler(IGameQualityChangeHandler* handler) {
    return S().handlers.Remove(handler);
}

Q GameQuality::NormalizedValueToGameQuality(float normalizedValue) {
    // NaN has no place on the scale: the lowest level.
    if (std::isnan(normalizedValue)) return Q::LowQuality;
    const float scaled = std::clamp(normalizedValue, 0.0f, 1.0f) * 3.0f;
    // Halves go to the even neighbour, whatever the rounding mode in force.
    const float floor = std::floor(scaled);
    const float diff = scaled - floor;
    int level = static_cast<int>(floor);
    // Example: 0.5 scales to 1.5, and as 1 is odd it goes up to 2; a scaled 2.5 stays at 2. An
    // input of 1 scales to exactly 3, so the level cannot pass 3.
    if (diff > 0.5f || (diff == 0.5f && level % 2 == 1)) ++level;
    return static_cast<Q>(level);
}

// Levels 0 to 3 give 0, 1/3, 2/3 and 1, which NormalizedValueToGameQuality turns back into the
// same levels; numbers outside are clamped.
float GameQuality::GameQualityToNormalizedValue(Q quality) {
    return std::clamp(static_cast<float>(static_cast<int>(quality)) / 3.0f, 0.0f, 1.0f);
}

// Registered handlers and event listeners go with the state, and a reference obtained from
// QualityChanged() is invalid afterwards. Stored preferences stay.
void GameQuality::ResetForTests() { Slot().reset(); }

void QualityConfig::RegisterAssetType() {
    Settings::SettingsAssetTypes::Register("QualityConfig", [](const nlohmann::json& fields) {
        auto config = std::make_shared<QualityConfig>();
        Settings::SettingsAssetTypes::Read(fields, "defaultVariant", config->defaultVariant);
        auto map = fields.find("VariantMap");
        if (map != fields.end() && map->is_object()) {
            config->VariantMap = std::make_shared<QualityVariantMap>();
            // The stored arrays load as the dictionary's after-load step reads them: absent,
            // of another kind or of different lengths they are ignored and the map stays
            // empty; a repeated level keeps its last name. A pair that is not a level number
            // and a name is passed over on its own.
            auto keys = map->find("m_keys");
            auto values = map->find("m_values");
            if (keys != map->end() && values != map->end() && keys->is_array() && values->is_array() &&
                keys->size() == values->size()) {
                for (size_t i = 0; i < keys->size(); ++i) {
                    const auto& key = (*keys)[i];
                    const auto& value = (*values)[i];
                    if (!key.is_number_integer() || !value.is_string()) continue;
                    // Read as 64 bits and range-checked before the cast; otherwise 4294967296
                    // would be cut to 0 and pass for a real level.
                    const auto level = key.get<int64_t>();
                    if (level < std::numeric_limits<int32_t>::min() ||
                        level > std::numeric_limits<int32_t>::max())
                        continue;
                    config->VariantMap->Set(static_cast<Q>(level), value.get<std::string>());
                }
            }
        }
        return config;
    });
}

// Takes over the level in force. GameQuality::SetQuality then finds it unchanged and returns
// early, so waking a component neither saves nor notifies.
void QualitySetting::Awake() { SetQuality(GameQuality::Quality()); }

void QualitySetting::SetQuality(RenderQuality quality) {
    if (m_Quality == quality) return;
    // Stored before the call, so a handler that calls back with the same level ends at the check
    // above.
    m_Quality = quality;
    m_RenderQuality = quality;
    GameQuality::SetQuality(quality, true);
}

}  // namespace Qvn
