// Transforms and the scene-graph notifications: world matrices against glm, the change
// flag, re-parenting, sibling order, hooks that change the tree while they run.
#include <gtest/gtest.h>

#include <functional>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/transform.hpp>
#include <random>
#include <string>
#include <vector>

#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/SceneObject.hpp"
#include "engine/UI/Screen.hpp"

namespace {

using Engine::Quaternion;
using Engine::SceneObject;
using Engine::Vector3;

// The reference matrix for one object: a point is scaled first, then rotated, then moved. The glm
// quaternion constructor takes w first.
glm::mat4 GlmTrs(Vector3 t, Quaternion q, Vector3 s) {
    return glm::translate(glm::vec3(t.x, t.y, t.z)) * glm::mat4_cast(glm::quat(q.w, q.x, q.y, q.z)) *
           glm::scale(glm::vec3(s.x, s.y, s.z));
}

// Builds random parent chains and multiplies the same transforms in glm alongside, then compares
// the leaf's matrix, a point sent through it and back, and a change made at the root.
TEST(Transform, WorldMatricesOfRandomChainsAgreeWithGlm) {
    Engine::Loop loop;
    // A fixed seed makes a failure repeatable.
    std::mt19937 rng(1234);
    // Scales stay well above zero, so every matrix can be inverted for the way back.
    std::uniform_real_distribution<float> pos(-50, 50), ang(-180, 180), scl(0.3f, 2.5f);
    for (int chainNo = 0; chainNo < 50; ++chainNo) {
        std::vector<std::shared_ptr<SceneObject>> chain;
        glm::mat4 expected(1.0f);
        SceneObject* parent = nullptr;
        // Depths cycle from 1 to 8, so a root without a parent is covered too.
        const int depth = 1 + chainNo % 8;
        for (int i = 0; i < depth; ++i) {
            auto o = SceneObject::Create("n" + std::to_string(i), parent);
            const Vector3 t{pos(rng), pos(rng), pos(rng)};
            const Quaternion q = Quaternion::Euler(ang(rng), ang(rng), ang(rng));
            const Vector3 s{scl(rng), scl(rng), scl(rng)};
            o->SetLocalPosition(t);
            o->SetLocalRotation(q);
            o->SetLocalScale(s);
            // The parent's product stays on the left, as a child's transform applies to a point
            // before its parent's does.
            expected = expected * GlmTrs(t, q, s);
            parent = o.get();
            chain.push_back(o);
        }
        const auto& m = chain.back()->LocalToWorldMatrix();
        // glm indexes by column first, the engine's Get by row first. The tolerance grows with the
        // entry: for a value of 200 it is 0.002.
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r)
                EXPECT_NEAR(m.Get(r, c), expected[c][r], 1e-5 * std::max(1.0f, std::abs(expected[c][r])))
                    << "chain " << chainNo << " m[" << r << "][" << c << "]";
        const glm::vec4 p = expected * glm::vec4(1, 2, 3, 1);
        const Vector3 ours = chain.back()->TransformPoint({1, 2, 3});
        EXPECT_NEAR(ours.x, p.x, 1e-3);
        EXPECT_NEAR(ours.y, p.y, 1e-3);
        EXPECT_NEAR(ours.z, p.z, 1e-3);
        const Vector3 back = chain.back()->InverseTransformPoint(ours);
        EXPECT_NEAR(back.x, 1, 1e-3);
        EXPECT_NEAR(back.z, 3, 1e-3);
        // A change at the root reaches the cached matrix of the leaf.
        chain.front()->SetLocalPosition(chain.front()->LocalPosition() + Vector3{1, 0, 0});
        // The root has no parent, so its local step is a world step and multiplies from the left.
        const glm::vec4 moved = glm::translate(glm::vec3(1, 0, 0)) * expected * glm::vec4(0, 0, 0, 1);
        EXPECT_NEAR(chain.back()->Position().x, moved.x, 1e-3);
        // Takes the whole chain out of the scene before the next one is built. The handles in the
        // vector keep the memory until the iteration ends.
        Engine::DestroyImmediate(chain.front().get());
    }
}

