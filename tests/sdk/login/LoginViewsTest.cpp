// The SDK's own account screens over templates of the engine's loadable resources: the
// bind dialog and the login-type list.

#include <gtest/gtest.h>

#include "engine/Bundle/AssetObjects.hpp"
#include "engine/Bundle/BuiltinResources.hpp"
#include "engine/Loop.hpp"
#include "engine/SceneObject.hpp"
#include "engine/UI/Image.hpp"
#include "engine/UI/RectTransform.hpp"
#include "engine/UI/Selectable.hpp"
#include "engine/UI/Text.hpp"
#include "sdk/core/V3SDKManager.hpp"
#include "sdk/login/OAuth/UI/LoginGroupView.hpp"
#include "sdk/login/Views/AccountBindView.hpp"
#include "tests/sdk/login/LoginFakes.hpp"

namespace {

using Engine::SceneObject;
using Zel::OAuth::UI::LoginGroupView;

SceneObject* Child(SceneObject* parent, const std::string& name) {
    auto child = SceneObject::Create(name, parent);
    child->AddComponent<Engine::RectTransform>();
    return child.get();
}

void Click(SceneObject* object) {
    ASSERT_NE(object, nullptr);
    auto* button = object->GetComponent<Engine::Button>();
    ASSERT_NE(button, nullptr) << object->Name();
    button->OnClick().Invoke();
}

struct LoginViews : testing::Test {
    void SetUp() override {
        Engine::BuiltinResources::Clear();
        // No account is signed in: the bind dialog's binding answers at once (earlier suites
        // in one process may leave a session behind).
        Zel::V3SDKManager::Instance().Logout();
        Zel::SDKAuth::SetAuthResultInfo(nullptr);
    }
    void TearDown() override {
        ZelTest::FakeAdapter::ResetAll();
        Engine::BuiltinResources::Clear();
    }

    // "Prefabs/LoginPlatformItem": a button with "Icon" (image), "Name" (text) and "Bind".
    void RegisterItemTemplate() {
        itemTemplate = SceneObject::CreateTemplate("LoginPlatformItem");
        itemTemplate->AddComponent<Engine::RectTransform>();
        itemTemplate->AddComponent<Engine::Button>();
        Child(itemTemplate.get(), "Icon")->AddComponent<Engine::Image>();
        Child(itemTemplate.get(), "Name")->AddComponent<Engine::Text>();
        Child(itemTemplate.get(), "Bind");
        Engine::BuiltinResources::Register(LoginGroupView::ItemPrefabPath, [this] { return itemTemplate; });
    }
    // A view object with the close button and the list container at their paths.
    LoginGroupView* MakeView(std::vector<std::string> types, bool bind) {
        view = SceneObject::Create("LoginGroup");
        view->SetActive(false);
        view->AddComponent<Engine::RectTransform>();
        SceneObject* content = Child(view.get(), "loginContentView");
        Child(Child(content, "top"), "closeBtn")->AddComponent<Engine::Button>();
        Child(Child(Child(Child(content, "content"), "loginContentView"), "Viewport"), "Content");
        auto* v = view->AddComponent<LoginGroupView>();
        v->LoginTypeList = std::move(types);
        v->IsBind = bind;
        v->SelectedLoginCallback = [this](const std::string& type, bool isBind) {
            choices.push_back(type + (isBind ? ":bind" : ":login"));
        };
        v->CloseAction = [this] { ++closed; };
        view->SetActive(true);
        loop.Step(0.02);
        return v;
    }
    SceneObject* Close() { return view->FindChild("loginContentView/top/closeBtn"); }

