/*
 * Checks how scene objects react when the render quality changes. GameQualityChangeNode shows one
 * of its object lists for the current level, or for the level given by QualityRedirect if it
 * follows that, and GameQualityActiveComp switches its object or chosen behaviours by a minimum
 * level. Tests build objects under one root, change the level through GameQuality::SetQuality, and
 * compare active flags right after the call. The loop is stepped just where a component's Start
 * has to run. A new node applies the current level as soon as its holder becomes active.
 */
#include "QualityFixture.hpp"
#include "engine/Loop.hpp"
#include "engine/UI/Camera.hpp"

using Qvn::GameQuality;
using Qvn::LOD::GameQualityChangeNode;
using Qvn::LOD::QualityRedirect;
using Q = Qvn::RenderQuality;

namespace {

class QualityListenersTest : public QvnTest::QualityFixture {
protected:
    void SetUp() override {
        QualityFixture::SetUp();
        Device(8, 2000, 4000, "Unknown", 2048);  // starts at MediumQuality
        m_Loop = std::make_unique<Engine::Loop>();
        m_Root = Engine::SceneObject::Create("root");
    }
    void TearDown() override {
        // The root goes first, so the nodes under it are destroyed before the base class resets
        // GameQuality and QualityRedirect.
        m_Root.reset();
        m_Loop.reset();
        QualityFixture::TearDown();
    }

    // The pointer returned does not own the object; it stays alive through its parent, m_Root,
    // until it is destroyed.
    Engine::SceneObject* Child(const std::string& name) {
        return Engine::SceneObject::Create(name, m_Root.get()).get();
    }

    // A node with a low, medium and high list of one object each (those given).
    GameQualityChangeNode* Node(Engine::SceneObject* low, Engine::SceneObject* medium,
                                Engine::SceneObject* high, bool redirect = false) {
        return NodeOn(Child("node"), low, medium, high, redirect);
    }
    GameQualityChangeNode* NodeOn(Engine::SceneObject* holder, Engine::SceneObject* low,
                                  Engine::SceneObject* medium, Engine::SceneObject* high,
                                  bool redirect = false) {
        // The holder is inactive while the component is added and filled. Otherwise the node could
        // be enabled with empty lists and apply the level before its fields are set.
        holder->SetActive(false);
        auto* node = holder->AddComponent<GameQualityChangeNode>();
        // A null argument leaves that list unset, which is how tests build a node without a list
        // for some level.
        if (low) node->m_LayerLow = Qvn::LOD::ObjectList{low};
        if (medium) node->m_LayerMedium = Qvn::LOD::ObjectList{medium};
        if (high) node->m_LayerHigh = Qvn::LOD::ObjectList{high};
        node->m_EnableQualityRedirect = redirect;
        holder->SetActive(true);
        return node;
    }

    // Gives one digit per object in the order passed, "1" for active. ActiveSelf is the object's
    // own flag, so an object keeps its "1" even under an inactive parent.
    static std::string Shown(std::initializer_list<Engine::SceneObject*> objects) {
        std::string out;
        for (auto* o : objects) out += o->ActiveSelf() ? "1" : "0";
        return out;
    }

    std::unique_ptr<Engine::Loop> m_Loop;
    std::shared_ptr<Engine::SceneObject> m_Root;
};

}  // namespace

TEST_F(QualityListenersTest, NodeShowsTheListOfTheLevel) {
    auto *low = Child("low"), *medium = Child("medium"), *high = Child("high");
    Node(low, medium, high);
    // No quality change has happened yet: the node applied the medium level when NodeOn activated
    // its holder.
    EXPECT_EQ(Shown({low, medium, high}), "010");
    const std::pair<Q, const char*> rows[] = {{Q::VeryHighQuality, "001"},
                                              {Q::LowQuality, "100"},
                                              {Q::HighQuality, "001"},
                                              {Q::MediumQuality, "010"}};
    for (auto [level, want] : rows) {
        GameQuality::SetQuality(level);
        EXPECT_EQ(Shown({low, medium, high}), want) << static_cast<int>(level);
    }

    // Without a high list every list is hidden at the top levels; a lone low list is hidden at medium.
    auto *low2 = Child("low2"), *medium2 = Child("medium2");
    Node(low2, medium2, nullptr);
    GameQuality::SetQuality(Q::VeryHighQuality);
    EXPECT_EQ(Shown({low2, medium2}), "00");
    auto* lone = Child("lone");
    Node(lone, nullptr, nullptr);
    GameQuality::SetQuality(Q::MediumQuality);
    EXPECT_FALSE(lone->ActiveSelf());
}

