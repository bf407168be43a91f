// Dropdown: the list's life follows show and hide, a tapped item sets value and caption, the
// blocker closes the list, values are clamped and set silently on request.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/SceneObject.hpp"
#include "engine/UI/Canvas.hpp"
#include "engine/UI/Dropdown.hpp"
#include "engine/UI/EventSystem.hpp"
#include "engine/UI/Font.hpp"
#include "engine/UI/Image.hpp"
#include "engine/UI/RectTransform.hpp"
#include "engine/UI/Screen.hpp"
#include "engine/UI/Text.hpp"

namespace {

using namespace Engine;

// Sits on the template: its copies report their start and their destruction.
struct LifeLog {
    // One list for the whole process, so that component copies made deep inside the dropdown can
    // reach it. The fixture clears it before each test.
    static std::vector<std::string>& Lines() {
        static std::vector<std::string> lines;
        return lines;
    }
};
// Writes the object's name at the moment of the event, so a copy that was renamed to "Dropdown
// List" can be told from the template. The template is inactive and so has no start line, but its
// destruction is reported.
class TemplateWatcher : public Component {
public:
    TemplateWatcher() = default;
    TemplateWatcher(const TemplateWatcher& other) : Component(other) {}

protected:
    void Start() override { LifeLog::Lines().push_back("start " + GetSceneObject()->Name()); }
    void OnDestroy() override { LifeLog::Lines().push_back("destroy " + GetSceneObject()->Name()); }
};

// A 200 x 40 dropdown at the screen's top-left (y 360..400 of 400); its template hangs
// below it, items 40 high stacked from the template's top, so item i spans y 320 - 40 i
// to 360 - 40 i.
struct DropdownFixture : ::testing::Test {
    // Declared first, so it is built before the other members and destroyed after them.
    Loop loop;
    std::shared_ptr<SceneObject> canvas;
    // This pointer, the caption and the template are plain pointers into the tree under canvas and
    // are valid as long as that tree is.
    Dropdown* dropdown = nullptr;
    Text* caption = nullptr;
    SceneObject* templ = nullptr;
    std::shared_ptr<Font> font = std::make_shared<FixedFont>();
    std::vector<int> heard;
    std::vector<std::string> errors;
    int logHandle = 0;

