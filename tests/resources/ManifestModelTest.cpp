// The bundle manifest model: lookups, the address book, merge, diff and the asset-path
// resolution with its one-time case warning.

#include <gtest/gtest.h>

#include "common/Runtime/Debug/D.hpp"
#include "engine/Log.hpp"
#include "resources/Runtime/Bundle/BundleManifest.hpp"

using namespace Qvn::ResourceManagement;

namespace {

const std::string kH1 = "11111111111111111111111111111111";
const std::string kH2 = "22222222222222222222222222222222";

std::shared_ptr<BundleData> Rec(const std::string& name, const std::string& hash, bool inPack) {
    auto d = std::make_shared<BundleData>();
    d->bundleName = name;
    d->bundleHash = hash;
    d->bundleInPack = inPack;
    return d;
}

// A manifest built through the file form, as every real manifest is.
std::shared_ptr<BundleManifest> Make(std::vector<std::shared_ptr<BundleData>> bundles,
                                     std::vector<std::pair<std::string, std::string>> names = {},
                                     std::function<void(BundleDatas&)> more = {}) {
    BundleDatas o;
    for (auto& b : bundles) o.Datas.Add(b->bundleName, b);
    for (auto& [path, bundle] : names)
        o.Names.Add(path, std::make_shared<const BundleName>(BundleName{bundle}));
    if (more) more(o);
    auto m = std::make_shared<BundleManifest>();
    m->ReadFromData(&o);
    return m;
}

class ManifestModel : public ::testing::Test {
protected:
    void SetUp() override {
        Qvn::D::SetEnable(true);
        BundleManifest::SetAddressGroup("");
        BundleManifest::SetCacheQuery({});
    }
    void TearDown() override {
        BundleManifest::SetAddressGroup("");
        BundleManifest::SetCacheQuery({});
    }
};

}  // namespace

TEST_F(ManifestModel, MergeKeepsThePackageFlagOnlyForTheSameContent) {
    struct Case {
        const char* what;
        bool heldInPack;
        const std::string& heldHash;
        bool incomingFlag;
        const std::string& incomingHash;
        bool expected;
    };
    const Case cases[] = {
        {"package bundle, same hash", true, kH1, false, kH1, true},
        {"package bundle, other hash", true, kH1, false, kH2, false},
        {"downloaded bundle, same hash keeps the overlay's flag", false, kH1, false, kH1, false},
        {"downloaded bundle, overlay flag set", false, kH1, true, kH2, true},
    };
    for (const auto& c : cases) {
        auto base = Make({Rec("ui.ab", c.heldHash, c.heldInPack)});
        auto overlay = Make({Rec("UI.AB", c.incomingHash, c.incomingFlag), Rec("new.ab", kH2, true)});
        base->Merge(overlay.get());
        auto d = base->GetBundleData("ui.ab");
        ASSERT_TRUE(d);
        EXPECT_EQ(d->bundleInPack, c.expected) << c.what;
        EXPECT_EQ(d->bundleHash, c.incomingHash) << c.what;
        EXPECT_EQ(d.get(), overlay->GetBundleData("ui.ab").get()) << "records are shared, not copied";
        EXPECT_TRUE(base->GetBundleData("new.ab")->bundleInPack) << "a new bundle keeps the overlay's flag";
    }
    auto m = Make({Rec("a.ab", kH1, true)});
    EXPECT_EQ(&m->Merge(nullptr), m.get());
}

