// The desktop and iOS channel adapter through the dispatcher: its configuration file in the
// read-only data folder, the preferred type, the login group view and the kept sign-in.

#include <fstream>

#include "DelegatingChannelSupport.hpp"
#include "SignInChannelsSupport.hpp"
#include "common/Runtime/Utils/TMiniJSON.hpp"
#include "engine/Application.hpp"
#include "engine/Bundle/BuiltinResources.hpp"
#include "engine/Prefs.hpp"
#include "engine/SceneObject.hpp"
#include "engine/UI/Image.hpp"
#include "engine/UI/RectTransform.hpp"
#include "engine/UI/Selectable.hpp"
#include "engine/UI/Text.hpp"
#include "sdk/login/Channels/ChannelSignInCache.hpp"
#include "sdk/login/Channels/OtherChannelLogin.hpp"
#include "sdk/login/OAuth/UI/LoginGroupView.hpp"

namespace {

using Engine::SceneObject;
using Zel::OtherChannelLogin;
using Zel::SDKLogin;
using Zel::Login::Platform;
using Zel::Login::ResultCode;
using ZelTest::ChannelAnswers;
using ZelTest::Fails;
using ZelTest::FakeAdapter;
using ZelTest::Ok;

const Zel::ChannelSignInCache::Keys kKeys{OtherChannelLogin::PREFS_LAST_KEY_PLATFORM,
                                          OtherChannelLogin::PREFS_LAST_KEY_USER,
                                          OtherChannelLogin::PREFS_LAST_KEY_TOKEN};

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

struct OtherChannel : ZelTest::SignInTest {
    void SetUp() override {
        SignInTest::SetUp();
        OtherChannelLogin::BootstrapInit();
        login.Hold(OtherChannelLogin::Inst());
        adapter = OtherChannelLogin::Inst();
        OtherChannelLogin::ResetForTests();
        Engine::Prefs::DeleteAll();
        Engine::BuiltinResources::Clear();
    }
    void TearDown() override {
        OtherChannelLogin::ResetForTests();
        Engine::BuiltinResources::Clear();
        SignInTest::TearDown();
    }
    static void Record() {
        auto record = std::make_shared<Zel::SDKAuthInitparameter>();
        record->Platform = Platform::OtherChannel;
        record->Udid = "udid-7";
        auto& impl = Zel::SDKAuthImplement::Instance();
        impl.mInitializeed = Zel::SDKAuthImplement::ParameterTable{{Platform::OtherChannel, record}};
    }
    static void WriteConfig(const std::string& text) {
        std::ofstream(std::filesystem::path(Engine::Application::StreamingAssetsPath()) /
                      OtherChannelLogin::_configFileName)
            << text;
    }
    static ZelTest::ChannelAnswer Init() {
        ChannelAnswers got;
        SDKLogin::Init(Platform::OtherChannel, got.Callback(), "", "");
        EXPECT_EQ(got.Size(), 1u) << "init answers at once";
        return got.Last();
    }
    static FakeAdapter& Provider(Platform platform) { return FakeAdapter::For(platform); }
    // The view's template and its item template, as the app ships them.
    void RegisterViews() {
        item = SceneObject::CreateTemplate("LoginPlatformItem");
        item->AddComponent<Engine::RectTransform>();
        item->AddComponent<Engine::Button>();
        Child(item.get(), "Icon")->AddComponent<Engine::Image>();
        Child(item.get(), "Name")->AddComponent<Engine::Text>();
        Child(item.get(), "Bind");
        view = SceneObject::CreateTemplate(OtherChannelLogin::ViewTemplate);
        view->AddComponent<Engine::RectTransform>();
        SceneObject* content = Child(view.get(), "loginContentView");
        Child(Child(content, "top"), "closeBtn")->AddComponent<Engine::Button>();
        Child(Child(Child(Child(content, "content"), "loginContentView"), "Viewport"), "Content");
        Engine::BuiltinResources::Register(Zel::OAuth::UI::LoginGroupView::ItemPrefabPath,
                                           [this] { return item; });
        Engine::BuiltinResources::Register(OtherChannelLogin::ViewTemplate, [this] { return view; });
    }
    // Presses the view's button of a sign-in type (the view starts on the next frame).
    void Press(const std::string& type) {
        loop.Step(0.02);
        auto* v = adapter->View();
        ASSERT_NE(v, nullptr) << "no view";
        for (size_t i = 0; i < v->LoginTypeList.size(); ++i)
            if (v->LoginTypeList[i] == type) return Click(v->Items().at(i).get());
        FAIL() << "no button " << type;
    }
    void PressClose() {
        loop.Step(0.02);
        ASSERT_NE(adapter->View(), nullptr);
        Click(adapter->View()->GetSceneObject()->FindChild("loginContentView/top/closeBtn"));
        loop.Step(0.02);
    }
    static std::string Pref(const char* key) { return Engine::Prefs::GetString(key); }

