// The content tool's index of downloaded code: a build carries "<folder>/hotfix.index" for
// the script assemblies, supplements and method patches it packs; the assembly loader
// accepts what the build packed and refuses a file changed after the build.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ToolRun.hpp"
#include "engine/Application.hpp"
#include "engine/Bundle/AssetBundle.hpp"
#include "engine/Bundle/BuiltinResources.hpp"
#include "engine/Module/ModuleIndex.hpp"
#include "infrastructure/HotFix/HotFixMgr.hpp"
#include "infrastructure/HotFix/HotUpdateConfig.hpp"
#include "resources/Runtime/Bundle/BundleManifest.hpp"

#ifndef QVN_TEST_INDEXED_MODULE
// Lets the file compile when the build passes no module path.
#define QVN_TEST_INDEXED_MODULE ""
#endif

namespace {

namespace fs = std::filesystem;
using HotFix::HotFixMgr;
using Qvn::ResourceManagement::BundleManifest;

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// One index line as the tests expect it: name, size in bytes, SHA-256 in hex and a line break. For
// "Game.dll.bytes" holding "code" it starts with "Game.dll.bytes 4 " and ends with the 64 digits
// of the hash.
std::string Line(const std::string& name, const std::string& bytes) {
    return name + " " + std::to_string(bytes.size()) + " " + Engine::ModuleIndex::Sha256Hex(Bytes(bytes)) +
           "\n";
}

// A built source read back: resource path -> bytes, through the manifest and the bundles.
class BuiltSource {
public:
    // Opens every bundle the manifest lists and gives up at the first one that is missing. It has
    // to succeed before BundleOf or Read is called, since both use the manifest without a null
    // check.
    bool Open(const fs::path& cdn, const std::string& source, const std::string& version) {
        m_manifest = BundleManifest::CreateFromFile(cdn / "manifest" / source / version);
        if (!m_manifest) return false;
        for (const auto& [name, data] : m_manifest->Datas()) {
            // Bundles are stored by hash under a folder named after its first two characters: a
            // hash starting with "ab12" lies in content/ab.
            auto bundle = Engine::AssetBundle::LoadFromFile(cdn / "content" / data->bundleHash.substr(0, 2) /
                                                            data->bundleHash);
            if (!bundle) return false;
            m_bundles[std::string(name)] = bundle;
        }
        return true;
    }
    // A path the manifest does not know gives an empty name.
    std::string BundleOf(const std::string& path) const {
        auto name = m_manifest->GetBundleName(path);
        return name ? name->bundleName : "";
    }
    // Finds the bundle through the manifest, then the asset in the bundle. An unknown path and a
    // missing asset both give empty bytes, so callers cannot tell them from an empty file.
    std::vector<uint8_t> Read(const std::string& path) const {
        auto it = m_bundles.find(BundleOf(path));
        if (it == m_bundles.end()) return {};
        auto text = it->second->LoadAsset<Engine::TextAsset>(path, Engine::AssetKind::TextAsset);
        if (!text) return {};
        return {text->Bytes().begin(), text->Bytes().end()};
    }

private:
    std::shared_ptr<BundleManifest> m_manifest;
    // Keyed by the bundle's name in the manifest, such as "domain.ab", and not by the hash that
    // names its file.
    std::map<std::string, std::shared_ptr<Engine::AssetBundle>> m_bundles;
};

// Each test gets its own temporary folder: the description and its input files go into src, and
// the tool writes to out.
class CodeIndexTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running.
        if (std::string(QVN_CONTENT_TOOL).empty()) GTEST_SKIP() << "qvn-content not built";
        fs::create_directories(m_dir.Path() / "src");
    }

    // Builds the source folder with `contentJson`; the tool's result.
    QvnAppsTest::ToolResult Build(const std::string& contentJson) {
        // Only the description is replaced. Other files put into src before the call stay there,
        // which is how the first test gets its module packed.
        QvnTest::WriteFile(m_dir.Path() / "src" / "content.json", contentJson);
        // Clears the output of an earlier build, so what is found in out afterwards was made by
        // this one.
        fs::remove_all(m_dir.Path() / "out");
        return QvnAppsTest::RunTool(
            QVN_CONTENT_TOOL, {"build", (m_dir.Path() / "src").string(), (m_dir.Path() / "out").string()},
            m_dir.Path());
    }

    QvnTest::TempDir m_dir{"codeindex"};
};

