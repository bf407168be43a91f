// The Play Games sign-in channel adapter through the dispatcher, against the scripted Java class.

#include "SignInChannelsSupport.hpp"
#include "sdk/login/Channels/GooglePlayGamesLogin.hpp"
#include "sdk/login/SDKAuthImplement.hpp"

namespace {

using TestPhone::SignInFakes::NativeAnswer;
using TestPhone::SignInFakes::PlayGamesClass;
using TestPhone::SignInFakes::PlayGamesScript;
using Zel::GooglePlayGamesLogin;
using Zel::SDKLogin;
using Zel::Login::Platform;
using Zel::Login::ResultCode;
using ZelTest::ChannelAnswer;
using ZelTest::ChannelAnswers;

// Drives the two-step sign-in, first the server access code and then the player, and reads back
// both the Java calls and the credential. The Java class has to be installed before BootstrapInit,
// and the base SetUp comes after both.
struct PlayGamesChannel : ZelTest::SignInTest {
    void SetUp() override {
        // The adapter makes its Java object once, before the fixture counts live handles.
        TestPhone::SignInFakes::InstallPlayGames();
        GooglePlayGamesLogin::BootstrapInit();
        SignInTest::SetUp();
        login.Hold(GooglePlayGamesLogin::Inst());
        adapter = GooglePlayGamesLogin::Inst();
    }
    // Installs the script first, which also empties the call record, so JavaCalls afterwards shows
    // this sign-in alone. The calls need no Init before them.
    ChannelAnswer SignIn(const PlayGamesScript& script) {
        TestPhone::SignInFakes::InstallPlayGames(script);
        ChannelAnswers got;
        SDKLogin::Login(Platform::GooglePlayGames, got.Callback(), false, "");
        EXPECT_TRUE(got.WaitFor());
        return got.Last();
    }
    // Lists the method names in call order, so one comparison checks both which steps ran and
    // their sequence. It gives an empty list when the class is not installed.
    std::vector<std::string> JavaCalls() const {
        std::vector<std::string> out;
        if (auto cls = Engine::JavaBridge::Find(PlayGamesClass))
            for (const auto& call : cls->Calls()) out.push_back(call.method);
        return out;
    }
    GooglePlayGamesLogin* adapter = nullptr;
};

TEST_F(PlayGamesChannel, InitAndSignInLeaveTheCodeAsCredential) {
    auto p = std::make_shared<Zel::SDKAuthInitparameter>();
    p->Platform = Platform::GooglePlayGames;
    p->Args = Zel::GooglePlayGamesLoginArgs().SetClientId("pg-client");
    // The table is replaced rather than added to, which leaves this channel as its only entry.
    Zel::SDKAuthImplement::Instance().mInitializeed =
        Zel::SDKAuthImplement::ParameterTable{{Platform::GooglePlayGames, p}};
    // A fresh install makes the init call number 0 in the record, which the argument check below
    // relies on.
    TestPhone::SignInFakes::InstallPlayGames();
    ChannelAnswers init;
    SDKLogin::Init(Platform::GooglePlayGames, init.Callback(), "", "");
    ASSERT_TRUE(init.WaitFor());
    EXPECT_EQ(init.Last().code, ResultCode::OK);
    EXPECT_EQ(init.Last().msg, "init ok");
    EXPECT_EQ(Zel::DataText(init.Last().data), "{}");
    const auto initCall = Engine::JavaBridge::Find(PlayGamesClass)->Calls().at(0);
    EXPECT_EQ(std::get<std::string>(initCall.args.at(1)), R"({"id":"pg-client"})");

    // Installed again so that index 0 is now requestServerSideAccess and the init call no longer
    // shows in JavaCalls.
    TestPhone::SignInFakes::InstallPlayGames();
    ChannelAnswers got;
    SDKLogin::Login(Platform::GooglePlayGames, got.Callback(), false, "");
    // Once the Java threads are idle their work is done, so an answer still absent at this point
    // can only be sitting in the main-thread queue. Without this wait the zero check could pass
    // simply because Java had not finished.
    ASSERT_TRUE(Engine::JavaThreads::WaitIdle());
    EXPECT_EQ(got.Size(), 0u) << "the answer waits for the main-thread queue";
    ASSERT_TRUE(got.WaitFor());
    EXPECT_EQ(got.Last().code, ResultCode::OK);
    EXPECT_EQ(got.Last().msg, "player ok");
    EXPECT_EQ(adapter->UserId(), "pg-player-1");
    // The token is not the bare code but a JSON object around it: "pg-code-1" becomes
    // {"server_auth_code":"pg-code-1"}. The user text below joins the channel name and the player
    // id with a colon.
    EXPECT_EQ(adapter->Token(), R"({"server_auth_code":"pg-code-1"})");
    EXPECT_EQ(Zel::SDKAuthImplement::Instance().GetUser(Platform::GooglePlayGames),
              "googleplaygames:pg-player-1");
    EXPECT_EQ(JavaCalls(), (std::vector<std::string>{"requestServerSideAccess", "loadCurrentPlayer"}));
    const auto access = Engine::JavaBridge::Find(PlayGamesClass)->Calls().at(0);
    EXPECT_EQ(std::get<bool>(access.args.at(1)), false);
    EXPECT_TRUE(LogFree("pg-code-1"));

    // Sign-out asks Java nothing and keeps the credential; the next sign-in runs both steps.
    ChannelAnswers out;
    SDKLogin::Logout(Platform::GooglePlayGames, out.Callback());
    ASSERT_EQ(out.Size(), 1u);
    EXPECT_EQ(out.Last().code, ResultCode::OK);
    EXPECT_EQ(out.Last().msg, "");
    EXPECT_EQ(adapter->UserId(), "pg-player-1");
    EXPECT_EQ(SignIn(PlayGamesScript{}).code, ResultCode::OK);
    EXPECT_EQ(JavaCalls(), (std::vector<std::string>{"requestServerSideAccess", "loadCurrentPlayer"}));

    ChannelAnswers refresh;
    SDKLogin::RefreshAccessToken(Platform::GooglePlayGames, refresh.Callback(), false);
    ASSERT_EQ(refresh.Size(), 1u);
    EXPECT_EQ(refresh.Last().code, ResultCode::Error);
    EXPECT_EQ(refresh.Last().msg, "Not support refresh token.GooglePlayGamesLogin");
}

TEST_F(PlayGamesChannel, FailedStepsKeepTheOldCredential) {
    // Puts pg-player-1 and pg-code-1 in place, the credential that the failing cases below must
    // leave untouched.
    ASSERT_EQ(SignIn(PlayGamesScript{}).code, ResultCode::OK);
    // The first two cases carry the passing code 2000 but no usable access code: empty in one, two
    // spaces in the other. The third has a usable code, pg-code-2, yet 2001 refuses it, so the
    // code in the data does not rescue a failed step.
    struct Case {
        const char* name;
        NativeAnswer access;
        std::string msg;
        bool playerAsked;
    } cases[] = {
        {"empty code", {2000, "access ok", ""}, "server auth code invalid.errMsg=access ok", false},
        {"blank code", {2000, "access ok", "  "}, "server auth code invalid.errMsg=access ok", false},
        {"refused", {2001, "denied", "pg-code-2"}, "success=True errorCode=2001 errMsg=denied ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayGamesScript script;
        script.access = c.access;
        const ChannelAnswer answer = SignIn(script);
        EXPECT_EQ(answer.code, ResultCode::Error);
        EXPECT_EQ(answer.msg, c.msg);
        // The list holds the first step alone: a failed access step ends the sign-in before the
        // player is asked for.
        EXPECT_EQ(JavaCalls(), std::vector<std::string>{"requestServerSideAccess"});
        EXPECT_EQ(adapter->UserId(), "pg-player-1");
        EXPECT_EQ(adapter->Token(), R"({"server_auth_code":"pg-code-1"})");
    }
}

// The player data is optional to a successful sign-in: text that is not JSON still answers OK,
// with the access code as token and no user id. The id becomes nullopt rather than keeping the one
// from an earlier sign-in.
TEST_F(PlayGamesChannel, PlayerThatIsNotAnObjectLeavesNoId) {
    PlayGamesScript script;
    script.access.data = "pg-code-3";
    script.player.data = "not json";
    const ChannelAnswer answer = SignIn(script);
    EXPECT_EQ(answer.code, ResultCode::OK);
    EXPECT_EQ(adapter->UserId(), std::nullopt);
    EXPECT_EQ(adapter->Token(), R"({"server_auth_code":"pg-code-3"})");
    auto* data = std::any_cast<Zel::AndroidGooglePlayGames::LoginData>(&answer.data);
    // Checks the cast and the object it holds, since the id lookup below goes through both.
    ASSERT_TRUE(data && *data);
    EXPECT_EQ((*data)->GetText("id"), std::nullopt);
    // The player step's code is not checked: a failing code still finishes with its message.
    script.player = {2001, "player refused", R"({"id":"pg-player-9"})"};
    // The script still has pg-code-3 for the access step, so that step passes and the error with
    // 2001 comes from the player step.
    const ChannelAnswer refused = SignIn(script);
    EXPECT_EQ(refused.code, ResultCode::Error);
    EXPECT_EQ(refused.msg, "success=True errorCode=2001 errMsg=player refused ");
}

}  // namespace
