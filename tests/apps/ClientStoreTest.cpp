// One purchase per store channel through the production start-up: a child process of this
// test is the phone. It has the channel's store library installed before anything starts (the
// Play Store, Huawei's billing, the maker's domestic channel library built for Huawei, the
// global channel library naming its pay provider, WeChat's web checkout), boots as the client
// does (the boot component in the first scene, the app shell's Init, the frame loop) against
// the local back end, signs in as the guest and buys as the game does: `SDKPayV3::Init`,
// `GetProductList`, `BuyItem` with the game's provider key, then only frames. The test reads
// the game's answer from the child's output and the order's state from the back end. A second
// table kills the phone between the store's report and the back end's answer and starts it
// again on the same data folder: the cached purchase is verified at the next start. Neither
// the data folder nor the phone's output may hold a token, receipt, signature or secret of
// the run in the clear, nor may what the SDK uploaded.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <strings.h>
#include <sys/mount.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "apps/DemoPhone/JavaFakes.hpp"
#include "apps/DemoPhone/PlayBillingFakes.hpp"
#include "apps/PlayServices.hpp"
#include "apps/backend/BackendFixture.hpp"
#include "apps/qvn-backend/Crypto.hpp"
#include "apps/qvn-client/ClientPieces.hpp"
#include "engine/Application.hpp"
#include "engine/Bundle/BuiltinResources.hpp"
#include "engine/Java/JavaBridge.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/Prefs.hpp"
#include "engine/Scene.hpp"
#include "engine/SceneObject.hpp"
#include "engine/Text/Base64.hpp"
#include "infrastructure/App/AppInfos.hpp"
#include "infrastructure/App/GameApp.hpp"
#include "infrastructure/Boot/GameBoot.hpp"
#include "resources/Runtime/Settings/ResourceSettings.hpp"
#include "sdk/core/Collector/UploadLogUtil.hpp"
#include "sdk/core/Device/Foundation.hpp"
#include "sdk/core/Manager/LoginRecords.hpp"
#include "sdk/core/Names/Names.hpp"
#include "sdk/core/SDKAppInfo.hpp"
#include "sdk/core/SdkSettings.hpp"
#include "sdk/core/Types/PayConfig.hpp"
#include "sdk/core/Utils/LogUtil.hpp"
#include "sdk/core/V3SDKManager.hpp"
#include "sdk/login/SDKAuth.hpp"
#include "sdk/pay/SDKPayV3.hpp"
#include "sdkhost/Settings/NamesSettings.hpp"
#include "support/TestSupport.hpp"
#include "support/phone/DomesticPayFakes.hpp"
#include "support/phone/HuaweiPayFakes.hpp"
#include "support/phone/StorePayFakes.hpp"
#include "support/phone/WechatPayFakes.hpp"

#ifndef QVN_DEMO_GAME_MODULE
#define QVN_DEMO_GAME_MODULE ""
#endif

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using QvnAppsTest::Field;
using QvnAppsTest::FilesHolding;
using QvnAppsTest::Payload;
using C = Zel::SDKPayV3ErrorCode;

constexpr const char* kPhoneVariable = "QVN_STORE_PHONE";
constexpr const char* kPaypalSecret = "paypal-secret-of-the-store-run";

// A store channel as the game and the phone have it.
struct Channel {
    const char* name;
    const char* provider;       // the key the game hands to Init and BuyItem
    const char* orderProvider;  // the provider of the order at the Pay service
    bool honouredByClient;      // the client asks the Pay service to honour the purchase
    const char* cache = "";     // the channel's completed-purchase cache in the data folder
};

