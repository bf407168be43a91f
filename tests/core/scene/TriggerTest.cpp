// Trigger volumes and the trigger bridge on a driven loop.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Runtime/Scene/TriggerHandler.hpp"
#include "engine/Loop.hpp"
#include "engine/Physics/Colliders.hpp"
#include "engine/SceneObject.hpp"

namespace {

using Engine::BoxCollider;
using Engine::CapsuleCollider;
using Engine::SceneObject;
using Engine::Vector3;
using Qvn::TriggerHandler;

struct TriggerFixture : ::testing::Test {
    Engine::Loop loop;
    std::shared_ptr<SceneObject> root = SceneObject::Create("root");
    void Frame() { loop.Step(1.0 / 60); }
    SceneObject* Child(const char* name, Vector3 at) {
        auto* o = SceneObject::Create(name, root.get()).get();
        o->SetPosition(at);
        return o;
    }
};

TEST(ColliderShapes, ClosestPointsAndOverlaps) {
    Engine::Loop loop;
    auto a = SceneObject::Create("a");
    auto b = SceneObject::Create("b");
    auto* box = a->AddComponent<Engine::BoxCollider>();
    box->SetSize({2, 2, 2});
    auto* capsule = b->AddComponent<Engine::CapsuleCollider>();
    capsule->SetRadius(0.5f);
    capsule->SetHeight(3);
    struct Closest {
        Vector3 point, onBox, onCapsule;
    } cases[] = {
        {{5, 0, 0}, {1, 0, 0}, {0.5f, 0, 0}},
        {{0, 5, 0}, {0, 1, 0}, {0, 1.5f, 0}},
        {{0.2f, 0.3f, 0}, {0.2f, 0.3f, 0}, {0.2f, 0.3f, 0}},
    };
    for (const auto& k : cases) {
        const Vector3 onBox = box->ClosestPoint(k.point);
        const Vector3 onCapsule = capsule->ClosestPoint(k.point);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR((&onBox.x)[i], (&k.onBox.x)[i], 1e-4);
            EXPECT_NEAR((&onCapsule.x)[i], (&k.onCapsule.x)[i], 1e-4);
        }
    }
    struct Overlap {
        Vector3 capsuleAt;
        bool overlaps;
    } overlaps[] = {{{1.4f, 0, 0}, true},     {{1.6f, 0, 0}, false},   {{0, 2.4f, 0}, true},
                    {{1.4f, 2.4f, 0}, false}, {{1.3f, 2.3f, 0}, true}, {{0, 0, 1.6f}, false}};
    for (const auto& k : overlaps) {
        b->SetPosition(k.capsuleAt);
        EXPECT_EQ(box->Overlaps(*capsule), k.overlaps) << k.capsuleAt.x << "," << k.capsuleAt.y;
        EXPECT_EQ(capsule->Overlaps(*box), k.overlaps);
    }
    // Scale grows the volume.
    b->SetPosition({1.6f, 0, 0});
    a->SetLocalScale({1.5f, 1, 1});
    EXPECT_TRUE(box->Overlaps(*capsule));
}

TEST_F(TriggerFixture, ChosenShapeStaysAndTheOtherGoes) {
    auto* o = Child("hero", {});
    auto* handler = o->AddComponent<TriggerHandler>();
    auto* capsule = o->GetComponent<Engine::CapsuleCollider>();
    auto* box = o->GetComponent<Engine::BoxCollider>();
    ASSERT_NE(capsule, nullptr);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(capsule->IsTrigger() && box->IsTrigger());
    EXPECT_FALSE(capsule->Enabled() || box->Enabled());

    handler->SetUseTriggerType(TriggerHandler::kBox);
    Frame();
    EXPECT_EQ(o->GetComponent<Engine::CapsuleCollider>(), nullptr);
    ASSERT_EQ(o->GetComponent<Engine::BoxCollider>(), box);
    EXPECT_TRUE(box->Enabled());
    handler->SetColliderEnable(false);
    EXPECT_FALSE(box->Enabled());
    handler->SetColliderEnable(true);
    EXPECT_TRUE(box->Enabled());
    handler->SetBoxColliderSize(3, 4, 5);
    EXPECT_EQ(box->Size(), (Vector3{3, 4, 5}));
    handler->SetCapsuleColliderRadius(9);  // no capsule any more: nothing happens

    auto* other = Child("other", {})->AddComponent<TriggerHandler>();
    other->SetCapsuleColliderRadius(2);
    other->SetCapsuleColliderHeight(6);
    other->SetUseTriggerType(TriggerHandler::kCapsule);
    other->SetUseTriggerType(7);  // bits accumulate; no shape goes
    EXPECT_EQ(other->useTriggerType, 7);
    Frame();
    auto* kept = other->GetSceneObject()->GetComponent<Engine::CapsuleCollider>();
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->Radius(), 2);
    EXPECT_EQ(kept->Height(), 6);
    EXPECT_EQ(other->GetSceneObject()->GetComponent<Engine::BoxCollider>(), nullptr);
}

TEST_F(TriggerFixture, EnterStayAndExitAsVolumesMove) {
    auto* zone = Child("zone", {});
    auto* handler = zone->AddComponent<TriggerHandler>();
    handler->SetBoxColliderSize(2, 2, 2);
    handler->SetUseTriggerType(TriggerHandler::kBox);
    auto* walker = Child("walker", {10, 0, 0});
    walker->AddComponent<Engine::CapsuleCollider>();  // a solid body
    auto* silent = Child("silent", {10, 0, 0})->AddComponent<TriggerHandler>();
    silent->SetUseTriggerType(TriggerHandler::kCapsule);  // no callbacks: contacts are ignored

    std::vector<std::string> log;
    handler->triggerEnterCallback = [&](SceneObject* o) { log.push_back("enter " + o->Name()); };
    handler->triggerStayCallback = [&](SceneObject* o) { log.push_back("stay " + o->Name()); };
    handler->triggerExitCallback = [&](SceneObject* o) { log.push_back("exit " + o->Name()); };

    Frame();
    EXPECT_TRUE(log.empty());
    walker->SetPosition({1.2f, 0, 0});
    Frame();
    Frame();
    walker->SetPosition({5, 0, 0});
    Frame();
    Frame();
    EXPECT_EQ(log, (std::vector<std::string>{"enter walker", "stay walker", "exit walker"}));

    // A volume switched off inside ends the contact with an exit; a destroyed one ends it
    // silently (there is no object left to report).
    log.clear();
    walker->SetPosition({0, 0, 0});
    Frame();
    walker->GetComponent<Engine::CapsuleCollider>()->SetEnabled(false);
    Frame();
    walker->GetComponent<Engine::CapsuleCollider>()->SetEnabled(true);
    Frame();
    Engine::Destroy(walker);
    Frame();
    Frame();
    EXPECT_EQ(log, (std::vector<std::string>{"enter walker", "exit walker", "enter walker", "stay walker"}));
}

}  // namespace
