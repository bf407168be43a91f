// Scene objects, components and their lifecycle; scenes; instantiate; destroy.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Component.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/Scene.hpp"
#include "engine/SceneObject.hpp"

namespace {

using Engine::Loop;
using Engine::SceneObject;

// One list for all the recording components, so the order of calls between objects can be checked
// as well as the order within one.
std::vector<std::string> g_calls;

// Records every hook as "<tag>:<Hook>".
class Hooks : public Engine::Component {
public:
    std::string tag = "c";
    int value = 0;

    Hooks() = default;
    explicit Hooks(std::string t) : tag(std::move(t)) {}
    // Instantiate needs a usable copy constructor. The tag is copied too, so a clone records under
    // the same tag as its source.
    Hooks(const Hooks& other) : Engine::Component(other), tag(other.tag), value(other.value) {}

protected:
    void Awake() override { g_calls.push_back(tag + ":Awake"); }
    void OnEnable() override { g_calls.push_back(tag + ":OnEnable"); }
    void Start() override { g_calls.push_back(tag + ":Start"); }
    void Update() override { g_calls.push_back(tag + ":Update"); }
    void LateUpdate() override { g_calls.push_back(tag + ":LateUpdate"); }
    void OnDisable() override { g_calls.push_back(tag + ":OnDisable"); }
    void OnApplicationPause(bool p) override { g_calls.push_back(tag + (p ? ":Pause" : ":Resume")); }
    void OnDestroy() override { g_calls.push_back(tag + ":OnDestroy"); }
};

// Has no hooks of its own; it stands beside other components to show that they are treated
// separately.
class Other : public Engine::Component {};

struct SceneFixture : ::testing::Test {
    Loop loop;
    // The list outlives each test, so anything left in it by an earlier one is dropped here, after
    // this test's loop has been made.
    SceneFixture() { g_calls.clear(); }
    // Empties the list as it returns it, so each expectation covers just the calls since the
    // previous Take.
    std::vector<std::string> Take() { return std::exchange(g_calls, {}); }
    using V = std::vector<std::string>;
};

TEST_F(SceneFixture, LifecycleOrderFromAddToDestroy) {
    auto obj = SceneObject::Create("o");
    obj->AddComponent<Hooks>("a");
    // Both hooks run inside AddComponent, without a frame. Start waits for the next step.
    EXPECT_EQ(Take(), (V{"a:Awake", "a:OnEnable"}));
    loop.Step(0.01);
    EXPECT_EQ(Take(), (V{"a:Start", "a:Update", "a:LateUpdate"}));
    loop.SetPaused(true);
    loop.SetPaused(true);  // no change, no call
    loop.SetPaused(false);
    EXPECT_EQ(Take(), (V{"a:Pause", "a:Resume"}));
    Engine::Destroy(obj.get());
    EXPECT_TRUE(Take().empty());  // deferred to the end of the frame
    EXPECT_FALSE(obj->Destroyed());
    loop.Step(0.01);
    // An object marked for destruction still gets a full frame of updates before it is disabled
    // and destroyed.
    EXPECT_EQ(Take(), (V{"a:Update", "a:LateUpdate", "a:OnDisable", "a:OnDestroy"}));
    EXPECT_TRUE(obj->Destroyed());
    // The test's shared_ptr still holds the memory, so the pointer is not null. IsAlive looks at
    // the destroyed state, not merely at the pointer.
    EXPECT_FALSE(Engine::IsAlive(obj));
    loop.Step(0.01);
    EXPECT_TRUE(Take().empty());
}

TEST_F(SceneFixture, InactiveObjectDefersAwakeUntilItIsActivated) {
    auto parent = SceneObject::Create("p");
    parent->SetActive(false);
    auto child = SceneObject::Create("c", parent.get());
    auto* h = child->AddComponent<Hooks>("h");
    EXPECT_TRUE(Take().empty());
    // The child's own switch is on; it is inactive because its parent is. That is enough to hold
    // back Awake.
    EXPECT_FALSE(child->ActiveInHierarchy());
    EXPECT_TRUE(child->ActiveSelf());
    loop.Step(0.01);
    EXPECT_TRUE(Take().empty());

    parent->SetActive(true);
    EXPECT_EQ(Take(), (V{"h:Awake", "h:OnEnable"}));
    h->SetEnabled(false);
    h->SetEnabled(true);
    // Switching the component off and on repeats OnEnable but not Awake, which has already run.
    EXPECT_EQ(Take(), (V{"h:OnDisable", "h:OnEnable"}));
    loop.Step(0.01);
    // Start was still owed, since no frame had passed since the activation, and it runs before the
    // first Update.
    EXPECT_EQ(Take(), (V{"h:Start", "h:Update", "h:LateUpdate"}));
    parent->SetActive(false);
    EXPECT_EQ(Take(), (V{"h:OnDisable"}));
    EXPECT_FALSE(h->IsActiveAndEnabled());
    loop.Step(0.01);
    EXPECT_TRUE(Take().empty());
}

TEST_F(SceneFixture, DisabledComponentIsAwokenButNotStartedUntilEnabled) {
    auto obj = SceneObject::Create("o");
    obj->SetActive(false);
    auto* h = obj->AddComponent<Hooks>("h");
    h->SetEnabled(false);
    obj->SetActive(true);
    // Awake needs just an active object, while OnEnable and Start also need the component itself
    // to be enabled.
    EXPECT_EQ(Take(), (V{"h:Awake"}));
    loop.Step(0.01);
    EXPECT_TRUE(Take().empty());
    h->SetEnabled(true);
    loop.Step(0.01);
    EXPECT_EQ(Take(), (V{"h:OnEnable", "h:Start", "h:Update", "h:LateUpdate"}));
}

// Adds one component from inside an Update, while the loop is going through the components. The
// flag keeps later frames from adding more.
class Spawner : public Engine::Component {
protected:
    void Update() override {
        if (!spawned) GetSceneObject()->AddComponent<Hooks>("late");
        spawned = true;
    }
    bool spawned = false;
};

TEST_F(SceneFixture, ComponentAddedDuringUpdateStartsNextFrame) {
    auto obj = SceneObject::Create("o");
    obj->AddComponent<Spawner>();
    loop.Step(0.01);
    EXPECT_EQ(Take(), (V{"late:Awake", "late:OnEnable"}));  // neither updated nor late-updated yet
    loop.Step(0.01);
    EXPECT_EQ(Take(), (V{"late:Start", "late:Update", "late:LateUpdate"}));
}

TEST_F(SceneFixture, DestroyImmediateOfATreeDisablesThenDestroysParentsFirst) {
    auto root = SceneObject::Create("root");
    root->AddComponent<Hooks>("r");
    auto kid = SceneObject::Create("kid", root.get());
    auto* k = kid->AddComponent<Hooks>("k");
    auto* k2 = kid->AddComponent<Hooks>("k2");
    Take();
    std::weak_ptr<Hooks> weakK = Engine::Weak(k);
    std::weak_ptr<SceneObject> weakKid = kid;
    // Gives up the test's own share. Otherwise it would keep the child and its components in
    // memory, and the last check could not hold.
    kid.reset();
    Engine::DestroyImmediate(root.get());
    // The whole tree is disabled before anything in it is destroyed, so every OnDisable runs while
    // all the other components still exist. Within each pass parents come before children, and
    // components go in the order they were added.
    EXPECT_EQ(Take(), (V{"r:OnDisable", "k:OnDisable", "k2:OnDisable", "r:OnDestroy", "k:OnDestroy",
                         "k2:OnDestroy"}));
    // Reported dead at once, although the memory is not released until the frame ends.
    EXPECT_FALSE(Engine::IsAlive(weakK));
    EXPECT_FALSE(Engine::IsAlive(weakKid));
    EXPECT_EQ(Engine::SceneManager::GetActiveScene()->RootCount(), 0u);
    (void)k2;
    loop.Step(0.01);  // memory goes at the end of the frame
    EXPECT_TRUE(weakK.expired());
}

TEST_F(SceneFixture, DestroyingAComponentLeavesTheObject) {
    auto obj = SceneObject::Create("o");
    auto* h = obj->AddComponent<Hooks>("h");
    obj->AddComponent<Other>();
    Take();
    Engine::Destroy(h);
    Engine::Destroy(h);  // twice: once
    // Until the frame ends the component can still be found and works as before.
    EXPECT_EQ(obj->GetComponent<Hooks>(), h);
    loop.Step(0.01);
    EXPECT_EQ(Take(), (V{"h:Start", "h:Update", "h:LateUpdate", "h:OnDisable", "h:OnDestroy"}));
    EXPECT_EQ(obj->GetComponent<Hooks>(), nullptr);
    EXPECT_NE(obj->GetComponent<Other>(), nullptr);
    EXPECT_FALSE(obj->Destroyed());
}

TEST_F(SceneFixture, FindByPathAndComponentSearches) {
    auto a = SceneObject::Create("a");
    auto b = SceneObject::Create("b", a.get());
    auto c = SceneObject::Create("c", b.get());
    auto c2 = SceneObject::Create("c2", b.get());
    c->AddComponent<Hooks>("x");
    c2->AddComponent<Hooks>("y");
    // Switched off to tell the searches apart: path lookups still find it, while component
    // searches skip it unless asked to include inactive objects.
    c2->SetActive(false);
    EXPECT_EQ(SceneObject::Find("a/b/c"), c.get());
    EXPECT_EQ(SceneObject::Find("a"), a.get());
    // Paths are made of object names. "x" is the tag of a component on c, and no child of a is
    // called that.
    EXPECT_EQ(SceneObject::Find("a/x"), nullptr);
    EXPECT_EQ(SceneObject::Find(""), nullptr);
    EXPECT_EQ(a->FindChild("b/c2"), c2.get());
    EXPECT_EQ(a->FindChild(""), nullptr);
    EXPECT_EQ(a->GetComponentsInChildren<Hooks>().size(), 1u);
    EXPECT_EQ(a->GetComponentsInChildren<Hooks>(true).size(), 2u);
    EXPECT_EQ(a->GetComponentInChildren<Hooks>()->tag, "x");
    // The upward search begins with the object itself, so c finds its own component. For b,
    // neither it nor its parent has one, and the result is null.
    EXPECT_EQ(c->GetComponentInParent<Hooks>()->tag, "x");
    EXPECT_EQ(b->GetComponentInParent<Hooks>(), nullptr);
    EXPECT_EQ(c2->SiblingIndex(), 1);
    // An index past the last child gives null instead of a fault.
    EXPECT_EQ(b->GetChild(5), nullptr);
}

TEST_F(SceneFixture, WorldTransformFollowsParents) {
    auto p = SceneObject::Create("p");
    p->SetLocalPosition({10, 0, 0});
    p->SetLocalRotation(Engine::Quaternion::Euler(0, 90, 0));
    p->SetLocalScale({2, 2, 2});
    auto c = SceneObject::Create("c", p.get());
    c->SetLocalPosition({1, 0, 0});
    const auto pos = c->Position();
    // The child's offset (1, 0, 0) is scaled by the parent to (2, 0, 0), turned by 90 degrees
    // about y to (0, 0, -2), then moved by 10 along x, which gives (10, 0, -2).
    EXPECT_NEAR(pos.x, 10, 1e-4);
    EXPECT_NEAR(pos.z, -2, 1e-4);
    // Re-parenting keeps the world position by default.
    c->SetParent(nullptr);
    // Without a parent, local and world values are the same. The local ones had to change from (1,
    // 0, 0) to (10, 0, -2) for the object to stay in place, and the scale of 2 was taken over as
    // well.
    EXPECT_NEAR(c->LocalPosition().x, 10, 1e-4);
    EXPECT_NEAR(c->LocalPosition().z, -2, 1e-4);
    EXPECT_NEAR(c->LossyScale().x, 2, 1e-4);
    EXPECT_FALSE(p->SetParent(p.get()));
    c->SetParent(p.get(), false);
    // After the line above c is a child of p, so this call would make p its own ancestor.
    EXPECT_FALSE(p->SetParent(c.get()));  // a cycle is refused
}

TEST_F(SceneFixture, InstantiateCopiesTheTreeAndItsComponents) {
    // A template is a tree kept for copying: it belongs to no scene, and what is created under it
    // gets no hook calls either.
    auto tmpl = SceneObject::CreateTemplate("Enemy");
    auto* h = tmpl->AddComponent<Hooks>("t");
    h->value = 42;
    auto gun = SceneObject::Create("Gun", tmpl.get());
    gun->SetLocalPosition({1, 2, 3});
    gun->SetActive(false);
    gun->AddComponent<Hooks>("g");
    EXPECT_TRUE(Take().empty());  // templates get no lifecycle
    EXPECT_TRUE(tmpl->IsTemplate());
    EXPECT_EQ(tmpl->GetScene(), nullptr);

    auto copy = Engine::Instantiate(*tmpl);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->Name(), "Enemy(Clone)");
    EXPECT_EQ(copy->GetScene(), Engine::SceneManager::GetActiveScene());
    // The gun's component was copied too but records nothing, because its object is inactive in
    // the copy as in the template.
    EXPECT_EQ(Take(), (V{"t:Awake", "t:OnEnable"}));
    auto* ch = copy->GetComponent<Hooks>();
    ASSERT_NE(ch, nullptr);
    EXPECT_NE(ch, h);
    // The value comes over through the component's copy constructor, so a field left out there
    // would keep its default in the clone.
    EXPECT_EQ(ch->value, 42);
    auto* gunCopy = copy->FindChild("Gun");
    ASSERT_NE(gunCopy, nullptr);
    EXPECT_FALSE(gunCopy->ActiveSelf());
    EXPECT_EQ(gunCopy->LocalPosition(), (Engine::Vector3{1, 2, 3}));
    EXPECT_NE(gunCopy->GetComponent<Hooks>(), nullptr);

