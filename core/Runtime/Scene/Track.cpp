/*
 * Moves things along curve-shaped tracks and keeps the loaded tracks by name. A TrackInfo turns a
 * time fraction into progress through its route curve, then samples three move curves at that
 * progress, optionally added to a straight line between two points. TrackMgr registers the readers
 * for its asset types, loads the asset list and fills one static map that GetTrack searches. Init
 * has to run before lookups can find anything, and DeInit empties the map. Bezier is independent
 * of the tracks.
 */
#include "core/Runtime/Scene/Track.hpp"

#include <algorithm>

#include "common/Runtime/Debug/D.hpp"
#include "engine/File/PathName.hpp"
#include "engine/SceneRandom.hpp"
#include "resources/Runtime/Asset/ResourceMgr.hpp"
#include "resources/Runtime/Settings/SettingsAssetTypes.hpp"

namespace Qvn {

using Engine::Vector3;

namespace {

// Both ends have the value 0, so an axis with this curve adds no sideways movement.
std::shared_ptr<Engine::AnimationCurve> Zero() {
    return std::make_shared<Engine::AnimationCurve>(Engine::AnimationCurve::EaseInOut(0, 0, 1, 0));
}

// Shifts each key's value by a random amount within its own offset; times and tangents stay. A key
// of value 2 with offset 0.5 lands between 1.5 and 2.5. Works on a copy of the keys, so the source
// curve is unchanged.
std::vector<Engine::Keyframe> RandomisedKeys(const Engine::AnimationCurve& curve,
                                             std::vector<float>& frameOffset) {
    std::vector<Engine::Keyframe> keys = curve.Keys();
    if (frameOffset.empty()) return keys;
    // Keys without an offset get 0 and stay put. This lengthens the caller's list; surplus entries
    // are ignored.
    if (frameOffset.size() < keys.size()) frameOffset.resize(keys.size(), 0.0f);
    for (size_t i = 0; i < keys.size(); ++i)
        keys[i].value += Engine::SceneRandom::Range(-frameOffset[i], frameOffset[i]);
    return keys;
}

}  // namespace

// Gives all four curves a value, since Progress and Evaluate dereference them unchecked. The
// defaults describe a straight, eased move.
TrackInfo::TrackInfo()
    : RouteCurve(std::make_shared<Engine::AnimationCurve>(Engine::AnimationCurve::EaseInOut(0, 0, 1, 1))),
      XMoveCurve(Zero()),
      YMoveCurve(Zero()),
      ZMoveCurve(Zero()) {}

TrackInfo::TrackInfo(const TrackInfo& source) : TrackInfo() {
    TrackTime = source.TrackTime;
    // New curve objects, so changing the keys of one track does not affect the other.
    XMoveCurve = std::make_shared<Engine::AnimationCurve>(source.XMoveCurve->Keys());
    YMoveCurve = std::make_shared<Engine::AnimationCurve>(source.YMoveCurve->Keys());
    ZMoveCurve = std::make_shared<Engine::AnimationCurve>(source.ZMoveCurve->Keys());
}

// Has to run once the curves and offsets are filled in: it creates the randomised curves, which
// the update methods only refresh and never create.
void TrackInfo::OnLoaded() {
    xMoveCurveWithOffset = AddRandomOffsetToKeyFrame(*XMoveCurve, frameRandomOffsetX);
    yMoveCurveWithOffset = AddRandomOffsetToKeyFrame(*YMoveCurve, frameRandomOffsetY);
    zMoveCurveWithOffset = AddRandomOffsetToKeyFrame(*ZMoveCurve, frameRandomOffsetZ);
}

std::shared_ptr<Engine::AnimationCurve> TrackInfo::AddRandomOffsetToKeyFrame(
    const Engine::AnimationCurve& curve, std::vector<float>& frameOffset) {
    return std::make_shared<Engine::AnimationCurve>(RandomisedKeys(curve, frameOffset));
}

// Rolls again from the plain curve, not from the last result, so offsets do not pile up over
// repeated calls. Without offsets the randomised curve already equals the one built by OnLoaded.
void TrackInfo::UpdateMoveCurveWithOffset(const Engine::AnimationCurve& curve,
                                          Engine::AnimationCurve* curveWithOffset,
                                          std::vector<float>& frameOffset) {
    if (!curveWithOffset || frameOffset.empty()) return;
    curveWithOffset->SetKeys(RandomisedKeys(curve, frameOffset));
}

void TrackInfo::UpdateMoveCurvesWithOffset() {
    UpdateXMoveCurveWithOffset();
    UpdateYMoveCurveWithOffset();
    UpdateZMoveCurveWithOffset();
}

// Bakes one roll of the offsets into the move curves of a new track, which then gives the same
// path on each plain Evaluate. The route curve is shared with this track, so changing its keys
// affects both.
std::shared_ptr<TrackInfo> TrackInfo::GetRandomTrack() {
    auto track = std::make_shared<TrackInfo>();
    track->RouteCurve = RouteCurve;
    track->XMoveCurve = AddRandomOffsetToKeyFrame(*XMoveCurve, frameRandomOffsetX);
    track->YMoveCurve = AddRandomOffsetToKeyFrame(*YMoveCurve, frameRandomOffsetY);
    track->ZMoveCurve = AddRandomOffsetToKeyFrame(*ZMoveCurve, frameRandomOffsetZ);
    track->TrackTime = TrackTime;
    return track;
}

// The input clamp keeps the time on the track; the output clamp stops a route curve that
// overshoots, so 1.3 becomes 1 and the end point is not passed.
float TrackInfo::Progress(float timePercent) const {
    return std::clamp(RouteCurve->Evaluate(std::clamp(timePercent, 0.0f, 1.0f)), 0.0f, 1.0f);
}

// The move curves are sampled at the eased progress, not at the raw time.
Vector3 TrackInfo::Evaluate(float timePercent) const {
    const float p = Progress(timePercent);
    return {XMoveCurve->Evaluate(p), YMoveCurve->Evaluate(p), ZMoveCurve->Evaluate(p)};
}

// From (0, 0, 0) to (10, 0, 0) at progress 0.5, with a Y curve value of 2 there, the result is (5,
// 2, 0).
Vector3 TrackInfo::Evaluate(float timePercent, Vector3 start, Vector3 end) const {
    const float p = Progress(timePercent);
    return start + (end - start) * p +
           Vector3{XMoveCurve->Evaluate(p), YMoveCurve->Evaluate(p), ZMoveCurve->Evaluate(p)};
}

// With randomOffset set, the curves are rolled again on each call, so the same time can give
// different points. That changes the track, which is why this overload is not const.
Vector3 TrackInfo::Evaluate(float timePercent, Vector3 start, Vector3 end, bool randomOffset) {
    if (!randomOffset) return Evaluate(timePercent, start, end);
    UpdateMoveCurvesWithOffset();
    const float p = Progress(timePercent);
    auto pick = [](bool useRandom, const std::shared_ptr<Engine::AnimationCurve>& random,
                   const std::shared_ptr<Engine::AnimationCurve>& plain) -> const Engine::AnimationCurve& {
        // Falls back to the plain curve when the axis has its flag off or OnLoaded has not built a
        // randomised one.
        return useRandom && random ? *random : *plain;
    };
    return start + (end - start) * p +
           Vector3{pick(randomOffsetX, xMoveCurveWithOffset, XMoveCurve).Evaluate(p),
                   pick(randomOffsetY, yMoveCurveWithOffset, YMoveCurve).Evaluate(p),
                   pick(randomOffsetZ, zMoveCurveWithOffset, ZMoveCurve).Evaluate(p)};
}

bool TrackAssetList::Contains(std::string_view assetPath) const {
    return std::find(assets.begin(), assets.end(), assetPath) != assets.end();
}

// One map for the whole program, created on first use, so all TrackMgr instances share their
// tracks.
std::unordered_map<std::string, std::shared_ptr<TrackInfo>>& TrackMgr::Tracks() {
    static std::unordered_map<std::string, std::shared_ptr<TrackInfo>> tracks;
    return tracks;
}

namespace {
using nlohmann::json;
using Settings::SettingsAssetTypes;

// A curve as the engine serializes it; absent keeps the default curve.
void ReadCurve(const json& fields, const char* name, std::shared_ptr<Engine::AnimationCurve>& curve) {
    auto found = fields.find(name);
    if (found == fields.end()) return;
    std::vector<Engine::Keyframe> keys;
    // A field that is present but has no m_Curve yields a curve without keys, unlike an absent
    // field, which keeps the default. An m_Curve that is not an array makes get_ref throw.
    auto list = found->find("m_Curve");
    if (list != found->end())
        for (const auto& k : list->get_ref<const json::array_t&>()) {
            Engine::Keyframe key;
            SettingsAssetTypes::Read(k, "time", key.time);
            SettingsAssetTypes::Read(k, "value", key.value);
            SettingsAssetTypes::Read(k, "inSlope", key.inTangent);
            SettingsAssetTypes::Read(k, "outSlope", key.outTangent);
            keys.push_back(key);
        }
    curve = std::make_shared<Engine::AnimationCurve>(std::move(keys));
}
}  // namespace

void TrackMgr::RegisterAssetTypes() {
    SettingsAssetTypes::Register("TrackAssetList", [](const json& fields) {
        auto list = std::make_shared<TrackAssetList>();
        SettingsAssetTypes::Read(fields, "directory", list->directory);
        SettingsAssetTypes::Read(fields, "assets", list->assets);
        return list;
    });
    SettingsAssetTypes::Register("TrackInfo", [](const json& fields) {
        auto track = std::make_shared<TrackInfo>();
        ReadCurve(fields, "RouteCurve", track->RouteCurve);
        ReadCurve(fields, "XMoveCurve", track->XMoveCurve);
        ReadCurve(fields, "YMoveCurve", track->YMoveCurve);
        ReadCurve(fields, "ZMoveCurve", track->ZMoveCurve);
        SettingsAssetTypes::Read(fields, "randomOffsetX", track->randomOffsetX);
        SettingsAssetTypes::Read(fields, "randomOffsetY", track->randomOffsetY);
        SettingsAssetTypes::Read(fields, "randomOffsetZ", track->randomOffsetZ);
        SettingsAssetTypes::Read(fields, "frameRandomOffsetX", track->frameRandomOffsetX);
        SettingsAssetTypes::Read(fields, "frameRandomOffsetY", track->frameRandomOffsetY);
        SettingsAssetTypes::Read(fields, "frameRandomOffsetZ", track->frameRandomOffsetZ);
        SettingsAssetTypes::Read(fields, "TrackTime", track->TrackTime);
        // Comes last because it combines the curves and offsets read above.
        track->OnLoaded();
        return track;
    });
}

// The types are registered before the first load so that the list and its tracks can be read. If
// the list fails to load, the error is logged and LoadTrackResource still runs, which leaves the
// map empty.
void TrackMgr::Init(const std::string& trackAssetListPath) {
    RegisterAssetTypes();
    m_TrackAssetList = std::dynamic_pointer_cast<TrackAssetList>(
        ResourceMgr::LoadResource<Settings::ScriptableObject>(trackAssetListPath));
    if (!m_TrackAssetList) D::Error("[TrackMgr] Failed to load track asset list: " + trackAssetListPath);
    LoadTrackResource();
}

// Replaces the whole map. Two assets with the same file name in different folders share a key, and
// the later one wins.
void TrackMgr::LoadTrackResource() {
    auto& tracks = Tracks();
    tracks.clear();
    if (!m_TrackAssetList || m_TrackAssetList->assets.empty()) return;
    for (const auto& path : m_TrackAssetList->assets) {
        auto track =
            std::dynamic_pointer_cast<TrackInfo>(ResourceMgr::LoadResource<Settings::ScriptableObject>(path));
        // A track that fails to load is reported and skipped; the loop goes on with the rest.
        if (auto* d = D::I())
            d->Assert(track != nullptr, "[TrackMgr] Failed to load track : " + path, "LoadTrackResource");
        // Named as the engine names an asset's object: its file name without the extension.
        if (track) tracks[Engine::FileNameWithoutExtension(track->Name())] = std::move(track);
    }
}

// Expects the bare file name without folder or extension, and answers null for an unknown one
// without adding an entry.
std::shared_ptr<TrackInfo> TrackMgr::GetTrack(std::string_view name) {
    auto& tracks = Tracks();
    auto it = tracks.find(std::string(name));
    return it == tracks.end() ? nullptr : it->second;
}

// Tracks already handed out stay alive through their shared pointers.
void TrackMgr::DeInit() {
    m_TrackAssetList.reset();
    Tracks().clear();
}

// As in the overloads below, t is not clamped: values outside 0 to 1 run past the end points.
Vector3 Bezier::BezierCurve(Vector3 a, Vector3 b, float t) { return a * (1 - t) + b * t; }

// The weights add up to 1, for example 0.25, 0.5 and 0.25 at t = 0.5; b pulls the curve without
// lying on it in general.
Vector3 Bezier::BezierCurve(Vector3 a, Vector3 b, Vector3 c, float t) {
    const float u = 1 - t;
    return a * (u * u) + b * (2 * u * t) + c * (t * t);
}

// At t = 0.5 the weights are 0.125, 0.375, 0.375 and 0.125; t = 0 gives a and t = 1 gives d.
Vector3 Bezier::BezierCurve(Vector3 a, Vector3 b, Vector3 c, Vector3 d, float t) {
    const float u = 1 - t;
    return a * (u * u * u) + b * (3 * u * u * t) + c * (3 * u * t * t) + d * (t * t * t);
}

}  // namespace Qvn