TEST_F(QualityListenersTest, BeforeApplyCallbacksAndSharedObjects) {
    auto *shared = Child("shared"), *high = Child("high");
    auto* node = Node(shared, shared, high);
    std::vector<std::string> calls;
    // Set on the nodes in this file whose callbacks are expected to run.
    node->m_CloseScritp = true;
    node->RegisterBeforeApplyGameQuality(shared, [&](bool on) { calls.push_back(on ? "on" : "off"); });
    node->RegisterBeforeApplyGameQuality(shared,
                                         [&](bool) { calls.push_back("second"); });  // the first stays
    GameQuality::SetQuality(Q::LowQuality);
    // Hidden with both lists, then shown again.
    EXPECT_EQ(calls, (std::vector<std::string>{"off", "off", "on"}));
    EXPECT_TRUE(shared->ActiveSelf());
    // Once unregistered, the change to high still hides shared, but no call is recorded.
    node->UnregisterBeforeApplyGameQuality(shared);
    calls.clear();
    GameQuality::SetQuality(Q::HighQuality);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(Shown({shared, high}), "01");

    // Lists are hidden low, medium, high: the callbacks say so.
    auto *low = Child("l"), *medium = Child("m"), *top = Child("h");
    auto* ordered = Node(low, medium, top);
    ordered->m_CloseScritp = true;
    for (auto [obj, name] : {std::pair{low, "low"}, std::pair{medium, "medium"}, std::pair{top, "high"}})
        ordered->RegisterBeforeApplyGameQuality(
            obj, [&calls, name](bool on) { calls.push_back(std::string(name) + (on ? "+" : "-")); });
    calls.clear();
    GameQuality::SetQuality(Q::MediumQuality);
    // The level was high, so low and medium were already hidden, and yet "low-" and "medium-" are
    // reported. The callback runs on every pass over a list, not only when an object's state
    // changes.
    EXPECT_EQ(calls, (std::vector<std::string>{"low-", "medium-", "high-", "medium+"}));
}

TEST_F(QualityListenersTest, DisabledNodesMissChangesAndCatchUp) {
    auto *low = Child("low"), *medium = Child("medium");
    auto* node = Node(low, medium, nullptr);
    node->SetEnabled(false);
    GameQuality::SetQuality(Q::LowQuality);
    // While disabled the node does not hear the change and its objects keep the medium state.
    // Enabling it applies the level in force at that moment, low, without another SetQuality.
    EXPECT_EQ(Shown({low, medium}), "01");
    node->SetEnabled(true);
    EXPECT_EQ(Shown({low, medium}), "10");
}

TEST_F(QualityListenersTest, NodesSwitchedOffOrDestroyedDuringANotificationAreNotCalled) {
    // The first node shows the second node's object at medium only, and destroys the third
    // node's object when it shows its low list: neither hears the change that caused it.
    auto *a = Child("a"), *b = Child("b"), *c = Child("c");
    auto *secondHolder = Child("second"), *thirdHolder = Child("third");
    auto* first = Node(a, secondHolder, nullptr);
    auto* second = NodeOn(secondHolder, nullptr, b, nullptr);
    // c is a child of the root and not of thirdHolder, so it survives the holder's destruction and
    // its flag can still be checked.
    NodeOn(thirdHolder, nullptr, c, nullptr);
    first->m_CloseScritp = true;
    // After the destruction thirdHolder points to a dead object, so its end is checked through
    // this weak handle.
    auto third = Engine::Weak(thirdHolder);
    first->RegisterBeforeApplyGameQuality(a, [&](bool on) {
        // The callback also runs with false when a is hidden, so the destruction is tied to
        // showing. That happens once here, at the low level; the later medium and high changes
        // just hide a.
        if (on) Engine::DestroyImmediate(thirdHolder);
    });
    EXPECT_EQ(Shown({a, secondHolder, b, c}), "0111");
    // The first node hides its lists, which deactivates secondHolder, then shows a, which destroys
    // thirdHolder. Both happen while the change is still being announced, so the announcement must
    // cope with listeners that leave before their turn.
    GameQuality::SetQuality(Q::LowQuality);
    EXPECT_EQ(Shown({a, secondHolder, b, c}), "1011");  // b and c kept their medium state
    EXPECT_FALSE(Engine::IsAlive(third));
    EXPECT_FALSE(second->IsActiveAndEnabled());
    // Shown again, the second node catches up with the level.
    GameQuality::SetQuality(Q::MediumQuality);
    EXPECT_EQ(Shown({a, secondHolder, b}), "011");
    GameQuality::SetQuality(Q::HighQuality);
    EXPECT_EQ(Shown({a, secondHolder, b}), "001");  // the second node hidden first
}