    // A copy of a live object under a parent.
    auto holder = SceneObject::Create("holder");
    auto second = Engine::Instantiate(*copy, holder.get());
    // The suffix is added to the source's current name, so copying a clone adds it once more.
    EXPECT_EQ(second->Name(), "Enemy(Clone)(Clone)");
    EXPECT_EQ(second->Parent(), holder.get());
}

// AddComponent has to accept such a type although its copy constructor is deleted. Whether it can
// be copied matters first when its object is instantiated.
class NotCopyable : public Engine::Component {
public:
    NotCopyable() = default;
    NotCopyable(const NotCopyable&) = delete;
};

TEST_F(SceneFixture, InstantiateLeavesOutComponentsThatCannotBeCopied) {
    Engine::LogCapture log;
    auto obj = SceneObject::Create("o");
    obj->AddComponent<NotCopyable>();
    obj->AddComponent<Other>();
    auto copy = Engine::Instantiate(*obj);
    // The component that cannot be copied is left out with a log entry, and the rest of the object
    // is still copied.
    EXPECT_EQ(copy->GetComponent<NotCopyable>(), nullptr);
    EXPECT_NE(copy->GetComponent<Other>(), nullptr);
    EXPECT_TRUE(log.Contains("cannot be copied"));
}

TEST_F(SceneFixture, SceneLoadsUnloadAndKeepDontDestroyObjects) {
    // The function runs each time the scene is loaded and what it creates goes into that scene, so
    // a second load makes a second keeper.
    Engine::SceneManager::RegisterScene("Menu", [](Engine::Scene&) {
        auto keeper = SceneObject::Create("Keeper");
        keeper->AddComponent<Hooks>("keep");
        // Moves the object out of the scene being built. That is why the menu has one root
        // afterwards, and why the keeper survives the next load.
        Engine::DontDestroyOnLoad(keeper.get());
        SceneObject::Create("Button")->AddComponent<Hooks>("button");
    });
    Engine::SceneManager::RegisterScene(
        "Game", [](Engine::Scene&) { SceneObject::Create("Player")->AddComponent<Hooks>("player"); });
    auto* menu = Engine::SceneManager::LoadScene("Menu");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(Engine::SceneManager::GetActiveScene(), menu);
    EXPECT_EQ(Take(), (V{"keep:Awake", "keep:OnEnable", "button:Awake", "button:OnEnable"}));
    EXPECT_EQ(menu->RootCount(), 1u);
    EXPECT_EQ(Engine::SceneManager::DontDestroyOnLoadScene()->RootCount(), 1u);
    // The button is the menu's one remaining root. It is held weakly so that the test does not
    // keep it alive.
    std::weak_ptr<SceneObject> button = menu->GetRootObjects()[0];

    auto* game = Engine::SceneManager::LoadScene("Game");
    // A load without a mode replaces what is loaded: the old scene's objects are destroyed before
    // the new scene's are created. No hook of the keeper appears.
    EXPECT_EQ(Take(), (V{"button:OnDisable", "button:OnDestroy", "player:Awake", "player:OnEnable"}));
    // The test still reads through menu after its scene is gone, so a Scene has to stay allocated
    // beyond its unloading.
    EXPECT_FALSE(menu->IsLoaded());
    EXPECT_FALSE(Engine::IsAlive(button));
    EXPECT_NE(SceneObject::Find("Keeper"), nullptr);
    EXPECT_NE(SceneObject::Find("Player"), nullptr);

    auto* again = Engine::SceneManager::LoadScene("Menu", Engine::LoadSceneMode::Additive);
    EXPECT_TRUE(game->IsLoaded());
    // Scenes are listed in the order they were loaded, and the one that holds the kept objects is
    // not among them.
    EXPECT_EQ(Engine::SceneManager::LoadedScenes(), (std::vector<Engine::Scene*>{game, again}));
    Take();
    EXPECT_TRUE(Engine::SceneManager::UnloadScene("Game"));
    EXPECT_EQ(Take(), (V{"player:OnDisable", "player:OnDestroy"}));
    // The scene is no longer loaded, so a second unload has nothing to do and returns false.
    EXPECT_FALSE(Engine::SceneManager::UnloadScene("Game"));
    EXPECT_EQ(Engine::SceneManager::GetActiveScene(), again);
    EXPECT_EQ(Engine::SceneManager::DontDestroyOnLoadScene()->RootCount(), 2u);  // two keepers now

    Engine::LogCapture log;
    EXPECT_EQ(Engine::SceneManager::LoadScene("Nope"), nullptr);
    EXPECT_TRUE(log.Contains("'Nope'"));
}

