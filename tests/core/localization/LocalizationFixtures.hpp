#pragma once
// "<lang>.bytes" files made by the independent python encoder from key/text lists, served
// through a file-backed text-asset source rooted in the test's temporary folder.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/Runtime/TextAssetEx/TextAssetSource.hpp"
#include "core/config/TableFixtures.hpp"

namespace QvnLocalizationTest {

// Keys whose hashes collide (found by search): each pair shares one hash.
inline const std::pair<std::string, std::string> kCollisionA = {"LC_K532604", "LC_K1394508"};
inline const std::pair<std::string, std::string> kCollisionB = {"LC_K532605", "LC_K1394509"};

class LocalizationFixtureTest : public ::testing::Test {
protected:
    void SetUp() override {
        QVN_REQUIRE_PYTHON();
        m_Source = std::make_shared<Qvn::Misc::FileTextAssetSource>(m_Dir.Path().string());
        Qvn::Misc::TextAssets::SetSource(m_Source);
    }
    void TearDown() override { Qvn::Misc::TextAssets::SetSource(nullptr); }

    // Encodes the pairs with the python encoder into the asset path.
    void Encode(const std::string& assetPath, const std::vector<std::pair<std::string, std::string>>& pairs,
                bool reverse = false) {
        std::string list;
        for (const auto& [k, v] : pairs) {
            std::string escaped;
            for (char c : v)
                escaped += c == '\n'   ? std::string("\\n")
                           : c == '\\' ? std::string("\\\\")
                                       : std::string(1, c);
            list += k + "\t" + escaped + "\n";
        }
        auto src = m_Dir / (assetPath + ".tsv");
        std::filesystem::create_directories(src.parent_path());
        QvnTest::WriteFile(src, list);
        std::vector<std::string> args = {(QvnTableTest::EncoderDir() / "loc_encoder.py").string(),
                                         (m_Dir / assetPath).string(), src.string()};
        if (reverse) args.push_back("--reverse");
        std::string why;
        ASSERT_TRUE(QvnTableTest::RunEncoder(args, why)) << why;
    }

    QvnTest::TempDir m_Dir{"loc"};
    std::shared_ptr<Qvn::Misc::FileTextAssetSource> m_Source;
};

}  // namespace QvnLocalizationTest
