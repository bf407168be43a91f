#pragma once
// Content built by the content tool and served by nginx, shared by the suites that load
// bundles end to end, plus the per-case folders those suites point the app at.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/Application.hpp"
#include "engine/BundleCache/BundleCache.hpp"
#include "resources/Runtime/Bundle/BundleSource.hpp"
#include "support/Cdn.hpp"
#include "tests/resources/ResourceTestUtil.hpp"

namespace QvnResTest {

// Builds contentJson into <dir>/out (the package lands in <dir>/out/package) and serves the
// CDN tree from <dir>/cdn/www. Returns nullptr, with a test failure, when a step fails.
inline std::unique_ptr<QvnTest::Cdn> BuildAndServeContent(const std::filesystem::path& dir,
                                                          const std::string& contentJson) {
    namespace fs = std::filesystem;
    auto src = dir / "src";
    fs::create_directories(src);
    QvnTest::WriteFile(src / "content.json", contentJson);
    auto out = dir / "out";
    auto r = RunProgram({QVN_CONTENT_TOOL, "build", src.string(), out.string()}, dir);
    if (r.status != 0) {
        ADD_FAILURE() << "content tool failed: " << r.out << r.err;
        return nullptr;
    }
    fs::create_directories(dir / "cdn");
    fs::rename(out / "cdn", dir / "cdn" / "www");
    auto cdn = std::make_unique<QvnTest::Cdn>();
    std::string err;
    if (!cdn->Start(dir / "cdn", false, &err)) {
        ADD_FAILURE() << err;
        return nullptr;
    }
    return cdn;
}

#ifndef QVN_CONTENT_TOOL
#define QVN_CONTENT_TOOL ""
#endif

// One build of contentJson served for a whole suite (SetUpTestSuite / TearDownTestSuite),
// and the reason a case cannot run.
class ServedSuite {
public:
    void Start(const std::string& dirName, const std::string& contentJson) {
        if (!SkipReason().empty()) return;
        m_dir = std::make_unique<QvnTest::TempDir>(dirName);
        m_cdn = BuildAndServeContent(m_dir->Path(), contentJson);
    }
    void Stop() {
        m_cdn.reset();
        m_dir.reset();
    }
    static std::string SkipReason() {
        if (QvnTest::NginxServer::Binary().empty()) return "nginx not installed";
        if (std::string(QVN_CONTENT_TOOL).empty()) return "qvn-content not built";
        return "";
    }
    QvnTest::Cdn* Cdn() const { return m_cdn.get(); }
    std::filesystem::path Package() const { return m_dir->Path() / "out" / "package"; }
    const std::filesystem::path& Dir() const { return m_dir->Path(); }

private:
    std::unique_ptr<QvnTest::TempDir> m_dir;
    std::unique_ptr<QvnTest::Cdn> m_cdn;
};

// Points the app's folders, the manifest cache and the bundle cache into caseDir, with the
// package read from packageDir. Returns false when the app refuses the folders.
inline bool UseCaseFolders(const std::filesystem::path& caseDir, const std::filesystem::path& packageDir) {
    Engine::ApplicationSettings app;
    app.persistentDataPath = (caseDir / "data").string();
    app.streamingAssetsPath = packageDir.string();
    app.temporaryCachePath = (caseDir / "tmp").string();
    if (Engine::Application::Apply(app)) return false;
    Qvn::ResourceManagement::BundleSourceMgr::SetManifestCachePathForTests(
        (caseDir / "data" / "ManifestCache").string());
    Engine::BundleCache::SetPath((caseDir / "cache").string());
    return true;
}

}  // namespace QvnResTest
