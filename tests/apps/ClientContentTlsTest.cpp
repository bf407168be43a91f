// The shipped client's content downloads over HTTPS: `qvn-client boot` pulls the manifests
// from nginx's TLS server trusting the one `--ca` file it is given (the SDK's back end and
// the content host alike); a CA file without the content host's CA makes the pulls fail on
// the certificate, and the engine log says which problem it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "apps/PlayServices.hpp"
#include "apps/ToolRun.hpp"
#include "support/TestSupport.hpp"

namespace {

namespace fs = std::filesystem;

class ClientContentTls : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::string missing = QvnAppsTest::PlayServices::Missing(); !missing.empty())
            GTEST_SKIP() << missing;
    }

    // `qvn-client boot --verbose` with the play command line's boot options and `ca`.
    QvnAppsTest::ToolResult Boot(QvnAppsTest::PlayServices& services, const fs::path& ca,
                                 const fs::path& data) {
        auto args = services.PlayArguments(dir.Path(), data, true);
        const std::string tool = args.front();
        args.erase(args.begin());
        args.front() = "boot";
        for (const char* playOnly : {"--game-server", "--store-key-file", "--clock-rate"}) {
            auto it = std::find(args.begin(), args.end(), playOnly);
            if (it != args.end()) args.erase(it, it + 2);
        }
        *(std::find(args.begin(), args.end(), "--ca") + 1) = ca.string();
        return QvnAppsTest::RunTool(tool, args, dir.Path(), std::chrono::seconds(120));
    }

    QvnTest::TempDir dir{"client-content-tls"};
};

TEST_F(ClientContentTls, TheContentHostIsTrustedThroughTheCaOption) {
    QvnAppsTest::PlayServices services;
    services.contentOverTls = true;
    ASSERT_NO_FATAL_FAILURE(services.Start(dir.Path(), false));

    auto booted = Boot(services, dir.Path() / "cas.pem", dir.Path() / "data");
    ASSERT_EQ(booted.status, 0) << booted.out << booted.err;
    EXPECT_NE(booted.out.find("content: host https://localhost:"), std::string::npos) << booted.out;
    const std::string access = services.nginx.ReadAccessLog();
    EXPECT_NE(access.find("/manifest/hotfix/2"), std::string::npos) << access;
    EXPECT_EQ((booted.out + booted.err).find("SSL certificate problem"), std::string::npos) << booted.out;

    // The back end's CA only: the content host's certificate does not verify.
    QvnTest::WriteFile(dir.Path() / "backend-ca.pem", QvnTest::ReadFile(services.backend.Ca().caCert));
    auto refused = Boot(services, dir.Path() / "backend-ca.pem", dir.Path() / "data2");
    EXPECT_NE((refused.out + refused.err)
                  .find("Failed to pull remote bundle manifest: SSL certificate problem: unable to get local "
                        "issuer certificate"),
              std::string::npos)
        << refused.out << refused.err;
}

}  // namespace