TEST_F(ManifestModel, LookupsAndNeutralAnswers) {
    auto m = Make({Rec("ui.ab", kH1, true)}, {{"Assets/UI/a.png", "ui.ab"}}, [](BundleDatas& o) {
        o.Sprites.Add("Assets/UI/a.png",
                      std::make_shared<SpriteInfo>(SpriteInfo{"Assets/UI/Main.spriteatlas", "a"}));
        o.Atlases.Add("Main", "Assets/UI/Main.spriteatlas");
    });
    EXPECT_EQ(m->GetBundleData("UI.Ab")->bundleName, "ui.ab");
    EXPECT_EQ(m->GetBundleData("other.ab"), nullptr);
    EXPECT_EQ(m->GetBundleName("Assets/UI/a.png")->bundleName, "ui.ab");
    EXPECT_EQ(m->GetBundleName("assets/ui/a.png"), nullptr);  // asset paths match exactly
    EXPECT_EQ(m->GetSpriteInfo("Assets/UI/a.png")->spriteName, "a");
    EXPECT_EQ(m->GetAtlasPath("main"), "Assets/UI/Main.spriteatlas");
    EXPECT_EQ(m->GetAtlasPath("unknown"), "");
}

TEST_F(ManifestModel, ReadRefusesNamesEqualButForCase) {
    BundleDatas o;
    o.Datas.Add("a.ab", Rec("a.ab", kH1, false));
    o.Datas.Add("A.ab", Rec("A.ab", kH2, false));
    BundleManifest m;
    EXPECT_THROW(m.ReadFromData(&o), std::invalid_argument);
    EXPECT_FALSE(m.ReadFromData(nullptr));
    EXPECT_FALSE(m.ReadFromBytes({}));
    EXPECT_TRUE(m.Datas().empty());
}

TEST_F(ManifestModel, AddressBookCases) {
    Address ci(true), plain(false);
    ci.Add("HD", "icon", "b.png");
    plain.Add("HD", "icon", "b.png");
    EXPECT_NE(ci.Get("hd", "icon"), nullptr);
    EXPECT_EQ(plain.Get("hd", "icon"), nullptr);
    EXPECT_EQ(ci.Get("HD", "nope"), nullptr);

    Address other(false);
    other.Add("hd", "icon", "a.png");
    ci.Merge(&other);
    EXPECT_EQ(ci.size(), 1u);
    EXPECT_EQ(*ci.Get("HD", "icon"), "a.png");
    ci.Merge(&ci);
    ci.Merge(nullptr);
    EXPECT_EQ(ci.size(), 1u);
    ci.Add("hd", "icon", "c.png");
    EXPECT_EQ(*ci.Get("HD", "icon"), "c.png");
}

TEST_F(ManifestModel, AssetPathResolution) {
    auto m = Make({Rec("a.ab", kH1, false)},
                  {{"Assets/Common/a.txt", "a.ab"}, {"ASSETS/common/a.txt", "a.ab"}, {"icon", "a.ab"}},
                  [](BundleDatas& o) { o.AddAddress("hd", "icon", "Assets/UI/Icon_HD.png"); });
    Engine::LogCapture log;
    auto warnings = [&] { return log.Count(Engine::LogType::Warning); };

    // The current variant's address wins over an asset of the same name.
    BundleManifest::SetAddressGroup("HD");
    EXPECT_EQ(m->GetAssetPath("icon"), "Assets/UI/Icon_HD.png");
    BundleManifest::SetAddressGroup("sd");
    EXPECT_EQ(m->GetAssetPath("icon"), "icon");
    EXPECT_EQ(m->GetAssetPath("unknown/thing"), "unknown/thing");
    EXPECT_EQ(warnings(), 0u);

    // A mis-cased request: the first asset path in order, warned once.
    EXPECT_EQ(m->GetAssetPath("assets/common/A.TXT"), "Assets/Common/a.txt");
    EXPECT_EQ(warnings(), 1u);
    EXPECT_TRUE(
        log.Contains("请求的资源路径大小写与实际资源路径不一致:\n请求路径: assets/common/A.TXT\n资源路径: "
                     "Assets/Common/a.txt"));
    EXPECT_TRUE(log.Contains("[GetAssetPath]"));
    EXPECT_EQ(m->GetAssetPath("assets/common/A.TXT"), "Assets/Common/a.txt");
    EXPECT_EQ(warnings(), 1u);
    ASSERT_NE(m->Meta(), nullptr);

    // A merge brings new paths into the case index.
    auto more = Make({}, {{"Assets/New/b.txt", "a.ab"}});
    m->Merge(more.get());
    EXPECT_EQ(m->GetAssetPath("assets/new/B.txt"), "Assets/New/b.txt");
    EXPECT_EQ(warnings(), 2u);

    // After Clear the warning comes again.
    BundleDatas o;
    o.Names.Add("Assets/Common/a.txt", std::make_shared<const BundleName>(BundleName{"a.ab"}));
    m->ReadFromData(&o);
    EXPECT_EQ(m->GetAssetPath("assets/common/A.TXT"), "Assets/Common/a.txt");
    EXPECT_EQ(warnings(), 3u);
}