// Follows the code from the build to the loader. The index is checked as text first, then the
// loader reads the built files through a replaced hook, once as packed and once with a changed
// byte.
TEST_F(CodeIndexTest, TheLoaderAcceptsWhatTheBuildPackedAndRefusesAFileChangedAfterIt) {
    const std::string module = QvnTest::ReadFile(QVN_TEST_INDEXED_MODULE);
    ASSERT_FALSE(module.empty());
    QvnTest::WriteFile(m_dir.Path() / "src" / "Indexed.dll.bytes", module);
    // Assemblies in two bundles (the second one downloaded later), a supplement, debug
    // symbols (not code) and a method patch in another folder.
    const auto r = Build(R"({"sources": [{"name": "code", "version": "1", "bundles": [
      {"name": "domain.ab", "assets": [
        {"path": "Assets/Domain/Indexed.dll.bytes", "type": "text", "file": "Indexed.dll.bytes"},
        {"path": "Assets/Domain/Indexed.dll.pdb.bytes", "type": "text", "text": "symbols"},
        {"path": "Assets/Domain/mscorlib.dll.bytes", "type": "text", "text": "supplement"}]},
      {"name": "late.ab", "groups": "late", "assets": [
        {"path": "Assets/Domain/Late.dll.bytes", "type": "text", "text": "late code"},
        {"path": "Assets/Patch/Indexed.patch.bytes", "type": "text", "text": "patch"}]}]}]})");
    ASSERT_EQ(r.status, 0) << r.out << r.err;

    BuiltSource built;
    ASSERT_TRUE(built.Open(m_dir.Path() / "out" / "cdn" / "android", "code", "1"));
    // Each folder's index rides with the folder's first code file and lists every code file
    // of the folder, in the order of the description.
    EXPECT_EQ(built.BundleOf("Assets/Domain/hotfix.index"), "domain.ab");
    EXPECT_EQ(built.BundleOf("Assets/Patch/hotfix.index"), "late.ab");
    const auto domainIndex = built.Read("Assets/Domain/hotfix.index");
    // The exact comparison also shows that the debug symbols are left out and that Late.dll.bytes
    // is listed here although it is packed in the other bundle.
    EXPECT_EQ(std::string(domainIndex.begin(), domainIndex.end()),
              Line("Indexed.dll.bytes", module) + Line("mscorlib.dll.bytes", "supplement") +
                  Line("Late.dll.bytes", "late code"));
    const auto patchIndex = Engine::ModuleIndex::Parse(built.Read("Assets/Patch/hotfix.index"));
    ASSERT_TRUE(patchIndex);
    // Verify answers with the reason for a refusal, so an empty text means that size and hash
    // agree.
    EXPECT_EQ(patchIndex->Verify("Indexed.patch.bytes", Bytes("patch")), "");

    // The application settings are shared by the whole process, so they are kept here and applied
    // again at the end.
    const Engine::ApplicationSettings saved = Engine::Application::Current();
    Engine::ApplicationSettings app = saved;
    app.temporaryCachePath = (m_dir.Path() / "cache").string();
    ASSERT_EQ(Engine::Application::Apply(app), std::nullopt);
    // Registered before the Reload below, so that a default-built config is there to be found.
    Engine::BuiltinResources::Register("HotUpdateConfig", [] {
        return std::static_pointer_cast<Engine::Object>(std::make_shared<Qvn::HotUpdateConfig>());
    });
    Qvn::HotUpdateConfig::Reload();
    HotFixMgr::ResetForTests();
    // The lambda holds the built source by reference, so loads through it must happen while that
    // object is alive.
    QvnCore::Script::HotFix::ResourceImplement::LoadTextBytes = [&](const std::string& path) {
        return built.Read(path);
    };
    EXPECT_TRUE(HotFixMgr::Load("Indexed", false, false));
    // Finding a type of the module shows that its code was really loaded, beyond the true result
    // of Load.
    EXPECT_NE(HotFixMgr::GetType("Indexed", "Indexed.Marker"), nullptr);

    // The same build with the assembly's bytes changed afterwards (the extracted copy on the
    // device, say) no longer loads.
    HotFixMgr::ResetForTests();
    QvnCore::Script::HotFix::ResourceImplement::LoadTextBytes = [&](const std::string& path) {
        auto bytes = built.Read(path);
        // Flips one bit in the middle and keeps the length, so the size check still passes and
        // only the hash can catch the change. The index comes through the same hook unchanged.
        if (path == "Assets/Domain/Indexed.dll.bytes") bytes[bytes.size() / 2] ^= 0x20;
        return bytes;
    };
    // A try block is used so that the message can be checked as well as the type of the exception.
    try {
        HotFixMgr::Load("Indexed", false, false);
        ADD_FAILURE() << "a changed assembly loaded";
    } catch (const HotFix::AssemblyRefusedError& e) {
        EXPECT_STREQ(e.what(), "refused Indexed.dll.bytes does not match its hash in the index");
    }
    // A refused assembly must not stay registered, or later lookups would find it.
    EXPECT_EQ(HotFixMgr::GetAssembly("Indexed"), nullptr);
    HotFixMgr::ResetForTests();
    Engine::BuiltinResources::Unregister("HotUpdateConfig");
    ASSERT_EQ(Engine::Application::Apply(saved), std::nullopt);
}

