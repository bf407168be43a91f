// What content shipped in a bundle needs from the production start-up alone: the boot
// component wakes (which starts the app shell), and then every settings asset class decodes
// from the bundle, every component type a template names is known with its fields and
// survives a template load, windows hide and pop through the routine runner, and the
// message box's reminders are ready. Nothing is registered by the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Runtime/Device/ShaderVariantMgr.hpp"
#include "core/Runtime/Device/Wwise/SDKWwiseMgr.hpp"
#include "core/Runtime/UI/Component/RichText/QvnSpriteAsset.hpp"
#include "core/Runtime/UI/Window/UIMsgBox.hpp"
#include "core/Runtime/UI/Window/WndMgr.hpp"
#include "engine/ComponentFields.hpp"
#include "engine/Text/Format.hpp"
#include "infrastructure/App/AppInfos.hpp"
#include "infrastructure/App/GameApp.hpp"
#include "infrastructure/Boot/GameBootConfig.hpp"
#include "infrastructure/Boot/UI/LogoBackground.hpp"
#include "infrastructure/GM/PavorGMAPISettings.hpp"
#include "infrastructure/GameState/GSHotfix.hpp"
#include "infrastructure/GameState/GameStateManager.hpp"
#include "infrastructure/HotFix/HotUpdateConfig.hpp"
#include "infrastructure/HotFix/PatchSettings.hpp"
#include "infrastructure/boot/BootWorld.hpp"
#include "resources/Runtime/Settings/ProjectSettings.hpp"
#include "resources/Runtime/Settings/ResourceSettings.hpp"
#include "sdkhost/Analytics/SLSConfig.hpp"
#include "sdkhost/SDK/SDKHandler.hpp"
#include "vertexanim/CustomAnimator.hpp"

namespace {

using namespace QvnBootTest;
using Qvn::GameApp;
using Qvn::GameBoot;
using Qvn::Settings::ProjectSettings;

// Builds one bundle description as JSON text and runs the start-up against it. The settings
// assets, the prefab of placed components and the window prefabs are all joined into
// StartupContentJson, which the suite set-up hands to the boot suite once. The component table is
// read twice, first to write the prefab and then to check the loaded copy, so both passes have to
// walk it in the same order. Each test calls StartUp first and then reads content through the
// production classes. TearDown takes the app shell down again, so that the next test starts from
// none.
std::string SettingsAsset(const std::string& name, const std::string& fields) {
    return R"({"path": "Assets/Qvn Settings/Resources/)" + name + R"(.asset", "type": "data", "class": ")" +
           name + R"(", "json": )" + fields + "}";
}