TEST(Transform, EulerAnglesRoundTripInTheEnginesOrder) {
    // The rows with x at 89 and 271 lie one degree from the poles, where the y and z turns almost
    // merge and reading angles back is hardest.
    const Vector3 cases[] = {{0, 0, 0},   {10, 20, 30},   {350, 5, 270},
                             {89, 45, 0}, {271, 100, 12}, {0, 180, 90}};
    for (const Vector3 e : cases) {
        const Quaternion q = Quaternion::Euler(e);
        // Rotations are compared rather than angles, because different triples can mean the same
        // rotation, such as 350 and -10.
        const Quaternion again = Quaternion::Euler(q.EulerAngles());
        EXPECT_EQ(q, again) << e.x << "," << e.y << "," << e.z;
    }
    // Z first, then X, then Y: a point on +X turned 90 about z lands on +Y, then x=90 takes
    // +Y to +Z, then y=90 takes +Z to +X.
    const Vector3 p = Quaternion::Euler(90, 90, 90) * Vector3{1, 0, 0};
    EXPECT_EQ(p, (Vector3{1, 0, 0}));
    EXPECT_EQ((Quaternion::Euler(0, 0, 90) * Vector3{1, 0, 0}), (Vector3{0, 1, 0}));
}

TEST(Transform, ChangeFlagIsSetOnEveryChangeBelowAndNeverClearedByTheEngine) {
    Engine::Loop loop;
    auto root = SceneObject::Create("root");
    auto child = SceneObject::Create("child", root.get());
    auto other = SceneObject::Create("other");
    for (auto* o : {root.get(), child.get(), other.get()}) {
        // New objects start out flagged, so the flag is cleared before anything can be learned
        // from it.
        EXPECT_TRUE(o->HasChanged());
        o->SetHasChanged(false);
    }
    loop.Step(0.016);
    EXPECT_FALSE(child->HasChanged());
    // A change marks the object and everything below it, even though the child's own local values
    // stay the same.
    root->SetLocalScale({2, 2, 2});
    EXPECT_TRUE(root->HasChanged());
    EXPECT_TRUE(child->HasChanged());
    EXPECT_FALSE(other->HasChanged());
    loop.Step(0.016);
    // Still set after another frame: clearing it is up to the caller.
    EXPECT_TRUE(child->HasChanged());
    child->SetHasChanged(false);
    // Passing true keeps the world transform, so the child still measures 2 under an unscaled
    // parent.
    child->SetParent(other.get(), true);
    EXPECT_TRUE(child->HasChanged());
    EXPECT_EQ(child->LossyScale(), (Vector3{2, 2, 2}));
}

TEST(Transform, ParentingUnderItselfOrADescendantIsRefused) {
    Engine::Loop loop;
    // Has to exist before the calls it counts; each refusal logs one error.
    Engine::LogCapture log;
    auto a = SceneObject::Create("a");
    auto b = SceneObject::Create("b", a.get());
    auto c = SceneObject::Create("c", b.get());
    EXPECT_FALSE(a->SetParent(a.get()));
    EXPECT_FALSE(a->SetParent(c.get()));
    EXPECT_EQ(log.Count(Engine::LogType::Error), 2u);
    EXPECT_EQ(c->Parent(), b.get());
    EXPECT_EQ(a->Parent(), nullptr);
}

// One log for all hooks, so the order between objects can be checked. It outlives a test, so each
// user clears it first.
std::vector<std::string> g_events;

// Records every notification as "tag:event". The children hook writes its entry before it runs
// onChildren, so whatever that callback sets off is logged after it.
class TreeHooks : public Engine::Component {
public:
    std::string tag;
    std::function<void()> onChildren;
    explicit TreeHooks(std::string t) : tag(std::move(t)) {}

protected:
    void OnEnable() override { g_events.push_back(tag + ":OnEnable"); }
    void OnDisable() override { g_events.push_back(tag + ":OnDisable"); }
    void OnBeforeTransformParentChanged() override { g_events.push_back(tag + ":BeforeParent"); }
    void OnTransformParentChanged() override { g_events.push_back(tag + ":Parent"); }
    void OnTransformChildrenChanged() override {
        g_events.push_back(tag + ":Children");
        if (onChildren) onChildren();
    }
};

