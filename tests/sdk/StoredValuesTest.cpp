// The refresh token in the protected storage, its migration, and Logout.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "SdkTestSupport.hpp"
#include "engine/Prefs.hpp"
#include "engine/ProtectedStorage.hpp"
#include "sdk/core/Utils/GlobalUtil.hpp"
#include "sdk/core/V3SDKManager.hpp"

namespace {

using Zel::V3SDKManager;

// The stages share one storage file and one manager, so Logout between them empties the token
// before the next stage writes its own.
TEST(StoredValues, RefreshTokenIsProtectedAndMigrated) {
    ZelTest::SdkScope scope;
    auto& manager = V3SDKManager::Instance();
    manager.Logout();
    const std::string token = "rt-4f1d9c0e7a";
    manager.SetRefreshToken(token);
    const std::string file = QvnTest::ReadFile(Engine::ProtectedStorage::FilePath());
    // Stops here when nothing was written, because the search below would also find no token in an
    // empty string and pass without proving anything.
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(file.find(token), std::string::npos) << "no token bytes at rest";
    EXPECT_EQ(QvnTest::ReadFile(Engine::Prefs::FilePath()).find(token), std::string::npos);
    struct stat st {};
    // st is only filled when stat succeeds, hence the assert before st_mode is read. The 0777 mask
    // drops the file type bits, leaving 0600: read and write for the owner alone.
    ASSERT_EQ(stat(Engine::ProtectedStorage::KeyPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Another process (fresh copies) reads it back.
    manager.Logout();
    EXPECT_EQ(manager.RefreshToken(), "");
    manager.SetRefreshToken(token);
    Engine::Prefs::Reload();
    EXPECT_EQ(Engine::ProtectedStorage::Get(V3SDKManager::ZEL_REFRESH_TOKEN_KEY), token);

    // A clear copy from an older version moves into the protected storage.
    manager.Logout();
    // Written under the same key straight into the prefs, past SetRefreshToken, and saved so that
    // the clear text really is on disk before the migration.
    Engine::Prefs::SetString(V3SDKManager::ZEL_REFRESH_TOKEN_KEY, "old-clear-token");
    Engine::Prefs::Save();
    // This read is what triggers the move; the checks below depend on it having run first.
    EXPECT_EQ(manager.RefreshToken(), "old-clear-token");
    EXPECT_FALSE(Engine::Prefs::HasKey(V3SDKManager::ZEL_REFRESH_TOKEN_KEY));
    Engine::Prefs::Reload();
    EXPECT_EQ(QvnTest::ReadFile(Engine::Prefs::FilePath()).find("old-clear-token"), std::string::npos);
    EXPECT_EQ(Engine::ProtectedStorage::Get(V3SDKManager::ZEL_REFRESH_TOKEN_KEY), "old-clear-token");

    // A damaged file reads as empty.
    std::string damaged = QvnTest::ReadFile(Engine::ProtectedStorage::FilePath());
    // XOR with a non-zero value always changes the byte, whatever it held; in a 100-byte file this
    // alters byte 50.
    damaged[damaged.size() / 2] ^= 0x55;
    QvnTest::WriteFile(Engine::ProtectedStorage::FilePath(), damaged);
    // has_value tells a missing value from a stored empty string, which a comparison with "" would
    // not.
    EXPECT_FALSE(Engine::ProtectedStorage::Get(V3SDKManager::ZEL_REFRESH_TOKEN_KEY).has_value());
}

TEST(StoredValues, LogoutForgetsTheLoginState) {
    ZelTest::SdkScope scope;
    auto& manager = V3SDKManager::Instance();
    manager.SetRefreshToken("rt");
    manager.SetLastLoginPalform("Facebook");
    Zel::Utils::GlobalUtil::sCharacterJwtToken.Set("character-jwt");
    Engine::Prefs::Reload();
    EXPECT_EQ(manager.LastLoginPalform(), "Facebook");
    manager.Logout();
    EXPECT_EQ(manager.RefreshToken(), "");
    EXPECT_EQ(manager.LastLoginPalform(), "");
    // The getters answer "" either way, so the entries themselves are checked to be gone rather
    // than left behind empty.
    EXPECT_FALSE(Engine::Prefs::HasKey(V3SDKManager::ZEL_LAST_PLATFORM_KEY));
    EXPECT_FALSE(Engine::ProtectedStorage::Get(V3SDKManager::ZEL_REFRESH_TOKEN_KEY).has_value());
    EXPECT_EQ(Zel::Utils::GlobalUtil::sCharacterJwtToken.Get(), "character-jwt")
        << "the character token stays until the next gateway answer";
}

}  // namespace

#include "engine/Loop.hpp"
#include "sdk/core/Threading/ZelThreadMgr.hpp"
#include "sdk/core/Utils/LogUtil.hpp"
#include "sdk/core/Utils/ReflectionUtils.hpp"

namespace {

TEST(Reflection, LateBoundCalls) {
    ZelTest::SdkScope scope;
    auto& reflection = Zel::Utils::ReflectionUtils::Instance();
    struct Adapter {
        int calls = 0;
    };
    Adapter adapter;
    // The proxy arrives as an untyped pointer, so the caller must pass the address of an Adapter.
    // any_cast needs exactly an int in each argument and throws on any other type.
    reflection.RegisterMethod("Zel.Login.Test", "Sum", [](void* proxy, const std::vector<std::any>& param) {
        ++static_cast<Adapter*>(proxy)->calls;
        return std::any(std::any_cast<int>(param.at(0)) + std::any_cast<int>(param.at(1)));
    });
    // The return type is spelled out because a body that only throws would be deduced as void.
    reflection.RegisterMethod("Zel.Login.Test", "Throw", [](void*, const std::vector<std::any>&) -> std::any {
        throw std::runtime_error("adapter failed");
    });
    auto sum = reflection.ExecuteReflection(&adapter, "Zel.Login.Test", "Sum", {std::any(2), std::any(3)});
    ASSERT_TRUE(sum);
    EXPECT_EQ(std::any_cast<int>(*sum), 5);
    EXPECT_EQ(adapter.calls, 1);
    EXPECT_FALSE(reflection.ExecuteReflection(&adapter, "Zel.Login.Missing", "Sum", {}));
    EXPECT_FALSE(reflection.ExecuteReflection(&adapter, "Zel.Login.Test", "Missing", {}));
    // SdkScope switched the internal log off; without this the failure line below would not reach
    // the capture, which must also exist before the throwing call.
    Zel::Utils::LogUtil::SetInternalLogEnable(true);
    Engine::LogCapture console;
    EXPECT_FALSE(reflection.ExecuteReflection(&adapter, "Zel.Login.Test", "Throw", {}));
    EXPECT_TRUE(console.Contains("ReflectionInvoke cause exception, e = adapter failed"));
    // The id picks the proxy from the map: 8 finds the adapter, while 9 has no entry and gives an
    // empty result.
    std::map<int, Adapter*> proxies{{8, &adapter}};
    EXPECT_TRUE(reflection.ExecuteReflection(&proxies, 8, std::string("Zel.Login.Test"), "Sum",
                                             {std::any(1), std::any(1)}));
    EXPECT_FALSE(reflection.ExecuteReflection(&proxies, 9, std::string("Zel.Login.Test"), "Sum", {}));
    // A typed null pointer, since a bare nullptr would carry no map type.
    const std::map<int, Adapter*>* none = nullptr;
    EXPECT_FALSE(reflection.ExecuteReflection(none, 8, std::string("Zel.Login.Test"), "Sum", {}));
    reflection.UnregisterClass("Zel.Login.Test");
}

TEST(OldPump, DrainsEveryHundredMilliseconds) {
    ZelTest::SdkScope scope;
    double now = 0;
    Engine::Loop::Options options;
    // The loop reads now by reference, so now is declared before it and outlives it. Each step
    // below moves both by the same amount.
    options.realClock = [&] { return now; };
    Engine::Loop loop(options);
    ASSERT_FALSE(V3SDKManager::HasRegisterUpdate());
    int ran = 0;
    Zel::Chat::Utils::ZelThreadMgr::RunInMainThread([&] { ++ran; });
    V3SDKManager::RegisterOldUpdate();
    EXPECT_TRUE(V3SDKManager::HasRegisterUpdate());
    EXPECT_EQ(ran, 1) << "the first pass runs at once";
    Zel::Chat::Utils::ZelThreadMgr::RunInMainThread([&] { ++ran; });
    now += 0.05;
    loop.Step(0.05);
    EXPECT_EQ(ran, 1) << "not before 100 ms";
    // From 0.05 s the frames reach 0.08 and then 0.11, the first time past 100 ms. The cap of ten
    // frames ends the loop even if the second pass never comes.
    for (int i = 0; i < 10 && ran < 2; ++i) {
        now += 0.03;
        loop.Step(0.03);
    }
    EXPECT_EQ(ran, 2);
    EXPECT_LE(now, 0.2);
}

}  // namespace
