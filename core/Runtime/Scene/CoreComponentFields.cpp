/*
 * Pairs the member names of the scene components with getters and setters, so that the engine's
 * field registry can read and write them by string. Each private function covers one group of
 * components, and the public entry runs them all once, after the window widgets' own registration.
 * Getters and setters also convert between what a component holds and what the registry handles:
 * wrapped references become raw pointers, a template reference becomes its asset path, and a
 * property list becomes JSON text. The class and field strings are the lookup keys, separate from
 * the C++ names, so renaming a member leaves its key as it was and editing a string changes the
 * key.
 */
#include "core/Runtime/Scene/CoreComponentFields.hpp"

#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "core/Runtime/Debug/ObjectDebugMonitor.hpp"
#include "core/Runtime/Device/GameQuality.hpp"
#include "core/Runtime/Device/QualityChangeListeners.hpp"
#include "core/Runtime/Device/UISafeArea.hpp"
#include "core/Runtime/MergeUI/MergeUIRender.hpp"
#include "core/Runtime/Scene/CameraTools.hpp"
#include "core/Runtime/Scene/EngineEventBridges.hpp"
#include "core/Runtime/Scene/SceneComponents.hpp"
#include "core/Runtime/Scene/TriggerHandler.hpp"
#include "core/Runtime/UI/Component/RichText/QvnSpriteAsset.hpp"
#include "core/Runtime/UI/Window/WindowComponentFields.hpp"
#include "engine/ComponentFields.hpp"
#include "engine/Text/JsonDepth.hpp"
#include "engine/UI/Material.hpp"
#include "engine/UI/RectTransform.hpp"

// Sprite packs are stored as data assets of their class.
template <>
struct Engine::AssetFieldType<Qvn::UI::QvnSpriteAsset> {
    // Has to agree with From, which accepts nothing but a DataAsset.
    static constexpr AssetKind kind = AssetKind::Data;
    static std::shared_ptr<const Qvn::UI::QvnSpriteAsset> From(const std::shared_ptr<AssetObject>& asset) {
        // The cast yields null both for a null asset and for an asset of another class, so From
        // answers null in either case and FromData runs only on a real DataAsset.
        auto data = std::dynamic_pointer_cast<DataAsset>(asset);
        return data ? Qvn::UI::QvnSpriteAsset::FromData(*data) : nullptr;
    }
};

