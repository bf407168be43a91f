/*
 * Loads and warms the shader collections of a named group, once per group until a quality change
 * makes it necessary again. WarmUp first makes sure the settings decoder and the quality
 * subscription exist, then checks the set of warmed names, and only then reads the settings. Two
 * static sets carry the result between calls: groups already warmed, and groups whose entries
 * differ in level. A quality change only forgets the warmed groups found in both sets; the warming
 * itself waits for the next WarmUp call.
 */
#include "core/Runtime/Device/ShaderVariantMgr.hpp"

#include <limits>

#include "common/Runtime/Collection/ListPool.hpp"
#include "common/Runtime/Debug/D.hpp"
#include "engine/Bundle/AssetObjects.hpp"
#include "engine/ShaderVariants.hpp"
#include "engine/Text/Format.hpp"
#include "resources/Runtime/Asset/ResourceMgr.hpp"
#include "resources/Runtime/Settings/SettingsAssetTypes.hpp"

namespace Qvn::ResourceManagement {
namespace {

// multiQuality outlives a quality change, because a group's mix of levels does not depend on the
// device's current one.
struct State {
    std::set<std::string> warmedUp, multiQuality;
    bool initialized = false;
    Engine::EventHandle subscription = 0;
};

State& S() {
    static State state;
    return state;
}

}  // namespace

void ShaderVariantMgr::WarmUp(const std::string& groupName) {
    Prepare();
    // A group that is unknown, empty or switched off in the settings is not recorded as warmed, so
    // a later call looks it up again.
    if (!IsWarmedUp(groupName)) WarmUpInternal(groupName, GameQuality::Quality());
}

void ShaderVariantMgr::Prepare() {
    auto& s = S();
    if (s.initialized) return;
    // Settings may come from a bundle: their decoder is known before the first lookup.
    RegisterAssetTypes();
    s.subscription = GameQuality::QualityChanged().Add(
        [](RenderQuality from, RenderQuality to) { ShaderVariantMgr::OnQualityChanged(from, to); });
    // Set last, so an exception in the steps above lets the next call try again.
    s.initialized = true;
}

void ShaderVariantMgr::WarmUpInternal(const std::string& groupName, RenderQuality quality) {
    auto config = Settings::ProjectSettings::Config<ShaderVariantWarmUpConfig>();
    if (!config || !config->enable) return;
    const ShaderVariantGroup* group = nullptr;
    // The first group with the name wins; later duplicates are not reached.
    for (const auto& g : config->Groups) {
        if (g.GroupName == groupName) {
            group = &g;
            break;
        }
    }
    if (!group || !group->ShaderVariants || group->ShaderVariants->empty()) return;
    // The settings object may be replaced by what the loads below do: keep it alive.
    const auto keep = config;
    for (const auto& entry : *group->ShaderVariants) {
        // Entry levels are minimums: a device at MediumQuality warms the low and medium entries
        // and passes over the high ones.
        if (entry.Quality > quality) continue;
        const auto watch = Engine::Stopwatch::StartNew();
        auto data = ResourceMgr::LoadResource<Engine::DataAsset>(entry.Variant.assetPath);
        if (!data) continue;
        auto collection = Engine::ShaderVariantCollection::FromData(*data);
        if (!collection) continue;
        collection->WarmUp();
        if (auto* d = D::I()) {
            d->Log(Engine::Format("Warm up {0} takes {1} ms.", entry.Variant.assetPath,
                                  watch.ElapsedMilliseconds()),
                   "WarmUpInternal");
        }
    }
    MarkMultiQualityGroup(*group);
    // Recorded even if some collections did not load, so those are not tried again on each call.
    AddWarmedUp(groupName);
}

// Compares the entries with the first one: levels low, low, high differ at index 2 and mark the
// group. A group with fewer than two entries cannot differ.
void ShaderVariantMgr::MarkMultiQualityGroup(const ShaderVariantGroup& group) {
    if (!group.ShaderVariants || group.ShaderVariants->size() < 2 || IsMultiQuality(group.GroupName)) return;
    const auto& variants = *group.ShaderVariants;
    for (size_t i = 1; i < variants.size(); ++i) {
        if (variants[i].Quality != variants[0].Quality) {
            S().multiQuality.insert(group.GroupName);
            return;
        }
    }
}

bool ShaderVariantMgr::IsWarmedUp(const std::string& groupName) { return S().warmedUp.contains(groupName); }
bool ShaderVariantMgr::IsMultiQuality(const std::string& groupName) {
    return S().multiQuality.contains(groupName);
}
void ShaderVariantMgr::AddWarmedUp(const std::string& groupName) { S().warmedUp.insert(groupName); }
void ShaderVariantMgr::RemoveWarmedUp(const std::string& groupName) { S().warmedUp.erase(groupName); }

// A group with low and high entries that was warmed at low is forgotten when the level becomes
// high, so its next WarmUp includes the high entry. Groups of a single level stay recorded.
void ShaderVariantMgr::OnQualityChanged(RenderQuality, RenderQuality) {
    auto names = Utility::ListPool<std::string>::Get();
    names->clear();
    // Names are gathered first because erasing from the set inside this loop would invalidate its
    // iterator.
    for (const auto& name : S().warmedUp)
        if (IsMultiQuality(name)) names->push_back(name);
    for (const auto& name : *names) RemoveWarmedUp(name);
    names->clear();
    Utility::ListPool<std::string>::Release(std::move(names));
}

void ShaderVariantMgr::RegisterAssetTypes() {
    Settings::SettingsAssetTypes::Register("ShaderVariantWarmUpConfig", [](const nlohmann::json& fields) {
        auto config = std::make_shared<ShaderVariantWarmUpConfig>();
        Settings::SettingsAssetTypes::Read(fields, "enable", config->enable);
        // Entry by entry: a group or a variant of the wrong kind is passed over alone, and a
        // level is kept as stored (below LowQuality it is always warmed, above
        // VeryHighQuality never).
        auto groups = fields.find("Groups");
        if (groups != fields.end() && groups->is_array()) {
            for (const auto& g : *groups) {
                if (!g.is_object()) continue;
                ShaderVariantGroup group;
                // A group without a string name is still kept, under an empty name.
                if (auto name = g.find("GroupName"); name != g.end() && name->is_string())
                    group.GroupName = name->get<std::string>();
                auto variants = g.find("ShaderVariants");
                if (variants != g.end() && variants->is_array()) {
                    // An array, even an empty one, engages the optional; a missing or different
                    // value leaves it unset. WarmUpInternal treats both as nothing to do.
                    group.ShaderVariants.emplace();
                    for (const auto& v : *variants) {
                        if (!v.is_object()) continue;
                        ShaderVariant variant;
                        if (auto quality = v.find("Quality"); quality != v.end()) {
                            // A level stored as text, a boolean or 1.5 drops just this variant,
                            // while an absent level counts as LowQuality below.
                            if (!quality->is_number_integer()) continue;
                            const auto level = quality->get<int64_t>();
                            // Checked before the cast so that a value such as 4294967296 is passed
                            // over, not narrowed into some other level.
                            if (level < std::numeric_limits<int32_t>::min() ||
                                level > std::numeric_limits<int32_t>::max())
                                continue;
                            variant.Quality = static_cast<RenderQuality>(level);
                        } else {
                            variant.Quality = RenderQuality::LowQuality;
                        }
                        if (auto ref = v.find("Variant"); ref != v.end() && ref->is_object()) {
                            if (auto path = ref->find("assetPath"); path != ref->end() && path->is_string())
                                variant.Variant.assetPath = path->get<std::string>();
                        }
                        group.ShaderVariants->push_back(std::move(variant));
                    }
                }
                config->Groups.push_back(std::move(group));
            }
        }
        return config;
    });
}

void ShaderVariantMgr::ResetForTests() {
    // Removed while the handle is still known; resetting the state first would lose it and leave
    // the old handler subscribed beside the one Prepare adds next.
    GameQuality::QualityChanged().Remove(S().subscription);
    S() = State{};
}

}  // namespace Qvn::ResourceManagement