    // Both anchors are the same point, so the size delta is the actual size and pos is the offset
    // of the pivot from that anchor.
    static RectTransform* Rect(SceneObject* o, Vector2 anchor, Vector2 pivot, Vector2 pos, Vector2 size) {
        auto* rt = o->AddComponent<RectTransform>();
        rt->SetAnchorMin(anchor);
        rt->SetAnchorMax(anchor);
        rt->SetPivot(pivot);
        rt->SetSizeDelta(size);
        rt->SetAnchoredPosition(pos);
        return rt;
    }
    Text* Label(SceneObject* parent) {
        auto o = SceneObject::Create("Label", parent);
        Rect(o.get(), {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {200, 40});
        auto* t = o->AddComponent<Text>();
        t->SetFont(font);
        // The label covers the whole control; as a raycast target it would take the tap meant for
        // the image or toggle behind it.
        t->SetRaycastTarget(false);
        return t;
    }

    // Pointer input, the life log and the screen are shared by the whole process, so they are put
    // into a known state before the tree is built.
    DropdownFixture() {
        Screen::SetSize(400, 400);
        PointerDriver::Clear();
        LifeLog::Lines().clear();
        // The listener captures this, so the handle is kept for the destructor to remove it;
        // otherwise a later log line would reach a fixture that no longer exists.
        logHandle = Log::AddMainThreadListener([this](const LogEntry& e) {
            if (e.type == LogType::Error) errors.push_back(e.message);
        });
        canvas = SceneObject::Create("canvas");
        canvas->AddComponent<RectTransform>();
        canvas->AddComponent<Canvas>();
        canvas->AddComponent<GraphicRaycaster>();
        SceneObject::Create("es")->AddComponent<EventSystem>();

        auto d = SceneObject::Create("dropdown", canvas.get());
        Rect(d.get(), {0, 1}, {0, 1}, {0, 0}, {200, 40});
        d->AddComponent<Image>();
        caption = Label(d.get());

        auto t = SceneObject::Create("Template", d.get());
        // The anchor is the dropdown's bottom-left corner and the pivot is the template's
        // top-left, so the list covers y 360 down to 200, room for four items of 40.
        Rect(t.get(), {0, 0}, {0, 1}, {0, 0}, {200, 160});
        t->AddComponent<Image>();
        t->AddComponent<TemplateWatcher>();
        auto content = SceneObject::Create("Content", t.get());
        Rect(content.get(), {0, 1}, {0, 1}, {0, 0}, {200, 40});
        auto item = SceneObject::Create("Item", content.get());
        Rect(item.get(), {0, 1}, {0, 1}, {0, 0}, {200, 40});
        item->AddComponent<Image>();
        item->AddComponent<Toggle>();
        Text* itemLabel = Label(item.get());
        // Hidden once its children are complete; the dropdown shows copies of it.
        t->SetActive(false);
        templ = t.get();

        dropdown = d->AddComponent<Dropdown>();
        dropdown->SetTemplate(t->GetRectTransform());
        dropdown->SetCaptionText(caption);
        // This label lies inside the template; in the shown list, the copies of it carry the
        // option texts.
        dropdown->SetItemText(itemLabel);
        dropdown->AddOptions({"red", "green", "blue", "black"});
        // Added after the options, so heard holds just the changes that a test causes.
        dropdown->OnValueChanged().AddListener([this](int v) { heard.push_back(v); });
    }
    // Destroys the tree while the loop and the listener still exist, then takes back the listener
    // and the shared state.
    ~DropdownFixture() override {
        DestroyImmediate(canvas.get());
        Log::RemoveListener(logHandle);
        PointerDriver::Clear();
        Screen::ResetForTests();
    }
    void Run(int frames) {
        for (int i = 0; i < frames; ++i) loop.Step(1.0 / 60);
    }
    // Runs three frames after the tap, so a test can check its effect straight away.
    void Tap(float x, float y) {
        PointerDriver::Tap({x, y});
        Run(3);
    }
};

TEST_F(DropdownFixture, TappedItemSetsValueAndCaptionAndTheListFollowsShowAndHide) {
    Run(1);
    EXPECT_EQ(caption->GetText(), "red");
    Tap(100, 380);  // opens
    ASSERT_TRUE(dropdown->IsExpanded());
    SceneObject* list = dropdown->List();
    EXPECT_EQ(list->Name(), "Dropdown List");
    EXPECT_TRUE(list->ActiveSelf());
    EXPECT_FALSE(templ->ActiveSelf());  // the template itself stays hidden
    EXPECT_EQ(list->GetComponent<Canvas>()->SortingOrder(), Dropdown::kListSortingOrder);
    ASSERT_NE(dropdown->Blocker(), nullptr);
    const auto items = dropdown->Items();
    ASSERT_EQ(items.size(), 4u);
    const char* names[] = {"red", "green", "blue", "black"};
    for (std::size_t i = 0; i < items.size(); ++i) {
        // The item at the current value, 0, is on and the others are off.
        EXPECT_EQ(items[i]->IsOn(), i == 0) << i;
        EXPECT_EQ(items[i]->GetSceneObject()->GetComponentInChildren<Text>()->GetText(), names[i]);
    }
    // One start line: the copy has started and the template itself has not.
    EXPECT_EQ(LifeLog::Lines(), (std::vector<std::string>{"start Dropdown List"}));

    // Item 2 spans y 240 to 280, so 260 is its middle.
    Tap(100, 260);  // item 2
    EXPECT_EQ(dropdown->Value(), 2);
    EXPECT_EQ(caption->GetText(), "blue");
    EXPECT_EQ(heard, (std::vector<int>{2}));
    EXPECT_FALSE(dropdown->IsExpanded());
    EXPECT_EQ(dropdown->Blocker(), nullptr);
    EXPECT_EQ(LifeLog::Lines(), (std::vector<std::string>{"start Dropdown List", "destroy Dropdown List"}));
    EXPECT_EQ(canvas->FindChild("Blocker"), nullptr);
    // Once the list is gone, the selection is back on the dropdown.
    EXPECT_EQ(EventSystem::Current()->CurrentSelectedGameObject(), dropdown->GetSceneObject());

    // Opened again, the chosen item is on; a tap outside closes the list without a change.
    Tap(100, 380);
    ASSERT_TRUE(dropdown->IsExpanded());
    EXPECT_TRUE(dropdown->Items()[2]->IsOn());
    // x = 350 is to the right of both the dropdown and its list, which end at 200, so the tap
    // lands on the blocker.
    Tap(350, 50);
    EXPECT_FALSE(dropdown->IsExpanded());
    EXPECT_EQ(dropdown->Value(), 2);
    EXPECT_EQ(heard.size(), 1u);
    // Two openings, each with one start and one destroy.
    EXPECT_EQ(LifeLog::Lines().size(), 4u);
}

TEST_F(DropdownFixture, ValuesAreClampedAndSetSilentlyOnRequest) {
    struct Case {
        int set;
        int value;
    };
    // Four options allow 0 to 3, so 9 becomes 3 and -4 becomes 0.
    const Case cases[] = {{3, 3}, {9, 3}, {-4, 0}, {1, 1}};
    for (const Case& c : cases) {
        dropdown->SetValue(c.set);
        EXPECT_EQ(dropdown->Value(), c.value) << c.set;
    }
    EXPECT_EQ(heard, (std::vector<int>{3, 0, 1}));  // 9 -> 3 was no change
    // Skips the listeners but still updates the caption.
    dropdown->SetValueWithoutNotify(2);
    EXPECT_EQ(dropdown->Value(), 2);
    EXPECT_EQ(caption->GetText(), "blue");
    EXPECT_EQ(heard.size(), 3u);
    // A replaced holder hears instead of the old one.
    auto own = dropdown->OnValueChangedHolder();
    auto silent = std::make_shared<Dropdown::DropdownEvent>();
    dropdown->SetOnValueChanged(silent);
    dropdown->SetValue(0);
    dropdown->SetOnValueChanged(own);
    EXPECT_EQ(heard.size(), 3u);
    // Without options there is no valid index: the value goes to 0 and the caption is empty.
    dropdown->ClearOptions();
    dropdown->SetValue(5);
    EXPECT_EQ(dropdown->Value(), 0);
    EXPECT_EQ(caption->GetText(), "");
}

// Show without a template must fail with one error and leave the list closed; the same dropdown
// has to work again once it gets its template back.
TEST_F(DropdownFixture, WithoutTemplateShowLogsOnceAndDestroyingTheDropdownTakesItsList) {
    dropdown->SetTemplate(nullptr);
    Run(1);
    dropdown->Show();
    EXPECT_FALSE(dropdown->IsExpanded());
    EXPECT_EQ(errors.size(), 1u);

    dropdown->SetTemplate(templ->GetRectTransform());
    dropdown->Show();
    Run(1);
    ASSERT_TRUE(dropdown->IsExpanded());
    Toggle* item = dropdown->Items()[1];
    // After the destruction the raw pointer must not be used, so a weak reference is taken first
    // to ask whether the item still lives.
    std::weak_ptr<Object> itemRef = Weak(static_cast<Object*>(item));
    DestroyImmediate(dropdown->GetSceneObject());
    // The blocker sits under the canvas, not under the dropdown, so it doesn't go with the
    // dropdown's own subtree and has to be removed as well.
    EXPECT_EQ(canvas->FindChild("Blocker"), nullptr);
    EXPECT_FALSE(IsAlive(itemRef));
    // The list goes with the dropdown (and so does the template, under it).
    const auto& lines = LifeLog::Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "destroy Dropdown List"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "destroy Template"), lines.end());
    Tap(350, 50);  // nothing left to hear it
    // Still the one error from the first Show: neither the destruction nor the tap afterwards has
    // logged another.
    EXPECT_EQ(errors.size(), 1u);
}

}  // namespace
