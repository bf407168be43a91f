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

TEST(StoredValues, RefreshTokenIsProtectedAndMigrated) {
    ZelTest::SdkScope scope;
    auto& manager = V3SDKManager::Instance();
    manager.Logout();
    const std::string token = "rt-4f1d9c0e7a";
    manager.SetRefreshToken(token);
    const std::string file = QvnTest::ReadFile(Engine::ProtectedStorage::FilePath());
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(file.find(token), std::string::npos) << "no token bytes at rest";
    EXPECT_EQ(QvnTest::ReadFile(Engine::Prefs::FilePath()).find(token), std::string::npos);
    struct stat st {};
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
    Engine::Prefs::SetString(V3SDKManager::ZEL_REFRESH_TOKEN_KEY, "old-clear-token");
    Engine::Prefs::Save();
    EXPECT_EQ(manager.RefreshToken(), "old-clear-token");
    EXPECT_FALSE(Engine::Prefs::HasKey(V3SDKManager::ZEL_REFRESH_TOKEN_KEY));
    Engine::Prefs::Reload();
    EXPECT_EQ(QvnTest::ReadFile(Engine::Prefs::FilePath()).find("old-clear-token"), std::string::npos);
    EXPECT_EQ(Engine::ProtectedStorage::Get(V3SDKManager::ZEL_REFRESH_TOKEN_KEY), "old-clear-token");

    // A damaged file reads as empty.
    std::string damaged = QvnTest::ReadFile(Engine::ProtectedStorage::FilePath());
    damaged[damaged.size() / 2] ^= 0x55;
    QvnTest::WriteFile(Engine::ProtectedStorage::FilePath(), damaged);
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
    EXPECT_FALSE(Engine::Prefs::HasKey(V3SDKManager::ZEL_LAST_PLATFORM_KEY));
    EXPECT_FALSE(Engine::ProtectedStorage::Get(V3SDKManager::ZEL_REFRESH_TOKEN_KEY).has_value());
    EXPECT_EQ(Zel::Utils::GlobalUtil::sCharacterJwtToken.Get(), "") << "no character calls after log-out";
}

}  // namespace