class SelfDestroyer : public Engine::Component {
protected:
    void Update() override {
        // Both the object and this component are destroyed by the call, yet the next line still
        // uses the component. That works because the memory is held until the end of the frame;
        // freeing it at once would break any hook that destroys its own object.
        Engine::DestroyImmediate(GetSceneObject());
        g_calls.push_back(std::string("after:") + (Destroyed() ? "destroyed" : "alive"));
    }
};

TEST_F(SceneFixture, ComponentMayDestroyItsObjectFromItsOwnUpdate) {
    auto obj = SceneObject::Create("o");
    obj->AddComponent<SelfDestroyer>();
    std::weak_ptr<SceneObject> weak = obj;
    // Leaves the engine as the sole owner, so the weak pointer can show that the memory was
    // released at the end of the frame.
    obj.reset();
    loop.Step(0.01);
    EXPECT_EQ(Take(), (V{"after:destroyed"}));
    EXPECT_TRUE(weak.expired());
}

TEST_F(SceneFixture, ThrowingHookIsLoggedAndOthersRun) {
    // Added ahead of the recording component, so a throw that stopped the round of updates would
    // show as missing calls below.
    struct Thrower : Engine::Component {
        void Update() override { throw std::runtime_error("update failed"); }
    };
    Engine::LogCapture log;
    auto obj = SceneObject::Create("o");
    obj->AddComponent<Thrower>();
    obj->AddComponent<Hooks>("h");
    Take();
    loop.Step(0.01);
    EXPECT_EQ(Take(), (V{"h:Start", "h:Update", "h:LateUpdate"}));
    EXPECT_TRUE(log.Contains("update failed"));
}

// Uses no fixture, so no loop exists. Create then returns null and logs an error instead of making
// an object that nothing would drive.
TEST(SceneNoLoopTest, CreateNeedsALoopButTemplatesDoNot) {
    Engine::LogCapture log;
    EXPECT_EQ(SceneObject::Create("x"), nullptr);
    EXPECT_EQ(log.Count(Engine::LogType::Error), 1u);
    auto t = SceneObject::CreateTemplate("t");
    // A parent that is a template is enough for Create to work without a loop, and the child
    // becomes part of the template.
    auto child = SceneObject::Create("c", t.get());
    ASSERT_NE(child, nullptr);
    EXPECT_TRUE(child->IsTemplate());
    Engine::Destroy(child.get());  // at once without a loop
    // The test's own pointer keeps the child readable after its parent has let go of it.
    EXPECT_TRUE(child->Destroyed());
    EXPECT_EQ(t->ChildCount(), 0u);
}

}  // namespace