// One child per component type, each with one field set (or none for the markers).
struct Placed {
    const char* type;
    // Null for a marker component. Its value is null as well, so test this pointer before either
    // text is used.
    const char* field;
    // The field's text as a template stores it. "$self" in it stands for the child that carries
    // the component and has to pass through WithSelf before use.
    const char* value;
};
// A row's position names its child: row 0 is C0 and row 25, the LogoBackground, is C25. A type may
// have several rows, each with its own child, as Qvn.GameQualityActiveComp has at C6 and C37 for
// two different fields.
const std::vector<Placed>& PlacedComponents() {
    // Built on the first call and kept for the process, so the returned reference and the pointers
    // to literals in it stay valid.
    static const std::vector<Placed> list = {
        {"Qvn.InputMappingProviderBehaviour", nullptr, nullptr},
        {"HotFix.CallbackBridge", "targetClass", "Game.Bridge"},
        {"Qvn.AttachCustomInput", nullptr, nullptr},
        {"Qvn.GameActionRunnerOwner", nullptr, nullptr},
        {"AkGameObj", nullptr, nullptr},
        {"Qvn.LOD.GameQualityChangeNode", "m_EnableQualityRedirect", "true"},
        {"Qvn.GameQualityActiveComp", "m_RenderQuality", "2"},
        {"Qvn.QualitySetting", "m_RenderQuality", "1"},
        {"Qvn.UISafeArea", "ConformX", "false"},
        {"VertexAnimation.AnimatorWrapper", "useCustomAnimator", "false"},
        {"VertexAnimation.RendererTag", nullptr, nullptr},
        {"Qvn.EngineEventFuncToAction", nullptr, nullptr},
        {"Qvn.EngineVisibleFuncToAction", nullptr, nullptr},
        {"Qvn.EngineAnimationEventToCallback", nullptr, nullptr},
        {"Qvn.ActiveStateChangeNotifier", nullptr, nullptr},
        {"Qvn.TriggerHandler", "useTriggerType", "2"},
        {"Qvn.CameraView", nullptr, nullptr},
        {"Qvn.TemplateReplacer", "loadAsync", "true"},
        {"Qvn.Script.Utils.SyncCanvasSortLayer", "mOfferOrder", "5"},
        {"Qvn.CommonProperty", "properties", R"([{"key":"k","value":"v"}])"},
        {"Qvn.Utils.LightningChain", "displacement", "3.5"},
        {"Qvn.Framework.Script.UI.QvnMapBlock", "BlockMapDrag", "false"},
        {"Qvn.ObjectDebugMonitor", nullptr, nullptr},
        {"Qvn.UI.QvnSpriteGraphic", nullptr, nullptr},
        {"Qvn.UI.QvnTextManager", nullptr, nullptr},
        {"Qvn.UI.LogoBackground", "m_DomesticActiveObjects", R"(["$self"])"},
        {"Engine.VerticalLayoutGroup", "m_Spacing", "4"},
        {"Engine.InputFieldCaret", nullptr, nullptr},
        {"Qvn.UI.BtnDropDown", "mIsHiden", "false"},
        {"Qvn.UI.BtnGiftController", nullptr, nullptr},
        {"Qvn.UI.ChatViewAdaptMobileKeyBoard", nullptr, nullptr},
        {"Qvn.ColorInferer", "onSelectColor", "1,0.5,0,1"},
        {"Qvn.ContentSlider", "m_SlideFrame", "12"},
        {"Qvn.UI.CoordinateDecorator", "autoBind", "false"},
        {"UI.DoubleClickEventTrigger", "durationThreshold", "0.4"},
        // Reference lists: the entry is the child itself ("$self", its path from the root in
        // the template and "" from the child).
        {"Qvn.UI.DropDownList", "btnDropDowns", R"(["$self"])"},
        {"Qvn.LOD.GameQualityChangeNode", "m_LayerLow", R"(["$self"])"},
        {"Qvn.GameQualityActiveComp", "m_Behaviours", R"(["$self:Qvn.GameQualityActiveComp"])"},
        {"Qvn.EventTriggerListener", "clickThrough", "true"},
        {"Qvn.EventTriggerListenerWithoutDrag", nullptr, nullptr},
        {"Qvn.UI.FocusScrollRect", nullptr, nullptr},
        {"Qvn.UI.LoopItemShrink", "shrinkDuration", "0.5"},
        {"Qvn.MergeUI.MergeUIRender", "CustomSortingOrder", "3"},
        // Asset fields: the asset's path, resolved through the resource system at build.
        {"Qvn.MergeUI.MergeUIRender", "m_material", "Assets/Test/Merge.mat"},
        {"UI.StatefulImage", "m_NormalSprite", "Assets/Test/Normal.png"},
        {"VertexAnimation.AnimatorWrapper", "mAnimationData", "Assets/Test/Hero.asset"},
        {"Qvn.UI.QvnSpriteGraphic", "MQvnSpriteAsset", "Assets/Test/Emoji.asset"},
        {"Qvn.UI.MeshTextLocalization", "m_LanguageIndex", "2"},
        {"UI.ParticleSystemTimePass", nullptr, nullptr},
        {"Qvn.UI.PolygonResponseCollider", "UVPoints", "0,0;1,0;0,1"},
        {"Qvn.UI.QvnContainerItem", nullptr, nullptr},
        {"Qvn.UI.QvnCoordinate", "m_XCut", "4"},
        {"Qvn.UI.QvnDropdown", nullptr, nullptr},
        {"Qvn.UI.QvnDropdownTemple", nullptr, nullptr},
        {"Qvn.UI.QvnInputFieldScaler", "fontSize", "40"},
        {"Qvn.UI.QvnLineGraph", "m_LogicPosList", "1,2;3,4"},
        {"Qvn.UI.QvnLoopListViewItem", "ItemPrefabName", "Row"},
        {"Qvn.UI.QvnMeshText", nullptr, nullptr},
        {"Qvn.UI.QvnMeshTextUI", nullptr, nullptr},
        {"Qvn.UI.QvnRectMask2D", nullptr, nullptr},
        {"Qvn.UI.QvnScrollBar", nullptr, nullptr},
        {"Qvn.UI.QvnSpriteRawImage", "_texture", "Assets/Tex/a.png"},
        {"Qvn.UI.QvnToggleExpand", nullptr, nullptr},
        {"Qvn.UI.QvnTouchKeyBoard", "m_ChangRectSize", "true"},
        {"Qvn.UI.QvnVideoPlayer", nullptr, nullptr},
        {"RadarChart", "values", "0.5;1;0.25"},
        {"Qvn.UI.RectTransformScaler", "matchWidthOrHeight", "0.5"},
        {"Qvn.UI.RectTransformScaleParent", "m_Flag", "true"},
        {"Qvn.RollPlate", "Buttons", R"(["$self"])"},
        {"Qvn.UI.ScrollViewPro", "m_radius", "250"},
        {"Qvn.UI.ScrollViewProItem", "colorControlList", R"(["$self"])"},
        {"Qvn.UI.ScrollViewProDragItem", nullptr, nullptr},
        {"Qvn.SlideEventTrigger", "slideRatioThreshold", "0.3"},
        {"Qvn.UI.UIAudio", "clickAudioEvent", "Play_click"},
        {"Qvn.UI.UICapture", nullptr, nullptr},
        {"Qvn.UI.UIFixOldPrefabNestedCanvas", "_needUpdate", "true"},
        {"Qvn.UI.UISafeAreaEventHandler", nullptr, nullptr},
        {"Qvn.UI.UISkewImage", "OffsetLeftTop", "1,2,0"},
        {"Qvn.UI.UiParticlePost", "StrengthY", "0.5"},
    };
    return list;
}

