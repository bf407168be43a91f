// The secrets check itself: what it finds, where, and that it never names the value.
#include <gtest/gtest.h>

#include <fstream>

#include "support/TestSupport.hpp"
#include "tests/sdk/SecretRegistry.hpp"

namespace {

namespace Secrets = ZelTest::Secrets;

TEST(SecretsCheck, FindsRegisteredValuesByKindAndPlaceWithoutNamingThem) {
    // This test runs under the listener too: its frame is set aside and put back after.
    const auto outer = Secrets::End();
    ASSERT_TRUE(outer.empty());
    Secrets::Begin();
    Secrets::Register(Secrets::Kind::PurchaseToken, "gp-token-7-0123456789abcdef");
    Secrets::Register(Secrets::Kind::Code, "12345");  // too short to look for
    Secrets::Register(Secrets::Kind::Password, "guest-password-1");
    Secrets::Scan("a log line", "Buy finished token=gp-token-7-0123456789abcdef");
    Secrets::Scan("a log line", "code 12345 sent");
    Secrets::Scan("the stored uploads", "msg=masked ***");
    {
        QvnTest::TempDir dir("secrets");
        std::ofstream(dir / "prefs.xml") << "<p>guest-password-1</p>";
        std::filesystem::create_directories(dir / "backend");
        std::ofstream(dir / "backend" / "seed.json") << "{}";
        std::ofstream(dir / "backend" / "backend.sqlite") << "gp-token-7-0123456789abcdef";
        Secrets::ScanFolder(dir.Path());
    }
    const auto findings = Secrets::End();
    EXPECT_EQ(findings, (std::vector<std::string>{"a purchase token appears in the clear in a log line",
                                                  "a password appears in the clear in the file prefs.xml"}))
        << "the back end's own data is the peer's";
    for (const auto& finding : findings) EXPECT_EQ(finding.find("guest-password-1"), std::string::npos);
    Secrets::Begin();
}

}  // namespace
