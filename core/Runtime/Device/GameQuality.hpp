#pragma once
// The client's render quality: chosen for the device on first start, kept in the
// preferences, applied to the engine (shader level of detail, resolution, frame rate,
// engine quality level) and announced to listeners. Main thread only.
//
// Listeners are told on a snapshot: a handler removed during a notification is not called
// after its removal, one added hears the next change. A handler's exception ends the
// notification and reaches the caller of SetQuality.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>

#include "common/Runtime/Collection/SerializableDictionary.hpp"
#include "core/Runtime/UI/Component/Tween/IndexedSet.hpp"
#include "engine/Component.hpp"
#include "engine/Event.hpp"
#include "resources/Runtime/Settings/ProjectSettings.hpp"

namespace Qvn {

class IGameQualityChangeHandler;

class GameQuality {
public:
    enum class RenderQuality : int32_t {
        Undefined = -1,
        LowQuality = 0,
        MediumQuality = 1,
        HighQuality = 2,
        VeryHighQuality = 3,
    };

    struct RenderQualityComparer {
        bool operator()(RenderQuality a, RenderQuality b) const { return a == b; }
        size_t operator()(RenderQuality q) const { return static_cast<size_t>(static_cast<int32_t>(q)); }
    };

    static constexpr const char* GameQualityPrefKey = "GameQualityCacheVal";
    static constexpr const char* TargetFrameRatePrefKey = "TargetFrameRateCacheVal";
    static constexpr const char* VariantPrefKey = "CurrentQualityVariant";

    static int32_t RawScreenWidth();
    static int32_t RawScreenHeight();
    // Raised after every effective change, with (from, to).
    static Engine::Event<RenderQuality, RenderQuality>& QualityChanged();
    static uint32_t DefaultQualityCheckCode();

    // Runs Init first when it has not run.
    static RenderQuality Quality();
    static void Init();
    static RenderQuality GetDefaultQuality();
    // The member name ("LowQuality" ... "VeryHighQuality"; "Undefined" for any other value).
    static const char* QualityName(RenderQuality quality);
    // `quality` 0 to 3; another value is refused with an error line and changes nothing.
    static void SetQuality(RenderQuality quality, bool saveToPrefs = true);
    static int TargetFrameRate();
    static void SetTargetFrameRate(int targetFrameRate, bool saveToPrefs = true);
    static int GetDefaultTargetRate();
    static int QualityToFrameRate(RenderQuality quality);

    // The stored variant ("" without a QualityConfig); the setter stores without saving.
    static std::string UsingVariant();
    static void SetUsingVariant(const std::string& variant);
    static bool ChangeVariantByQuality();

    static bool RegisterQualityChangeHandler(IGameQualityChangeHandler* handler);
    static bool UnregisterQualityChangeHandler(IGameQualityChangeHandler* handler);

    static RenderQuality NormalizedValueToGameQuality(float normalizedValue);
    static float GameQualityToNormalizedValue(RenderQuality quality);

    // Last applied resolution.
    static int32_t ScreenWidth();
    static int32_t ScreenHeight();

    // Forgets everything, so the next use starts the class again (tests).
    static void ResetForTests();

private:
    static RenderQuality GetDefaultQualityEnum();
    static void ApplyQuality();
};

using RenderQuality = GameQuality::RenderQuality;

class IGameQualityChangeHandler {
public:
    virtual ~IGameQualityChangeHandler() = default;
    virtual void OnQualityChanged(RenderQuality from, RenderQuality to) = 0;
};

// Runs the handlers of `set` in order on a copy; each is skipped once `set` no longer holds it.
void NotifyQualityHandlers(const Utility::IndexedSet<IGameQualityChangeHandler*>& set, RenderQuality from,
                           RenderQuality to);

class QualityVariantMap : public SerializableDictionary<RenderQuality, std::string> {};

class QualityConfig : public Settings::QvnProjectSetting<QualityConfig> {
public:
    std::string defaultVariant;
    std::shared_ptr<QualityVariantMap> VariantMap;

    // The decoder of the settings asset in bundles: {"defaultVariant": s, "VariantMap":
    // {"m_keys": [0..3], "m_values": [s]}} (the dictionary's stored arrays). Registered when
    // GameQuality starts.
    static void RegisterAssetType();
};

// Shows the current level; applying it again changes nothing.
class QualitySetting : public Engine::Component {
public:
    RenderQuality m_RenderQuality = RenderQuality::HighQuality;
    std::optional<RenderQuality> m_Quality;

protected:
    void Awake() override;

private:
    void SetQuality(RenderQuality quality);
};

}  // namespace Qvn