namespace Qvn {

namespace {

using Engine::ComponentFields;
using Engine::SceneObject;

// The key-value pairs as one text: a JSON array of {"key", "value"} objects ("" for none).
std::string PropertiesText(const CommonProperty& c) {
    // An empty list is written as "" and not as "[]"; ReadProperties turns "" back into an empty
    // list, so the pair round-trips.
    if (c.properties.empty()) return "";
    auto list = nlohmann::json::array();
    // The nested braces build one object per property: key "hp" with value "10" ends up as
    // [{"key":"hp","value":"10"}]. Order and duplicate keys survive, because the outer container
    // is an array.
    for (const auto& p : c.properties) list.push_back({{"key", p.key}, {"value", p.value}});
    return list.dump();
}

// Parses into a local list and hands it to the component only after every entry has passed. One
// bad entry therefore returns false and leaves the component's earlier properties as they were,
// never half replaced.
bool ReadProperties(CommonProperty& c, const std::string& text) {
    std::vector<CommonProperty::Property> properties;
    if (!text.empty()) {
        // [{"key": ..., "value": ...}, ...]: two levels.
        auto list = Engine::ParseOutsideJson(text, 8);
        // A single object, even a well-formed {"key", "value"} pair, is refused: the pairs have to
        // sit in an array.
        if (!list.is_array()) return false;
        for (const auto& entry : list) {
            if (!entry.is_object()) return false;
            auto key = entry.find("key");
            auto value = entry.find("value");
            // The key is required and must be a string, while the value may be absent but not of
            // another type. So {"key":"a"} is read as "a" with an empty value, whereas
            // {"key":"a","value":1} rejects the whole text. The comparisons with end() come first
            // because the iterators must not be dereferenced there.
            if (key == entry.end() || !key->is_string() || (value != entry.end() && !value->is_string()))
                return false;
            properties.push_back(
                {key->get<std::string>(), value == entry.end() ? "" : value->get<std::string>()});
        }
    }
    // Reached with an empty list for empty text too, which clears the properties the component
    // had.
    c.properties = std::move(properties);
    return true;
}

// Definitions without a chained Value or Reference register the class under its name and declare
// no fields for it here.
void RegisterSceneComponents() {
    ComponentFields::Define<EngineEventFuncToAction>("Qvn.EngineEventFuncToAction");
    ComponentFields::Define<EngineVisibleFuncToAction>("Qvn.EngineVisibleFuncToAction");
    ComponentFields::Define<EngineAnimationEventToCallback>("Qvn.EngineAnimationEventToCallback");
    ComponentFields::Define<ActiveStateChangeNotifier>("Qvn.ActiveStateChangeNotifier");
    using TH = TriggerHandler;
    // The number is written straight into the member and does not pass through SetUseTriggerType,
    // so setting this field runs none of that method's work.
    ComponentFields::Define<TH>("Qvn.TriggerHandler")
        .Value<int>(
            "useTriggerType", [](const TH& c) { return c.useTriggerType; },
            [](TH& c, int v) { c.useTriggerType = v; });
    ComponentFields::Define<CameraView>("Qvn.CameraView");
    ComponentFields::Define<ObjectDebugMonitor>("Qvn.ObjectDebugMonitor");
    ComponentFields::Define<QvnCore::Script::Utils::Extension::CacehedParamsComponent>(
        "QvnCore.Script.Utils.Extension.CacehedParamsComponent");
    // The list travels as one string field. Its setter is the only one here that can refuse a
    // value, by returning false.
    ComponentFields::Define<CommonProperty>("Qvn.CommonProperty")
        .Value<std::string>("properties", &PropertiesText, &ReadProperties);
    using LC = Utils::LightningChain;
    // The two ends can be given as objects or as positions, and all of them are plain fields here:
    // the setters store each value without choosing between them. For start and target, Get
    // unwraps the held reference to a raw pointer and the setter assigns the pointer back.
    ComponentFields::Define<LC>("Qvn.Utils.LightningChain")
        .Value<float>(
            "detail", [](const LC& c) { return c.detail; }, [](LC& c, float v) { c.detail = v; })
        .Value<float>(
            "displacement", [](const LC& c) { return c.displacement; },
            [](LC& c, float v) { c.displacement = v; })
        .Reference<SceneObject>(
            "start", [](const LC& c) { return c.start.Get(); }, [](LC& c, SceneObject* o) { c.start = o; })
        .Reference<SceneObject>(
            "target", [](const LC& c) { return c.target.Get(); }, [](LC& c, SceneObject* o) { c.target = o; })
        .Value<Engine::Vector3>(
            "startPosition", [](const LC& c) { return c.startPosition; },
            [](LC& c, Engine::Vector3 v) { c.startPosition = v; })
        .Value<Engine::Vector3>(
            "targetPosition", [](const LC& c) { return c.targetPosition; },
            [](LC& c, Engine::Vector3 v) { c.targetPosition = v; })
        .Value<Engine::Vector3>(
            "startOffset", [](const LC& c) { return c.startOffset; },
            [](LC& c, Engine::Vector3 v) { c.startOffset = v; })
        .Value<Engine::Vector3>(
            "targetOffset", [](const LC& c) { return c.targetOffset; },
            [](LC& c, Engine::Vector3 v) { c.targetOffset = v; })
        .Value<float>(
            "yOffset", [](const LC& c) { return c.yOffset; }, [](LC& c, float v) { c.yOffset = v; });
    using MB = Framework::Script::UI::QvnMapBlock;
    ComponentFields::Define<MB>("Qvn.Framework.Script.UI.QvnMapBlock")
        .Value<bool>(
            "BlockMapClick", [](const MB& c) { return c.BlockMapClick; },
            [](MB& c, bool v) { c.BlockMapClick = v; })
        .Value<bool>(
            "BlockMapDrag", [](const MB& c) { return c.BlockMapDrag; },
            [](MB& c, bool v) { c.BlockMapDrag = v; });
    using SL = Script::Utils::SyncCanvasSortLayer;
    ComponentFields::Define<SL>("Qvn.Script.Utils.SyncCanvasSortLayer")
        .Value<int>(
            "mOfferOrder", [](const SL& c) { return c.mOfferOrder; }, [](SL& c, int v) { c.mOfferOrder = v; })
        .Value<bool>(
            "isUI", [](const SL& c) { return c.isUI; }, [](SL& c, bool v) { c.isUI = v; })
        .Reference<SceneObject>(
            "parent", [](const SL& c) { return c.parent.Get(); },
            [](SL& c, SceneObject* o) { c.parent = o; });
    using TR = TemplateReplacer;
    // The template is exposed as its asset path and not as an object reference. The setter only
    // builds an AssetRef from the path, and the getter gives "" when no template is set.
    ComponentFields::Define<TR>("Qvn.TemplateReplacer")
        .Value<std::string>(
            "template", [](const TR& c) { return c.template_ ? c.template_->assetPath : std::string(); },
            [](TR& c, const std::string& v) {
                // An empty path means no template. Without this branch template_ would hold a
                // reference with an empty path, and a test such as the getter's would take it as
                // set.
                if (v.empty())
                    c.template_.reset();
                else
                    c.template_ = ResourceManagement::AssetRef(v);
            })
        .Value<bool>(
            "loadAsync", [](const TR& c) { return c.loadAsync; }, [](TR& c, bool v) { c.loadAsync = v; })
        .Value<bool>(
            "unloadTemplate", [](const TR& c) { return c.unloadTemplate; },
            [](TR& c, bool v) { c.unloadTemplate = v; });
}

// Builds the setter for a member that is a vector of Ref. The returned lambda captures the member
// pointer by value, so it stays usable after this function returns.
template <class T, class R>
auto ListSet(std::vector<Engine::Ref<R>> T::*member) {
    // assign replaces the whole list and does not append; order, duplicates and null entries are
    // kept as they come.
    return [member](T& c, const std::vector<R*>& v) { (c.*member).assign(v.begin(), v.end()); };
}

// A quality level's object list: none until the template gives one.
template <std::optional<LOD::ObjectList> LOD::GameQualityChangeNode::*Member>
void LevelList(Engine::ComponentFields::Builder<LOD::GameQualityChangeNode>& b, std::string name) {
    using QN = LOD::GameQualityChangeNode;
    // The getter shows an unset level as an empty list, but the setter always fills the optional,
    // even from an empty vector. A level that was given no objects thus stays distinct, inside the
    // component, from one that was never given. Member is a template argument, so the lambdas need
    // no capture.
    b.ReferenceList<SceneObject>(
        std::move(name), [](const QN& c) { return (c.*Member).value_or(LOD::ObjectList{}); },
        [](QN& c, const std::vector<SceneObject*>& v) { c.*Member = LOD::ObjectList(v.begin(), v.end()); });
}

void RegisterDeviceComponents() {
    using RQ = RenderQuality;
    using QS = QualitySetting;
    ComponentFields::Define<QS>("Qvn.QualitySetting")
        .Value<RQ>(
            "m_RenderQuality", [](const QS& c) { return c.m_RenderQuality; },
            [](QS& c, RQ v) { c.m_RenderQuality = v; });
    using QN = LOD::GameQualityChangeNode;
    // The builder is kept in a variable because LevelList takes it by reference; the remaining
    // fields are then chained onto the same builder.
    auto node = ComponentFields::Define<QN>("Qvn.LOD.GameQualityChangeNode");
    LevelList<&QN::m_LayerLow>(node, "m_LayerLow");
    LevelList<&QN::m_LayerMedium>(node, "m_LayerMedium");
    LevelList<&QN::m_LayerHigh>(node, "m_LayerHigh");
    node.Value<bool>(
            "m_CloseScritp", [](const QN& c) { return c.m_CloseScritp; },
            [](QN& c, bool v) { c.m_CloseScritp = v; })
        .Value<bool>(
            "m_EnableQualityRedirect", [](const QN& c) { return c.m_EnableQualityRedirect; },
            [](QN& c, bool v) { c.m_EnableQualityRedirect = v; });
    using QA = GameQualityActiveComp;
    // A pointer to member serves as the getter for m_Behaviours, and ListSet supplies the matching
    // setter.
    ComponentFields::Define<QA>("Qvn.GameQualityActiveComp")
        .Value<RQ>(
            "m_RenderQuality", [](const QA& c) { return c.m_RenderQuality; },
            [](QA& c, RQ v) { c.m_RenderQuality = v; })
        .ReferenceList<Engine::Component>("m_Behaviours", &QA::m_Behaviours, ListSet(&QA::m_Behaviours));
    using SA = UISafeArea;
    // Panel is handed over as it is, without the Get that unwraps rectTest in the definition
    // below.
    ComponentFields::Define<SA>("Qvn.UISafeArea")
        .Reference<Engine::RectTransform>(
            "Panel", [](const SA& c) { return c.Panel; },
            [](SA& c, Engine::RectTransform* r) { c.Panel = r; })
        .Value<Engine::Rect>(
            "LastSafeArea", [](const SA& c) { return c.LastSafeArea; },
            [](SA& c, Engine::Rect v) { c.LastSafeArea = v; })
        .Value<bool>(
            "ConformX", [](const SA& c) { return c.ConformX; }, [](SA& c, bool v) { c.ConformX = v; })
        .Value<bool>(
            "ConformY", [](const SA& c) { return c.ConformY; }, [](SA& c, bool v) { c.ConformY = v; })
        .Value<bool>(
            "MirrorX", [](const SA& c) { return c.MirrorX; }, [](SA& c, bool v) { c.MirrorX = v; })
        .Value<bool>(
            "MirrorY", [](const SA& c) { return c.MirrorY; }, [](SA& c, bool v) { c.MirrorY = v; })
        .ReferenceList<UI::UISafeAreaEventHandler>("m_SafeAreaEventHandlers", &SA::m_SafeAreaEventHandlers,
                                                   ListSet(&SA::m_SafeAreaEventHandlers));
    using SH = UISafeAreaChooseHorde;
    // The second template argument names UISafeArea, whose fields are declared just above; only
    // the additional rectTest is listed here.
    ComponentFields::Define<SH, UISafeArea>("Qvn.UISafeAreaChooseHorde")
        .Reference<Engine::RectTransform>(
            "rectTest", [](const SH& c) { return c.rectTest.Get(); },
            [](SH& c, Engine::RectTransform* r) { c.rectTest = r; });
}

// The material setter moves the shared pointer in, so the component shares ownership of the
// material. Graphics is replaced as a whole, as ListSet does for the Ref lists.
void RegisterMergeUI() {
    using MR = MergeUI::MergeUIRender;
    ComponentFields::Define<MR>("Qvn.MergeUI.MergeUIRender")
        .Value<int>(
            "CustomSortingOrder", [](const MR& c) { return c.CustomSortingOrder; },
            [](MR& c, int v) { c.CustomSortingOrder = v; })
        .Asset<Engine::Material>(
            "m_material", [](const MR& c) { return c.m_material; },
            [](MR& c, std::shared_ptr<Engine::Material> m) { c.m_material = std::move(m); })
        .ReferenceList<Engine::Graphic>(
            "Graphics", [](const MR& c) { return c.Graphics; },
            [](MR& c, const std::vector<Engine::Graphic*>& v) { c.Graphics.assign(v.begin(), v.end()); });
}

// MQvnSpriteAsset is an asset field of the type that the AssetFieldType specialization at the top
// converts from a data asset. The text manager then refers to sprite graphics as components, not
// to their packs.
void RegisterSpritePack() {
    using SG = UI::QvnSpriteGraphic;
    ComponentFields::Define<SG, Engine::MaskableGraphic>("Qvn.UI.QvnSpriteGraphic")
        .Asset<UI::QvnSpriteAsset>(
            "MQvnSpriteAsset", [](const SG& c) { return c.MQvnSpriteAsset; },
            [](SG& c, std::shared_ptr<UI::QvnSpriteAsset> pack) { c.MQvnSpriteAsset = std::move(pack); });
    using TM = UI::QvnTextManager;
    ComponentFields::Define<TM>("Qvn.UI.QvnTextManager")
        .ReferenceList<UI::QvnSpriteGraphic>("m_spriteGraphics", &TM::m_spriteGraphics,
                                             ListSet(&TM::m_spriteGraphics));
}

}  // namespace

void RegisterCoreComponentFields() {
    // Later calls return without registering again, and a call that overlaps the first waits for
    // it to finish. If a step throws, the flag stays unset and the next call starts over from the
    // window widgets.
    static std::once_flag once;
    std::call_once(once, [] {
        UI::RegisterWindowComponentFields();
        RegisterSceneComponents();
        RegisterDeviceComponents();
        RegisterSpritePack();
        RegisterMergeUI();
    });
}

}  // namespace Qvn
