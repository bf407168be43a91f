// Child search, hierarchy paths, layer and material walks, cloning and camera helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "common/Runtime/Debug/D.hpp"
#include "core/Runtime/Scene/Common.hpp"
#include "core/Runtime/Scene/SceneObjectExtensions.hpp"
#include "engine/Animation/Animator.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/SceneObject.hpp"
#include "engine/UI/Camera.hpp"
#include "engine/UI/Material.hpp"
#include "engine/UI/RectTransform.hpp"
#include "engine/UI/Renderer.hpp"
#include "engine/UI/Screen.hpp"

namespace {

using Engine::LogCapture;
using Engine::SceneObject;
using Engine::Vector2;
using Engine::Vector3;
using Qvn::Common;
using Qvn::SceneObjectExtensions;
using Qvn::SCommon;

// A component of the framework's own, as a script component stands.
class ScriptComponent : public Engine::Component {};

// Gives each test its own loop and a fresh root object. Members are destroyed in reverse order, so
// root is released while the loop still exists; keep loop declared above it.
struct SceneFixture : ::testing::Test {
    Engine::Loop loop;
    std::shared_ptr<SceneObject> root = SceneObject::Create("root");
    SceneFixture() {
        // Screen state is static and would carry over from an earlier test. CameraFixture sets its
        // own size after this constructor has run.
        Engine::Screen::ResetForTests();
        // Also a static switch. The destructor sets it to false again, whatever it was before, so
        // a test that needs it on has to use this fixture.
        Qvn::D::SetEnable(true);
    }
    ~SceneFixture() override { Qvn::D::SetEnable(false); }
    // The shared_ptr from Create is dropped when this returns. The raw pointer stays usable
    // because the parent holds the child, so don't pass a null parent here.
    static SceneObject* Child(SceneObject* parent, const char* name) {
        return SceneObject::Create(name, parent).get();
    }
    // Steps the loop by one sixtieth of a second. Destruction is deferred, so tests call this
    // before they look at its result.
    void Frame() { loop.Step(1.0 / 60); }
};

// The tree is root/X/A/B/C. A path that starts at a direct child of root matches in both modes. A
// path that starts deeper, such as A/B/C, matches in fuzzy mode alone, and the warning then gives
// the full path, which leaves out root's own name.
TEST_F(SceneFixture, FindChildByPathExactFuzzyAndStrict) {
    auto* x = Child(root.get(), "X");
    auto* a = Child(x, "A");
    auto* b = Child(a, "B");
    auto* c = Child(b, "C");
    struct Case {
        const char* path;
        bool fuzzy;
        SceneObject* expected;
        // Matched as a part of the logged text, so the entry for B can list just the tail of its
        // message.
        const char* warning;  // nullptr: no warning
    } cases[] = {
        {"X/A/B/C", true, c, nullptr},
        {"A/B/C", true, c,
         "Please Use FullPath to GetChildByPath: root = root, path = A/B/C, fullPath = X/A/B/C"},
        {"B", true, b, "path = B, fullPath = X/A/B"},
        {"A/B/C", false, nullptr, nullptr},
        {"X/Z", true, nullptr, nullptr},
        {"X/A/B/C", false, c, nullptr},
    };
    // The capture is created inside the loop so that the warning count starts from zero for each
    // path.
    for (const auto& k : cases) {
        LogCapture capture;
        EXPECT_EQ(Common::FindChildByPath(root.get(), k.path, k.fuzzy), k.expected) << k.path;
        // Checked for silent cases too: a path that fails, such as X/Z, returns null without a
        // warning, even in fuzzy mode.
        EXPECT_EQ(capture.Count(Engine::LogType::Warning), k.warning ? 1u : 0u) << k.path;
        if (k.warning) {
            EXPECT_TRUE(capture.Contains(k.warning)) << k.path;
        }
    }
    LogCapture capture;
    EXPECT_EQ(Common::FindChildByPath(nullptr, "A"), nullptr);
    EXPECT_TRUE(capture.Contains("Null root node"));
}

// Pins the search as depth first. One T lies at root/P1/Q/T, three levels down, and the other at
// root/P2/T, two levels down. A breadth-first search would return the shallow one; here P1's whole
// subtree is searched before P2.
TEST_F(SceneFixture, FindTransformInChildSearchesAnEarlierBranchFirst) {
    auto* p1 = Child(root.get(), "P1");
    auto* q = Child(p1, "Q");
    auto* deep = Child(q, "T");
    auto* p2 = Child(root.get(), "P2");
    auto* shallow = Child(p2, "T");
    EXPECT_EQ(Common::FindTransformInChild(root.get(), "T"), deep);
    // Starting at p2 leaves P1's branch out of the search, so the other T is found.
    EXPECT_EQ(Common::FindTransformInChild(p2, "T"), shallow);
    EXPECT_EQ(Common::FindTransformInChild(root.get(), "none"), nullptr);
    // Lenient search by segments: each at any depth below the previous one.
    EXPECT_EQ(SceneObjectExtensions::Find(root.get(), "P1/T"), deep);
    // The strict form wants each segment to be a direct child of the one before. Q stands between
    // P1 and T, so the path that Find accepts fails here.
    EXPECT_EQ(SceneObjectExtensions::FindByFullPath(root.get(), "P1/T"), nullptr);
    EXPECT_EQ(SceneObjectExtensions::Find(root.get(), "P2/T"), shallow);
    EXPECT_EQ(SceneObjectExtensions::Find(root.get(), "P1/none"), nullptr);
}

// Without a top, the path starts with the outermost object's name. With a top, that object's name
// is left out but the slash after it stays, so C below root gives /B/C. A target equal to its top
// gives an empty string, as does a null target.
TEST_F(SceneFixture, HierarchyPathsWithAndWithoutTop) {
    auto* a = root.get();
    auto* b = Child(a, "B");
    auto* c = Child(b, "C");
    struct Case {
        const SceneObject* target;
        const SceneObject* top;
        const char* path;
    } cases[] = {
        {c, nullptr, "root/B/C"}, {c, a, "/B/C"},       {c, b, "/C"}, {c, c, ""},
        {nullptr, nullptr, ""},   {a, nullptr, "root"},
    };
    for (const auto& k : cases) EXPECT_EQ(Common::GetHierarchyPath(k.target, k.top), k.path);
}

// Two lookups with different rules: FindComponentInObjChild takes a name found at any depth, while
// SceneObjectExtensions::FindComponent takes a path that starts at a direct child.
TEST_F(SceneFixture, ComponentLookupWarnsWithTheChildAndTypeName) {
    auto* panel = Child(root.get(), "panel");
    auto* cam = Child(panel, "eye")->AddComponent<Engine::Camera>();
    // eye is a grandchild of root, so this match needs the search to go below the direct children.
    EXPECT_EQ(Common::FindComponentInObjChild<Engine::Camera>(root.get(), "eye"), cam);
    {
        LogCapture capture;
        EXPECT_EQ(Common::FindComponentInObjChild<Engine::Camera>(root.get(), "nose"), nullptr);
        EXPECT_TRUE(capture.Contains("对象 root 的子对象中，没有找到名为 nose 的 Camera 控件."));
    }
    {
        LogCapture capture;
        // The last argument turns the warning off; the result is still null.
        EXPECT_EQ(Common::FindComponentInObjChild<Engine::Camera>(root.get(), "nose", false), nullptr);
        EXPECT_EQ(capture.Entries().size(), 0u);
    }
    // The object's own component wins over any child's.
    auto* own = root->AddComponent<Engine::Camera>();
    // The same call as the first one in this test. It now returns root's own camera although eye
    // still carries one, so adding a component to the starting object changes what the lookup
    // gives.
    EXPECT_EQ(Common::FindComponentInObjChild<Engine::Camera>(root.get(), "eye"), own);
    EXPECT_EQ(Common::CheckAddComponent<Engine::Camera>(root.get()), own);
    // The first call adds the Animator and the later one returns that same component, so callers
    // can repeat the call without piling up duplicates.
    EXPECT_NE(Common::CheckAddComponent<Engine::Animator>(panel), nullptr);
    EXPECT_EQ(panel->GetComponents<Engine::Animator>().size(), 1u);
    EXPECT_EQ(Common::CheckAddComponent<Engine::Animator>(panel), panel->GetComponent<Engine::Animator>());

    LogCapture capture;
    EXPECT_EQ(SceneObjectExtensions::FindComponent<Engine::Camera>(root.get(), "panel/eye"), cam);
    // An empty path stands for the starting object itself.
    EXPECT_EQ(SceneObjectExtensions::FindComponent<Engine::Camera>(root.get(), ""), own);
    // eye sits under panel, so the bare name isn't a path from root. The lookup fails and logs
    // instead of searching deeper.
    EXPECT_EQ(SceneObjectExtensions::FindComponent<Engine::Camera>(root.get(), "eye"), nullptr);
    EXPECT_TRUE(capture.Contains("Child not found: eye"));
}

// Compares three ways of setting a layer: SetLayer over active objects, SetLayer on one object,
// and TraverseSetLayer over the whole tree, active or not.
TEST_F(SceneFixture, LayerWalksDifferOnInactiveObjects) {
    auto* on = Child(root.get(), "on");
    auto* off = Child(root.get(), "off");
    auto* below = Child(off, "below");
    off->SetActive(false);
    Common::SetLayer(root.get(), "UI");
    EXPECT_EQ(root->Layer(), 5);
    EXPECT_EQ(on->Layer(), 5);
    EXPECT_EQ(off->Layer(), 0);
    // below was not deactivated itself. It keeps layer 0 because it hangs under the inactive off.
    EXPECT_EQ(below->Layer(), 0);
    // With false the children are left alone: root moves to 4 while on keeps the 5 from the
    // earlier call.
    Common::SetLayer(root.get(), "Water", false);
    EXPECT_EQ(root->Layer(), 4);
    EXPECT_EQ(on->Layer(), 5);
    Common::TraverseSetLayer(root.get(), 2);
    for (auto* o : {root.get(), on, off, below}) EXPECT_EQ(o->Layer(), 2);
}

// The three materials share one shader and differ just in identity, so the test shows that
// materials are matched by pointer and not by content.
TEST_F(SceneFixture, ReplaceMaterialSkipsTheRootAndOtherMaterials) {
    auto org = std::make_shared<Engine::Material>(Engine::Shader::Find("UI/Default"));
    auto other = std::make_shared<Engine::Material>(Engine::Shader::Find("UI/Default"));
    auto fresh = std::make_shared<Engine::Material>(Engine::Shader::Find("UI/Default"));
    auto renderer = [](SceneObject* o, std::shared_ptr<Engine::Material> m) {
        auto* r = o->AddComponent<Engine::MeshRenderer>();
        r->SetSharedMaterial(std::move(m));
        return r;
    };
    auto* self = renderer(root.get(), org);
    auto* a = renderer(Child(root.get(), "a"), org);
    auto* b = renderer(Child(root.get(), "b"), other);
    auto* deep = renderer(Child(Child(root.get(), "c"), "d"), org);
    auto* none = renderer(Child(root.get(), "e"), nullptr);

    // Swaps org for fresh at any depth below root. Root's own renderer is left out even though it
    // holds org too.
    Common::ReplaceMaterial(root.get(), org.get(), fresh);
    EXPECT_EQ(self->SharedMaterial(), org);
    EXPECT_EQ(a->SharedMaterial(), fresh);
    EXPECT_EQ(b->SharedMaterial(), other);
    EXPECT_EQ(deep->SharedMaterial(), fresh);
    EXPECT_EQ(none->SharedMaterial(), nullptr);

    // Without a replacement argument there is no filter on the old material: org is put on b,
    // which held other. A renderer with no material still gets none.
    Common::ReplaceMaterial(root.get(), org);
    EXPECT_EQ(b->SharedMaterial(), org);
    EXPECT_EQ(none->SharedMaterial(), nullptr);

    // The colour goes into the override block; the shared material keeps its own.
    const Engine::Color before = a->SharedMaterial()->GetColor("_Color");
    SCommon::SetColor(*a, "_Color", Engine::Color{1, 0, 0, 1});
    EXPECT_TRUE(a->HasPropertyBlock());
    Engine::MaterialPropertyBlock block;
    a->GetPropertyBlock(block);
    EXPECT_EQ(block.GetColor(Engine::Shader::PropertyToID("_Color")), (Engine::Color{1, 0, 0, 1}));
    EXPECT_EQ(a->SharedMaterial()->GetColor("_Color"), before);
    // The override belongs to one renderer, so b gets no block from the colour set on a.
    EXPECT_FALSE(b->HasPropertyBlock());
}

// Destruction is requested first and carried out in the next frame. Until then the children still
// count and the components don't report as destroyed.
TEST_F(SceneFixture, DestroyWalksAreDeferredAndKeepTheTransform) {
    auto* holder = Child(root.get(), "holder");
    for (const char* n : {"x", "y", "z"}) Child(holder, n);
    SceneObjectExtensions::DestroyAllChildren(holder);
    EXPECT_EQ(holder->ChildCount(), 3u);
    Frame();
    EXPECT_EQ(holder->ChildCount(), 0u);

    // Only the script components go: the engine's own kinds stay.
    auto* ui = Child(root.get(), "ui");
    ui->AddComponent<Engine::RectTransform>();
    auto* anim = ui->AddComponent<Engine::Animator>();
    auto* cam = ui->AddComponent<Engine::Camera>();
    auto* renderer = ui->AddComponent<Engine::MeshRenderer>();
    auto* script = ui->AddComponent<ScriptComponent>();
    // A second component of the same type shows that the walk doesn't stop after the first match.
    auto* other = ui->AddComponent<ScriptComponent>();
    // Held so that the destroyed components can still be asked after the frame frees them.
    const auto scriptHold = Engine::Weak(script).lock();
    const auto otherHold = Engine::Weak(other).lock();
    auto* inChild = Child(ui, "inner")->AddComponent<ScriptComponent>();
    Common::DestroyAllComponents(ui);
    EXPECT_FALSE(Common::IsDestroyed(script));
    Frame();
    EXPECT_TRUE(Common::IsDestroyed(script));
    EXPECT_TRUE(Common::IsDestroyed(other));
    // DestroyAllComponents works on the given object alone; a script component on its child
    // survives.
    EXPECT_FALSE(Common::IsDestroyed(inChild));
    EXPECT_FALSE(Common::IsDestroyed(anim));
    EXPECT_FALSE(Common::IsDestroyed(cam));
    EXPECT_FALSE(Common::IsDestroyed(renderer));
    EXPECT_NE(ui->GetRectTransform(), nullptr);
    // Null counts as destroyed, so callers needn't test for null first.
    EXPECT_TRUE(Common::IsDestroyed(nullptr));

    // holder is empty again after the frame above, so it can be refilled to check that
    // DestroyAllChild gives the same end result.
    for (const char* n : {"p", "q"}) Child(holder, n);
    Common::DestroyAllChild(holder);
    Frame();
    EXPECT_EQ(holder->ChildCount(), 0u);
}

TEST_F(SceneFixture, ChildListsActivationAndTransfer) {
    auto* from = Child(root.get(), "from");
    auto* to = Child(root.get(), "to");
    to->SetLocalPosition({100, 0, 0});
    auto* first = Child(from, "first");
    auto* second = Child(from, "second");
    first->SetLocalPosition({1, 2, 3});

    // The list starts with an entry of its own to show that GetChildren appends and doesn't clear.
    // A caller who reuses a list has to empty it.
    std::vector<SceneObject*> list{root.get()};
    SceneObjectExtensions::GetChildren(from, list);
    EXPECT_EQ(list, (std::vector<SceneObject*>{root.get(), first, second}));
    EXPECT_EQ(SceneObjectExtensions::FirstChild(from), first);
    EXPECT_EQ(SceneObjectExtensions::FirstChild(first), nullptr);

    // Returns the object it found and switched, or null when the path leads nowhere.
    EXPECT_EQ(SceneObjectExtensions::SetActive(root.get(), "from/second", false), second);
    EXPECT_FALSE(second->ActiveSelf());
    EXPECT_EQ(SceneObjectExtensions::SetActive(root.get(), "from/none", false), nullptr);

    // Children move with their local position and not their world position. first keeps {1, 2, 3},
    // and since to stands at x = 100 its world x becomes 101.
    SceneObjectExtensions::TransferChildren(from, to);
    EXPECT_EQ(from->ChildCount(), 0u);
    ASSERT_EQ(to->ChildCount(), 2u);
    EXPECT_EQ(to->GetChild(0), first);
    EXPECT_EQ(first->LocalPosition(), (Vector3{1, 2, 3}));
    EXPECT_EQ(first->Position(), (Vector3{101, 2, 3}));

    LogCapture capture;
    // Null arguments are logged and otherwise ignored. The child count checked afterwards shows
    // that to has lost nothing to the failed transfer.
    SceneObjectExtensions::TransferChildren(to, nullptr);
    SceneObjectExtensions::TransferChildren(nullptr, to);
    SceneObjectExtensions::TraverseChildren(nullptr, nullptr);
    Common::TraverseChildren(nullptr, nullptr);
    EXPECT_TRUE(capture.Contains("Null target game object"));
    EXPECT_TRUE(capture.Contains("Null gameObject"));
    EXPECT_TRUE(capture.Contains("Null game object instance"));
    EXPECT_TRUE(capture.Contains("Null root gameObject"));
    EXPECT_EQ(to->ChildCount(), 2u);

    std::vector<std::string> names;
    SceneObjectExtensions::TraverseChildren(to, [&](SceneObject* o) { names.push_back(o->Name()); });
    Common::TraverseChildren(to, [&](SceneObject* o) { names.push_back(o->Name()); });
    // Both walks add to the same list, hence the repeated pair. They visit the direct children in
    // order, including second, which is inactive.
    EXPECT_EQ(names, (std::vector<std::string>{"first", "second", "first", "second"}));

    std::vector<Engine::Animator*> animators;
    first->AddComponent<Engine::Animator>();
    second->AddComponent<Engine::Animator>();
    SceneObjectExtensions::TraverseComponentsInChildren<Engine::Animator>(
        to, [&](Engine::Animator* anim) { animators.push_back(anim); });
    EXPECT_EQ(animators.size(), 1u);  // second is inactive
    SceneObjectExtensions::TraverseComponentsInChildren<Engine::Animator>(
        to, [&](Engine::Animator* anim) { animators.push_back(anim); }, true);
    // The list isn't cleared between the walks: one animator from the first, then two more once
    // the final argument lets inactive objects in.
    EXPECT_EQ(animators.size(), 3u);
}

// The copy becomes a sibling of the source. World x is the parent's 5 plus the local 1, giving 6,
// for the hidden copy as well as the shown one.
TEST_F(SceneFixture, CloneKeepsPlacementAndTakesTheShowFlag) {
    auto* parent = Child(root.get(), "parent");
    parent->SetLocalPosition({5, 0, 0});
    auto* obj = Child(parent, "obj");
    obj->SetLocalPosition({1, 2, 3});
    obj->SetLocalEulerAngles({0, 90, 0});
    for (bool show : {false, true}) {
        auto* copy = SCommon::CloneSceneObject(obj, show);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->Parent(), parent);
        EXPECT_EQ(copy->ActiveSelf(), show);
        EXPECT_NEAR(copy->Position().x, 6, 1e-4);
        EXPECT_NEAR(copy->Position().z, 3, 1e-4);
        EXPECT_NEAR(copy->EulerAngles().y, 90, 1e-3);
    }
    EXPECT_EQ(SCommon::CloneSceneObject(nullptr), nullptr);
}