const Channel kChannels[] = {
    {"Gplay", "gplay", "gplay", true, "ZEL_GPLAY_PATH"},
    {"HmsPay", "huaweihms", "huaweihms", true, "ZEL_HMS_PATH"},
    // The maker's domestic library built for Huawei: the library's build names the store.
    {"AndroidPay", "android", "huaweihms", true, "ZEL_CHANNEL_PATH"},
    // The global channel's library names the store as its pay provider.
    {"GoogleChannelPayment", "android", "gplay", true},
    {"Flexion", "android", "flexion", true},
    // Catappult's store tells the Pay service itself; the client verifies nothing.
    {"Catappult", "android", "catappult", false},
    {"PaypalPay", "android", "paypal", true},
    {"WechatPayH5", "weixinh5", "weixinh5", true},
};

void PrintTo(const Channel& channel, std::ostream* os) { *os << channel.name; }

const Channel* ChannelNamed(const std::string& name) {
    for (const auto& c : kChannels)
        if (name == c.name) return &c;
    return nullptr;
}

// ---------------------------------------------------------------- the phone (child process)

void Line(const std::string& text) {
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

// The store library of the channel, installed as the phone has it before the app starts.
void InstallStore(const std::string& channel, const std::string& key) {
    namespace Store = TestPhone::StorePayFakes;
    const auto global = [&key](const char* payProvider) {
        Store::GlobalPayScript script;
        script.payProvider = payProvider;
        script.signingKey = key;
        script.products = {{"gem.a", "$0.99", "USD"}};
        Store::InstallGlobalPay(script);
    };
    if (channel == "Gplay") {
        DemoPhone::PlayBillingFakes::Script store;
        store.signingKey = key;
        store.products = {{"gem.a", "inapp", "$0.99", "USD"}};
        DemoPhone::PlayBillingFakes::Install(store);
    } else if (channel == "HmsPay") {
        TestPhone::HuaweiPayFakes::PayScript store;
        store.signingKey = key;
        TestPhone::HuaweiPayFakes::InstallPay(store);
    } else if (channel == "AndroidPay") {
        TestPhone::DomesticPayFakes::PayScript store;
        store.ccn = "huawei";
        store.signingKey = key;
        TestPhone::DomesticPayFakes::Install(store);
    } else if (channel == "GoogleChannelPayment") {
        global("googleChannelPay");
    } else if (channel == "Flexion") {
        global("flexion");
        Store::FlexionScript store;
        store.signingKey = key;
        Store::InstallFlexion(store);
    } else if (channel == "Catappult") {
        global("catappult");
        Store::InstallCatappult();
    } else if (channel == "PaypalPay") {
        global("paypal");
        Store::InstallPaypal();
    } else if (channel == "WechatPayH5") {
        TestPhone::WechatPayFakes::Install();
    }
}

struct PayAnswer {
    std::optional<std::pair<C, std::string>> value;
};

// Runs the phone as `settings` say; the exit code.
int RunPhone(const Json& settings) {
    const std::string channelName = settings.value("channel", "");
    const Channel* channel = ChannelNamed(channelName);
    if (!channel) return 2;
    Engine::ApplicationSettings app;
    app.persistentDataPath = settings.value("data", "");
    app.streamingAssetsPath = settings.value("package", "");
    app.temporaryCachePath = settings.value("temp", "");
    app.platform = "android";
    app.version = "1.2.0";
    app.identifier = "com.qvn.j4client";
    if (auto why = Engine::Application::Apply(app)) {
        Line("phone: " + *why);
        return 1;
    }
    Engine::Log::SetConsole(true);
    Zel::Utils::LogUtil::SetInternalLogEnable(true);
    Engine::BuiltinResources::Register(
        "ResourceSettings", [] { return std::make_shared<Qvn::ResourceManagement::ResourceSettings>(); });
    Engine::Loop::Options options;
    options.targetFrameRate = 1000;
    Engine::Loop loop(options);
    if (auto why = Qvn::AppInfos::LoadClientKeys(settings.value("client_keys", ""))) {
        Line("phone: " + *why);
        return 1;
    }
    Zel::SdkSettings::Values values = Zel::SdkSettings::Current();
    values.caFile = settings.value("ca", "");
    if (auto bad = Zel::SdkSettings::Set(values)) {
        Line("phone: " + *bad);
        return 1;
    }
    // The phone, its store library among the rest, as it is before the app starts.
    QvnClient::InstallPhone(values.caFile);
    InstallStore(channelName, settings.value("store_key", ""));
    const std::string names = settings.value("names", "");
    QvnClient::UseNameService(names);

    // The production start-up: the boot component in the first scene, then frames.
    Engine::SceneManager::RegisterScene("Boot", [](Engine::Scene&) {
        auto object = Engine::SceneObject::Create("GameBoot");
        object->SetActive(false);
        object->AddComponent<Qvn::GameBoot>()->SetLoadType(Qvn::AssetType::RemoteBundle);
        object->SetActive(true);
    });
    Engine::SceneManager::LoadScene("Boot");
    const double timeout = 90;
    const auto until = [&loop, timeout](const std::function<bool()>& done, const std::string& what) {
        const bool reached = loop.RunUntil(
            [&done] {
                Engine::JavaThreads::WaitIdle(std::chrono::milliseconds(20));
                return done();
            },
            timeout);
        if (!reached) Line("phone: FAILED: " + what);
        return reached;
    };
    if (!until(
            [] {
                auto* boot = Qvn::GameBoot::Instance();
                return boot && boot->Awaked() && boot->StartRun().IsCompleted();
            },
            "the boot did not end"))
        return 1;
    if (!Qvn::GameApp::Initialized()) {
        Line("phone: FAILED: the app shell did not start");
        return 1;
    }
    Line("phone: booted");
    // The SDK's settings turn its own log off while it starts; the purchase's lines are wanted
    // in the output the test reads.
    Zel::Utils::LogUtil::SetInternalLogEnable(true);

    // The guest sign-in, as the game makes it.
    auto player = std::make_shared<QvnClient::SignInPlayer>();
    auto param = std::make_shared<Zel::SDKAuthInitparameter>();
    param->Udid = Qvn::GameApp::I()->SDKInfoProvider->UDID();
    param->Account = Zel::Foundation::GetUDID() + "@" + Zel::V3SDKManager::Instance().appInfo().GameId;
    param->Password = Zel::SdkSettings::Current().anonymousPassword;
    Zel::SDKAuth::AutoLogin(param, Zel::Login::Platform::Default, player);
    if (!until([player] { return player->done || player->failure.has_value(); }, "no sign-in answer"))
        return 1;
    auto& sdk = Zel::V3SDKManager::Instance();
    if (player->failure || !sdk.CharacterInfo()) {
        Line("phone: FAILED: sign-in " + player->failure.value_or("without a character"));
        return 1;
    }
    const std::string character = sdk.CharacterInfo()->CharacterId;
    Line("phone: signed in, character " + character);

    // The store, as the game starts it: its pay configuration with the PayPal credentials.
    auto config = std::make_shared<Zel::PayConfig>();
    config->PayEnvironment = "live";
    config->PaypalClientId = "demo-paypal-client";
    config->PaypalSecret = std::string(kPaypalSecret);
    const auto into = [](std::shared_ptr<PayAnswer> a) {
        return [a](C code, const std::string& message, const std::any&) {
            a->value = std::make_pair(code, message);
        };
    };
    auto init = std::make_shared<PayAnswer>();
    Zel::SDKPayV3::Init(sdk.appInfo().ClientId(), std::string(channel->provider), character, into(init),
                        config, std::any());
    if (!until([init] { return init->value.has_value(); }, "no answer from the store")) return 1;
    Line("init: " + Zel::CodeName(init->value->first) + " " + init->value->second);
    if (init->value->first != C::IAS_SUCCESS) return 1;

    // The shop shows the store's prices first (Play connects to its store only then).
    auto priced = std::make_shared<PayAnswer>();
    Zel::SDKPayV3::GetProductList(
        std::string(channel->provider),
        [priced](C code, const std::string& message, const std::optional<Zel::ObjectList>&) {
            priced->value = std::make_pair(code, message);
        },
        std::string(), std::any(), std::string());
    if (!until([priced] { return priced->value.has_value(); }, "no price list")) return 1;
    Line("prices: " + Zel::CodeName(priced->value->first) + " " + priced->value->second);
    const std::string mode = settings.value("mode", "");
    if (mode == "buy-full") {
        // The data folder (a small file system of the test's) fills up before the purchase.
        std::FILE* filler = std::fopen((fs::path(settings.value("data", "")) / "filler").c_str(), "wb");
        const std::string block(64 * 1024, 'x');
        while (filler && std::fwrite(block.data(), 1, block.size(), filler) == block.size() &&
               std::fflush(filler) == 0) {
        }
        if (filler) std::fclose(filler);
        Line("phone: the data folder is full");
    }
    if (mode == "buy" || mode == "buy-full") {
        Zel::BuyItemInfo item{"gem.a"};
        item.ClientID = sdk.appInfo().ClientId();
        item.AccountID = sdk.AccountId();
        item.ServerID = "1";
        item.Provider = channel->provider;
        item.PayToken = settings.value("pay_token", "");
        item.Quantity = "1";
        item.CPProduct = "gem.a";
        item.CharacterID = character;
        item.ProductName = "Gem pack";
        item.Price = "0.99";
        item.Currency = "USD";
        auto bought = std::make_shared<PayAnswer>();
        Zel::SDKPayV3::BuyItem(&item, into(bought), std::string(), std::string("demo"));
        if (!until([bought] { return bought->value.has_value(); }, "no answer to the purchase")) return 1;
        Line("answer: " + Zel::CodeName(bought->value->first) + " " + bought->value->second);
    }
    // Frames until the test has seen what it waits for.
    const fs::path stop = settings.value("stop", "");
    if (!until([&stop] { return fs::exists(stop); }, "the test never said stop")) return 1;
    // What the session recorded in the SDK's batch log goes to the collector, as the game's
    // session ends.
    auto& batch = Zel::UploadLogUtil::Instance();
    batch.UploadBatchLog();
    if (!until([&batch] { return !batch.BatchUploadRunning(); }, "the batch log upload never ended"))
        return 1;
    loop.Quit();
    for (int i = 0; i < 5; ++i) loop.Step(1.0 / 60);
    Engine::Prefs::Save();
    Line("phone: quit");
    return 0;
}

// The phone's entry: run only as the child of a case below.
TEST(ClientStorePhone, DISABLED_BootsSignsInAndBuys) {
    const char* file = std::getenv(kPhoneVariable);
    if (!file) GTEST_SKIP() << "the phone of ClientStore's cases";
    const Json settings = Json::parse(QvnTest::ReadFile(file), nullptr, false);
    const int code = RunPhone(settings);
    // The game states hold handlers of static events: the process ends here, as the client's.
    std::fflush(nullptr);
    std::quick_exit(code);
}

// ---------------------------------------------------------------- the cases (parent)

class ClientStore : public ::testing::TestWithParam<Channel> {
protected:
    void SetUp() override {
        for (const char* tool : {QVN_CONTENT_TOOL, QVN_DEMO_GAME_MODULE})
            if (std::string(tool).empty()) GTEST_SKIP() << "a tool of the start-up is not built";
        if (QvnTest::BackendProcess::Binary().empty()) GTEST_SKIP() << "qvn-backend not built";
        if (QvnTest::NginxServer::Binary().empty()) GTEST_SKIP() << "nginx is not installed";
        ASSERT_NO_FATAL_FAILURE(services.Start(dir.Path(), false));
        // The game's pay settings for every store: the WeChat merchant whose trade is paid at
        // the first poll, PayPal reporting every order captured.
        ASSERT_EQ(services.backend
                      .Admin("POST", "/admin/pay",
                             {{"game", "j4"},
                              {"wxpay_mch_id", "m1"},
                              {"wxpay_states", {"SUCCESS"}},
                              {"paypal_order_status", "COMPLETED"}})
                      .status,
                  200);
    }

    fs::path Data() const { return dir.Path() / "data"; }
    fs::path Stop() const { return dir.Path() / "stop"; }

    // Starts the phone for this case's channel; its output goes to <stem>.out / <stem>.err.
    bool StartPhone(QvnTest::ChildProcess& phone, const std::string& stem, const std::string& mode) {
        const fs::path d = dir.Path();
        std::error_code ec;
        fs::remove(Stop(), ec);
        const Json settings = {
            {"channel", GetParam().name},
            {"mode", mode},
            {"names", "https://127.0.0.1:" + std::to_string(services.backend.HttpsPort(0)) + "/zel/name"},
            {"ca", (d / "cas.pem").string()},
            {"client_keys", (d / "client_keys.json").string()},
            {"package", (d / "out" / "package").string()},
            {"data", Data().string()},
            {"temp", (d / "tmp").string()},
            {"store_key", services.storeKey},
            {"pay_token", payToken},
            {"stop", Stop().string()}};
        QvnTest::WriteFile(d / (stem + ".json"), settings.dump());
        setenv(kPhoneVariable, (d / (stem + ".json")).c_str(), 1);
        const bool started = phone.Start(
            {"/proc/self/exe", "--gtest_filter=ClientStorePhone.*", "--gtest_also_run_disabled_tests"},
            d / (stem + ".out"), d / (stem + ".err"));
        unsetenv(kPhoneVariable);
        return started;
    }
    // What the phone said (its own lines); Output adds the engine's and the SDK's log.
    std::string Said(const std::string& stem) const {
        return QvnTest::ReadFile(dir.Path() / (stem + ".out"));
    }
    std::string Output(const std::string& stem) const {
        return QvnTest::ReadFile(dir.Path() / (stem + ".out")) +
               QvnTest::ReadFile(dir.Path() / (stem + ".err"));
    }
    // Frames of the phone run until `done` (polled here) or the phone ends or time is up.
    bool WaitFor(QvnTest::ChildProcess& phone, const std::function<bool()>& done, double seconds = 180) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            if (done()) return true;
            if (!phone.Running()) return done();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    // Tells the phone to quit and waits for its exit code.
    int StopPhone(QvnTest::ChildProcess& phone) {
        QvnTest::WriteFile(Stop(), "stop");
        return phone.Wait(std::chrono::seconds(60));
    }

    Json Orders() {
        return services.backend.Admin("GET", "/admin/pay/orders").Json().value("orders", Json::array());
    }
    std::string StatusOf(const std::string& orderId) {
        for (const auto& order : Orders())
            if (order.value("order_id", "") == orderId) return order.value("status", "");
        return "(no such order)";
    }
    Json HonourRequests() {
        Json out = Json::array();
        for (const auto& entry : services.backend.RequestLog())
            if (entry.value("path", "").find("/order/honour/ext") != std::string::npos) out.push_back(entry);
        return out;
    }

    // Every token, receipt, signature and secret of the run: none may be in the data folder
    // or in what the phone printed.
    void ExpectNoSecretInTheClear(const std::string& printed) {
        std::map<std::string, std::string> secrets;
        const auto keep = [&secrets](const std::string& value, const std::string& what) {
            if (value.size() >= 8) secrets.emplace(value, what);
        };
        keep(payToken, "the pay token");
        // The back end logs each bearer as its digest and keeps its tokens as digests only.
        size_t bearers = 0;
        for (const auto& entry : services.backend.RequestLog())
            for (const auto& pair : entry.value("headers", Json::array()))
                if (pair.is_array() && pair.size() == 2 &&
                    strcasecmp(pair[0].get<std::string>().c_str(), "authorization") == 0) {
                    EXPECT_TRUE(pair[1].get<std::string>().starts_with("sha256:"))
                        << "the bearer of " << entry.value("path", "") << " is logged in the clear";
                    ++bearers;
                }
        EXPECT_GT(bearers, 0u) << "no request carried a sign-in token";
        const std::set<std::string> tokens = IssuedTokenDigests();
        ASSERT_FALSE(tokens.empty()) << "the back end issued no token to look for";
        for (const auto& entry : HonourRequests()) {
            auto payload = Payload(entry);
            for (const char* name : {"iap_data", "receipt", "signature", "purchase_token"}) {
                keep(payload[name], std::string("the purchase's ") + name);
                const Json data = Json::parse(payload[name], nullptr, false);
                if (data.is_object())
                    for (const auto& [key, value] : data.items())
                        if (value.is_string() && key.find("oken") != std::string::npos)
                            keep(value.get<std::string>(), "the purchase's " + key);
            }
            const std::string info = Field(entry, "iap_info");
            const size_t cut = info.rfind("&signature=");
            if (info.starts_with("iap_data=") && cut != std::string::npos) {
                keep(info.substr(9, cut - 9), "the receipt");
                keep(info.substr(cut + 11), "the receipt's signature");
            }
        }
        // What the SDK uploaded: the collector's records and the Pay service's state reports.
        const std::string uploads = services.backend.Admin("GET", "/admin/collector").body +
                                    services.backend.Admin("GET", "/admin/pay/reports").body;
        EXPECT_NE(uploads.find("zel_buy"), std::string::npos) << "no upload to look into";
        for (const auto& [value, what] : secrets) {
            EXPECT_EQ(uploads.find(value), std::string::npos) << what << " is in an upload";
            for (const auto& file : FilesHolding(Data(), value))
                ADD_FAILURE() << what << " is in the clear in " << file;
            EXPECT_EQ(printed.find(value), std::string::npos) << what << " is in the phone's output";
        }
        EXPECT_EQ(IssuedTokensIn(uploads, tokens), 0u) << "a sign-in token is in an upload";
        EXPECT_EQ(IssuedTokensIn(printed, tokens), 0u) << "a sign-in token is in the phone's output";
        // The phone's data folder, and the back end's own folder: its state file with the
        // request log, and what it printed.
        for (const fs::path& folder : {Data(), services.backend.StateFile().parent_path().parent_path()}) {
            std::error_code ec;
            for (auto it = fs::recursive_directory_iterator(folder, ec);
                 !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
                if (it->is_regular_file() && IssuedTokensIn(QvnTest::ReadFile(it->path()), tokens) > 0)
                    ADD_FAILURE() << "a sign-in token is in the clear in " << it->path();
            }
        }
    }

    // The digests of every token the back end issued (its state file holds nothing else of them).
    std::set<std::string> IssuedTokenDigests() const {
        std::set<std::string> digests;
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(services.backend.StateFile().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) ==
            SQLITE_OK) {
            sqlite3_busy_timeout(db, 5000);
            sqlite3_stmt* rows = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT digest FROM tokens", -1, &rows, nullptr) == SQLITE_OK)
                while (sqlite3_step(rows) == SQLITE_ROW)
                    digests.insert(reinterpret_cast<const char*>(sqlite3_column_text(rows, 0)));
            sqlite3_finalize(rows);
        }
        sqlite3_close(db);
        return digests;
    }

    // How many issued tokens `text` holds in the clear: every window of the back end's token
    // length (64 lower-case hex digits) inside a run of them, digested and looked up.
    static size_t IssuedTokensIn(const std::string& text, const std::set<std::string>& digests) {
        constexpr size_t kLength = 64;
        const auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
        size_t found = 0;
        for (size_t at = 0; at < text.size();) {
            if (!hex(text[at])) {
                ++at;
                continue;
            }
            size_t end = at;
            while (end < text.size() && hex(text[end])) ++end;
            for (size_t start = at; start + kLength <= end; ++start)
                found += digests.count(QvnBackend::Sha256Hex(std::string_view(text).substr(start, kLength)));
            at = end;
        }
        return found;
    }

    QvnTest::TempDir dir{"client-store"};
    QvnAppsTest::PlayServices services;
    const std::string payToken = "pay-token-of-the-store-run-" + std::to_string(std::random_device()());
};

