// The global-channel bridge, its pay routing and the invoker the library calls back.

#include <atomic>
#include <mutex>
#include <thread>

#include "BridgeFixture.hpp"
#include "engine/Prefs.hpp"
#include "sdk/channel/GlobalSDK.hpp"
#include "sdk/channel/ZelSdk.hpp"
#include "sdk/core/Collector/UploadLogUtil.hpp"
#include "sdk/core/Results/Codes.hpp"
#include "sdk/login/SDKAuthParameterTool.hpp"
#include "sdk/pay/SDKPayV3.hpp"

namespace {

using Engine::JavaThreads;
using Engine::JavaValue;
using namespace DemoPhone::ChannelFakes;
using Zel::GlobalSDK;
using Zel::SDKPayV3ErrorCode;

struct Global : ZelTest::BridgeTest {};

// A store channel that records what reached it.
struct RecordingChannel : Zel::SDKPayV3Proxy {
    explicit RecordingChannel(std::string mode) : Zel::SDKPayV3Proxy(std::move(mode)) {}
    std::vector<std::string> calls;
    std::any lastExtension;
    // Kept apart from lastExtension to show that callback and extension each arrive in their own
    // parameter.
    bool initCallbackGiven = false;
    // None of the overrides answers the callback it receives, so an answer counted by a test can
    // only come from the bridge.
    void Init(InitCallBack callBack, const std::any& extension) override {
        calls.push_back("Init");
        lastExtension = extension;
        initCallbackGiven = static_cast<bool>(callBack);
    }
    void ProductList(const ProductIds& products, GetProductListCallBack, const std::any&) override {
        // An absent product list is recorded differently from an empty one, which would give
        // "ProductList:0"; the bridge must keep that difference.
        calls.push_back("ProductList:" + (products ? std::to_string(products->size()) : "absent"));
    }
    void Buy(const Zel::BuyItemInfo& info, const std::string& orderID, BuyItemCallBack,
             const std::any&) override {
        calls.push_back("Buy:" + info.ProductID + ":" + orderID);
    }
    void ConsumeProduct(const std::string& productID, const std::string&, const std::any&) override {
        calls.push_back("Consume:" + productID);
    }
    void VerifySuccess(const std::string& productID, const std::string&, const std::any&) override {
        calls.push_back("Verify:" + productID);
    }
    std::string CreatePayload(const Zel::BuyItemInfo& info, const std::string& jsonParam) override {
        // Joins both inputs, so "gem.1" and "{}" give "payload:gem.1{}" and a lost or swapped
        // argument becomes visible.
        return "payload:" + info.ProductID + jsonParam;
    }
};

// A PayProvider among the library's custom parameters wins over getPayProvider. The library's own
// answer is used when that parameter is blank or cannot be read.
TEST_F(Global, ProviderFromTheConfigurationOrTheLibrary) {
    GlobalScript script;
    script.customParams = {{"PayProvider", "gplay"}};
    script.payProvider = "huaweihms";
    InstallGlobalSDK(script);
    auto cls = Engine::JavaBridge::Find(GlobalSdkClass);
    EXPECT_EQ(GlobalSDK::Instance().GetGlobalPayProvider(), "gplay");
    // With a configured provider the library must not even be asked; the returned value alone
    // would not show that.
    EXPECT_EQ(cls->CallCount("getPayProvider"), 0u);
    EXPECT_TRUE(console.Contains("Get global sdk pay provider from config.configProvider=gplay"));

    // Two spaces are not empty but still count as blank, so "huaweihms" is chosen. The log line
    // keeps the spaces as they were configured.
    script.customParams = {{"PayProvider", "  "}};
    InstallGlobalSDK(script);
    EXPECT_EQ(GlobalSDK::Instance().GetGlobalPayProvider(), "huaweihms");
    EXPECT_TRUE(console.Contains("Select global sdk pay provider.configProvider=  "));

    // A global channel asks the global library for its provider.
    ZelSdkScript channel;
    channel.ccn = "GLOBAL";
    InstallZelSdk(channel);
    EXPECT_EQ(Zel::ZelSdk::GetProviderFromCcn(), "huaweihms");

    // The custom-parameter read lets the library's failure through; the provider does not.
    script.customParamsThrow = true;
    InstallGlobalSDK(script);
    EXPECT_THROW(GlobalSDK::Instance().GetCustomParams("PayProvider"), Engine::JavaException);
    EXPECT_EQ(GlobalSDK::Instance().GetGlobalPayProvider(), "huaweihms");
}

// First every operation goes to a registered channel whose mode equals the provider name, then the
// provider changes to one that nobody registered and every operation is refused.
TEST_F(Global, PayOperationsRouteToTheProvidersChannel) {
    GlobalScript script;
    script.customParams = {{"PayProvider", "gplay"}};
    InstallGlobalSDK(script);
    auto channel = std::make_shared<RecordingChannel>("gplay");
    // Registration has to come before the first operation, because the bridge finds the channel
    // through this registry. The test keeps its own pointer to read the recorded calls.
    Zel::SDKPayV3Proxy::Register(channel);
    auto& global = GlobalSDK::Instance();
    int callbacks = 0;
    auto count = [&](SDKPayV3ErrorCode, const std::string&, const std::any&) { ++callbacks; };

    EXPECT_TRUE(global.GlobalPayInit(count, std::any(std::string("ext"))));
    ASSERT_EQ(channel->calls.size(), 1u);
    EXPECT_EQ(std::any_cast<std::string>(channel->lastExtension), "ext") << "the extension, not the callback";
    EXPECT_TRUE(channel->initCallbackGiven);
    const std::vector<std::string> products{"a", "b"};
    // The vector becomes an engaged optional with two entries; the next call passes no list at all
    // and is still forwarded.
    EXPECT_TRUE(global.GetGlobalProductList(products, count, {}));
    EXPECT_TRUE(global.GetGlobalProductList(std::nullopt, count, {}));
    EXPECT_TRUE(global.GlobalBuy({"gem.1"}, "zo-1", count, {}));
    EXPECT_TRUE(global.GlobalConsumeProduct("gem.1", "zo-1", {}));
    EXPECT_TRUE(global.GlobalVerifySuccess("gem.1", "zo-1", {}));
    EXPECT_EQ(global.GlobalCreatePayload({"gem.1"}, "{}"), "payload:gem.1{}");
    // Six entries for seven operations: CreatePayload returns its text directly and does not
    // record itself.
    EXPECT_EQ(channel->calls, (std::vector<std::string>{"Init", "ProductList:2", "ProductList:absent",
                                                        "Buy:gem.1:zo-1", "Consume:gem.1", "Verify:gem.1"}));
    EXPECT_EQ(callbacks, 0) << "the channel answers, not the bridge";
    // With a registered channel the purchase belongs to that channel, so the library's own billing
    // flow must not start as well.
    EXPECT_EQ(Engine::JavaBridge::Find(GlobalSdkClass)->CallCount("zelLaunchBillingFlow"), 0u);

    // Another provider has no channel: the answers for a missing channel.
    script.customParams = {{"PayProvider", "paypal"}};
    // Only the provider changes; the gplay channel stays registered. The refusals therefore come
    // from finding no channel for "paypal", not from an empty registry.
    InstallGlobalSDK(script);
    std::vector<std::pair<SDKPayV3ErrorCode, std::string>> answers;
    auto record = [&](SDKPayV3ErrorCode code, const std::string& msg, const std::any&) {
        answers.emplace_back(code, msg);
    };
    EXPECT_FALSE(global.GlobalPayInit(record, {}));
    EXPECT_FALSE(global.GetGlobalProductList(std::nullopt, record, {}));
    EXPECT_FALSE(global.GlobalBuy({"gem.1"}, "zo-2", record, {}));
    EXPECT_FALSE(global.GlobalConsumeProduct("gem.1", "zo-2", {}));
    EXPECT_FALSE(global.GlobalVerifySuccess("gem.1", "zo-2", {}));
    EXPECT_EQ(global.GlobalCreatePayload({"gem.1"}, "{}"), "");
    const auto missing = SDKPayV3ErrorCode::PAY_CP_CHANNEL_NOT_EXIST;
    // Six operations are refused but only three answers arrive, because consume, verify and
    // payload take no callback and report through their return value alone. The wording also
    // differs: init says "empty or not exist", the product list and the purchase say "invalid or
    // not exist".
    EXPECT_EQ(answers, (std::vector<std::pair<SDKPayV3ErrorCode, std::string>>{
                           {missing, "Global provider empty or not exist."},
                           {missing, "Global provider invalid or not exist."},
                           {missing, "Global provider invalid or not exist."}}));
    // Each line ends with the provider name, which is what tells a misconfigured provider from one
    // that was never set.
    for (const char* line : {"Fail init global pay while provider invalid or not exist.paypal",
                             "Fail buy global pay while provider invalid or not exist.paypal",
                             "Fail create playload global pay while provider invalid or not exist.paypal"}) {
        EXPECT_TRUE(console.Contains(line)) << line;
    }
    EXPECT_EQ(channel->calls.size(), 6u) << "nothing reached the gplay channel";
}

// The chosen language is kept in the preferences, so this test needs no global library installed.
TEST_F(Global, UiLanguagePreference) {
    auto& global = GlobalSDK::Instance();
    EXPECT_EQ(global.GetLatestUiLanguage("en"), "en");
    EXPECT_TRUE(global.SetUiLanguage("de"));
    // Reads the stored preferences again, so "de" survives only if SetUiLanguage saved it and did
    // not just change the value in memory.
    Engine::Prefs::Reload();
    EXPECT_EQ(global.GetLatestUiLanguage("en"), "de") << "saved at once";
    // A blank language removes the choice and still reports success. The next read then gives the
    // caller's own default, "en".
    EXPECT_TRUE(global.SetUiLanguage("   "));
    EXPECT_EQ(global.GetLatestUiLanguage("en"), "en");
    EXPECT_TRUE(console.Contains("Clean android global ui language."));
}

// Without the Java object no operation throws. Those with a result return false, empty or no
// value, and most callbacks are answered at once with an error.
TEST_F(Global, WithoutTheLibraryEveryOperationAnswersItsMissingResult) {
    GlobalScript script;
    script.present = false;
    InstallGlobalSDK(script);
    auto& global = GlobalSDK::Instance();
    std::vector<std::tuple<bool, int, std::string>> heard;
    // The last parameter is generic because the payload type differs between these operations:
    // text for login and consume, a detail map for the purchase.
    auto sdk = [&](bool ok, int code, const std::string& msg, auto) { heard.emplace_back(ok, code, msg); };

    EXPECT_FALSE(global.Initial(sdk, "{}", false));
    EXPECT_FALSE(global.SelectLoginPlatform("{}", sdk));
    EXPECT_FALSE(global.LaunchBillingFlow("gem.1", "acc", "prof", sdk));
    EXPECT_FALSE(global.ConsumePurchaseProduct("{}", sdk));
    std::optional<std::pair<SDKPayV3ErrorCode, std::string>> details;
    EXPECT_FALSE(
        global.QueryProductDetailsAsync(nullptr, nullptr, [&](auto code, const std::string& msg, auto list) {
            details = {code, msg};
            EXPECT_FALSE(list);
        }));
    // The entries follow call order: init, purchase, consume. All three share one code, so only
    // the message tells which operation failed; the second of the four calls, the picker, leaves
    // no entry.
    EXPECT_EQ(heard, (std::vector<std::tuple<bool, int, std::string>>{
                         {false, Zel::Codes::CODE_ARGS_INVALID, "AndroidJavaObject null."},
                         {false, Zel::Codes::CODE_ARGS_INVALID, "Error invalid."},
                         {false, Zel::Codes::CODE_ARGS_INVALID, "Android javaObject NULL."}}))
        << "the picker's callback is never answered";
    // The product query answers with a pay error code instead of the general one, and its list is
    // null, so a callback must check the list before using it.
    EXPECT_EQ(details,
              std::pair(SDKPayV3ErrorCode::IAS_ERROR_JSON_ERROR, std::string("Android javaObject NULL.")));
    EXPECT_FALSE(global.Toast("LoginFailed", "x"));
    EXPECT_FALSE(global.DismissSelectLoginPlatforms());
    global.NotifyGetCodeResult(true, 0, "ok");
    // NotifyGetCodeResult returns nothing, so the log line is the only sign that the notice was
    // dropped.
    EXPECT_TRUE(console.Contains("Fail NotifyGetCodeResult while androidJavaObject null."));
    EXPECT_EQ(global.GetCustomParams("k"), std::nullopt);
    EXPECT_EQ(global.GetXmlConfigString(), std::nullopt);
    EXPECT_EQ(global.GetGlobalPayProvider(), "");
    EXPECT_TRUE(
        console.Contains("Fail get global sdk pay provider while androidJavaObject null.configProvider="));
    // Eleven operations give twelve lookups, which fits GetGlobalPayProvider reading the
    // configured parameter first and then asking for its own answer. Adding an operation above
    // changes this number.
    EXPECT_EQ(Engine::JavaBridge::Find(GlobalSdkClass)->CallCount("getInstance"), 12u)
        << "a missing instance is asked for again each time";
}

// Starts five operations that answer on their own time, then checks each callback's code and
// payload, and last how missing arguments were sent to Java.
TEST_F(Global, LibraryAnswersReachTheirCallbacks) {
    GlobalScript script;
    // Differs from the 2000 of the other answers, so that "consumed 7301" shows the library's code
    // passing through unchanged.
    script.consumeCode = 7301;
    InstallGlobalSDK(script);
    auto& global = GlobalSDK::Instance();
    // The callbacks may run on Java threads and write to the same vector, so each entry is added
    // under the lock.
    std::mutex mutex;
    std::vector<std::string> heard;
    auto add = [&](std::string text) {
        std::lock_guard lock(mutex);
        heard.push_back(std::move(text));
    };
    EXPECT_TRUE(global.Initial([&](bool, int code, const std::string& msg,
                                   const std::string&) { add("init " + std::to_string(code) + " " + msg); },
                               std::nullopt, true));
    EXPECT_TRUE(global.SelectLoginPlatform(std::nullopt,
                                           [&](bool, int code, const std::string&, const std::string& data) {
                                               add("picked " + std::to_string(code) + " " + data);
                                           }));
    EXPECT_TRUE(global.ConsumePurchaseProduct(R"({"purchaseToken":"tok-secret"})",
                                              [&](bool ok, int code, const std::string&, const std::string&) {
                                                  add("consumed " + std::to_string(code));
                                              }));
    EXPECT_TRUE(global.LaunchBillingFlow(
        "gem.1", "acc", "prof", [&](bool, int code, const std::string&, auto detail) {
            // The detail may be null, in which case "-" is recorded; otherwise the order id is
            // turned into text, giving "bought 2000 GPA.1".
            add("bought " + std::to_string(code) + " " +
                (detail ? Zel::TextForm(detail->at("orderId")).value() : "-"));
        }));
    // The query takes a pointer to this list, where null means that none was given. Declared here,
    // the list outlives the wait below.
    const std::vector<std::string> inApp{"gem.1"};
    EXPECT_TRUE(global.QueryProductDetailsAsync(&inApp, nullptr,
                                                [&](SDKPayV3ErrorCode code, const std::string&, auto list) {
                                                    add("details " + std::to_string(static_cast<int>(code)) +
                                                        " " + std::to_string(list ? list->size() : 0));
                                                }));
    JavaThreads::WaitIdle();
    // The order in which the answers arrive is not fixed. Sorting makes the comparison depend on
    // the contents only, and the expected list is therefore in alphabetical order.
    std::sort(heard.begin(), heard.end());
    EXPECT_EQ(heard, (std::vector<std::string>{"bought 2000 GPA.1", "consumed 7301", "details 0 1",
                                               "init 2000 init ok", "picked 2000 GooglePlusV3"}));

    auto cls = Engine::JavaBridge::Find(GlobalSdkClass);
    for (const auto& call : cls->Calls()) {
        if (call.method == "zelQueryProductDetailsAsync") {
            EXPECT_EQ(call.args.at(1), JavaValue(std::vector<std::string>{}))
                << "no subscriptions: an empty array";
        }
        if (call.method == "init") {
            EXPECT_EQ(call.args.at(1), JavaValue(std::string())) << "a null text is sent empty";
        }
    }
    // The purchase token was part of the consume request, yet no journal entry may show it. The
    // whole journal is searched, so a leak through some other call is caught too.
    for (const auto& entry : Engine::JavaBridge::Journal()) {
        for (const auto& arg : entry.args)
            EXPECT_EQ(arg.find("tok-secret"), std::string::npos) << entry.method;
    }
}

// The library is present here but its methods throw. Each exception must end in the bridge, as a
// false result, an error answer or a log line, and never reach the game.
TEST_F(Global, JavaFailuresAnswerAtTheBridgeAndNothingThrows) {
    InstallGlobalSDK(GlobalScript());
    auto cls = Engine::JavaBridge::Find(GlobalSdkClass);
    for (const char* method :
         {"init", "zelQueryProductDetailsAsync", "toast", "selectLoginPlatform", "dismissLoginPlatforms",
          "callGetCodeListener", "zelLaunchBillingFlow", "consumePurchaseProduct"})
        cls->SetInstanceFailure(method, "java.lang.IllegalStateException", std::string("broken ") + method);
    // Methods can be made to fail only after the install, which puts the fake class in place. Each
    // message names its method, so an answer can be traced to the call that caused it.
    auto& global = GlobalSDK::Instance();
    std::vector<std::tuple<bool, int, std::string>> heard;
    auto sdk = [&](bool ok, int code, const std::string& msg, auto) { heard.emplace_back(ok, code, msg); };
    std::vector<std::pair<SDKPayV3ErrorCode, std::string>> details;

    EXPECT_FALSE(global.Initial(sdk, "{}", false));
    const std::vector<std::string> inApp{"gem.1"};
    EXPECT_FALSE(global.QueryProductDetailsAsync(
        &inApp, nullptr, [&](SDKPayV3ErrorCode code, const std::string& msg, auto list) {
            details.emplace_back(code, msg);
            EXPECT_FALSE(list);
        }));
    EXPECT_FALSE(global.Toast("LoginFailed", "x"));
    EXPECT_FALSE(global.SelectLoginPlatform("{}", sdk));
    EXPECT_FALSE(global.DismissSelectLoginPlatforms());
    global.NotifyGetCodeResult(true, 0, "ok");
    EXPECT_FALSE(global.LaunchBillingFlow("gem.1", "acc", "prof", sdk));
    JavaThreads::WaitIdle();
    // Three failing calls were given this callback, but only init uses it. A caller of the picker
    // or the purchase has to act on the returned false, since no callback will follow.
    EXPECT_EQ(heard,
              (std::vector<std::tuple<bool, int, std::string>>{
                  {false, Zel::Codes::CODE_ARGS_INVALID, "java.lang.IllegalStateException: broken init"}}))
        << "init answers its failure once; the picker and the purchase answer false";
    // A throwing query is reported as an unknown error with the exception's class and text, unlike
    // a missing library, which uses the JSON error code.
    EXPECT_EQ(details, (std::vector<std::pair<SDKPayV3ErrorCode, std::string>>{
                           {SDKPayV3ErrorCode::IAS_ERROR_UNKNOWN_ERROR,
                            "java.lang.IllegalStateException: broken zelQueryProductDetailsAsync"}}));
    // The purchase leaves its failure in the log, which makes up for the callback that stays
    // silent.
    EXPECT_TRUE(console.Contains("ZEL<=GPay Exception LaunchBillingFlow ex:"));
    EXPECT_FALSE(console.Contains("Exception call android global sdk"));
}

// The library delivers its configuration as one JSON text, which the parameter tool turns into
// text values by key.
TEST_F(Global, ConfigurationLoadsFromTheLibrary) {
    GlobalScript script;
    script.xmlConfig = R"({"support_platform":"3,1","AutoBinding":true,"n":5})";
    InstallGlobalSDK(script);
    Zel::SDKAuthParameterTool::LoadZelConfig();
    EXPECT_TRUE(console.Contains("LoadZelConfig success."));
    EXPECT_EQ(Zel::SDKAuthParameterTool::GetValueWithKey("support_platform"), "3,1");
    // All values come back as text: the JSON true becomes "True" with a capital letter, the number
    // 5 becomes "5" and a string stays as it is. Code that compares with "true" must allow for
    // that.
    EXPECT_EQ(Zel::SDKAuthParameterTool::GetValueWithKey("AutoBinding"), "True");
    EXPECT_EQ(Zel::SDKAuthParameterTool::GetValueWithKey("n"), "5");
    // A blank key is answered with an empty string, the same as a key without a value.
    EXPECT_EQ(Zel::SDKAuthParameterTool::GetValueWithKey("   "), "");

    GlobalScript bad;
    bad.xmlConfig = "[1]";
    InstallGlobalSDK(bad);
    // Lets go of the library instance held from the first script, so that the second load reads
    // the new text.
    GlobalSDK::Instance().ResetForTests();
    Zel::SDKAuthParameterTool::LoadZelConfig();
    EXPECT_TRUE(console.Contains("LoadZelConfig failed.config json is: "));
    EXPECT_FALSE(console.Contains("config json is: [1]")) << "the configuration text stays out of the log";
    // The array is valid JSON but not an object, so the load is refused as a whole and the values
    // of the first load stay in use.
    EXPECT_EQ(Zel::SDKAuthParameterTool::GetValueWithKey("n"), "5") << "a bad text changes nothing";
}

// The library calls the invoker on its own thread while the main thread goes on.
TEST_F(Global, InvokerCallsFromTheLibraryThread) {
    // The test calls the invoker as the library would, from a Java thread, while another thread
    // reloads the same configuration. Then it follows one verification from the Java thread
    // through the main-thread queue back to a Java callback.
    GlobalScript script;
    script.xmlConfig = R"({"disable_zel_refresh_token":"true"})";
    InstallGlobalSDK(script);
    EXPECT_TRUE(GlobalSDK::Instance().Initial({}, "{}", false));
    // Initial hands the invoker to the library, so it can be fetched only afterwards. The
    // interface name selects it among the arguments of init.
    auto invoker = LastProxy(GlobalSdkClass, "init", Zel::NativeInvoker::JavaInterface);
    ASSERT_TRUE(invoker);

    // Verification finishes on the main thread; the library's callback hears its outcome.
    auto verifyCallback = Engine::JavaBridge::Register("com.kvozel.channel.global.OnVerifyFinish");
    // Atomic in case the handler runs on the wrong thread. The plain provider string beside it is
    // written and read on the test's thread, because the handler runs inside PumpUntil.
    std::atomic<bool> verifiedOnMain{false};
    std::string provider;
    // Adds "!" to the data, so the final check can tell the handler's result from the order text
    // that was sent in.
    Zel::SDKPayV3::SetVerifyHandlerForTests([&](const std::string& data, const std::string& p,
                                                Zel::OnZelFinish<std::string> cb,
                                                const std::map<std::string, std::string>&) {
        provider = p;
        verifiedOnMain = Engine::Loop::IsMainThread();
        cb(true, 2000, "verified", data + "!");
    });
    // The object the library would pass as its callback. Its calls are counted on the class
    // registered above, which has to exist before a reference to it is made.
    const Engine::JavaRef callbackRef =
        Engine::JavaBridge::NewRef("com.kvozel.channel.global.OnVerifyFinish");
    // Loaded once before the loader thread starts, so the key has a value from the first read on.
    Zel::SDKAuthParameterTool::LoadZelConfig();
    std::atomic<bool> stop{false};
    std::thread loader([&] {
        // The main thread (here a stand-in for it) keeps reloading the configuration.
        while (!stop) Zel::SDKAuthParameterTool::LoadZelConfig();
    });
    std::vector<JavaValue> values;
    for (int i = 0; i < 50; ++i)
        values.push_back(CallOnJavaThread(invoker, "getValue", {std::string("disable_zel_refresh_token")}));
    // True only says that the order was accepted. The verification itself waits in the queue, as
    // the zero count further down shows.
    EXPECT_EQ(CallOnJavaThread(invoker, "verifyPurchaseOrder", {std::string(R"({"o":1})"), callbackRef}),
              JavaValue(true));
    Zel::UploadLogUtil::Instance().IsEnableLog = true;  // single records go out while the switch is on
    EXPECT_EQ(CallOnJavaThread(invoker, "uploadCallback",
                               {std::string("gpay_verify"), int32_t{7}, std::string("m"),
                                std::string("gplay"), std::string("{}")}),
              JavaValue(true));
    // The switch belongs to a shared instance, so it goes off again right after the one upload
    // that needs it.
    Zel::UploadLogUtil::Instance().IsEnableLog = false;
    stop = true;
    // Joined before the first ASSERT below: a failing ASSERT returns from the test, and destroying
    // a std::thread that is still joinable ends the whole process.
    loader.join();
    for (const auto& v : values) {
        const auto* text = std::get_if<std::string>(&v);
        ASSERT_TRUE(text);
        // A read during a reload may find the key empty for a moment. Any other text would mean
        // that it saw a half-written value.
        EXPECT_TRUE(*text == "true" || text->empty()) << *text;
    }
    EXPECT_EQ(values.back(), JavaValue(std::string("true")));
    // The first four arguments appear as action, code, message and platform; the last one, "{}",
    // is not in this line.
    EXPECT_TRUE(console.Contains(
        "Upload log to server. action:gpay_verify code:7 msg:m logType:UploadCallback platform:gplay"));

    EXPECT_EQ(verifyCallback->CallCount("onSdkFinish"), 0u) << "queued for the main thread";
    // The verification runs only when the queue is pumped, and its answer then goes to Java, so
    // the test pumps until the call is counted or the time is up.
    ASSERT_TRUE(PumpUntil([&] { return verifyCallback->CallCount("onSdkFinish") == 1; }));
    EXPECT_TRUE(verifiedOnMain.load());
    // The library never passed a provider; the invoker adds this name itself when it forwards the
    // order.
    EXPECT_EQ(provider, "googleChannelPay");
    const auto call = verifyCallback->Calls().at(0);
    // The library's callback gets code, message and data, without the success flag. The order
    // {"o":1} comes back with the handler's "!" at its end.
    EXPECT_EQ(call.args,
              (std::vector<JavaValue>{int32_t{2000}, std::string("verified"), std::string(R"({"o":1}!)")}));
}

}  // namespace
