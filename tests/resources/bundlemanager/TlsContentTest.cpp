// Content over HTTPS: a manifest pulled through the resource system from nginx with TLS is
// checked against the one CA setting of the process (the engine's HTTP default, which the
// client sets from --ca). The run's CA fetches it; no CA, another CA or a certificate of
// another host refuse it, and the error the caller reads names the certificate problem.

#include <gtest/gtest.h>

#include "engine/Http/HttpRequest.hpp"
#include "engine/Log.hpp"
#include "tests/resources/bundlemanager/BundleManagerFixture.hpp"

using namespace QvnBundleTest;

namespace {

class TlsContent : public BundleManagerFixture {
protected:
    void SetUp() override {
        BundleManagerFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        m_before = Engine::Http::GetDefaults();
        // The suite's content, served once more with TLS (and by a server of another name).
        fs::create_directories(m_tls.Path() / "cdn");
        fs::create_directory_symlink(CdnRoot(), m_tls.Path() / "cdn" / "www");
        std::string error;
        ASSERT_TRUE(m_cdn.Start(m_tls.Path() / "cdn", true, &error)) << error;
        ASSERT_TRUE(m_otherCa.Create(m_tls.Path() / "other-ca", &error)) << error;
    }
    void TearDown() override {
        Engine::Http::SetDefaults(m_before);
        m_cdn.Stop();
        BundleManagerFixture::TearDown();
    }

    Engine::Http::Defaults m_before;
    QvnTest::TempDir m_tls{"tlscontent"};
    QvnTest::Cdn m_cdn;
    QvnTest::TestCa m_otherCa;
};

TEST_F(TlsContent, TheRunsCaFetchesAndEachCertificateProblemIsNamed) {
    struct Case {
        const char* name;
        std::string caFile;  // "" = the system store
        bool wrongHost;
        const char* named;  // "" = fetched
    };
    const Case cases[] = {
        {"the run's CA", m_cdn.Ca().caCert.string(), false, ""},
        {"no CA", "", false, "SSL certificate problem: unable to get local issuer certificate"},
        {"another CA", m_otherCa.caCert.string(), false,
         "SSL certificate problem: unable to get local issuer certificate"},
        {"another host's certificate", m_cdn.Ca().caCert.string(), true,
         "no alternative certificate subject name matches target host name 'localhost'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetWorld();
        Engine::Http::Defaults http = m_before;
        http.caFile = c.caFile;
        ASSERT_EQ(Engine::Http::SetDefaults(http), Engine::Http::SettingResult::Applied);
        const int port = c.wrongHost ? m_cdn.Nginx().WrongNameTlsPort() : m_cdn.Nginx().TlsPort();
        SetRoot("https://localhost:" + std::to_string(port));
        fs::remove_all(ManifestCache());
        Engine::LogCapture log;
        auto manifest = Await(BundleManifestDownloader::Get("Main", "2"));
        if (std::string(c.named).empty()) {
            ASSERT_TRUE(manifest);
            EXPECT_EQ(manifest->Version(), 2);
            EXPECT_EQ(BundleManifestDownloader::PullFailure("Main", "2"), "");
            continue;
        }
        EXPECT_FALSE(manifest);
        // The caller reads the certificate problem, not a bare "network error".
        EXPECT_NE(BundleManifestDownloader::PullFailure("Main", "2").find(c.named), std::string::npos)
            << BundleManifestDownloader::PullFailure("Main", "2");
        bool named = false;
        for (const auto& e : log.Entries())
            if (e.type == Engine::LogType::Error &&
                e.message.starts_with("Failed to pull remote bundle manifest: ") &&
                e.message.find(c.named) != std::string::npos)
                named = true;
        EXPECT_TRUE(named) << "no error naming \"" << c.named << "\"";
        if (!named)
            for (const auto& e : log.Entries())
                if (e.type == Engine::LogType::Error) ADD_FAILURE() << e.message;
    }
}

}  // namespace
