/*
 * Runs one nginx server for a whole test suite, while each test gets a bundle cache folder and a
 * loop of its own. A test puts a file on the server with AddBundle, asks for it at Url, and looks
 * for the result through Data and Tmp, which follow the cache's hash/hash layout. Without nginx
 * the suite setup does nothing and the tests are skipped.
 */
#pragma once
// A private CDN (nginx) for the download tests, a bundle cache folder per test and a loop.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/BundleCache/BundleCache.hpp"
#include "engine/Loop.hpp"
#include "resources/Runtime/Utility/HashHelper.hpp"
#include "support/Cdn.hpp"

namespace QvnDownloadTest {

// Keeps the served bytes next to their hash and checksum, so a test can compare the downloaded
// file with them directly.
struct Bundle {
    std::string hash, data, path;  // path below the CDN root
    uint32_t crc = 0;
};

class DownloadFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (QvnTest::NginxServer::Binary().empty()) return;
        s_dir = new QvnTest::TempDir("dl");
        s_cdn = new QvnTest::Cdn();
        std::string err;
        if (!s_cdn->Start(s_dir->Path(), false, &err)) {
            // The failure is recorded and the pointer goes back to null, so SetUp's assertion
            // stops each test before it can use the server.
            ADD_FAILURE() << err;
            delete s_cdn;
            s_cdn = nullptr;
        }
    }
    static void TearDownTestSuite() {
        // The server goes before the folder it serves from. Both pointers may be null here, which
        // delete allows.
        delete s_cdn;
        delete s_dir;
        s_cdn = nullptr;
        s_dir = nullptr;
    }
    void SetUp() override {
        if (QvnTest::NginxServer::Binary().empty()) GTEST_SKIP() << "nginx not installed";
        ASSERT_NE(s_cdn, nullptr);
        m_cache = std::make_unique<QvnTest::TempDir>("cache");
        Engine::BundleCache::SetPath(m_cache->Path().string());
        Engine::Loop::Options options;
        options.targetFrameRate = 200;
        m_loop = std::make_unique<Engine::Loop>(options);
    }
    // Also runs after a skipped SetUp, when there is no loop yet; resetting an empty pointer is
    // harmless. The cache path and clock are global and must not reach the next test.
    void TearDown() override {
        m_loop.reset();
        Engine::BundleCache::SetPath("");
        Engine::BundleCache::SetUtcTicksSourceForTests(nullptr);
    }

    // A random file on the CDN at android/content/<2>/<hash>, the hash being its MD5.
    static Bundle AddBundle(size_t size, uint32_t seed) {
        Bundle b;
        b.data = QvnTest::RandomBytes(size, seed);
        b.hash = Qvn::ResourceManagement::HashHelper::MD5Hex(
            {reinterpret_cast<const uint8_t*>(b.data.data()), b.data.size()});
        b.path = "android/content/" + b.hash.substr(0, 2) + "/" + b.hash;
        std::filesystem::create_directories((s_cdn->Root() / b.path).parent_path());
        QvnTest::WriteFile(s_cdn->Root() / b.path, b.data);
        b.crc = Qvn::ResourceManagement::Crc32::Compute(
            {reinterpret_cast<const uint8_t*>(b.data.data()), b.data.size()});
        return b;
    }
    // A location goes in front of the path: "norange" gives norange/android/content/..., the same
    // file under other server rules.
    static std::string Url(const Bundle& b, const std::string& location = "") {
        return s_cdn->Url((location.empty() ? "" : location + "/") + b.path);
    }
    std::filesystem::path Folder(const Bundle& b) const { return m_cache->Path() / b.hash / b.hash; }
    std::filesystem::path Data(const Bundle& b) const { return Folder(b) / "__data"; }
    std::filesystem::path Tmp(const Bundle& b) const { return Folder(b) / "__data_tmp"; }

    bool RunUntil(const std::function<bool()>& done, double seconds = 30) {
        return m_loop->RunUntil(done, seconds);
    }

    static inline QvnTest::TempDir* s_dir = nullptr;
    static inline QvnTest::Cdn* s_cdn = nullptr;
    std::unique_ptr<QvnTest::TempDir> m_cache;
    std::unique_ptr<Engine::Loop> m_loop;
};

}  // namespace QvnDownloadTest