TEST_P(ClientStore, APurchaseRunsFromBuyToTheGamesAnswerAndTheHonouredOrder) {
    const Channel& channel = GetParam();
    QvnTest::ChildProcess phone;
    ASSERT_TRUE(StartPhone(phone, "phone", "buy"));
    const auto answered = [this] { return Said("phone").find("answer: ") != std::string::npos; };
    ASSERT_TRUE(WaitFor(phone, answered)) << Said("phone");
    EXPECT_NE(Said("phone").find("answer: IAS_SUCCESS"), std::string::npos) << Said("phone");
    const auto order = [this]() -> Json {
        const Json orders = Orders();
        return orders.empty() ? Json() : orders.back();
    };
    ASSERT_FALSE(order().is_null()) << "no order reached the Pay service\n" << Said("phone");
    EXPECT_EQ(order().value("provider", ""), channel.orderProvider) << order().dump();
    if (channel.honouredByClient) {
        EXPECT_TRUE(WaitFor(
            phone, [&] { return order().value("status", "") == "honoured"; }, 60))
            << order().dump() << "\n"
            << Said("phone");
    } else {
        // The store's own notice honours it; the order names the app for the store.
        EXPECT_EQ(order().value("status", ""), "created") << order().dump();
        EXPECT_NE(order()["fields"].value("channel_ext_info", "").find("bundle_id"), std::string::npos)
            << order().dump();
    }
    EXPECT_EQ(StopPhone(phone), 0) << Said("phone");
    EXPECT_NE(services.backend.Admin("GET", "/admin/collector?route=sdklog/batchupload")
                  .body.find("sdk_pay_buy_item"),
              std::string::npos)
        << "the purchase's batch records were not uploaded";
    ExpectNoSecretInTheClear(Output("phone"));
}

