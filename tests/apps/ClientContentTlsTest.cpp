// The shipped client's content downloads over HTTPS: `qvn-client boot` pulls the manifests
// from nginx's TLS server trusting the one `--ca` file it is given (the SDK's back end and
// the content host alike); a CA file without the content host's CA makes the pulls fail on
// the certificate, and the engine log says which problem it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "apps/FaultTable.hpp"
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

// `play` names a certificate problem of the name service without --verbose, as its own
// failure (exit 1, "play"): the row of docs/faults.md for no --ca, a CA that did not sign the
// certificate, a certificate for another host.
TEST_F(ClientContentTls, PlayNamesTheCertificateProblem) {
    QvnAppsTest::PlayServices services;
    ASSERT_NO_FATAL_FAILURE(services.Start(dir.Path()));
    // A TLS server whose certificate, signed by its own CA, names another host.
    QvnTest::TestCa other;
    std::string error;
    ASSERT_TRUE(other.Create(dir.Path() / "other-ca", &error)) << error;
    QvnTest::NginxServer wrongName;
    QvnTest::NginxConfig config;
    config.root = dir.Path();
    config.tls = true;
    config.cert = other.serverCert;
    config.key = other.serverKey;
    config.wrongNameTls = true;
    config.wrongCert = other.wrongNameCert;
    config.wrongKey = other.wrongNameKey;
    ASSERT_TRUE(wrongName.Start(config, dir.Path() / "wrong-name", &error)) << error;
    setenv("QVN_TRANSPORT_SETTINGS", (dir.Path() / "client-transport.json").c_str(), 1);
    const std::string names =
        "https://127.0.0.1:" + std::to_string(services.backend.HttpsPort(0)) + "/zel/name";
    struct Case {
        const char* fault;
        std::string names, ca;  // ca "": no --ca
    };
    const Case cases[] = {
        {"no --ca", names, ""},
        {"wrong CA", names, other.caCert.string()},
        {"wrong host name", "https://127.0.0.1:" + std::to_string(wrongName.WrongNameTlsPort()) + "/zel/name",
         other.caCert.string()},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        std::vector<std::string> args = {"play",
                                         "--names",
                                         c.names,
                                         "--client-keys",
                                         (dir.Path() / "client_keys.json").string(),
                                         "--game-server",
                                         "127.0.0.1:1",
                                         "--store-key-file",
                                         (dir.Path() / "store.key").string(),
                                         "--identifier",
                                         "com.qvn.j4client",
                                         "--version",
                                         "1.2.0",
                                         "--package",
                                         (dir.Path() / "out" / "package").string(),
                                         "--data",
                                         (dir.Path() / ("data" + std::to_string(++n))).string(),
                                         "--temp",
                                         (dir.Path() / "tmp").string(),
                                         "--timeout",
                                         "30"};
        if (!c.ca.empty()) args.insert(args.end(), {"--ca", c.ca});
        const auto run = QvnAppsTest::RunTool(QVN_CLIENT_TOOL, args, dir.Path(), std::chrono::seconds(60));
        QvnAppsTest::ExpectRow(c.fault, run.status, run.out, run.err);
        EXPECT_EQ(run.err.find("qvn-client: boot"), std::string::npos) << run.err;
    }
    unsetenv("QVN_TRANSPORT_SETTINGS");
}

}  // namespace