TEST_F(SceneFixture, PlaysTheFirstAnimatorOnActiveObjects) {
    auto* hidden = Child(root.get(), "hidden");
    hidden->AddComponent<Engine::Animator>();
    hidden->SetActive(false);
    // The only animator so far sits on an inactive object, so nothing is played and the call
    // reports false.
    EXPECT_FALSE(Common::TryPlaySceneObjectAni(root.get(), "Idle"));
    auto* anim = Child(root.get(), "shown")->AddComponent<Engine::Animator>();
    // hidden still comes first among the children, so success here means the search went past it
    // to the active one.
    EXPECT_TRUE(Common::TryPlaySceneObjectAni(root.get(), "Idle"));
    EXPECT_EQ(anim->CurrentState(), "Idle");
    EXPECT_FALSE(Common::TryPlaySceneObjectAni(nullptr, "Idle"));
}

TEST_F(SceneFixture, ResetTransformRestoresIdentity) {
    auto* t = Child(root.get(), "t");
    t->SetLocalPosition({1, 2, 3});
    t->SetLocalScale({2, 2, 2});
    t->SetLocalEulerAngles({10, 20, 30});
    Common::ResetTransform(t);
    EXPECT_EQ(t->LocalPosition(), (Vector3{}));
    EXPECT_EQ(t->LocalScale(), Vector3::One());
    // Rotation is compared by the angle between the two quaternions, with a small tolerance, while
    // position and scale have to match exactly.
    EXPECT_NEAR(Engine::Quaternion::Angle(t->LocalRotation(), Engine::Quaternion{}), 0, 1e-3);
}

