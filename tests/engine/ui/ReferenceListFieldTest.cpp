// Reference list fields: a template names several targets in order (objects and
// components, none for an entry that points nowhere), deep copies point the entries inside
// the tree at the copies, and the stored form and the dump keep every position.
#include <gtest/gtest.h>

#include "engine/Bundle/AssetObjects.hpp"
#include "engine/ComponentFields.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/SceneObject.hpp"
#include "engine/UI/Canvas.hpp"
#include "engine/UI/RectTransform.hpp"
#include "support/TestSupport.hpp"

namespace {

using namespace Engine;

class Gatherer : public Component {
public:
    std::vector<Ref<SceneObject>> objects;
    std::vector<Canvas*> canvases;  // plain pointers work as well
};

void RegisterGatherer() {
    ComponentFields::Define<Gatherer>("Tests.Gatherer")
        .ReferenceList<SceneObject>(
            "m_Objects", [](const Gatherer& g) { return g.objects; },
            [](Gatherer& g, std::vector<SceneObject*> v) { g.objects.assign(v.begin(), v.end()); })
        .ReferenceList<Canvas>(
            "m_Canvases", [](const Gatherer& g) { return g.canvases; },
            [](Gatherer& g, std::vector<Canvas*> v) { g.canvases = std::move(v); });
}

ComponentTemplate GathererTemplate(std::string objects, std::string canvases = "") {
    ComponentTemplate t{"Tests.Gatherer", {{"m_Objects", std::move(objects)}}};
    if (!canvases.empty()) t.fields.emplace_back("m_Canvases", std::move(canvases));
    return t;
}

ObjectTemplate Tree(ComponentTemplate gatherer) {
    ObjectTemplate root{"Root", true, {std::move(gatherer)}, {}};
    ObjectTemplate a{"A", true, {{"Engine.RectTransform", {}}, {"Engine.Canvas", {}}}, {}};
    a.children.push_back({"B", true, {{"Engine.Canvas", {}}}, {}});
    root.children.push_back(std::move(a));
    return root;
}

TEST(ReferenceList, ATemplateResolvesEveryEntryInOrderAndStoresItBack) {
    Loop loop;
    RegisterGatherer();
    const auto stored =
        Tree(GathererTemplate(R"(["A/B", null, "", "A"])", R"(["A/B:Engine.Canvas", "A:Canvas"])"));
    auto built = ComponentFields::Build(stored);
    auto* g = built->GetComponent<Gatherer>();
    ASSERT_NE(g, nullptr);
    auto* a = built->FindChild("A");
    auto* b = built->FindChild("A/B");
    ASSERT_EQ(g->objects.size(), 4u);
    EXPECT_EQ(g->objects[0].Get(), b);
    EXPECT_EQ(g->objects[1].Get(), nullptr);
    EXPECT_EQ(g->objects[2].Get(), built.get());
    EXPECT_EQ(g->objects[3].Get(), a);
    EXPECT_EQ(g->canvases, (std::vector<Canvas*>{b->GetComponent<Canvas>(), a->GetComponent<Canvas>()}));

    // The stored form names components by their full name and keeps the empty entry.
    const auto again = ComponentFields::ToTemplate(*built);
    ASSERT_EQ(again.components.size(), 1u);
    const auto& fields = again.components[0].fields;
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[0].second, R"(["A/B",null,"","A"])");
    EXPECT_EQ(fields[1].second, R"(["A/B:Engine.Canvas","A:Engine.Canvas"])");
    EXPECT_EQ(ComponentFields::ToTemplate(*ComponentFields::Build(again)).components, again.components);
    EXPECT_NE(ComponentFields::Dump(*built).find(R"(m_Objects = ["A/B",null,"","A"])"), std::string::npos);
}

TEST(ReferenceList, BadTextsAndWrongTargetsAreLoggedAndLeaveTheListAlone) {
    Loop loop;
    RegisterGatherer();
    struct Case {
        const char* objects;
        const char* canvases;
        size_t errors;
        size_t objectCount;
        size_t canvasCount;
    };
    const Case cases[] = {
        {"not json", "", 1, 0, 0},
        {R"({"a": 1})", "", 1, 0, 0},
        {R"([1])", "", 1, 0, 0},
        // A missing entry keeps its position as none, with one line for it.
        {R"(["A", "Nowhere"])", "", 1, 2, 0},
        // An object where a canvas is wanted: the whole list is refused.
        {"[]", R"(["A"])", 1, 0, 0},
        {"[]", R"(["A:Engine.Canvas", "A/B:NoSuchType"])", 1, 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.objects) + " / " + c.canvases);
        LogCapture log;
        auto built = ComponentFields::Build(Tree(GathererTemplate(c.objects, c.canvases)));
        auto* g = built->GetComponent<Gatherer>();
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(log.Count(LogType::Error), c.errors);
        EXPECT_EQ(g->objects.size(), c.objectCount);
        EXPECT_EQ(g->canvases.size(), c.canvasCount);
    }
}

TEST(ReferenceList, ADeepCopyPointsEntriesInsideTheTreeAtTheCopiesAndKeepsOthers) {
    Loop loop;
    RegisterGatherer();
    auto outside = SceneObject::Create("outside");
    auto root = SceneObject::Create("root");
    auto child = SceneObject::Create("child", root.get());
    auto* g = root->AddComponent<Gatherer>();
    g->objects = {child.get(), outside.get(), nullptr, root.get()};

    auto copy = Instantiate(*root);
    ASSERT_TRUE(copy);
    auto* cg = copy->GetComponent<Gatherer>();
    ASSERT_NE(cg, nullptr);
    ASSERT_EQ(cg->objects.size(), 4u);
    EXPECT_EQ(cg->objects[0].Get(), copy->FindChild("child"));
    EXPECT_EQ(cg->objects[1].Get(), outside.get());
    EXPECT_EQ(cg->objects[2].Get(), nullptr);
    EXPECT_EQ(cg->objects[3].Get(), copy.get());
    EXPECT_EQ(g->objects[0].Get(), child.get());  // the original is untouched
    // Outside the tree the stored form has no path for it: the position stays, empty.
    EXPECT_NE(ComponentFields::Dump(*root).find(R"(m_Objects = ["child",null,null,""])"), std::string::npos);
}

}  // namespace