INSTANTIATE_TEST_SUITE_P(Stores, ClientStore, ::testing::ValuesIn(kChannels),
                         [](const ::testing::TestParamInfo<Channel>& p) {
                             return std::string(p.param.name);
                         });

// The channels whose completed-purchase caches differ: Play's, Huawei's, the domestic library's.
class ClientStoreRestart : public ClientStore {};

TEST_P(ClientStoreRestart, AKillBeforeVerificationLeavesThePurchaseCachedAndVerifiedAtTheNextStart) {
    // ---- first start: the store reports the purchase, the verification is never answered ----
    ASSERT_GT(
        services.backend.AddKnob({{"path", "/zel/pay2/order/honour/*"}, {"always", true}, {"hang", true}}),
        0);
    QvnTest::ChildProcess first;
    ASSERT_TRUE(StartPhone(first, "first", "buy"));
    ASSERT_TRUE(WaitFor(first, [this] { return !HonourRequests().empty(); }))
        << "the verification never went out\n"
        << Said("first");
    ASSERT_TRUE(first.Signal(SIGKILL));
    EXPECT_EQ(first.Wait(std::chrono::seconds(20)), -SIGKILL);
    const Json held = HonourRequests();
    auto payload = Payload(held.front());
    const std::string orderId = payload.count("order_id") ? payload["order_id"] : payload["client_order_id"];
    const std::string fallback = Field(held.front(), "order_id");
    const std::string order = orderId.empty() ? fallback : orderId;
    ASSERT_FALSE(order.empty()) << held.front().dump();
    EXPECT_NE(StatusOf(order), "honoured") << "the back end honoured a verification it held";
    // What the killed start left behind holds the purchase, not in the clear.
    std::error_code ec;
    const auto cached = fs::file_size(Data() / GetParam().cache, ec);
    EXPECT_TRUE(!ec && cached > 0) << GetParam().cache << " holds no purchase after the kill";
    ExpectNoSecretInTheClear(Output("first"));
    ASSERT_EQ(services.backend.Admin("DELETE", "/admin/knobs").status, 200);

    // ---- next start, same data folder: the store is started, nothing bought ----
    QvnTest::ChildProcess second;
    ASSERT_TRUE(StartPhone(second, "second", "restart"));
    EXPECT_TRUE(WaitFor(second, [&] { return StatusOf(order) == "honoured"; }))
        << "the killed start's purchase was not verified: " << StatusOf(order) << "\n"
        << Said("second");
    // The confirmed purchase leaves the cache (its file shrinks by the record).
    EXPECT_TRUE(WaitFor(second,
                        [&] {
                            std::error_code sizeError;
                            const auto now = fs::file_size(Data() / GetParam().cache, sizeError);
                            return sizeError || now < cached;
                        }))
        << GetParam().cache << " still holds the confirmed purchase";
    EXPECT_EQ(StopPhone(second), 0) << Said("second");
    ExpectNoSecretInTheClear(Output("first") + Output("second"));
}