// A perspective camera at the origin looking along +z, 800x600 screen.
struct CameraFixture : SceneFixture {
    Engine::Camera* cam = nullptr;
    // The base constructor runs first and resets the screen, so the size set here stays in force
    // for the test. The expected pixel values below depend on 800x600.
    CameraFixture() {
        Engine::Screen::SetSize(800, 600);
        cam = Child(root.get(), "cam")->AddComponent<Engine::Camera>();
    }
};

// IsInView also needs the point to be in front of the camera, whereas the two out-of-screen tests
// don't look at depth. Hence a point behind the camera is neither in view nor off screen, and one
// test can't stand in for the negation of the other.
TEST_F(CameraFixture, ViewTestsInsideOutsideAndBehind) {
    struct Case {
        Vector3 point;
        bool inView, outScreen, outScreenEx;
    } cases[] = {
        {{0, 0, 10}, true, false, false},
        {{0, 0, -10}, false, false, false},  // behind: the viewport point alone says "on screen"
        {{100, 0, 10}, false, true, true},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(Common::IsInView(k.point, cam), k.inView) << k.point.x << "," << k.point.z;
        EXPECT_EQ(SCommon::IsOutScreen(*cam, k.point), k.outScreen);
        EXPECT_EQ(SCommon::IsOutScreenEx(*cam, k.point), k.outScreenEx);
    }
    // Just beyond the right edge: out of the screen, inside the margin.
    const Vector3 edge = cam->ViewportToWorldPoint({1.05f, 0.5f, 10});
    EXPECT_TRUE(SCommon::IsOutScreen(*cam, edge));
    EXPECT_FALSE(SCommon::IsOutScreenEx(*cam, edge));
    // Without a camera nothing is in view, though this same point passes with cam.
    EXPECT_FALSE(Common::IsInView({0, 0, 10}, nullptr));
}

