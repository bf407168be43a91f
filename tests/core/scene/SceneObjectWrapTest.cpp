// The scripts' null-tolerant scene-object operations.
#include <gtest/gtest.h>

#include <memory>

#include "core/Runtime/Scene/EngineSceneObjectWrap.hpp"
#include "core/Runtime/Scene/TriggerHandler.hpp"
#include "engine/Loop.hpp"
#include "engine/Physics/Colliders.hpp"
#include "engine/SceneObject.hpp"
#include "engine/UI/Renderer.hpp"

namespace {

using Engine::Quaternion;
using Engine::SceneObject;
using Engine::Vector3;
using Wrap = Qvn::Utils::EngineSceneObjectWrap;

// Compares with a tolerance for values that pass through parent or rotation arithmetic. The fixed
// defaults for null are compared exactly instead.
void ExpectNear(Vector3 a, Vector3 b) {
    EXPECT_NEAR(a.x, b.x, 1e-4);
    EXPECT_NEAR(a.y, b.y, 1e-4);
    EXPECT_NEAR(a.z, b.z, 1e-4);
}

// Covers null first, where getters return fixed defaults and setters do nothing, then a real
// object whose state builds up from step to step. The later expected values depend on the earlier
// calls, so their order matters.
TEST(SceneObjectWrapTest, NullDefaultsAndSetters) {
    // The defaults aren't all zero: forward is +z and the rotations are identity. Scale is zero,
    // however, and not one.
    EXPECT_EQ(Wrap::GetForward(nullptr), (Vector3{0, 0, 1}));
    EXPECT_EQ(Wrap::GetLocalScale(nullptr), (Vector3{0, 0, 0}));
    EXPECT_EQ(Wrap::GetPosition(nullptr), Vector3{});
    EXPECT_EQ(Wrap::GetLocalPosition(nullptr), Vector3{});
    EXPECT_EQ(Wrap::GetRotation(nullptr), Quaternion::Identity());
    EXPECT_EQ(Wrap::GetLocalRotation(nullptr), Quaternion::Identity());
    EXPECT_EQ(Wrap::GetEulerAngles(nullptr), Vector3{});
    EXPECT_EQ(Wrap::GetParent(nullptr), nullptr);
    EXPECT_EQ(Wrap::CloneSceneObjectSetTransform(nullptr), nullptr);
    EXPECT_EQ(Wrap::GetClosestPoint(nullptr, {1, 2, 3}), Vector3{});
    Wrap::SetPosition(nullptr, 1, 2, 3);
    Wrap::SetTriggerEnterCallback(nullptr, [](SceneObject*) {});

    Engine::Loop loop;
    auto parent = SceneObject::Create("parent");
    parent->SetPosition({10, 0, 0});
    auto* go = SceneObject::Create("go", parent.get()).get();
    Wrap::SetLocalPosition(go, 1, 2, 3);
    // The parent stands at x = 10, so local x 1 gives world x 11.
    ExpectNear(Wrap::GetPosition(go), {11, 2, 3});
    Wrap::SetForward(go, 1, 0, 0);
    ExpectNear(Wrap::GetForward(go), {1, 0, 0});
    Wrap::GetRotation(go, 0, 0, 0, 1);  // the four-float form sets the world rotation
    ExpectNear(Wrap::GetForward(go), {0, 0, 1});
    Wrap::SetLocalEulerAngles(go, 0, 90, 0);
    EXPECT_NEAR(Wrap::GetLocalEulerAngles(go).y, 90, 1e-3);
    Wrap::SetLocalScale(go, 2, 2, 2);
    EXPECT_EQ(Wrap::GetLocalScale(go), (Vector3{2, 2, 2}));

    // Detaching keeps the world position; a parent without worldPositionStays keeps the local one.
    Wrap::SetParent(go, nullptr, false);
    EXPECT_EQ(Wrap::GetParent(go), nullptr);
    ExpectNear(Wrap::GetPosition(go), {11, 2, 3});
    Wrap::SetParent(go, parent.get(), false);
    EXPECT_EQ(Wrap::GetParent(go), parent.get());
    // The former world position is now taken as the local one, so under the parent at x = 10 the
    // object has moved to world x 21.
    ExpectNear(Wrap::GetLocalPosition(go), {11, 2, 3});

    auto* copy = Wrap::CloneSceneObjectSetTransform(go);
    ASSERT_NE(copy, nullptr);
    // Unlike SCommon::CloneSceneObject, this copy is left without a parent, yet it lands on the
    // source's world position.
    EXPECT_EQ(copy->Parent(), nullptr);
    ExpectNear(copy->Position(), go->Position());

    auto* r1 = go->AddComponent<Engine::MeshRenderer>();
    // The second renderer sits on a child, so both checks below need the switch to reach the
    // subtree as well as the object itself.
    auto* r2 = SceneObject::Create("child", go).get()->AddComponent<Engine::MeshRenderer>();
    Wrap::SetRenderEnable(go, false);
    EXPECT_FALSE(r1->Enabled() || r2->Enabled());
    Wrap::SetRenderEnable(go, true);
    EXPECT_TRUE(r1->Enabled() && r2->Enabled());
}

TEST(SceneObjectWrapTest, TriggerSettings) {
    Engine::Loop loop;
    auto bare = SceneObject::Create("bare");
    Wrap::SetTriggerBoxColliderSize(bare.get(), 1, 2, 3);  // adds no handler
    Wrap::SetTriggerEnable(bare.get(), true);
    EXPECT_EQ(bare->GetComponent<Qvn::TriggerHandler>(), nullptr);

    auto go = SceneObject::Create("go");
    int entered = 0;
    // Setting a callback is what adds the TriggerHandler. The size and enable calls on bare added
    // none, so set a callback before the shape.
    Wrap::SetTriggerEnterCallback(go.get(), [&](SceneObject*) { ++entered; });
    auto* handler = go->GetComponent<Qvn::TriggerHandler>();
    ASSERT_NE(handler, nullptr);
    Wrap::SetTriggerStayCallback(go.get(), [](SceneObject*) {});
    Wrap::SetTriggerExitCallback(go.get(), [](SceneObject*) {});
    Wrap::SetTriggerBoxColliderSize(go.get(), 4, 5, 6);
    // The collider is looked up after one frame; the test makes no claim that it exists earlier.
    loop.Step(1.0 / 60);
    auto* box = go->GetComponent<Engine::BoxCollider>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->Size(), (Vector3{4, 5, 6}));
    EXPECT_TRUE(box->Enabled());
    EXPECT_EQ(go->GetComponent<Engine::CapsuleCollider>(), nullptr);
    // The box is 4 wide around the origin, so its surface ends at x = 2, the nearest point to x =
    // 10.
    ExpectNear(Wrap::GetClosestPoint(box, {10, 0, 0}), {2, 0, 0});