    Engine::Loop loop;
    std::shared_ptr<SceneObject> itemTemplate, view;
    std::vector<std::string> choices;
    int closed = 0;
};

TEST_F(LoginViews, ListBuildsOneItemPerTypeWithItsIconNameAndPlace) {
    RegisterItemTemplate();
    auto sprite =
        std::make_shared<Engine::Sprite>("login_facebook", nullptr, Engine::Rect{}, Engine::Vector2{});
    Engine::BuiltinResources::Register("Images/login_facebook", [sprite] { return sprite; });
    auto* v = MakeView({"facebook", "Google", "line"}, false);
    ASSERT_EQ(v->Items().size(), 3u);
    const float ys[] = {-55.0f, -150.0f, -245.0f};
    for (size_t i = 0; i < 3; ++i) {
        auto* rect = v->Items()[i]->GetRectTransform();
        EXPECT_EQ(rect->AnchoredPosition().y, ys[i]) << i;
        EXPECT_EQ(rect->AnchoredPosition().x, 0.0f);
        EXPECT_EQ(rect->SizeDelta().x, 450.0f);
        EXPECT_EQ(rect->SizeDelta().y, 75.0f);
        EXPECT_EQ(v->Items()[i]->Parent()->Name(), "Content");
        EXPECT_FALSE(v->Items()[i]->FindChild("Bind")->ActiveSelf());
    }
    EXPECT_EQ(v->Items()[1]->FindChild("Name")->GetComponent<Engine::Text>()->GetText(), "Google");
    EXPECT_EQ(v->Items()[0]->FindChild("Icon")->GetComponent<Engine::Image>()->GetSprite(), sprite);
    EXPECT_TRUE(v->Items()[0]->FindChild("Icon")->ActiveSelf());
    EXPECT_FALSE(v->Items()[2]->FindChild("Icon")->ActiveSelf()) << "no icon: only the icon is hidden";

    // Login mode: a click chooses, the marks stay hidden, the close button does nothing.
    Click(v->Items()[1].get());
    v->BindedAccounts({"facebook"});
    EXPECT_FALSE(v->Items()[0]->FindChild("Bind")->ActiveSelf());
    Click(Close());
    loop.Step(0.02);
    EXPECT_FALSE(view->Destroyed());
    EXPECT_EQ(closed, 0);
    // The mode is read at click time.
    v->IsBind = true;
    Click(v->Items()[2].get());
    EXPECT_EQ(choices, (std::vector<std::string>{"Google:login", "line:bind"}));
}

TEST_F(LoginViews, BindModeMarksBoundTypesAndClosesOnce) {
    RegisterItemTemplate();
    auto* v = MakeView({"facebook", "google"}, true);
    v->BindedAccounts({"facebook"});
    EXPECT_TRUE(v->Items()[0]->FindChild("Bind")->ActiveSelf());
    EXPECT_FALSE(v->Items()[1]->FindChild("Bind")->ActiveSelf());
    Click(Close());
    loop.Step(0.02);
    EXPECT_TRUE(view->Destroyed());
    EXPECT_EQ(closed, 1);
}

TEST_F(LoginViews, MissingItemTemplateLeavesTheListEmpty) {
    auto* v = MakeView({"facebook"}, false);
    EXPECT_TRUE(v->Items().empty());
    v->BindedAccounts({"facebook"});  // nothing to mark, nothing breaks
}

TEST_F(LoginViews, BindDialogWiresItsButtons) {
    std::vector<std::pair<Zel::AuthV3CallbackCode, std::string>> answers;
    std::any lastData;
    const auto record = [&answers, &lastData](Zel::AuthV3CallbackCode code, const std::string& message,
                                              const std::any& data) {
        answers.emplace_back(code, message);
        lastData = data;
    };
    Zel::AccountBindView::Show(nullptr, record);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].first, Zel::AuthV3CallbackCode::AUTH_UNKNOWN_ERROR);
    EXPECT_EQ(answers[0].second, "Not Found AccountBind Prefab");
    ASSERT_EQ(lastData.type(), typeid(std::string)) << "empty data, not none";
    EXPECT_EQ(std::any_cast<std::string>(lastData), "");
    answers.clear();

    auto prefab = SceneObject::CreateTemplate("AccountBind");
    for (const char* name : {"google", "facebook", "close"}) {
        auto button = SceneObject::Create(name, prefab.get());
        button->AddComponent<Engine::Button>();
    }
    Engine::BuiltinResources::Register(Zel::AccountBindView::PrefabPath, [prefab] { return prefab; });
    auto param = std::make_shared<Zel::SDKAuthInitparameter>();
    Zel::AccountBindView::Show(param, record);
    SceneObject* first = Zel::AccountBindView::Current();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->ActiveSelf());
    Click(first->FindChild("close"));
    EXPECT_FALSE(first->ActiveSelf());
    EXPECT_TRUE(answers.empty()) << "closing never answers";

    // A second dialog; its binding's answer hides it and is passed on as it came. The
    // provider's sign-in is the recording adapter, answering a failure (the suites share it).
    auto& facebook = ZelTest::FakeAdapter::For(Zel::Login::Platform::Facebook);
    facebook.Reset();
    facebook.scripts["Init"] = {{Zel::Login::ResultCode::OK, "ready"}};
    facebook.scripts["Login"] = {{Zel::Login::ResultCode::Error, "no provider here"}};
    Zel::AccountBindView::Show(param, record);
    SceneObject* second = Zel::AccountBindView::Current();
    ASSERT_NE(second, first);
    Click(second->FindChild("facebook"));
    EXPECT_EQ(param->Platform, Zel::Login::Platform::Facebook);
    ASSERT_TRUE(loop.RunUntil([&] { return !answers.empty(); }, 5));
    EXPECT_NE(answers[0].first, Zel::AuthV3CallbackCode::AUTH_SUCCESS);
    EXPECT_FALSE(second->ActiveSelf());
    Click(second->FindChild("google"));
    EXPECT_EQ(param->Platform, Zel::Login::Platform::GooglePlusV3);
}

}  // namespace
