// Bringing a scroll view's child into view, and setting an input field or a dropdown
// without its listeners.
#include <gtest/gtest.h>

#include "core/Runtime/Scene/ScrollViewExtensions.hpp"
#include "core/Runtime/Scene/UIEventSyncExtensions.hpp"
#include "engine/Loop.hpp"
#include "engine/SceneObject.hpp"
#include "engine/UI/Canvas.hpp"
#include "engine/UI/RectTransform.hpp"
#include "engine/UI/Screen.hpp"
#include "engine/UI/ScrollRect.hpp"

namespace {

using namespace Engine;

TEST(ScrollViewSync, SnapPositionBringsAChildToTheViewportOrigin) {
    Loop loop;
    Screen::SetSize(400, 400);
    auto canvas = SceneObject::Create("canvas");
    canvas->AddComponent<RectTransform>();
    canvas->AddComponent<Canvas>();
    auto view = SceneObject::Create("view", canvas.get());
    view->AddComponent<RectTransform>()->SetSizeDelta({200, 200});
    auto viewport = SceneObject::Create("viewport", view.get());
    auto* vpRect = viewport->AddComponent<RectTransform>();
    vpRect->SetAnchoredPosition({-10, 20});
    auto content = SceneObject::Create("content", viewport.get());
    auto* contentRect = content->AddComponent<RectTransform>();
    auto child = SceneObject::Create("child", content.get());
    auto* childRect = child->AddComponent<RectTransform>();
    childRect->SetAnchoredPosition({30, -250});
    auto* scroll = view->AddComponent<ScrollRect>();
    scroll->SetContent(contentRect);
    scroll->SetViewport(vpRect);
    const Vector2 p = Qvn::ScrollViewExtensions::GetSnapToPositionToBringChildIntoView(*scroll, *childRect);
    EXPECT_FLOAT_EQ(p.x, -20);
    EXPECT_FLOAT_EQ(p.y, 230);
    Screen::ResetForTests();
}

TEST(ScrollViewSync, InputFieldAndDropdownSetWithoutListeners) {
    Loop loop;
    auto o = SceneObject::Create("controls");
    o->AddComponent<RectTransform>();
    auto* field = o->AddComponent<InputField>();
    field->SetCharacterLimit(4);
    int heard = 0;
    field->OnValueChanged().AddListener([&](const std::string&) { ++heard; });
    const auto own = field->OnValueChangedHolder();
    Qvn::UIEventSyncExtensions::Set(*field, "abcdef");
    EXPECT_EQ(field->GetText(), "abcd");  // the setter's own rules still apply
    EXPECT_EQ(heard, 0);
    EXPECT_EQ(field->OnValueChangedHolder(), own);
    field->SetText("x");
    EXPECT_EQ(heard, 1);

    auto* dropdown = SceneObject::Create("dropdown")->AddComponent<Dropdown>();
    dropdown->AddOptions({"a", "b", "c"});
    int picked = 0;
    dropdown->OnValueChanged().AddListener([&](int) { ++picked; });
    Qvn::UIEventSyncExtensions::Set(*dropdown, 7);
    EXPECT_EQ(dropdown->Value(), 2);
    EXPECT_EQ(picked, 0);
    dropdown->SetValue(0);
    EXPECT_EQ(picked, 1);
}

}  // namespace