TEST(Transform, SiblingOrderAndTreeNotifications) {
    Engine::Loop loop;
    g_events.clear();
    auto p = SceneObject::Create("p");
    auto* ph = p->AddComponent<TreeHooks>("p");
    auto a = SceneObject::Create("a", p.get());
    auto b = SceneObject::Create("b", p.get());
    auto c = SceneObject::Create("c", p.get());
    // Just p and c carry hooks, so moving a or b shows up through their parent alone.
    c->AddComponent<TreeHooks>("c");
    g_events.clear();

    // The order goes from a, b, c to c, a, b, then to c, b, a, then to b, c, a. Each move notifies
    // the parent once.
    c->SetAsFirstSibling();
    EXPECT_EQ(p->GetChild(0), c.get());
    EXPECT_EQ(a->SiblingIndex(), 1);
    a->SetSiblingIndex(99);  // clamped
    EXPECT_EQ(p->GetChild(2), a.get());
    b->SetSiblingIndex(0);
    EXPECT_EQ(g_events, (std::vector<std::string>{"p:Children", "p:Children", "p:Children"}));

    g_events.clear();
    auto q = SceneObject::Create("q");
    c->SetParent(q.get());
    // c hears of the move before and after it, and then the old parent is told. q has no hooks, so
    // its side is not recorded.
    EXPECT_EQ(g_events, (std::vector<std::string>{"c:BeforeParent", "c:Parent", "p:Children"}));

    // A hook that destroys a sibling while the notification runs.
    g_events.clear();
    // The reorder below fires this hook while p is still notifying. The local handle to b keeps
    // its memory alive, so Destroyed can be asked afterwards.
    ph->onChildren = [&] { Engine::DestroyImmediate(b.get()); };
    a->SetAsFirstSibling();
    EXPECT_TRUE(b->Destroyed());
    EXPECT_EQ(p->ChildCount(), 1u);
}

TEST(Transform, EnableAndDisableFollowActivationParentsFirst) {
    Engine::Loop loop;
    g_events.clear();
    auto root = SceneObject::Create("root");
    root->AddComponent<TreeHooks>("r1");
    root->AddComponent<TreeHooks>("r2");
    auto child = SceneObject::Create("child", root.get());
    child->AddComponent<TreeHooks>("c");
    auto off = SceneObject::Create("off", child.get());
    off->SetActive(false);
    // Added to an inactive object, so it is not enabled until that object is activated further
    // down.
    off->AddComponent<TreeHooks>("off");
    g_events.clear();
    root->SetActive(false);
    // Parents come before children, and components of one object go in the order they were added.
    // "off" is missing because it was inactive already.
    EXPECT_EQ(g_events, (std::vector<std::string>{"r1:OnDisable", "r2:OnDisable", "c:OnDisable"}));
    g_events.clear();
    root->SetActive(true);
    EXPECT_EQ(g_events, (std::vector<std::string>{"r1:OnEnable", "r2:OnEnable", "c:OnEnable"}));
    g_events.clear();
    child->GetComponent<TreeHooks>()->SetEnabled(false);
    off->SetActive(true);
    // Disabling a component does not affect the objects below it, so "off" is still enabled under
    // a disabled "c".
    EXPECT_EQ(g_events, (std::vector<std::string>{"c:OnDisable", "off:OnEnable"}));
    // Components in parents and children, inactive ones when asked.
    off->SetActive(false);
    // Counts c, r1 and r2. The component c is disabled but still found: the filter looks at
    // whether objects are active.
    EXPECT_EQ(off->GetComponentsInParent<TreeHooks>(false).size(),
              3u);  // the inactive object itself is left out
    EXPECT_EQ(off->GetComponentsInParent<TreeHooks>(true).size(), 4u);
    EXPECT_EQ(root->GetComponentsInChildren<TreeHooks>(true).size(), 4u);
    EXPECT_EQ(root->GetComponentsInChildren<TreeHooks>(false).size(), 3u);
}

TEST(Layers, BuiltInNamesUserNamesAndMasks) {
    EXPECT_EQ(Engine::LayerMask::NameToLayer("Default"), 0);
    EXPECT_EQ(Engine::LayerMask::NameToLayer("UI"), 5);
    EXPECT_EQ(Engine::LayerMask::NameToLayer("nope"), -1);
    // Built-in names cannot be replaced, and 32 is past the last bit of a 32-bit mask.
    EXPECT_FALSE(Engine::LayerMask::SetLayerName(5, "Mine"));
    EXPECT_FALSE(Engine::LayerMask::SetLayerName(32, "Mine"));
    EXPECT_TRUE(Engine::LayerMask::SetLayerName(8, "Hud"));
    EXPECT_EQ(Engine::LayerMask::LayerToName(8), "Hud");
    // Unknown names add no bit: 32 + 256 = 288.
    EXPECT_EQ(Engine::LayerMask::GetMask({"UI", "Hud", "missing"}), (1 << 5) | (1 << 8));
}

}  // namespace
