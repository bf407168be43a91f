// Deep copies point references inside the tree at the copies; a hand-written UI template
// built into a bundle by the content tool loads back as the same tree.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "engine/Bundle/AssetBundle.hpp"
#include "engine/ComponentFields.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/SceneObject.hpp"
#include "engine/UI/Camera.hpp"
#include "engine/UI/Canvas.hpp"
#include "engine/UI/Layout.hpp"
#include "engine/UI/RectTransform.hpp"
#include "support/TestSupport.hpp"

#ifndef QVN_CONTENT_TOOL
// An empty path lets the file compile without the content tool; the test that needs the tool then
// skips itself.
#define QVN_CONTENT_TOOL ""
#endif

namespace {

using namespace Engine;
namespace fs = std::filesystem;

// A component with references to an object, to a component and a plain value.
class Linker : public Component {
public:
    Linker() = default;
    // Copies the members and nothing more. It knows nothing of the tree being copied, so pointing
    // references at the copies has to happen in Instantiate.
    Linker(const Linker& other) = default;
    // Reads through the Ref, so a destroyed target comes back as null rather than as a dangling
    // pointer.
    SceneObject* Target() const { return m_target.Get(); }
    void SetTarget(SceneObject* t) { m_target = t; }
    Canvas* CanvasRef() const { return m_canvas.Get(); }
    void SetCanvasRef(Canvas* c) { m_canvas = c; }
    int Number() const { return m_number; }
    void SetNumber(int n) { m_number = n; }

private:
    Ref<SceneObject> m_target;
    Ref<Canvas> m_canvas;
    int m_number = 0;
};

// Tells plain values from references. The number is to be copied as it is, while the two
// references may have to move to the copied tree.
void RegisterLinker() {
    ComponentFields::Define<Linker>("Tests.Linker")
        .Value<int>("m_Number", &Linker::Number, &Linker::SetNumber)
        .Reference<SceneObject>("m_Target", &Linker::Target, &Linker::SetTarget)
        .Reference<Canvas>("m_Canvas", &Linker::CanvasRef, &Linker::SetCanvasRef);
}

// The tree is root > a > b. The references cover each direction: a points down to b and up to the
// root's canvas, root points to itself, and b points to an object outside the tree.
TEST(Clone, ReferencesInsideTheTreePointAtTheCopiesOthersStay) {
    Loop loop;
    RegisterLinker();
    auto outside = SceneObject::Create("outside");
    auto root = SceneObject::Create("root");
    root->AddComponent<RectTransform>();
    auto* canvas = root->AddComponent<Canvas>();
    auto a = SceneObject::Create("a", root.get());
    auto b = SceneObject::Create("b", a.get());
    auto* inner = a->AddComponent<Linker>();
    inner->SetTarget(b.get());
    inner->SetCanvasRef(canvas);
    inner->SetNumber(7);
    auto* out = b->AddComponent<Linker>();
    out->SetTarget(outside.get());
    auto* self = root->AddComponent<Linker>();
    self->SetTarget(root.get());

    // The copies are compared with objects looked up in the copied tree, so a reference still
    // pointing into the original would fail.
    auto copy = Instantiate(*root);
    ASSERT_TRUE(copy);
    auto* copyA = copy->FindChild("a");
    auto* copyB = copy->FindChild("a/b");
    auto* ci = copyA->GetComponent<Linker>();
    EXPECT_EQ(ci->Target(), copyB);
    EXPECT_EQ(ci->CanvasRef(), copy->GetComponent<Canvas>());
    EXPECT_EQ(ci->Number(), 7);
    EXPECT_EQ(copyB->GetComponent<Linker>()->Target(), outside.get());
    EXPECT_EQ(copy->GetComponent<Linker>()->Target(), copy.get());
    EXPECT_EQ(copy->GetRectTransform(), copy->GetComponent<RectTransform>());
    // The original is untouched, and a destroyed target reads as none.
    EXPECT_EQ(inner->Target(), b.get());
    // Destroys the copy of b, the target that ci still refers to.
    DestroyImmediate(copyB);
    EXPECT_EQ(ci->Target(), nullptr);
}

// Sets and reads fields by name in their text form, then checks that a refused text or name
// changes nothing.
TEST(Fields, TextFormsRoundTripAndBadValuesAreRefused) {
    Loop loop;
    auto o = SceneObject::Create("o");
    auto* rt = o->AddComponent<RectTransform>();
    EXPECT_TRUE(ComponentFields::Set(*rt, "m_Pivot", "0.25,1"));
    EXPECT_EQ(ComponentFields::Get(*rt, "m_Pivot"), "0.25,1");
    EXPECT_TRUE(ComponentFields::Set(*rt, "m_SizeDelta", "1e3,-0.1"));
    EXPECT_EQ(rt->SizeDelta(), (Vector2{1000, -0.1f}));
    // Too few parts, too many, no numbers, NaN, an empty part and an empty text.
    for (const char* bad : {"1", "1,2,3", "a,b", "nan,1", "1,,2", ""})
        EXPECT_FALSE(ComponentFields::Set(*rt, "m_Pivot", bad)) << bad;
    // Still the value set at the start: a bad text such as "nan,1" must not write its good half
    // either.
    EXPECT_EQ(rt->Pivot(), (Vector2{0.25f, 1}));
    EXPECT_FALSE(ComponentFields::Set(*rt, "m_Missing", "1"));
    auto* group = o->AddComponent<VerticalLayoutGroup>();
    // A dotted name reaches a member inside a struct field.
    EXPECT_TRUE(ComponentFields::Set(*group, "m_Padding.m_Left", "12"));
    EXPECT_EQ(group->Padding().left, 12);
    EXPECT_TRUE(ComponentFields::Set(*group, "m_Spacing", "3.5"));  // inherited field chain
    // An enum is written as its number.
    EXPECT_EQ(ComponentFields::Get(*group, "m_ChildAlignment"), "0");
    EXPECT_NE(ComponentFields::Dump(*o).find("m_Spacing = 3.5"), std::string::npos);
    EXPECT_TRUE(TypeRegistry::IsDerivedFrom("Engine.VerticalLayoutGroup", "Engine.LayoutGroup"));
    // Starts after the refused Set calls above, so the single error counted is the one for the
    // unknown type name.
    LogCapture log;
    EXPECT_EQ(o->AddComponentByName("Engine.NoSuchThing"), nullptr);
    EXPECT_EQ(log.Count(LogType::Error), 1u);
}

// The tree the fixture's template describes, built by hand.
std::shared_ptr<SceneObject> HandMadePanel() {
    // The test compares this whole tree with the fixture's, field by field, so a value changed
    // here has to be changed in the fixture as well, and the other way round.
    auto root = SceneObject::CreateTemplate("Panel");
    auto* rt = root->AddComponent<RectTransform>();
    rt->SetSizeDelta({1280, 720});
    auto* canvas = root->AddComponent<Canvas>();
    canvas->SetRenderMode(Canvas::RenderMode::ScreenSpaceCamera);
    canvas->SetPlaneDistance(50);
    canvas->SetSortingOrder(4);
    auto* scaler = root->AddComponent<CanvasScaler>();
    scaler->SetUiScaleMode(CanvasScaler::ScaleMode::ScaleWithScreenSize);
    scaler->SetReferenceResolution({1920, 1080});
    scaler->SetMatchWidthOrHeight(0.5f);
    auto cam = SceneObject::Create("Cam", root.get());
    cam->SetLocalPosition({0, 0, -100});
    cam->SetTag("MainCamera");
    auto* camera = cam->AddComponent<Camera>();
    camera->SetOrthographic(true);
    camera->SetOrthographicSize(360);
    // Comes after the child is made, because the reference needs the camera component to exist.
    canvas->SetWorldCamera(camera);
    auto list = SceneObject::Create("List", root.get());
    auto* lr = list->AddComponent<RectTransform>();
    lr->SetAnchorMin({0, 1});
    lr->SetAnchorMax({0, 1});
    lr->SetPivot({0, 1});
    lr->SetAnchoredPosition({20, -20});
    lr->SetSizeDelta({300, 10});
    auto* v = list->AddComponent<VerticalLayoutGroup>();
    v->SetPadding({0, 0, 8, 0});
    v->SetSpacing(4);
    v->SetChildForceExpandHeight(false);
    // The stored height of 10 is a starting value: once layout runs, the fitter replaces it with
    // the preferred height of the rows.
    list->AddComponent<ContentSizeFitter>()->SetVerticalFit(ContentSizeFitter::FitMode::PreferredSize);
    auto* g = list->AddComponent<CanvasGroup>();
    g->SetAlpha(0.5f);
    g->SetInteractable(false);
    for (int i = 0; i < 2; ++i) {
        auto row = SceneObject::Create("Row" + std::to_string(i), list.get());
        // A stored rect transform without a placement has anchored position 0.
        row->AddComponent<RectTransform>()->SetAnchoredPosition({0, 0});
        auto* e = row->AddComponent<LayoutElement>();
        e->SetPreferredHeight(i == 0 ? 40 : 60);
        // The second row is inactive and has the larger height, so a layout that wrongly counted
        // it would show in the result.
        if (i == 1) {
            e->SetLayoutPriority(2);
            row->SetActive(false);
        }
    }
    return root;
}

// Runs the content tool as a child process on the fixture folder, loads the bundle it wrote and
// builds the prefab. Both this tree and the hand-made one are turned into templates for the
// comparison, since live objects would differ by their pointers.
TEST(Template, AHandWrittenUiTreeBuiltIntoABundleLoadsBackFieldByField) {
    if (std::string(QVN_CONTENT_TOOL).empty()) GTEST_SKIP() << "qvn-content not built";
    QvnTest::TempDir dir("uitpl");
    const fs::path src = QvnTest::SourceDir() / "tests/fixtures/engine/ui";
    QvnTest::ChildProcess tool;
    ASSERT_TRUE(tool.Start({QVN_CONTENT_TOOL, "build", src.string(), (dir / "out").string()},
                           dir / "tool.out", dir / "tool.err"));
    // Waits at most a minute; on failure the tool's error output is shown in the message.
    ASSERT_EQ(tool.Wait(std::chrono::seconds(60)), 0) << QvnTest::ReadFile(dir / "tool.err");

    Loop loop;
    auto bundle = AssetBundle::LoadFromFile(dir / "out/package/AssetBundles/ui.panel.ab");
    ASSERT_TRUE(bundle);
    auto prefab = bundle->LoadAsset<PrefabAsset>("Assets/UI/Panel.prefab", AssetKind::Prefab);
    ASSERT_TRUE(prefab);
    // Made before the build, so a field or type that can't be applied shows up as a logged error
    // and not just as a difference later.
    LogCapture log;
    auto built = ComponentFields::Build(prefab->Root());
    EXPECT_EQ(log.Count(LogType::Error), 0u) << (log.Entries().empty() ? "" : log.Entries()[0].message);
    const ObjectTemplate loaded = ComponentFields::ToTemplate(*built);
    // The hand-made tree is a temporary that lasts to the end of this statement, which is enough
    // because the template is kept by value.
    const ObjectTemplate expected = ComponentFields::ToTemplate(*HandMadePanel());
    EXPECT_EQ(loaded, expected) << ComponentFields::Dump(*built);
    // The camera reference resolved into the tree.
    EXPECT_EQ(built->GetComponent<Canvas>()->WorldCamera(), built->FindChild("Cam")->GetComponent<Camera>());

    // Live: the fitter sizes the list from its active row.
    auto live = Instantiate(*built);
    loop.Step(1.0 / 60);
    // 8 of padding plus 40 for the first row. The inactive row adds neither its 60 nor the spacing
    // of 4 that a second row would bring.
    EXPECT_FLOAT_EQ(live->FindChild("List")->GetRectTransform()->GetRect().height, 8 + 40);
    bundle->Unload(true);
}

}  // namespace
