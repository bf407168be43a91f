/*
 * Turns the JSON text of a baked animation asset into a read-only BakedAnimationData, or into
 * nullptr and one error line. FromData checks the asset's class and passes the text to FromJson,
 * which parses it under a depth limit, has Parse copy it field by field, and runs Validate over
 * the result. The reading helpers throw Fault on a wrong kind, range or size, and FromJson catches
 * it, so a half-filled object never reaches a caller. MaterialInfosForClip stands apart: it picks
 * one clip's entries out of a material list.
 */
#include "vertexanim/BakedAnimationData.hpp"

#include <climits>
#include <cmath>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <type_traits>
#include <unordered_map>

#include "engine/AnimatorHash.hpp"
#include "engine/Bundle/AssetObjects.hpp"
#include "engine/Log.hpp"
#include "engine/Text/JsonDepth.hpp"

namespace VertexAnimation {
namespace {

using nlohmann::json;

// A read fault; its text goes into the one error line of the asset.
struct Fault : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Treats an explicit null like an absent field. The pointer refers into `o` and is good only as
// long as `o` is.
const json* Field(const json& o, const char* name) {
    auto it = o.find(name);
    return it == o.end() || it->is_null() ? nullptr : &*it;
}

// Leaves `out` untouched when the field is absent or null, so the defaults in the record structs
// decide what an omitted field means. A field that is present with the wrong kind is a fault,
// never a silent default.
template <class T>
void Read(const json& o, const char* name, T& out) {
    if (const json* v = Field(o, name)) {
        if constexpr (std::is_same_v<T, int32_t>) {
            // Whole numbers in range only: a cast of anything else is no number at all.
            if (v->is_number_integer()) {
                // The JSON library keeps parsed non-negative integers as unsigned and negative
                // ones as signed, so each kind gets its own range test; the -1 only fills `wide`
                // where it goes unused. For example, 2147483647 is taken, 2147483648 falls through
                // to the fault, and -5 takes the signed branch. 5.0 is stored as a floating-point
                // number and is refused as well.
                const auto wide = v->is_number_unsigned() ? -1 : v->get<int64_t>();
                if (v->is_number_unsigned() && v->get<uint64_t>() <= INT32_MAX) {
                    out = static_cast<int32_t>(v->get<uint64_t>());
                    return;
                }
                if (!v->is_number_unsigned() && wide >= INT32_MIN && wide <= INT32_MAX) {
                    out = static_cast<int32_t>(wide);
                    return;
                }
            }
            throw Fault(std::string("field ") + name + " is not a 32-bit whole number");
        }
        if constexpr (std::is_same_v<T, float>) {
            // Doubles beyond the float range would not convert.
            if (!v->is_number()) throw Fault(std::string("field ") + name + " is not a number");
            const double d = v->get<double>();
            if (std::isfinite(d) && std::fabs(d) > 3.4028234663852886e38)
                throw Fault(std::string("field ") + name + " is out of range");
            out = static_cast<float>(d);
            return;
        }
        // Strings and bools come here. The library's own exception is turned into Fault because
        // that is the type FromJson catches.
        try {
            out = v->get<T>();
        } catch (const json::exception&) {
            throw Fault(std::string("field ") + name + " has the wrong kind");
        }
    }
}

// Returns a reference into `o`, or to one static empty list when an optional field is absent, so
// callers can loop over the result without a null check. The size cap here is the large one meant
// for bone tables; lists of records are held to the smaller kMaxRecords by CheckCount.
const json& List(const json& o, const char* name, bool required) {
    static const json empty = json::array();
    const json* v = Field(o, name);
    if (!v) {
        if (required) throw Fault(std::string("field ") + name + " is missing");
        return empty;
    }
    if (!v->is_array()) throw Fault(std::string("field ") + name + " is not a list");
    if (v->size() > BakedAnimationData::kMaxBoneEntries)
        throw Fault(std::string("field ") + name + " is too long");
    return *v;
}

const json& Object(const json& v, const char* what) {
    if (!v.is_object()) throw Fault(std::string(what) + " is not an object");
    return v;
}

Engine::Vector3 Vec3(const json& v) {
    Object(v, "a vector");
    Engine::Vector3 out;
    Read(v, "x", out.x);
    Read(v, "y", out.y);
    Read(v, "z", out.z);
    return out;
}

// Starts from the identity rotation, so an object that omits components still gives a usable
// value: {} reads as (0, 0, 0, 1).
Engine::Quaternion Quat(const json& v) {
    Object(v, "a rotation");
    Engine::Quaternion out{0, 0, 0, 1};
    Read(v, "x", out.x);
    Read(v, "y", out.y);
    Read(v, "z", out.z);
    Read(v, "w", out.w);
    return out;
}

void CheckCount(const json& list, const char* name) {
    if (list.size() > BakedAnimationData::kMaxRecords) throw Fault(std::string("too many ") + name);
}

// Checks each value on its own while copying. Rules that span records, such as a state's clip
// index or the length of the bone tables, are left to Validate, so the result must not be used
// before that has passed.
BakedAnimationData Parse(const json& root) {
    Object(root, "the asset");
    BakedAnimationData d;
    Read(root, "modelName", d.modelName);
    for (const auto& v : List(root, "cpuDrivenCustomBoneTranslations", false))
        d.cpuDrivenCustomBoneTranslations.push_back(Vec3(v));
    for (const auto& v : List(root, "cpuDrivenCustomBoneRotations", false))
        d.cpuDrivenCustomBoneRotations.push_back(Quat(v));
    for (const auto& v : List(root, "cpuDrivenCustomBoneScalings", false))
        d.cpuDrivenCustomBoneScalings.push_back(Vec3(v));
    if (Field(root, "cpuDrivenCustomBoneNames")) {
        const auto& names = List(root, "cpuDrivenCustomBoneNames", true);
        CheckCount(names, "bone names");
        // Makes the optional present even for an empty list, which keeps "no names field" distinct
        // from "no names"; BoneCount answers 0 for both.
        d.cpuDrivenCustomBoneNames.emplace();
        for (const auto& n : names) {
            if (!n.is_string()) throw Fault("a bone name is not a string");
            d.cpuDrivenCustomBoneNames->push_back(n.get<std::string>());
        }
    }
    // Stored order has to be kept: MaterialInfosForClip tells which clip an entry belongs to by
    // its position alone.
    const auto& materials = List(root, "materialInfos", false);
    CheckCount(materials, "material entries");
    for (const auto& v : materials) {
        Object(v, "a material entry");
        MaterialInfo m;
        Read(v, "meshRendererName", m.meshRendererName);
        // Tested through Field first, since Vec3 would throw on a null; a missing bound keeps the
        // struct's initial value.
        if (const json* b = Field(v, "boundMin")) m.boundMin = Vec3(*b);
        if (const json* b = Field(v, "boundRange")) m.boundRange = Vec3(*b);
        Read(v, "sampleOffset", m.sampleOffset);
        Read(v, "endFrameRatio", m.endFrameRatio);
        d.materialInfos.push_back(std::move(m));
    }
    // The field must exist, but an empty list gets past this point. Validate then refuses it,
    // because at least one state is required and each state must name an existing clip.
    const auto& clips = List(root, "animationInfo", true);
    CheckCount(clips, "clips");
    for (const auto& v : clips) {
        Object(v, "a clip");
        AnimationInfo a;
        Read(v, "clipGuid", a.clipGuid);
        Read(v, "clipName", a.clipName);
        Read(v, "lengthInSeconds", a.lengthInSeconds);
        Read(v, "loop", a.loop);
        Read(v, "totalFrames", a.totalFrames);
        Read(v, "cpuDrivenAnimStartOffset", a.cpuDrivenAnimStartOffset);
        d.animationInfo.push_back(std::move(a));
    }
    const auto& states = List(root, "animationStateInfo", true);
    CheckCount(states, "states");
    for (const auto& v : states) {
        Object(v, "a state");
        AnimationStateInfo s;
        Read(v, "stateName", s.stateName);
        Read(v, "animationIndex", s.animationIndex);
        const auto& transitions = List(v, "transitions", false);
        CheckCount(transitions, "transitions");
        for (const auto& t : transitions) {
            Object(t, "a transition");
            AnimationTransitionInfo info;
            Read(t, "fromStateName", info.fromStateName);
            Read(t, "toStateName", info.toStateName);
            const auto& conditions = List(t, "conditions", false);
            CheckCount(conditions, "conditions");
            for (const auto& c : conditions) {
                Object(c, "a condition");
                AnimationTransitionConditionInfo ci;
                // Kept as the raw number: a mode outside TransitionConditionMode does not reject
                // the asset here.
                Read(c, "mode", ci.mode);
                Read(c, "parameter", ci.parameter);
                Read(c, "threshold", ci.threshold);
                info.conditions.push_back(std::move(ci));
            }
            Read(t, "hasExitTime", info.hasExitTime);
            Read(t, "fixedDuration", info.fixedDuration);
            Read(t, "exitTime", info.exitTime);
            Read(t, "transitionDuration", info.transitionDuration);
            Read(t, "transitionOffset", info.transitionOffset);
            s.transitions.push_back(std::move(info));
        }
        // As with the bone names, an absent list leaves the optional empty, while an empty list
        // gives a present one with no events.
        if (Field(v, "events")) {
            const auto& events = List(v, "events", true);
            CheckCount(events, "events");
            s.events.emplace();
            for (const auto& e : events) {
                Object(e, "an event");
                AnimationEventInfo ei;
                Read(e, "functionName", ei.functionName);
                Read(e, "stringParameter", ei.stringParameter);
                Read(e, "floatParameter", ei.floatParameter);
                Read(e, "intParameter", ei.intParameter);
                Read(e, "time", ei.time);
                s.events->push_back(std::move(ei));
            }
        }
        // Without this object the state keeps speed 1 and no active speed parameter.
        if (const json* speed = Field(v, "speedInfo")) {
            Object(*speed, "a speed");
            Read(*speed, "speed", s.speedInfo.speed);
            Read(*speed, "speedParameter", s.speedInfo.speedParameter);
            Read(*speed, "speedParameterActive", s.speedInfo.speedParameterActive);
        }
        d.animationStateInfo.push_back(std::move(s));
    }
    const auto& parameters = List(root, "parameterInfo", false);
    CheckCount(parameters, "parameters");
    for (const auto& v : parameters) {
        Object(v, "a parameter");
        AnimationParameterInfo p;
        // Read as a plain integer and then cast, with 1 (Float) when absent. The enum has a fixed
        // underlying type, so an unlisted code such as 2 survives the cast as it is and is not
        // refused here.
        int32_t type = 1;
        Read(v, "name", p.name);
        Read(v, "nameHash", p.nameHash);
        Read(v, "type", type);
        p.type = static_cast<AnimatorControllerParameterType>(type);
        Read(v, "defaultFloat", p.defaultFloat);
        Read(v, "defaultInt", p.defaultInt);
        Read(v, "defaultBool", p.defaultBool);
        d.parameterInfo.push_back(std::move(p));
    }
    return d;
}

}  // namespace

// Returns the first fault found. Once it answers "", each state's animationIndex can index
// animationInfo directly, and BoneEntryIndex stays inside all three bone tables for frames from 0
// to totalFrames - 1.
std::string BakedAnimationData::Validate() const {
    if (animationStateInfo.empty()) return "no state";
    for (const auto& clip : animationInfo) {
        if (clip.totalFrames < 1) return "clip " + clip.clipName + " has fewer than one frame";
        // A length of zero is accepted, so code that divides by the length has to allow for it.
        if (!std::isfinite(clip.lengthInSeconds) || clip.lengthInSeconds < 0)
            return "clip " + clip.clipName + " has a negative or non-finite length";
    }
    for (const auto& s : animationStateInfo) {
        if (s.animationIndex < 0 || static_cast<size_t>(s.animationIndex) >= animationInfo.size())
            return "state " + s.stateName + " names clip " + std::to_string(s.animationIndex);
    }
    // With no named bones, neither the tables nor the clips' bone offsets are checked.
    const size_t bones = BoneCount();
    if (bones > 0) {
        // The three tables share one index, so the shortest of them sets the limit.
        const size_t tables =
            std::min({cpuDrivenCustomBoneTranslations.size(), cpuDrivenCustomBoneRotations.size(),
                      cpuDrivenCustomBoneScalings.size()});
        for (const auto& clip : animationInfo) {
            if (clip.cpuDrivenAnimStartOffset < 0)
                return "clip " + clip.clipName + " has a negative bone offset";
            // 64-bit arithmetic: totalFrames and the offset are each below 2^31.
            const uint64_t need = static_cast<uint64_t>(clip.cpuDrivenAnimStartOffset) +
                                  static_cast<uint64_t>(clip.totalFrames) * bones;
            // `need` is one past the last entry the clip can read. With offset 30, 10 frames and 3
            // bones it is 30 + 10 * 3 = 60, and the last read, frame 9 bone 2, is at 30 + 27 + 2 =
            // 59, so tables of exactly 60 entries pass.
            if (need > tables) return "the bone tables are shorter than clip " + clip.clipName + " needs";
        }
    }
    return "";
}

std::shared_ptr<const BakedAnimationData> BakedAnimationData::FromJson(std::string_view text,
                                                                       std::string_view name) {
    // Logs and yields the null result in one step, so each refusal below is a single return and
    // writes one line.
    auto refuse = [&](const std::string& why) -> std::shared_ptr<const BakedAnimationData> {
        Engine::Log::Error("[VertexAnimation] Baked animation data '" + std::string(name) +
                           "' refused: " + why);
        return nullptr;
    };
    // The deepest record (a condition inside a transition inside a state) nests five deep.
    Engine::JsonRefused refused = Engine::JsonRefused::No;
    const json root = Engine::ParseOutsideJson<json>(text, 8, &refused);
    // Both refusals are handled before Parse, so `root` is read only after a successful parse.
    if (refused == Engine::JsonRefused::TooDeep) return refuse("nested too deep");
    if (refused == Engine::JsonRefused::NotJson) return refuse("not JSON");
    try {
        // Filled and validated while still local, then handed out as a pointer to const, so
        // holders can share it without one changing it for another.
        auto data = std::make_shared<BakedAnimationData>(Parse(root));
        if (auto why = data->Validate(); !why.empty()) return refuse(why);
        for (const auto& p : data->parameterInfo) {
            // Lookups by id use the stored hash; a mismatch is the baking tool's to fix.
            if (p.nameHash != Engine::AnimatorNameHash(p.name)) {
                // Only a warning: the asset still loads and keeps the stored hash, so a lookup by
                // the name's real hash may miss this parameter.
                Engine::Log::Warning("[VertexAnimation] Parameter " + p.name + " of '" + std::string(name) +
                                     "' stores nameHash " + std::to_string(p.nameHash) +
                                     ", not its name's hash");
            }
        }
        return data;
    } catch (const Fault& f) {
        return refuse(f.what());
    }
}

std::shared_ptr<const BakedAnimationData> BakedAnimationData::FromData(const Engine::DataAsset& data) {
    // Checked before parsing, so an asset of another class is reported by its class and not by
    // whichever field happens to be missing.
    if (data.TypeName() != kClassName) {
        Engine::Log::Error("[VertexAnimation] Baked animation data '" + data.Name() + "' refused: class " +
                           data.TypeName());
        return nullptr;
    }
    return FromJson(data.Json(), data.Name());
}

// Counts entries separately for each renderer, so the way renderers are interleaved does not
// matter. For names A, B, A, B, B, clip 1 gives the third and fourth entries and clip 2 only the
// fifth. A renderer with too few entries is simply absent from the result, which is empty if none
// has enough.
std::vector<MaterialInfo> MaterialInfosForClip(const std::vector<MaterialInfo>& infos, size_t clip) {
    std::vector<MaterialInfo> out;
    std::unordered_map<std::string, size_t> seen;
    for (const auto& info : infos) {
        // A name seen for the first time starts at 0. The count is compared before it is raised,
        // so it holds the number of earlier entries with this name.
        size_t& count = seen[info.meshRendererName];
        if (count == clip) out.push_back(info);
        ++count;
    }
    return out;
}

}  // namespace VertexAnimation