TEST_F(CameraFixture, ScreenRaysMeetTheGroundPlane) {
    auto* o = cam->GetSceneObject();
    o->SetPosition({0, 10, -10});
    o->SetRotation(Engine::Quaternion::Euler({45, 0, 0}));
    // Pixel (400, 300) is the screen centre. The camera looks 45 degrees down from height 10, so
    // the ray moves 10 forward while it drops 10 and lands at the origin.
    const Vector3 hit = Common::ScreenPointToWorldXZPlane(*cam, {400, 300, 0});
    EXPECT_NEAR(hit.x, 0, 1e-3);
    EXPECT_EQ(hit.y, 0);
    EXPECT_NEAR(hit.z, 0, 1e-3);
    // The plane now lies at height 4. The ray drops just 6, so z is -10 + 6 = -4. Leaving the
    // height out means a plane at 0.
    const Vector3 raised = Common::ScreenPointToWorldXZPlane(*cam, {400, 300, 0}, 4);
    EXPECT_EQ(raised.y, 4);
    EXPECT_NEAR(raised.z, -4, 1e-3);
    // The hit point projects back to the screen point it came from.
    const Vector3 side = Common::ScreenPointToWorldXZPlane(*cam, {700, 100, 0});
    const Vector3 back = cam->WorldToScreenPoint(side);
    EXPECT_NEAR(back.x, 700, 1e-2);
    EXPECT_NEAR(back.y, 100, 1e-2);
}