// The data folder is a small file system that is full when the store reports the purchase:
// its record cannot be written, and still the purchase is verified and the failure named.
class ClientStoreFullDisk : public ClientStore {
protected:
    void SetUp() override {
        ClientStore::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        fs::create_directories(Data());
        if (::mount("tmpfs", Data().c_str(), "tmpfs", 0, "size=16m,mode=0700") != 0)
            GTEST_SKIP() << "cannot mount a small file system for the data folder: " << std::strerror(errno);
        mounted = true;
    }
    void TearDown() override {
        if (mounted) ::umount2(Data().c_str(), MNT_DETACH);
    }
    bool mounted = false;
};

TEST_P(ClientStoreFullDisk, APurchaseWhoseRecordCannotBeWrittenIsVerifiedAndTheFailureNamed) {
    QvnTest::ChildProcess phone;
    ASSERT_TRUE(StartPhone(phone, "phone", "buy-full"));
    ASSERT_TRUE(WaitFor(phone, [this] { return Said("phone").find("answer: ") != std::string::npos; }))
        << Output("phone");
    ASSERT_NE(Said("phone").find("phone: the data folder is full"), std::string::npos) << Said("phone");
    const auto order = [this]() -> Json {
        const Json orders = Orders();
        return orders.empty() ? Json() : orders.back();
    };
    ASSERT_FALSE(order().is_null()) << "no order reached the Pay service\n" << Output("phone");
    EXPECT_TRUE(WaitFor(
        phone, [&] { return order().value("status", "") == "honoured"; }, 60))
        << "the purchase was not verified: " << order().dump() << "\n"
        << Output("phone");
    const std::string output = Output("phone");
    EXPECT_NE(output.find("SaveCompletePayment failed"), std::string::npos) << output;
    EXPECT_NE(output.find("No space left on device"), std::string::npos) << "the OS's error is not named";
    std::error_code ec;
    fs::remove(Data() / "filler", ec);
    EXPECT_EQ(StopPhone(phone), 0) << Said("phone");
}

INSTANTIATE_TEST_SUITE_P(Stores, ClientStoreFullDisk, ::testing::Values(kChannels[0]),
                         [](const ::testing::TestParamInfo<Channel>& p) {
                             return std::string(p.param.name);
                         });

INSTANTIATE_TEST_SUITE_P(Stores, ClientStoreRestart,
                         ::testing::Values(kChannels[0], kChannels[1], kChannels[2]),
                         [](const ::testing::TestParamInfo<Channel>& p) {
                             return std::string(p.param.name);
                         });

}  // namespace