    OtherChannelLogin* adapter = nullptr;
    std::shared_ptr<SceneObject> item, view;
};

TEST_F(OtherChannel, ConfigurationFileAndItsErrors) {
    Zel::SDKAuthImplement::Instance().mInitializeed.reset();
    ZelTest::ChannelAnswer answer = Init();
    EXPECT_EQ(answer.code, ResultCode::Error);
    EXPECT_EQ(answer.msg, "IOS Channel Login init, config is empty.");
    EXPECT_TRUE(console.Contains("Other渠道化登录初始化: 参数没有配置"));

    Record();
    const std::string parseError = "Other Channel Login config xml parse error.";
    const std::string emptySupport = "Other Channel Login config supportPlatform is empty,please set value";
    struct Case {
        std::optional<std::string> file;
        std::string message;  // a parse error: its start and this text inside
    } cases[] = {
        {std::nullopt, "Other Channel Login config file not exits"},
        {R"(<resources><string name="support_platform">google</string>)", parseError},
        {R"(<resources><string>google</string></resources>)", parseError + "element <string> has no name"},
        {R"(<config><string name="support_platform">google</string></config>)", emptySupport},
        {"<resources><!--" + std::string(OtherChannelLogin::kMaxConfigBytes, 'x') + "--></resources>",
         parseError + "file of"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(std::filesystem::path(Engine::Application::StreamingAssetsPath()) /
                                OtherChannelLogin::_configFileName);
        if (c.file) WriteConfig(*c.file);
        answer = Init();
        EXPECT_EQ(answer.code, ResultCode::Error) << c.message;
        if (c.message.rfind(parseError, 0) == 0) {
            EXPECT_EQ(answer.msg.rfind(parseError, 0), 0u) << answer.msg;
            EXPECT_NE(answer.msg.find(c.message.substr(parseError.size())), std::string::npos) << answer.msg;
        } else {
            EXPECT_EQ(answer.msg, c.message);
        }
        EXPECT_TRUE(console.Contains(answer.msg)) << "written as an error line too";
    }
    // The login configuration table overrides after the check: the file alone decides.
    Zel::SDKAuthParameterTool::SetValue(Zel::AuthParameterKey::SupportPlatform, "google");
    WriteConfig(R"(<resources><string name="google_client_id">g</string></resources>)");
    answer = Init();
    EXPECT_EQ(answer.code, ResultCode::Error);
    EXPECT_EQ(answer.msg, emptySupport);
    EXPECT_EQ(OtherChannelLogin::GetCustomParams("support_platform"), "google") << "the table's value";

    // Comments and bare text are skipped, inner text is taken whole and unchanged, the later
    // of two entries wins, unknown keys are ignored.
    Zel::SDKAuthParameterTool::SetValue(Zel::AuthParameterKey::GoogleClientId, "");
    WriteConfig(R"(<?xml version="1.0" encoding="utf-8"?>
<resources>
  <!-- channel settings -->
  bare text
  <string name="support_platform">google,facebook</string>
  <item name="prefer_platform"> facebook </item>
  <string name="url_scheme">zel<b>app</b>://&amp;</string>
  <string name="google_client_id">first</string>
  <string name="google_client_id">g-client</string>
  <string name="other_key">x</string>
</resources>)");
    answer = Init();
    EXPECT_EQ(answer.code, ResultCode::OK) << answer.msg;
    EXPECT_EQ(answer.msg, "other channel login init success");
    EXPECT_EQ(OtherChannelLogin::GetCustomParams("prefer_platform"), " facebook ");
    EXPECT_EQ(OtherChannelLogin::GetCustomParams("url_scheme"), "zelapp://&");
    EXPECT_EQ(OtherChannelLogin::GetCustomParams("google_client_id"), "g-client");
    EXPECT_EQ(OtherChannelLogin::GetCustomParams("support_platform"), "google")
        << "the table still overrides";
    Zel::SDKAuthParameterTool::SetValueWhenFirstLoad("other_key", "from-table");
    EXPECT_EQ(OtherChannelLogin::GetCustomParams("other_key"), "from-table");
}

TEST_F(OtherChannel, PreferredTypeSignsInAndIsKeptForTheLoginImplementation) {
    FakeAdapter& google = Provider(Platform::GooglePlusV3);
    Record();
    WriteConfig(
        R"(<resources><string name="support_platform">google,facebook</string>)"
        R"(<string name="prefer_platform">google</string><string name="google_client_id">g-client</string>)"
        R"(<string name="google_client_secret">g-client-secret</string>)"
        R"(<string name="url_scheme">zel://</string></resources>)");
    ASSERT_EQ(Init().code, ResultCode::OK);
    google.scripts["Init"] = {Ok()};
    google.scripts["Login"] = {Ok("g-user", "g-token-secret")};

    ChannelAnswers got;
    SDKLogin::Login(Platform::OtherChannel, got.Callback(), false, "");
    ASSERT_TRUE(got.WaitFor());
    EXPECT_EQ(got.Last().code, ResultCode::OK);
    auto param = Zel::SDKAuthImplement::Instance().GetPlatformInitParameter(Platform::GooglePlusV3);
    ASSERT_TRUE(param && param->Args);
    EXPECT_EQ(param->AppKey, "g-client");
    EXPECT_EQ(param->Udid, "udid-7");
    EXPECT_EQ(param->RedirectURL, "/facebook/js/redirect") << "the Auth service is not resolved here";
    EXPECT_EQ(Qvn::TMiniJSON::Serialize(Zel::Object(*param->Args)),
              R"({"ClientSecret":"g-client-secret","UrlScheme":"zel://"})");
    EXPECT_EQ(Pref(OtherChannelLogin::PREFS_LAST_KEY_PLATFORM), "google");
    EXPECT_EQ(Pref(OtherChannelLogin::PREFS_LAST_KEY_FIRST), "true");
    EXPECT_EQ(Pref(OtherChannelLogin::PREFS_LAST_KEY_TOKEN), "");
    EXPECT_EQ(Zel::ChannelSignInCache::Read(kKeys).token, "g-token-secret");
    // The login implementation learns the provider through the late-bound call.
    EXPECT_EQ(Zel::SDKAuthImplement::Instance().GetLoginRealPlatform(Platform::OtherChannel),
              Platform::GooglePlusV3);

    google.SetCredential("", "");
    ChannelAnswers refreshed;
    SDKLogin::RefreshAccessToken(Platform::OtherChannel, refreshed.Callback(), false);
    ASSERT_TRUE(refreshed.WaitFor());
    EXPECT_EQ(refreshed.Last().msg,
              "Other Channel RefreshAccessToken success,platform is exist=True google platform=GooglePlusV3");
    EXPECT_EQ(google.Token(), "g-token-secret");
    EXPECT_EQ(google.UserId(), "g-user");

    ChannelAnswers out;
    SDKLogin::Logout(Platform::OtherChannel, out.Callback());
    ASSERT_TRUE(out.WaitFor());
    EXPECT_EQ(out.Last().msg, "Other Channel Logout success");
    EXPECT_EQ(Pref(OtherChannelLogin::PREFS_LAST_KEY_FIRST), "true") << "kept across log-outs";
    const std::pair<Zel::ChannelSignInCache::Cached, std::string> refusals[] = {
        {{"", "u", "t"}, "Other Channel RefreshAccessToken failed,last login platform is empty"},
        {{"google", "", "t"}, "Other Channel RefreshAccessToken failed,last login user is empty"},
        {{"google", "u", ""}, "Other Channel RefreshAccessToken failed,last login token is empty"},
        {{"apple", "u", "t"}, "Refresh Other channel token Login Type is not supported."},
    };
    for (const auto& [cached, message] : refusals) {
        Zel::ChannelSignInCache::Write(kKeys, cached);
        ChannelAnswers refused;
        SDKLogin::RefreshAccessToken(Platform::OtherChannel, refused.Callback(), false);
        ASSERT_TRUE(refused.WaitFor());
        EXPECT_EQ(refused.Last().code, ResultCode::Error);
        EXPECT_EQ(refused.Last().msg, message);
    }
    EXPECT_TRUE(LogFree("g-token-secret"));
    EXPECT_TRUE(LogFree("g-client-secret"));
}

TEST_F(OtherChannel, TheViewOffersTheTypesUntilASignInSucceeds) {
    FakeAdapter& google = Provider(Platform::GooglePlusV3);
    FakeAdapter& facebook = Provider(Platform::Facebook);
    RegisterViews();
    Record();
    WriteConfig(R"(<resources><string name="support_platform">facebook,google</string>)"
                R"(<string name="prefer_platform">google</string>)"
                R"(<string name="facebook_client_secret">fb-app-secret</string></resources>)");
    ASSERT_EQ(Init().code, ResultCode::OK);
    google.scripts["Init"] = {Ok()};
    google.scripts["Login"] = {Fails("google refused"), Ok("g-user", "g-token")};
    facebook.scripts["Init"] = {Ok()};
    facebook.scripts["Login"] = {Fails("facebook refused")};

    // The preferred type fails: the view lets the player choose.
    ChannelAnswers got;
    SDKLogin::Login(Platform::OtherChannel, got.Callback(), false, "");
    ASSERT_NE(adapter->View(), nullptr);
    EXPECT_EQ(adapter->View()->LoginTypeList, (std::vector<std::string>{"facebook", "google"}));
    EXPECT_FALSE(adapter->View()->IsBind);
    Press("facebook");
    auto fbParam = Zel::SDKAuthImplement::Instance().GetPlatformInitParameter(Platform::Facebook);
    ASSERT_TRUE(fbParam);
    EXPECT_EQ(fbParam->Permissions, "public_profile;email");
    EXPECT_EQ(fbParam->AppKey, "fb-app-secret");
    EXPECT_NE(adapter->View(), nullptr) << "a failed choice keeps the view";
    // A sign-in is in progress: a further Login is refused without an answer.
    ChannelAnswers busy;
    SDKLogin::Login(Platform::OtherChannel, busy.Callback(), false, "");
    Press("google");
    ASSERT_TRUE(got.WaitFor());
    EXPECT_EQ(got.Last().code, ResultCode::OK);
    EXPECT_EQ(got.Size(), 1u);
    EXPECT_EQ(busy.Size(), 0u);
    EXPECT_EQ(adapter->View(), nullptr) << "closed after the sign-in";
    EXPECT_EQ(Pref(OtherChannelLogin::PREFS_LAST_KEY_PLATFORM), "google");

    // A failed initialisation closes the view and answers.
    google.scripts["Init"] = {Fails("google init broke")};
    google.scripts["Login"] = {Fails("google refused")};
    ChannelAnswers broken;
    SDKLogin::Login(Platform::OtherChannel, broken.Callback(), false, "");
    ASSERT_TRUE(broken.WaitFor());
    EXPECT_EQ(broken.Last().code, ResultCode::Error);
    EXPECT_EQ(broken.Last().msg, "google init broke");
    EXPECT_EQ(adapter->View(), nullptr);

    // A bind: the view in bind mode, the result in memory only.
    facebook.scripts["Login"] = {Ok("fb-bound", "fb-bound-token")};
    ChannelAnswers bound;
    SDKLogin::Login(Platform::OtherChannel, bound.Callback(), false, "isBind");
    ASSERT_NE(adapter->View(), nullptr);
    EXPECT_TRUE(adapter->View()->IsBind);
    EXPECT_TRUE(adapter->View()->BindedAccounts().empty()) << "no account: nothing marked";
    Press("facebook");
    ASSERT_TRUE(bound.WaitFor());
    EXPECT_EQ(bound.Last().code, ResultCode::OK);
    EXPECT_EQ(OtherChannelLogin::GetLastBindPlatform(), Platform::Facebook);
    EXPECT_EQ(Pref(OtherChannelLogin::PREFS_LAST_KEY_PLATFORM), "google");
    OtherChannelLogin::SwitchBindCacheToLogin();
    EXPECT_EQ(Pref(OtherChannelLogin::PREFS_LAST_KEY_PLATFORM), "facebook");
    EXPECT_EQ(Zel::ChannelSignInCache::Read(kKeys).token, "fb-bound-token");

    // Closing the bind view ends the attempt without an answer; the next Login runs.
    ChannelAnswers closed;
    SDKLogin::Login(Platform::OtherChannel, closed.Callback(), false, "isBind");
    PressClose();
    EXPECT_EQ(adapter->View(), nullptr);
    Pump();
    EXPECT_EQ(closed.Size(), 0u);
    SDKLogin::Login(Platform::OtherChannel, closed.Callback(), false, "isBind");
    EXPECT_NE(adapter->View(), nullptr);
    PressClose();
    EXPECT_TRUE(LogFree("fb-bound-token"));
    EXPECT_TRUE(LogFree("fb-app-secret"));
    EXPECT_EQ(login.AllBatchText().find("fb-app-secret"), std::string::npos)
        << "no client secret in an upload";
}

// A provider answer that arrives after the bind view was closed belongs to no caller: the next
// sign-in hears only its own answer and keeps nothing of the closed one.
TEST_F(OtherChannel, AClosedBindViewsLateAnswerIsDropped) {
    FakeAdapter& facebook = Provider(Platform::Facebook);
    FakeAdapter& google = Provider(Platform::GooglePlusV3);
    RegisterViews();
    Record();
    WriteConfig(R"(<resources><string name="support_platform">facebook,google</string></resources>)");
    ASSERT_EQ(Init().code, ResultCode::OK);
    facebook.scripts["Init"] = {Ok()};
    google.scripts["Init"] = {Ok()};

    ChannelAnswers closed;
    SDKLogin::Login(Platform::OtherChannel, closed.Callback(), false, "isBind");
    Press("facebook");
    Pump();
    ASSERT_EQ(facebook.pending.size(), 1u) << "the provider has not answered yet";
    PressClose();

    ChannelAnswers next;
    SDKLogin::Login(Platform::OtherChannel, next.Callback(), false, "");
    ASSERT_NE(adapter->View(), nullptr);
    facebook.SetCredential("fb-late", "fb-late-token");
    facebook.pending.front().second(ResultCode::OK, "late", std::string());
    Pump();
    EXPECT_EQ(closed.Size(), 0u);
    EXPECT_EQ(next.Size(), 0u) << "the closed attempt's answer is not the new caller's";
    EXPECT_EQ(Pref(OtherChannelLogin::PREFS_LAST_KEY_PLATFORM), "");
    EXPECT_NE(OtherChannelLogin::GetLastBindPlatform(), Platform::Facebook);
    ASSERT_NE(adapter->View(), nullptr) << "the new sign-in still waits for a choice";

    google.scripts["Login"] = {Ok("g-user", "g-token")};
    Press("google");
    ASSERT_TRUE(next.WaitFor());
    EXPECT_EQ(next.Size(), 1u);
    EXPECT_EQ(next.Last().code, ResultCode::OK);
    EXPECT_EQ(Pref(OtherChannelLogin::PREFS_LAST_KEY_PLATFORM), "google");
}

TEST_F(OtherChannel, PreferredGuestOnlyBeforeTheFirstSignIn) {
    RegisterViews();
    Record();
    auto record = Zel::SDKAuthImplement::Instance().GetPlatformInitParameter(Platform::OtherChannel);
    record->Account = "device-1@demo";
    record->Password = "123456";
    WriteConfig(R"(<resources><string name="support_platform">google,facebook,anonymous</string>)"
                R"(<string name="prefer_platform">anonymous</string></resources>)");
    ASSERT_EQ(Init().code, ResultCode::OK);
    // The guest of the channel's record, without the view; the guest adapter refuses here
    // (no app information), which ends the attempt.
    ChannelAnswers got;
    SDKLogin::Login(Platform::OtherChannel, got.Callback(), false, "");
    ASSERT_TRUE(got.WaitFor());
    EXPECT_EQ(got.Last().code, ResultCode::Error);
    auto guest = Zel::SDKAuthImplement::Instance().GetPlatformInitParameter(Platform::Anonymous);
    ASSERT_TRUE(guest);
    EXPECT_EQ(guest->Account, "device-1@demo");
    EXPECT_EQ(guest->Password, "123456");
    EXPECT_EQ(guest->Udid, "udid-7");
    EXPECT_EQ(adapter->View(), nullptr);

    // After a first success on the device the view is shown, its buttons in the file's order.
    Engine::Prefs::SetString(OtherChannelLogin::PREFS_LAST_KEY_FIRST, "true");
    ChannelAnswers later;
    SDKLogin::Login(Platform::OtherChannel, later.Callback(), false, "");
    ASSERT_NE(adapter->View(), nullptr);
    loop.Step(0.02);
    EXPECT_EQ(adapter->View()->Items().size(), 3u);
    EXPECT_EQ(adapter->View()->LoginTypeList, (std::vector<std::string>{"google", "facebook", "anonymous"}));
    EXPECT_EQ(later.Size(), 0u);
}

TEST_F(OtherChannel, TypeTexts) {
    const std::pair<std::optional<std::string>, Platform> types[] = {
        {"google", Platform::GooglePlusV3}, {"facebook", Platform::Facebook},
        {"anonymous", Platform::Anonymous}, {"Google", Platform::Unknown},
        {"line", Platform::Unknown},        {std::nullopt, Platform::Unknown},
    };
    for (const auto& [text, platform] : types)
        EXPECT_EQ(OtherChannelLogin::GetPlatformWith(text), platform) << text.value_or("(absent)");
    EXPECT_EQ(OtherChannelLogin::GetStringWith(Platform::OneClickLogin), "oneclick");
    EXPECT_EQ(OtherChannelLogin::GetStringWith(Platform::OpenWeixin), "wechat");
    EXPECT_EQ(OtherChannelLogin::GetStringWith(Platform::HuaweiHms), "unknown");
    EXPECT_EQ(OtherChannelLogin::GetStringWith(Platform::Unknown), "unknown");
}

}  // namespace