    // Disabling does more than switch the collider off: it also drops all three callbacks.
    // Enabling brings back the collider but not the callbacks, which have to be set again.
    Wrap::SetTriggerEnable(go.get(), false);
    EXPECT_FALSE(box->Enabled());
    EXPECT_FALSE(handler->triggerEnterCallback || handler->triggerStayCallback ||
                 handler->triggerExitCallback);
    Wrap::SetTriggerEnable(go.get(), true);
    EXPECT_TRUE(box->Enabled());
    EXPECT_FALSE(handler->triggerEnterCallback);

    auto other = SceneObject::Create("capsule");
    // A null callback is enough to prepare the object, as the capsule below still appears.
    Wrap::SetTriggerEnterCallback(other.get(), nullptr);
    Wrap::SetTriggerCapsuleColliderRadiusHeight(other.get(), 0.25f, 3);
    loop.Step(1.0 / 60);
    auto* capsule = other->GetComponent<Engine::CapsuleCollider>();
    ASSERT_NE(capsule, nullptr);
    EXPECT_EQ(capsule->Radius(), 0.25f);
    EXPECT_EQ(capsule->Height(), 3);
    EXPECT_EQ(other->GetComponent<Engine::BoxCollider>(), nullptr);
    // Setting up, stepping and switching the trigger must not call the enter callback by
    // themselves.
    EXPECT_EQ(entered, 0);
}

}  // namespace