// The description may bring its own index, but the tool accepts it only if it agrees with the code
// as packed.
TEST_F(CodeIndexTest, AnIndexTheDescriptionGivesIsCheckedAndNamesTheIndexCannotCarryAreRefused) {
    // Ends with a line break, which the cases cut off because a raw one is not allowed inside a
    // JSON string.
    const std::string good = Line("Game.dll.bytes", "code");
    struct Case {
        const char* name;
        std::string assets;
        // Searched for as a part of the error output, so a case may give the whole message or only
        // its telling end.
        std::string error;  // empty: the build succeeds
    } cases[] = {
        {"a given index that vouches for the code",
         R"({"path": "Assets/Domain/hotfix.index", "type": "text", "text": ")" +
             good.substr(0, good.size() - 1) + R"("})",
         ""},
        {"a given index with another hash",
         R"({"path": "Assets/Domain/hotfix.index", "type": "text", "text": "Game.dll.bytes 4 )" +
             std::string(64, 'a') + R"("})",
         "content.json: source 'code' index 'Assets/Domain/hotfix.index': the index given in the description "
         "does not vouch for Game.dll.bytes as packed"},
        {"a given index without the file",
         R"({"path": "Assets/Domain/hotfix.index", "type": "text", "text": ""})",
         "the index given in the description does not vouch for Game.dll.bytes: not listed"},
        {"a damaged given index",
         R"({"path": "Assets/Domain/hotfix.index", "type": "text", "text": "Game.dll.bytes 4"})",
         "the index given in the description is damaged: index line 1: expected three fields"},
        {"the index path taken by another kind of asset",
         R"({"path": "Assets/Domain/hotfix.index", "type": "data", "class": "X"})",
         "the path is the code index the tool writes"},
        {"a code file name with a space",
         R"({"path": "Assets/Domain/My Game.dll.bytes", "type": "text", "text": "x"})",
         "content.json: source 'code' bundle 'b.ab' asset 1: the code file name 'My Game.dll.bytes' cannot "
         "be "
         "listed in Assets/Domain/hotfix.index: it holds a space or a line break"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case shares Game.dll.bytes as its first asset and adds its own behind it. Assets
        // are counted from 0, so the added one is "asset 1" in the message.
        const auto r =
            Build(R"({"sources": [{"name": "code", "version": "1", "bundles": [{"name": "b.ab", "assets": [
          {"path": "Assets/Domain/Game.dll.bytes", "type": "text", "text": "code"}, )" +
                  c.assets + "]}]}]}");
        if (c.error.empty()) {
            EXPECT_EQ(r.status, 0) << r.err;
            BuiltSource built;
            ASSERT_TRUE(built.Open(m_dir.Path() / "out" / "cdn" / "android", "code", "1"));
            const auto index = built.Read("Assets/Domain/hotfix.index");
            // A given index that passes the check is packed as it stands: it still lacks the final
            // line break that the tool's own index has.
            EXPECT_EQ(std::string(index.begin(), index.end()), good.substr(0, good.size() - 1));
        } else {
            EXPECT_EQ(r.status, 1);
            EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
            // Build emptied the output folder first, so a cdn folder here could only come from the
            // refused build.
            EXPECT_FALSE(fs::exists(m_dir.Path() / "out" / "cdn"))
                << "nothing is written for a refused source";
        }
    }
}

}  // namespace