// Gives a table value its two forms. For row 25, ["$self"] becomes ["C25"] with the path from the
// prefab's root, and [""] with the empty path that the read-back uses.
std::string WithSelf(std::string text, const std::string& path) {
    // The search starts again from the front after each replacement and ends only when no "$self"
    // is left, so the path itself must not contain that text. The 5 in the replacement is the
    // length of "$self".
    for (auto at = text.find("$self"); at != std::string::npos; at = text.find("$self"))
        text.replace(at, 5, path);
    return text;
}

// Turns the table into the template of Placed.prefab: an inactive root with one child per row,
// each holding exactly one listed component.
std::string ComponentsTemplate() {
    nlohmann::json children = nlohmann::json::array();
    int i = 0;
    for (const auto& p : PlacedComponents()) {
        nlohmann::json component = {{"type", p.type}};
        const std::string name = "C" + std::to_string(i++);
        // A marker gets no "fields" key at all. For the others the double braces make an object
        // with one entry, such as {"m_Spacing": "4"}; the value stays text even where it looks
        // like a number or a list.
        if (p.field) component["fields"] = {{p.field, WithSelf(p.value, name)}};
        // The inner braces around the component make a one-element array, which is the form a
        // template's component list has.
        children.push_back({{"name", name}, {"components", {component}}});
    }
    // The root is stored inactive. The test reads the loaded copy in that state and does not
    // activate it.
    return nlohmann::json({{"name", "Placed"}, {"active", false}, {"children", children}}).dump();
}

// The least a window prefab has here: a rect, a canvas and a canvas group under the given name.
// The name is pasted in without escaping, so it must be plain text.
std::string WindowTemplate(const char* name) {
    return std::string(R"({"name": ")") + name +
           R"(", "components": [{"type": "Engine.RectTransform"}, {"type": "Engine.Canvas"},
              {"type": "Engine.CanvasGroup"}]})";
}

