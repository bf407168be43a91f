// Stored templates name the framework's widgets: their own fields and the engine fields they
// inherit survive a round trip, and references point into the copy.
#include <gtest/gtest.h>

#include "core/Runtime/UI/Component/ButtonScale/ButtonScale.hpp"
#include "core/Runtime/UI/Component/Image/QvnImage.hpp"
#include "core/Runtime/UI/Component/ListView/QvnLoopListView.hpp"
#include "core/Runtime/UI/Component/Tab/QvnTab.hpp"
#include "core/Runtime/UI/Component/Text/QvnText.hpp"
#include "core/Runtime/UI/Component/UIComponentFields.hpp"
#include "core/Runtime/UI/Window/WindowComponentFields.hpp"
#include "engine/Bundle/AssetObjects.hpp"
#include "engine/ComponentFields.hpp"
#include "engine/SceneObject.hpp"
#include "engine/UI/RectTransform.hpp"

namespace {

using Engine::ComponentFields;
using Engine::ComponentTemplate;
using Engine::ObjectTemplate;
using namespace Qvn::UI;

// Type names are compared exactly, so the short "QvnText" would not match a component stored as
// "Qvn.UI.QvnText". The pointer leads into o.components, so it is good only while that template
// lives and its list is left alone. Null means there is no such component; of two with the same
// type the first one is returned.
const ComponentTemplate* FindComponent(const ObjectTemplate& o, std::string_view type) {
    for (const auto& c : o.components)
        if (c.type == type) return &c;
    return nullptr;
}

TEST(UIComponentFields, WidgetsRoundTripWithOwnAndInheritedFields) {
    RegisterUIComponentFields();
    ObjectTemplate root{"Window", true, {{"Engine.RectTransform", {}}}, {}};
    // The text widget is given by its short type name, while the image, tab and list widgets below
    // use full names, so building has to accept both forms.
    ObjectTemplate label{
        "Label",
        true,
        {{"Engine.RectTransform", {}},
         {"QvnText", {{"m_Text", "hello"}, {"m_supportRTL", "true"}, {"m_LanguageIndex", "3"}}}},
        {}};
    ObjectTemplate icon{
        "Icon", true, {{"Qvn.UI.QvnImage", {{"TweenTime", "0.5"}, {"m_TweenFillAmount", "true"}}}}, {}};
    ObjectTemplate tabs{"Tabs", true, {{"Qvn.UI.QvnTabGroup", {{"isVertical", "false"}}}}, {}};
    // A reference is written as an object path, a colon and a component type. The path starts at
    // the root of the tree, not at the tab itself, since "Tabs" is the tab's own parent.
    ObjectTemplate tab{
        "First", true, {{"Qvn.UI.QvnTab", {{"TabTag", "first"}, {"m_TabGroup", "Tabs:QvnTabGroup"}}}}, {}};
    ObjectTemplate list{"List", true, {{"Qvn.UI.QvnLoopListView", {{"mArrangeType", "2"}}}}, {}};
    // Templates are values. The tab has to go in before tabs is copied into root.children on the
    // next line, or the built tree would have no "Tabs/First".
    tabs.children.push_back(tab);
    root.children = {label, icon, tabs, list};

    const auto built = ComponentFields::Build(root);
    ASSERT_TRUE(built);
    auto* text = built->FindChild("Label")->GetComponent<QvnText>();
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->SupportRTL());
    EXPECT_EQ(text->LanguageIndex(), 3);
    EXPECT_EQ(ComponentFields::Get(*text, "m_Text"), "hello");  // inherited from the engine's text
    auto* image = built->FindChild("Icon")->GetComponent<QvnImage>();
    ASSERT_NE(image, nullptr);
    EXPECT_FLOAT_EQ(image->TweenTime, 0.5f);
    EXPECT_TRUE(image->TweenFillAmount());
    auto* group = built->FindChild("Tabs")->GetComponent<QvnTabGroup>();
    auto* first = built->FindChild("Tabs/First")->GetComponent<QvnTab>();
    ASSERT_NE(group, nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(group->isVertical);
    EXPECT_EQ(first->TabTag, "first");
    // This compares addresses: the reference must lead to the component inside the built tree. The
    // null checks above keep two null pointers from passing as a match.
    EXPECT_EQ(first->m_TabGroup.Get(), group);
    // The enum is stored as its number, here 2 for LeftToRight.
    EXPECT_EQ(built->FindChild("List")->GetComponent<QvnLoopListView>()->ArrangeType(),
              ListItemArrangeType::LeftToRight);

    // Stored again under full names, the tree reads back the same.
    const auto stored = ComponentFields::ToTemplate(*built);
    // children[0] is the Label. Its component went in as "QvnText" and has to come back under the
    // full name.
    ASSERT_NE(FindComponent(stored.children[0], "Qvn.UI.QvnText"), nullptr);
    // The second result is compared with stored, not with root, because root still holds the short
    // type name and so cannot equal what ToTemplate writes.
    EXPECT_EQ(ComponentFields::ToTemplate(*ComponentFields::Build(stored)), stored);
}

TEST(UIComponentFields, ButtonScaleTakesEverySettingFromItsTemplate) {
    RegisterWindowComponentFields();
    ObjectTemplate target{"Target", true, {{"Engine.RectTransform", {}}}, {}};
    ObjectTemplate button{"Button",
                          true,
                          {{"Engine.RectTransform", {}},
                           {"Qvn.UI.ButtonScale",
                            {{"m_Interactable", "false"},
                             {"normal", "2,2,2"},
                             {"pressed", "0.5,0.5,1"},
                             {"durationPress", "0.25"},
                             {"unscaleTime", "true"},
                             {"boundValue", "0.3"},
                             {"durationBound", "0.4"},
                             {"enableBound", "false"},
                             {"clickAudioEvent", "Play_other"},
                             {"controlTarget", "Target:Engine.RectTransform"},
                             {"m_IsGrey", "true"}}}},
                          {target}};
    const auto built = ComponentFields::Build(button);
    auto* b = built->GetComponent<ButtonScale>();
    ASSERT_NE(b, nullptr);
    EXPECT_FALSE(b->interactable());
    // A vector is stored as three numbers separated by commas, read in the order x, y, z.
    EXPECT_EQ(b->normal, (Engine::Vector3{2, 2, 2}));
    EXPECT_EQ(b->pressed, (Engine::Vector3{0.5f, 0.5f, 1}));
    EXPECT_FLOAT_EQ(b->durationPress, 0.25f);
    EXPECT_TRUE(b->unscaleTime);
    EXPECT_FLOAT_EQ(b->boundValue, 0.3f);
    EXPECT_FLOAT_EQ(b->durationBound, 0.4f);
    EXPECT_FALSE(b->enableBound);
    EXPECT_EQ(b->clickAudioEvent, "Play_other");
    // The path "Target" is resolved from the button, which is the root of this tree, and must lead
    // to the built child's RectTransform.
    EXPECT_EQ(b->controlTarget.Get(), built->FindChild("Target")->GetComponent<Engine::RectTransform>());
    EXPECT_TRUE(b->IsGrey());
    // Storing, building and storing again must give the same template, so a value whose text
    // changes on the way through, such as a float or a reference, would show up here.
    EXPECT_EQ(ComponentFields::ToTemplate(*ComponentFields::Build(ComponentFields::ToTemplate(*built))),
              ComponentFields::ToTemplate(*built));
}

// One number lies above its enum's range and one below it. Each must leave its field untouched
// without stopping the build, so both components still exist and can be read.
TEST(UIComponentFields, OutOfRangeEnumValuesKeepTheDefault) {
    RegisterUIComponentFields();
    ObjectTemplate o{
        "W",
        true,
        {{"Qvn.UI.QvnImage", {{"m_BlendType", "5"}}}, {"Qvn.UI.QvnLoopListView", {{"mArrangeType", "-1"}}}},
        {}};
    const auto built = ComponentFields::Build(o);
    EXPECT_EQ(built->GetComponent<QvnImage>()->blendType(), QvnImage::BlendType::Multiply);
    EXPECT_EQ(built->GetComponent<QvnLoopListView>()->ArrangeType(), ListItemArrangeType::TopToBottom);
}

}  // namespace
