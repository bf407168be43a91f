#pragma once
// Tracks: how an object travels from a start point to an end point over a normalised time:
// a route curve that re-times the travel and three move curves that add an offset along
// x, y and z, optionally with random offsets per key. The registry loads the tracks of a
// list asset and hands them out by name. Bezier curves of degree one to three. Main thread.

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/Animation/AnimationCurve.hpp"
#include "engine/Math.hpp"
#include "resources/Runtime/Settings/ProjectSettings.hpp"

namespace Qvn {

class TrackInfo : public Settings::ScriptableObject {
public:
    TrackInfo();
    // TrackTime and copies of the move curves; everything else at its default.
    explicit TrackInfo(const TrackInfo& source);
    TrackInfo& operator=(const TrackInfo&) = delete;

    // The settings asset was loaded: draw the randomised copies of the move curves.
    void OnLoaded();

    static std::shared_ptr<Engine::AnimationCurve> AddRandomOffsetToKeyFrame(
        const Engine::AnimationCurve& curve, std::vector<float>& frameOffset);
    static void UpdateMoveCurveWithOffset(const Engine::AnimationCurve& curve,
                                          Engine::AnimationCurve* curveWithOffset,
                                          std::vector<float>& frameOffset);
    void UpdateXMoveCurveWithOffset() {
        UpdateMoveCurveWithOffset(*XMoveCurve, xMoveCurveWithOffset.get(), frameRandomOffsetX);
    }
    void UpdateYMoveCurveWithOffset() {
        UpdateMoveCurveWithOffset(*YMoveCurve, yMoveCurveWithOffset.get(), frameRandomOffsetY);
    }
    void UpdateZMoveCurveWithOffset() {
        UpdateMoveCurveWithOffset(*ZMoveCurve, zMoveCurveWithOffset.get(), frameRandomOffsetZ);
    }
    void UpdateMoveCurvesWithOffset();

    // A new track sharing this route curve, with randomised copies of the move curves.
    std::shared_ptr<TrackInfo> GetRandomTrack();

    Engine::Vector3 Evaluate(float timePercent) const;
    Engine::Vector3 Evaluate(float timePercent, Engine::Vector3 start, Engine::Vector3 end) const;
    Engine::Vector3 Evaluate(float timePercent, Engine::Vector3 start, Engine::Vector3 end,
                             bool randomOffset);

    std::shared_ptr<Engine::AnimationCurve> RouteCurve;
    std::shared_ptr<Engine::AnimationCurve> XMoveCurve;
    std::shared_ptr<Engine::AnimationCurve> YMoveCurve;
    std::shared_ptr<Engine::AnimationCurve> ZMoveCurve;
    bool randomOffsetX = false;
    bool randomOffsetY = false;
    bool randomOffsetZ = false;
    std::vector<float> frameRandomOffsetX;
    std::vector<float> frameRandomOffsetY;
    std::vector<float> frameRandomOffsetZ;
    std::shared_ptr<Engine::AnimationCurve> xMoveCurveWithOffset;
    std::shared_ptr<Engine::AnimationCurve> yMoveCurveWithOffset;
    std::shared_ptr<Engine::AnimationCurve> zMoveCurveWithOffset;
    float TrackTime = 1;

private:
    float Progress(float timePercent) const;
};

class TrackAssetList : public Settings::ScriptableObject {
public:
    bool Contains(std::string_view assetPath) const;
    std::string directory;
    std::vector<std::string> assets;
};

class TrackMgr {
public:
    // Loads the list at that asset path and every track it names. A list that cannot be
    // loaded leaves the registry empty and logs one error naming the path.
    static void Init(const std::string& trackAssetListPath);
    // Registers "TrackAssetList" (fields "directory", "assets") and "TrackInfo" (its public
    // fields by name; a curve is {"m_Curve": [{"time", "value", "inSlope", "outSlope"}]})
    // with the settings-asset reader; Init does it too.
    static void RegisterAssetTypes();
    static void LoadTrackResource();
    static void ReloadTrackResource() { LoadTrackResource(); }
    static void Reload() {}
    static std::shared_ptr<TrackInfo> GetTrack(std::string_view name);
    static void DeInit();
    static size_t Count() { return Tracks().size(); }

private:
    static std::unordered_map<std::string, std::shared_ptr<TrackInfo>>& Tracks();
    static inline std::shared_ptr<TrackAssetList> m_TrackAssetList;
};

class Bezier {
public:
    static Engine::Vector3 BezierCurve(Engine::Vector3 a, Engine::Vector3 b, float t);
    static Engine::Vector3 BezierCurve(Engine::Vector3 a, Engine::Vector3 b, Engine::Vector3 c, float t);
    static Engine::Vector3 BezierCurve(Engine::Vector3 a, Engine::Vector3 b, Engine::Vector3 c,
                                       Engine::Vector3 d, float t);
};

}  // namespace Qvn