TEST_F(ManifestModel, MergeInVersionOrderIsAscendingAndStable) {
    auto v5 = Make({Rec("a.ab", kH2, false)});
    v5->SetVersion(5);
    auto v3 = Make({Rec("a.ab", kH1, false)});
    v3->SetVersion(3);
    // Low 32 bits 1 against 2: only a 64-bit comparison puts 2^32 + 1 last.
    auto big = Make({Rec("b.ab", kH2, false)});
    big->SetVersion((int64_t{1} << 32) + 1);
    auto small = Make({Rec("b.ab", kH1, false)});
    small->SetVersion(2);
    auto eqFirst = Make({Rec("c.ab", kH1, false)});
    auto eqSecond = Make({Rec("c.ab", kH2, false)});

    BundleManifest target;
    BundleManifest::MergeInVersionOrder(target, {v5, nullptr, big, v3, small, eqFirst, eqSecond});
    EXPECT_EQ(target.GetBundleData("a.ab")->bundleHash, kH2);
    EXPECT_EQ(target.GetBundleData("b.ab")->bundleHash, kH2);
    EXPECT_EQ(target.GetBundleData("c.ab")->bundleHash, kH2);  // equal versions keep list order
    EXPECT_EQ(target.Version(), 0);
}

TEST_F(ManifestModel, DiffCases) {
    auto src =
        Make({Rec("same.ab", kH1, true), Rec("downloaded.ab", kH1, false), Rec("changed.ab", kH1, true)});
    auto dst = Make({Rec("new.ab", kH2, false), Rec("same.ab", kH1, false), Rec("downloaded.ab", kH1, false),
                     Rec("changed.ab", kH2, false)});
    auto names = [](const BundleManifest::DataMap& m) {
        std::vector<std::string> out;
        for (const auto& [k, v] : m) out.emplace_back(k);
        return out;
    };
    EXPECT_EQ(names(BundleManifest::Diff(src.get(), dst.get(), true)),
              (std::vector<std::string>{"new.ab", "changed.ab"}));
    EXPECT_EQ(names(BundleManifest::Diff(src.get(), dst.get(), false)),
              (std::vector<std::string>{"new.ab", "downloaded.ab", "changed.ab"}));
    BundleManifest::SetCacheQuery([](const std::string& name, const Engine::Hash128& h) {
        return name == kH1 && h == *Engine::Hash128::Parse(kH1);
    });
    EXPECT_EQ(names(BundleManifest::Diff(src.get(), dst.get(), false)),
              (std::vector<std::string>{"new.ab", "changed.ab"}));
    EXPECT_TRUE(BundleManifest::Diff(nullptr, dst.get(), true).empty());
    EXPECT_TRUE(BundleManifest::Diff(src.get(), nullptr, true).empty());
}

TEST_F(ManifestModel, GroupsAreSplitAndShared) {
    EXPECT_EQ(BundleData::GetGroups("a;;b"), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_TRUE(BundleData::GetGroups("").empty());
    EXPECT_EQ(&BundleData::GetGroups("x;y"), &BundleData::GetGroups(std::string("x;y")));
}