// Joins the asset entries by hand. The helpers return an entry without a comma, so every new asset
// needs its own separator or the whole text stops being valid JSON.
std::string StartupContentJson() {
    // In the warm-up config a bare 3 stands among the shader variants and a bare 7 among the
    // groups. The settings test still expects the first group's name, so decoding has to cope with
    // list entries that are not objects. Normal.png is used twice, as a sprite of its own and as
    // the texture source of Emoji.asset. The background's reference list is [""], the empty path
    // that means the prefab's own root object.
    const std::string assets =
        SettingsAsset("HotUpdateConfig", R"({"BundlePath": "Assets/Shipped/"})") + "," +
        SettingsAsset("ResourceSettings",
                      R"({"projectName": "shipped", "variants": ["hd"], "instantiateTime": 4.5})") +
        "," + SettingsAsset("GameBootConfig", R"({"InstalledAssemblyGroups": ["shipped"]})") + "," +
        SettingsAsset("PatchSettingData", R"({"AssetBundleName": "shipped-patch"})") + "," +
        SettingsAsset("SLSConfig",
                      R"({"enabled": true, "projectName": "shipped", "serviceAddr": "sls.example"})") +
        "," + SettingsAsset("PavorGMAPISettings", R"({"hosts": {"dev": "https://gm.example/dev"}})") + "," +
        SettingsAsset("WwiseSettings", R"({"audioRootPath": "Assets/Audio/Shipped"})") + "," +
        SettingsAsset(
            "ShaderVariantWarmUpConfig",
            R"({"enable": true, "Groups": [{"GroupName": "shipped", "ShaderVariants": [{"Quality": -1}, 3]}, 7]})") +
        R"(, {"path": "Assets/Test/Merge.mat", "type": "material", "shader": "UI/Default"},
           {"path": "Assets/Test/Normal.png", "type": "sprite", "width": 2, "height": 2,
            "fill": [255, 255, 255, 255], "rect": [0, 0, 2, 2]},
           {"path": "Assets/Test/Hero.asset", "type": "data", "class": "BakedAnimationData", "json":
            {"modelName": "Hero", "animationInfo": [{"clipGuid": "g0", "clipName": "idle",
              "lengthInSeconds": 1.0, "loop": true, "totalFrames": 1, "cpuDrivenAnimStartOffset": 0}],
             "animationStateInfo": [{"stateName": "Idle", "animationIndex": 0, "transitions": [],
              "speedInfo": {}}]}},
           {"path": "Assets/Test/Emoji.asset", "type": "data", "class": "QvnSpriteAsset", "json":
            {"id": 0, "texSource": "Assets/Test/Normal.png", "listSpriteGroup": [{"Tag": "1F600",
              "ListSpriteInfor": [{"Name": "1F600", "Uv": [{"x": 0, "y": 0}, {"x": 0, "y": 1},
               {"x": 1, "y": 1}, {"x": 1, "y": 0}]}]}]}})"
        R"(, {"path": "Assets/Test/Placed.prefab", "type": "prefab", "template": )" +
        ComponentsTemplate() +
        R"(}, {"path": "Assets/K5/Res/Loading/Prefab/Background.prefab", "type": "prefab", "template":
              {"name": "Background", "components": [{"type": "Qvn.UI.LogoBackground",
               "fields": {"m_DomesticActiveObjects": "[\"\"]"}}]}},
           {"path": "Assets/K5/Res/UI/Prefab/Windows/A.prefab", "type": "prefab", "template": )" +
        WindowTemplate("A") + R"(},
           {"path": "Assets/K5/Res/UI/Prefab/Windows/B.prefab", "type": "prefab", "template": )" +
        WindowTemplate("B") + "}";
    // Wraps the entries in one source with one bundle, both marked as part of the package. The
    // closing brackets end, in turn, the assets, the bundle, the bundle list, the source, the
    // source list and the document.
    return R"({"platform": "android", "sources": [
  {"name": "base", "version": "1", "updateType": 2, "autoLoad": true, "inPackage": true, "bundles": [
    {"name": "base.ab", "inPack": true, "assets": [)" +
           assets + "]}]}]}";
}

// The asset path is the short form, while the bundle ships the prefab as
// Assets/K5/Res/UI/Prefab/Windows/A.prefab. The folder and the extension are added on the way, so
// renaming one side means renaming the other.
struct WindowA : Qvn::UI::UIBase {
    WindowA() { PopPanelType(Qvn::UI::EPopPanelType::PopupNoMask); }
    std::string assetPath() const override { return "Windows/A"; }
    void OnLoad() override {}
};
// Differs from WindowA only in its type and prefab, which gives the window manager two separate
// windows to stack.
struct WindowB : Qvn::UI::UIBase {
    WindowB() { PopPanelType(Qvn::UI::EPopPanelType::PopupNoMask); }
    std::string assetPath() const override { return "Windows/B"; }
    void OnLoad() override {}
};

// The bundle and its boot suite are shared by the tests of the class, while the app shell is built
// by StartUp and removed by TearDown for each of them.
class StartupContentTest : public BootWorld {
protected:
    static void SetUpTestSuite() {
        // A plain pointer owned by the suite: created before the first test and deleted after the
        // last one. The tests in between must not free it.
        s_suite = new QvnBootTest::BootSuite();
        s_suite->Start("startupcontent", StartupContentJson());
    }
    static void TearDownTestSuite() {
        delete s_suite;
        // Cleared so that no later code finds a pointer to the deleted suite.
        s_suite = nullptr;
    }

    void TearDown() override {
        // The windows go first, while the boot object and the app shell they were shown under
        // still exist.
        Qvn::UI::WndMgr::ResetForTests();
        // A test that failed early in StartUp leaves this pointer null. Otherwise the object is
        // destroyed explicitly before the reference is dropped, as releasing the pointer alone is
        // not the engine's destruction.
        if (m_live) Engine::DestroyImmediate(m_live.get());
        m_live.reset();
        // DeInit works on a running shell, so it is called only if the start-up got that far. The
        // static resets below then clear what outlives the instance.
        if (GameApp::Initialized()) GameApp::I()->DeInit();
        GameApp::ResetForTests();
        Qvn::GameState::GameStateManager::ResetForTests();
        Qvn::GameState::GSHotfix::ResetForTests();
        Qvn::SDKHandler::ResetForTests();
        Qvn::AppInfos::ResetForTests();
        // The base fixture comes last, after everything that was started on top of it is gone.
        BootWorld::TearDown();
    }

    // The first scene's boot component, woken as the engine wakes it, until its creation
    // set-up (which starts the app shell) has run.
    void StartUp() {
        // The installation's facts, as a phone's package gives them.
        auto app = Engine::Application::Current();
        // Starts from a copy of the current values and changes only the identifier, so the rest of
        // the application's facts stay as they were.
        app.identifier = "com.qvn.j4client";
        // Apply reports a failure through its result, which is why a false result is the good one;
        // the client keys below follow the same pattern.
        ASSERT_FALSE(Engine::Application::Apply(app));
        ASSERT_FALSE(Qvn::AppInfos::SetClientKeys({{"j4",
                                                    {{Qvn::EnvironmentType::Beta, kClientKey},
                                                     {Qvn::EnvironmentType::Dev, kClientKey},
                                                     {Qvn::EnvironmentType::Gold, kClientKey}}}})
                         .has_value());
        m_live = Engine::SceneObject::Create("GameBoot");
        // The object is inactive while the component is added. The load type is therefore set
        // before SetActive(true) wakes the boot, which would otherwise start with a different one.
        m_live->SetActive(false);
        m_live->AddComponent<GameBoot>()->SetLoadType(Qvn::AssetType::LocalBundle);
        m_live->SetActive(true);
        auto* boot = GameBoot::Instance();
        // The instance is looked up once, after activation. If there is none, the condition stays
        // false and the wait ends in the failure message instead of a null access.
        ASSERT_TRUE(RunUntil([&] { return boot && boot->Awaked(); }, 30))
            << "the boot component did not wake";
        ASSERT_TRUE(GameApp::Initialized());
    }

    // Keeps the boot object alive for the whole test. It also serves as the owner of the assets a
    // test loads, so it must outlive their use.
    std::shared_ptr<Engine::SceneObject> m_live;
};

TEST_F(StartupContentTest, EverySettingsClassDecodesFromTheBundle) {
    StartUp();
    // An ASSERT inside StartUp leaves only StartUp, so each test has to check for itself and stop
    // before it uses a shell that never came up.
    if (HasFatalFailure()) return;
    struct Case {
        const char* name;
        // Only stored here. The settings are read when the loop at the end calls it, after the
        // start-up has opened the bundle.
        std::function<std::string()> read;
        std::string want;
    };
    const std::vector<Case> cases = {
        {"ResourceSettings",
         [] {
             // Read again: the start-up reads them before any bundle is open and keeps the
             // fixture's built-in defaults; the bundle's copy comes first once it is there.
             auto s = Qvn::Settings::ScriptableObjectSingleton<
                 Qvn::ResourceManagement::ResourceSettings>::Reload();
             // Yields "shipped hd 4.5 30". The first three parts come from the bundle's JSON; the
             // delay of 30 is not in it, so this also shows that a field left out of the asset
             // keeps its default. The size check guards the access to variants[0].
             return s && s->variants.size() == 1 ? s->projectName + " " + s->variants[0] + " " +
                                                       Engine::Format("{0}", s->instantiateTime) + " " +
                                                       std::to_string(s->cacheExpirationDelay)
                                                 : "null";
         },
         "shipped hd 4.5 30"},
        {"HotUpdateConfig",
         [] {
             // A class that did not decode gives the text "null", so the case fails with a
             // readable difference and the remaining cases still run.
             auto s = ProjectSettings::Get<Qvn::HotUpdateConfig>();
             return s ? s->BundlePath : "null";
         },
         "Assets/Shipped/"},
        {"GameBootConfig",
         [] {
             auto s = ProjectSettings::Get<Qvn::GameBootConfig>();
             // An empty list counts as not decoded, since reading its first entry would be out of
             // range.
             return s && !s->InstalledAssemblyGroups.empty() ? s->InstalledAssemblyGroups[0] : "null";
         },
         "shipped"},
        {"PatchSettingData",
         [] {
             auto s = ProjectSettings::Get<HotFix::PatchSettingData>();
             return s ? s->AssetBundleName : "null";
         },
         "shipped-patch"},
        {"SLSConfig",
         [] {
             auto s = ProjectSettings::Get<Qvn::SLSConfig>();
             return s ? s->projectName + (s->enabled ? " on" : " off") : "null";
         },
         "shipped on"},
        {"PavorGMAPISettings",
         [] {
             auto s = ProjectSettings::Get<K5::PavorGMAPISettings>();
             // The key is checked first because at() throws on a missing one, which would end the
             // test before the later cases.
             return s && s->hosts.contains("dev") ? s->hosts.at("dev") : "null";
         },
         "https://gm.example/dev"},
        {"WwiseSettings",
         [] {
             auto s = ProjectSettings::Get<SDK::Wwise::WwiseSettings>();
             return s ? s->audioRootPath : "null";
         },
         "Assets/Audio/Shipped"},
        {"ShaderVariantWarmUpConfig",
         [] {
             auto s = ProjectSettings::Config<Qvn::ResourceManagement::ShaderVariantWarmUpConfig>();
             return s && s->enable && !s->Groups.empty() ? s->Groups[0].GroupName : "null";
         },
         "shipped"},
    };
    // EXPECT lets the loop go on after a mismatch, so one run reports every class that fails, each
    // by its name.
    for (const auto& c : cases) EXPECT_EQ(c.read(), c.want) << c.name;
}

TEST_F(StartupContentTest, EveryPlacedComponentTypeIsKnownAndKeepsItsField) {
    StartUp();
    if (HasFatalFailure()) return;
    // The loading screen's background, loaded before the app shell starts, kept its component.
    auto* background = Engine::SceneObject::Find("GameBoot/Background");
    ASSERT_NE(background, nullptr);
    auto* logo = background->GetComponent<Qvn::UI::LogoBackground>();
    ASSERT_NE(logo, nullptr) << "the loading background lost its LogoBackground";
    ASSERT_EQ(logo->m_DomesticActiveObjects.size(), 1u);
    // The stored reference was [""], so after loading it has to point at the background object
    // itself.
    EXPECT_EQ(logo->m_DomesticActiveObjects[0].Get(), background);

    // The load is tied to the boot object as its owner.
    auto placed =
        Qvn::ResourceMgr::Load<Engine::SceneObject>(Qvn::AssetOwner(m_live), "Assets/Test/Placed.prefab");
    ASSERT_TRUE(Engine::IsAlive(placed));
    int i = 0;
    for (const auto& p : PlacedComponents()) {
        SCOPED_TRACE(p.type);
        // Looks the type up by the name the template uses. The entry found is used below as the
        // identity of the type, compared by address.
        const auto* info = Engine::ComponentFields::Find(p.type);
        ASSERT_NE(info, nullptr) << "unknown component type";
        // The counter advances once per row, just as it did when the template was written, so row
        // and child match.
        auto* child = placed->FindChild("C" + std::to_string(i++));
        ASSERT_NE(child, nullptr);
        // The child is searched rather than indexed, because it may hold components besides the
        // listed one.
        Engine::Component* component = nullptr;
        for (const auto& c : child->Components())
            if (Engine::ComponentFields::Of(*c) == info) component = c.get();
        ASSERT_NE(component, nullptr) << "the template lost the component";
        if (p.field) {
            // The field as the stored form of the loaded copy gives it back (references and
            // reference lists by their path from the child).
            std::optional<std::string> stored;
            // Converts the loaded child back into template form and picks the field out of it. The
            // component is matched by the registered full name, not by the table's spelling.
            for (const auto& ct : Engine::ComponentFields::ToTemplate(*child).components)
                if (ct.type == info->fullName)
                    for (const auto& [name, text] : ct.fields)
                        if (name == p.field) stored = text;
            // A field missing from the stored form leaves the optional empty, which equals no
            // string and so fails too. For row 37 the template held
            // ["C37:Qvn.GameQualityActiveComp"], and [":Qvn.GameQualityActiveComp"] is expected
            // here.
            EXPECT_EQ(stored, WithSelf(p.value, "")) << p.field;
        }
    }
    // The assets behind the paths: the sprite pack with its texture, the baked model.
    const Qvn::UI::QvnSpriteAsset* pack = nullptr;
    const VertexAnimation::BakedAnimationData* model = nullptr;
    // Both types occur on two children, one of them without the asset: C23 and C46 for the sprite
    // graphic, C9 and C45 for the animator. The extra condition passes over the child that has
    // none. The pointers are borrowed and hold only while the loaded copy lives.
    for (const auto& child : placed->Children()) {
        if (auto* g = child->GetComponent<Qvn::UI::QvnSpriteGraphic>(); g && g->MQvnSpriteAsset)
            pack = g->MQvnSpriteAsset.get();
        if (auto* w = child->GetComponent<VertexAnimation::AnimatorWrapper>(); w && w->animationData())
            model = w->animationData().get();
    }
    ASSERT_NE(pack, nullptr);
    EXPECT_EQ(pack->listSpriteGroup.size(), 1u);
    // The pack names its texture by path, so a live texture means that a reference from one asset
    // to another was followed as well.
    EXPECT_TRUE(Engine::IsAlive(pack->TexSource()));
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->modelName, "Hero");
}

TEST_F(StartupContentTest, WindowsHideAndPopAndTheReminderMapIsReady) {
    StartUp();
    if (HasFatalFailure()) return;
    EXPECT_TRUE(Qvn::UI::UIMsgBox::TempRemindersReady());

    using Qvn::UI::WndMgr;
    auto a = WndMgr::Show<WindowA>();
    auto b = WndMgr::Show<WindowB>();
    ASSERT_TRUE(a && b);
    // Show returns the window before its prefab is loaded, so both have to finish loading before
    // their state is checked.
    ASSERT_TRUE(RunUntil([&] { return a->IsLoaded() && b->IsLoaded(); }, 10));
    EXPECT_EQ(WndMgr::PrintShownUIName().find("WindowB") != std::string::npos, true)
        << WndMgr::PrintShownUIName();

    WndMgr::Hide<WindowB>();
    // The condition is never true, so this simply runs frames for 0.1 and its result is ignored.
    // Hiding is carried out by a routine that needs those frames.
    RunUntil([] { return false; }, 0.1);
    EXPECT_FALSE(b->IsLogicShown()) << "Hide started nothing";
    // With B gone, the window shown before it is on top again.
    EXPECT_EQ(WndMgr::GetTop(), a);

    // Pop names no window and takes the top one, which is now A. It returns true because there was
    // one to take.
    EXPECT_TRUE(WndMgr::Pop());
    RunUntil([] { return false; }, 0.1);
    EXPECT_FALSE(a->IsLogicShown()) << "Pop started nothing";
    // The order stack and the shown table agree.
    EXPECT_TRUE(WndMgr::IsUIStackEmpty());
    EXPECT_FALSE(WndMgr::IsAnyUIShown());
    EXPECT_EQ(WndMgr::PrintShownUIName(), "");
}

}  // namespace
