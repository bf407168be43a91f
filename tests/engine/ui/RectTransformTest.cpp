// Rect transforms against an independent script of the documented formulas, and the rect
// operations that the widgets lean on.
#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/Loop.hpp"
#include "engine/SceneObject.hpp"
#include "engine/UI/RectTransform.hpp"
#include "support/TestSupport.hpp"

namespace {

using Engine::RectTransform;
using Engine::SceneObject;
using Engine::Vector2;
using Engine::Vector3;

// Captures whatever the script prints to standard output. An empty string stands for a pipe that
// could not be opened as well as for a script that printed nothing, and the caller asserts on
// exactly that.
std::string RunOracle() {
    const std::string cmd =
        QvnTest::PythonPath() + " " + (QvnTest::SourceDir() / "tests/engine/ui/rect_oracle.py").string();
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[65536];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

// Reads the first two elements of a JSON array as x and y, narrowed from the script's doubles to
// the engine's floats.
Vector2 V2(const nlohmann::json& j) { return {j[0].get<float>(), j[1].get<float>()}; }

// The tolerance is a fixed 0.001 plus a share that grows with the expected value, because float
// spacing grows with magnitude. An expected 500 allows 0.001 + 0.001 = 0.002, and an expected 0
// still allows 0.001.
void ExpectNear(float actual, double expected, const std::string& what) {
    const double tol = 1e-3 + 2e-6 * std::abs(expected);
    EXPECT_NEAR(actual, expected, tol) << what;
}

// Each case is a chain of nested rects. The test builds it through the setters, optionally resizes
// the root, then compares every node's rect, local position and world corners with the script's
// numbers.
TEST(RectTransformOracle, RectsAndCornersMatchTheFormulaScript) {
    const std::string text = RunOracle();
    ASSERT_FALSE(text.empty()) << "the oracle script did not run";
    const auto cases = nlohmann::json::parse(text);
    // The checks sit in a loop over the cases, so a short or empty list would pass without testing
    // much. At least 41 cases are required.
    ASSERT_GT(cases.size(), 40u);
    Engine::Loop loop;
    for (const auto& c : cases) {
        const std::string name = c["name"];
        // Holds the nodes from the root inwards, so index i here matches index i of the case's
        // expected list.
        std::vector<std::shared_ptr<SceneObject>> chain;
        SceneObject* parent = nullptr;
        // The order of the nodes is the nesting order: the first has no parent, and each later one
        // is created under the node before it.
        for (const auto& n : c["nodes"]) {
            auto o = SceneObject::Create("n", parent);
            auto* rt = o->AddComponent<RectTransform>();
            rt->SetAnchorMin(V2(n["anchorMin"]));
            rt->SetAnchorMax(V2(n["anchorMax"]));
            rt->SetPivot(V2(n["pivot"]));
            rt->SetSizeDelta(V2(n["sizeDelta"]));
            rt->SetAnchoredPosition(V2(n["anchoredPosition"]));
            o->SetLocalRotation(Engine::Quaternion::Euler(0, 0, n["rotationZ"].get<float>()));
            o->SetLocalScale({n["scale"][0].get<float>(), n["scale"][1].get<float>(), 1});
            parent = o.get();
            chain.push_back(o);
        }
        // The resize comes after the whole chain is built, so the descendants have to follow a
        // parent that changes later. The key must be present in every case, with null for no
        // resize, because indexing a const JSON object with a missing key is not allowed.
        if (!c["resize"].is_null()) chain[0]->GetRectTransform()->SetSizeDelta(V2(c["resize"]));
        for (std::size_t i = 0; i < chain.size(); ++i) {
            const auto& e = c["expected"][i];
            const auto* rt = chain[i]->GetRectTransform();
            const std::string at = name + " node " + std::to_string(i);
            const Engine::Rect r = rt->GetRect();
            ExpectNear(r.x, e["rect"][0], at + " rect.x");
            ExpectNear(r.y, e["rect"][1], at + " rect.y");
            ExpectNear(r.width, e["rect"][2], at + " rect.width");
            ExpectNear(r.height, e["rect"][3], at + " rect.height");
            ExpectNear(chain[i]->LocalPosition().x, e["localPosition"][0], at + " local x");
            ExpectNear(chain[i]->LocalPosition().y, e["localPosition"][1], at + " local y");
            const auto corners = rt->GetWorldCorners();
            // Corner k is compared with the script's corner k, so the order of the corners is
            // checked along with their positions.
            for (int k = 0; k < 4; ++k) {
                ExpectNear(corners[k].x, e["worldCorners"][k][0], at + " corner " + std::to_string(k) + ".x");
                ExpectNear(corners[k].y, e["worldCorners"][k][1], at + " corner " + std::to_string(k) + ".y");
            }
        }
        Engine::DestroyImmediate(chain[0].get());
    }
}

// Gives each test a parentless 400 x 300 root centred on the origin, so its edges lie at x = -200
// and 200 and at y = -150 and 150. The expected numbers in the tests below start from these edges.
struct RectFixture : ::testing::Test {
    Engine::Loop loop;
    std::shared_ptr<SceneObject> root = SceneObject::Create("root");
    // Members are initialised in the order they are declared, so this has to stay below root,
    // which it dereferences. The loop comes first and is therefore destroyed last.
    RectTransform* rootRect = root->AddComponent<RectTransform>();
    RectFixture() {
        rootRect->SetAnchorMin({0, 0});
        rootRect->SetAnchorMax({0, 0});
        rootRect->SetSizeDelta({400, 300});
    }
    // The local shared pointer ends with this function, so the returned raw pointer relies on the
    // root keeping its child alive.
    RectTransform* Child(const char* name = "child") {
        auto o = SceneObject::Create(name, root.get());
        return o->AddComponent<RectTransform>();
    }
};

TEST_F(RectFixture, OffsetsEdgeInsetsAndSizeWithAnchors) {
    auto* rt = Child();
    rt->SetAnchorMin({0, 0});
    rt->SetAnchorMax({1, 1});
    rt->SetPivot({0.25f, 0.75f});
    rt->SetOffsetMin({10, 20});
    rt->SetOffsetMax({-30, -40});
    EXPECT_EQ(rt->OffsetMin(), (Vector2{10, 20}));
    EXPECT_EQ(rt->OffsetMax(), (Vector2{-30, -40}));
    // With anchors stretched over the whole parent, the offsets are the gaps at the edges: 400 -
    // 10 - 30 = 360 wide and 300 - 20 - 40 = 240 high.
    EXPECT_EQ(rt->GetRect().Size(), (Vector2{360, 240}));
    // The left edge stays at 10 from the parent's left edge, whatever the pivot.
    EXPECT_NEAR(rt->GetWorldCorners()[0].x, -200 + 10, 1e-4);

    rt->SetSizeWithCurrentAnchors(RectTransform::Axis::Horizontal, 100);
    EXPECT_FLOAT_EQ(rt->GetRect().width, 100);
    // The anchors still span the parent's 400, so a width of 100 has to be stored as a size delta
    // of -300.
    EXPECT_FLOAT_EQ(rt->SizeDelta().x, 100 - 400);

    // Only the axis that the edge controls is compared, so the zeros in worldRect are fillers for
    // the other axis.
    struct Case {
        RectTransform::Edge edge;
        float inset, size;
        Engine::Rect worldRect;  // in the root's space (root centred at 0, 0)
    };
    // The positions follow from the root's edges: left -200 + 5 = -195, right 200 - 5 - 50 = 145,
    // top 150 - 10 - 30 = 110, bottom -150 + 10 = -140.
    const Case cases[] = {
        {RectTransform::Edge::Left, 5, 50, {-195, 0, 50, 0}},
        {RectTransform::Edge::Right, 5, 50, {145, 0, 50, 0}},
        {RectTransform::Edge::Top, 10, 30, {0, 110, 0, 30}},
        {RectTransform::Edge::Bottom, 10, 30, {0, -140, 0, 30}},
    };
    for (const auto& c : cases) {
        auto* r = Child("edge");
        // The pivot is off centre, yet the expected positions do not use it: the inset is measured
        // to the rect's edge and not to its pivot.
        r->SetPivot({0.3f, 0.6f});
        r->SetInsetAndSizeFromParentEdge(c.edge, c.inset, c.size);
        const auto k = r->GetWorldCorners();
        if (c.edge == RectTransform::Edge::Left || c.edge == RectTransform::Edge::Right) {
            EXPECT_NEAR(k[0].x, c.worldRect.x, 1e-3);
            // Corners 0 and 2 are the bottom-left and top-right, so their difference gives the
            // width here and the height in the other branch.
            EXPECT_NEAR(k[2].x - k[0].x, c.worldRect.width, 1e-3);
        } else {
            EXPECT_NEAR(k[0].y, c.worldRect.y, 1e-3);
            EXPECT_NEAR(k[2].y - k[0].y, c.worldRect.height, 1e-3);
        }
    }
}

// Records size notifications.
class SizeProbe : public Engine::Component {
public:
    int changes = 0;

protected:
    void OnRectTransformDimensionsChange() override { ++changes; }
};

TEST_F(RectFixture, SizeChangesNotifyOnlyWhereTheRectChanged) {
    auto* stretched = Child("stretched");
    stretched->SetAnchorMin({0, 0});
    stretched->SetAnchorMax({1, 1});
    auto* fixed = Child("fixed");
    // The probes are added once the anchors are set, so the setup above does not enter their
    // counts.
    auto* a = stretched->GetSceneObject()->AddComponent<SizeProbe>();
    auto* b = fixed->GetSceneObject()->AddComponent<SizeProbe>();
    // The root grows from 400 to 500 wide. The stretched child grows with it and is told once,
    // while the fixed child keeps its size and hears nothing.
    rootRect->SetSizeDelta({500, 300});
    EXPECT_EQ(a->changes, 1);
    EXPECT_EQ(b->changes, 0);
    // Moving changes no size.
    stretched->SetAnchoredPosition({3, 3});
    rootRect->SetSizeDelta({500, 300});
    // This one check covers both steps above: the move, and setting the root to the size it
    // already has.
    EXPECT_EQ(a->changes, 1);
    // The local position set directly moves the anchored position.
    fixed->GetSceneObject()->SetLocalPosition({12, -7, 4});
    EXPECT_EQ(fixed->AnchoredPosition(), (Vector2{12, -7}));
    EXPECT_EQ(fixed->AnchoredPosition3D(), (Vector3{12, -7, 4}));
}

TEST_F(RectFixture, ReparentingKeepsTheWorldPlacementOrTheAnchoredValues) {
    auto* a = Child("a");
    a->SetSizeDelta({100, 100});
    a->SetAnchoredPosition({50, 50});
    auto other = SceneObject::Create("other");
    auto* otherRect = other->AddComponent<RectTransform>();
    otherRect->SetAnchoredPosition({-300, 0});
    const Vector3 before = a->GetSceneObject()->Position();
    ASSERT_TRUE(a->GetSceneObject()->SetParent(other.get(), true));
    EXPECT_EQ(a->GetSceneObject()->Position(), before);
    // The object stays at world (50, 50) while its new parent sits at (-300, 0), so the anchored x
    // becomes 50 + 300 = 350.
    EXPECT_EQ(a->AnchoredPosition(), (Vector2{350, 50}));
    ASSERT_TRUE(a->GetSceneObject()->SetParent(root.get(), false));
    EXPECT_EQ(a->AnchoredPosition(), (Vector2{350, 50}));
    // Passing false keeps the anchored values instead, so under the root at the origin the object
    // jumps from x = 50 to x = 350.
    EXPECT_EQ(a->GetSceneObject()->Position(), (Vector3{350, 50, 0}));
}

}  // namespace

#include "engine/ComponentFields.hpp"

namespace {

// A child placed in a parent whose pivot is not centred, built as a template and instantiated,
// and built by hand: its world rectangle against one computed by hand. The parent sits under
// a 400 x 300 root anchored at its bottom-left corner, with its own bottom-left at (50, 30) in
// the root's space and a 100 x 40 size, whatever its pivot.
TEST(RectTransformPivots, ChildrenOfAnOffCentreParent) {
    struct Case {
        Vector2 parentPivot;
        Vector2 anchorMin, anchorMax, pivot, anchored, sizeDelta;
        Engine::Rect want;  // x, y (bottom-left in root space), width, height
    };
    // In the fourth row the child is 100 - 20 = 80 by 40 - 10 = 30. Its centre is the parent's
    // centre (100, 50) moved by (5, -5) to (105, 45), which puts its bottom-left at (65, 30). The
    // parent's pivot never enters the sum.
    const Case cases[] = {
        {{0, 0}, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}, {50, 30, 100, 40}},
        {{1, 1}, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}, {50, 30, 100, 40}},
        {{0.25f, 0.75f}, {0, 0}, {1, 1}, {0, 0}, {0, 0}, {0, 0}, {50, 30, 100, 40}},
        {{0, 0}, {0, 0}, {1, 1}, {0.5f, 0.5f}, {5, -5}, {-20, -10}, {65, 30, 80, 30}},
        {{0, 1}, {0, 0}, {0, 0}, {0, 0}, {10, 4}, {20, 8}, {60, 34, 20, 8}},
        {{0, 1}, {1, 1}, {1, 1}, {1, 1}, {0, 0}, {30, 10}, {120, 60, 30, 10}},
        {{1, 0}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {10, 10}, {95, 45, 10, 10}},
        {{1, 0}, {0, 0.5f}, {1, 0.5f}, {0, 1}, {0, 0}, {0, 6}, {50, 44, 100, 6}},
    };
    Engine::Loop loop;
    auto text = [](Vector2 v) { return Engine::FieldText::Format(v); };
    for (const auto& c : cases) {
        const std::string at = "parent pivot " + text(c.parentPivot) + ", child anchors " +
                               text(c.anchorMin) + "-" + text(c.anchorMax) + " pivot " + text(c.pivot);
        // The anchored position places the pivot, so it shifts with the pivot to hold the parent's
        // bottom-left at (50, 30). A pivot of (0.25, 0.75) gives (75, 60).
        const Vector2 parentPos{50 + c.parentPivot.x * 100, 30 + c.parentPivot.y * 40};
        Engine::ObjectTemplate tpl;
        tpl.name = "root";
        // A zero pivot puts the root's bottom-left corner at the origin, so world corners can be
        // compared directly with positions in the root's space.
        tpl.components.push_back({"Engine.RectTransform",
                                  {{"m_AnchorMin", "0,0"},
                                   {"m_AnchorMax", "0,0"},
                                   {"m_Pivot", "0,0"},
                                   {"m_SizeDelta", "400,300"}}});
        Engine::ObjectTemplate parent;
        parent.name = "parent";
        parent.components.push_back({"Engine.RectTransform",
                                     {{"m_AnchorMin", "0,0"},
                                      {"m_AnchorMax", "0,0"},
                                      {"m_Pivot", text(c.parentPivot)},
                                      {"m_SizeDelta", "100,40"},
                                      {"m_AnchoredPosition", text(parentPos)}}});
        Engine::ObjectTemplate child;
        child.name = "child";
        // Fields at their defaults are left out, as a new user writes a template.
        Engine::ComponentTemplate rect{"Engine.RectTransform",
                                       {{"m_AnchorMin", text(c.anchorMin)},
                                        {"m_AnchorMax", text(c.anchorMax)},
                                        {"m_SizeDelta", text(c.sizeDelta)}}};
        if (!c.pivot.ExactlyEquals({0.5f, 0.5f})) rect.fields.emplace_back("m_Pivot", text(c.pivot));
        if (!c.anchored.ExactlyEquals({0, 0}))
            rect.fields.emplace_back("m_AnchoredPosition", text(c.anchored));
        child.components.push_back(rect);
        // The templates are copied as they are added, so each one must be complete before it goes
        // into its parent.
        parent.children.push_back(child);
        tpl.children.push_back(parent);
        auto built = Engine::ComponentFields::Build(tpl);
        auto live = Engine::Instantiate(*built);

        // The same by hand, the parent's pivot set after its child exists.
        auto root = SceneObject::Create("root");
        auto* rr = root->AddComponent<RectTransform>();
        rr->SetAnchorMin({0, 0});
        rr->SetAnchorMax({0, 0});
        rr->SetPivot({0, 0});
        rr->SetSizeDelta({400, 300});
        auto p = SceneObject::Create("parent", root.get());
        auto* pr = p->AddComponent<RectTransform>();
        auto k = SceneObject::Create("child", p.get());
        auto* kr = k->AddComponent<RectTransform>();
        kr->SetAnchorMin(c.anchorMin);
        kr->SetAnchorMax(c.anchorMax);
        kr->SetPivot(c.pivot);
        kr->SetSizeDelta(c.sizeDelta);
        kr->SetAnchoredPosition(c.anchored);
        pr->SetAnchorMin({0, 0});
        pr->SetAnchorMax({0, 0});
        pr->SetSizeDelta({100, 40});
        pr->SetAnchoredPosition(parentPos);
        // By now the child has been placed against the parent's earlier size and pivot, so it ends
        // up right only if these late changes reach it.
        pr->SetPivot(c.parentPivot);

        // Both trees use the same object names, so one path and one set of expected edges serve
        // for the two ways of building.
        for (auto* tree : {live.get(), root.get()}) {
            SceneObject* o = tree->FindChild("parent/child");
            ASSERT_TRUE(o) << at;
            const auto corners = o->GetRectTransform()->GetWorldCorners();
            const std::string which = at + (tree == root.get() ? " (by hand)" : " (template)");
            ExpectNear(corners[0].x, c.want.x, which + " left");
            ExpectNear(corners[0].y, c.want.y, which + " bottom");
            ExpectNear(corners[2].x, c.want.x + c.want.width, which + " right");
            ExpectNear(corners[2].y, c.want.y + c.want.height, which + " top");
        }
        Engine::DestroyImmediate(live.get());
        Engine::DestroyImmediate(root.get());
    }
}

}  // namespace