// Orthographic size is half the view height, so 3 gives 6 world units over 600 pixels, or 0.01 per
// pixel. The offset's sign is flipped as well: {60, -30} becomes {-0.6, 0.3}.
TEST_F(CameraFixture, PixelOffsetsAndUiPlacement) {
    cam->SetOrthographic(true);
    cam->SetOrthographicSize(3);
    const Vector2 w = Common::ConvertPixelOffsetToWorldOffset({60, -30}, *cam);
    EXPECT_FLOAT_EQ(w.x, -60 * 6.0f / 600);
    EXPECT_FLOAT_EQ(w.y, 30 * 6.0f / 600);

    auto* ui = Child(root.get(), "ui");
    auto* rt = ui->AddComponent<Engine::RectTransform>();
    const Vector3 screen = cam->WorldToScreenPoint({1, 1, 5});
    // The screen point is multiplied per axis by the factors and becomes the anchored position. At
    // 100 pixels per unit the world point {1, 1, 5} falls on (500, 400), which gives (250, 800).
    // The last argument is a uniform local scale.
    Common::UiRectSetWorldPositionWithScale(*rt, *cam, {0.5f, 2}, {1, 1, 5}, 3);
    EXPECT_FLOAT_EQ(rt->AnchoredPosition().x, 0.5f * screen.x);
    EXPECT_FLOAT_EQ(rt->AnchoredPosition().y, 2 * screen.y);
    EXPECT_EQ(ui->LocalScale(), (Vector3{3, 3, 3}));
}

}  // namespace