TEST_F(QualityListenersTest, RedirectOverridesTheLevelForNodesThatFollowIt) {
    int events = 0;
    QualityRedirect::QualityChanged().Add([&](Q, Q) { ++events; });
    GameQuality::SetQuality(Q::HighQuality);
    // Equal to the level in force, so no event is raised and no override is stored: the following
    // change to medium is still passed through.
    QualityRedirect::SetRenderQuality(Q::HighQuality);  // already effective
    EXPECT_EQ(events, 0);
    GameQuality::SetQuality(Q::MediumQuality);
    EXPECT_EQ(QualityRedirect::RenderQuality(), Q::MediumQuality);  // still unset

    auto *low = Child("low"), *high = Child("high"), *plainLow = Child("plainLow"),
         *plainHigh = Child("plainHigh");
    Node(low, nullptr, high, true);
    Node(plainLow, nullptr, plainHigh, false);
    GameQuality::SetQuality(Q::HighQuality);
    // The override is now low while the game level is high. The following node shows low and the
    // plain one plainHigh, giving "1001". Raising the game level to very high changes neither.
    QualityRedirect::SetRenderQuality(Q::LowQuality);
    EXPECT_EQ(events, 1);
    EXPECT_EQ(Shown({low, high, plainLow, plainHigh}), "1001");
    GameQuality::SetQuality(Q::VeryHighQuality);
    EXPECT_EQ(Shown({low, high, plainLow, plainHigh}), "1001");
    QualityRedirect::SetRenderQuality(Q::HighQuality);
    EXPECT_EQ(Shown({low, high}), "01");
}

TEST_F(QualityListenersTest, ActiveComponentFollowsItsMinimumLevel) {
    GameQuality::SetQuality(Q::VeryHighQuality);
    auto* obj = Child("camera");
    auto* camera = obj->AddComponent<Engine::Camera>();
    // Set to true beforehand so that the check after Start can see it being cleared.
    camera->SetForceIntoRenderTexture(true);
    auto* comp = obj->AddComponent<Qvn::GameQualityActiveComp>();
    // Must be set before the loop step, since Start runs there and applies the level.
    comp->m_RenderQuality = Q::HighQuality;
    m_Loop->Step(0.016);  // Start
    EXPECT_FALSE(camera->ForceIntoRenderTexture());
    EXPECT_TRUE(obj->ActiveSelf());
    GameQuality::SetQuality(Q::MediumQuality);
    // The object comes back at high although it was inactive, so the subscription does not depend
    // on being active. GameQualityChangeNode differs: it misses changes while disabled.
    EXPECT_FALSE(obj->ActiveSelf());  // switched off, and still subscribed
    GameQuality::SetQuality(Q::LowQuality);
    EXPECT_FALSE(obj->ActiveSelf());
    GameQuality::SetQuality(Q::HighQuality);
    EXPECT_TRUE(obj->ActiveSelf());

    // With behaviours: only they switch. Without a camera it still works.
    auto* holder = Child("behaviours");
    auto* target = Child("target")->AddComponent<Engine::Camera>();
    auto* withBehaviours = holder->AddComponent<Qvn::GameQualityActiveComp>();
    withBehaviours->m_RenderQuality = Q::VeryHighQuality;
    // With a list given, the component disables the target instead of its own object: the level is
    // high, below the required very high, so target is off while holder stays active.
    withBehaviours->m_Behaviours = {Engine::Ref<Engine::Component>(target)};
    m_Loop->Step(0.016);
    EXPECT_FALSE(target->Enabled());
    EXPECT_TRUE(holder->ActiveSelf());
    GameQuality::SetQuality(Q::VeryHighQuality);
    EXPECT_TRUE(target->Enabled());

    // Destroyed: no longer called.
    Engine::DestroyImmediate(holder);
    // The destroyed component must not be reached by this change. The first one still is: obj was
    // active at very high and is switched off at low.
    GameQuality::SetQuality(Q::LowQuality);
    EXPECT_FALSE(obj->ActiveSelf());
}
