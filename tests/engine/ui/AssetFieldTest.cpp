// Asset fields: a template names an asset by its path; building it from a bundle finds the
// asset in that bundle (the one holding the template) first, then through the process-wide resolver; a path
// neither knows is logged once and leaves the field empty. Copies share the asset, dumps show the path.
#include <gtest/gtest.h>

#include "engine/Bundle/AssetBundle.hpp"
#include "engine/Bundle/BundleFormat.hpp"
#include "engine/ComponentFields.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/SceneObject.hpp"
#include "support/TestSupport.hpp"

namespace {

using namespace Engine;

// Two fields of one type let a single build take one sprite from the bundle and the other from the
// resolver.
class Badge : public Component {
public:
    std::shared_ptr<Sprite> icon, frame;
};

// Registers a getter and a setter for each field under the type name that the templates use.
// Building, reading back and dumping a Badge go through these names, so each test that uses one
// calls this first.
void RegisterBadge() {
    ComponentFields::Define<Badge>("Tests.Badge")
        .Asset<Sprite>(
            "m_Icon", [](const Badge& b) { return b.icon; },
            [](Badge& b, std::shared_ptr<Sprite> s) { b.icon = std::move(s); })
        .Asset<Sprite>(
            "m_Frame", [](const Badge& b) { return b.frame; },
            [](Badge& b, std::shared_ptr<Sprite> s) { b.frame = std::move(s); });
}

// A type read from a data asset, not an asset itself.
struct Palette {
    std::string json;
};

}  // namespace

// A specialisation has to be declared in a namespace that encloses Engine, so the unnamed
// namespace is closed before it and opened again after it. It must also come before the first
// Asset<Palette> field.
template <>
struct Engine::AssetFieldType<Palette> {
    static constexpr AssetKind kind = AssetKind::Data;
    // Counts successful conversions for the whole process and is not reset, so the test that
    // expects 1 must stay the one place where a Palette is converted.
    static inline int made = 0;
    // Gives null for a null asset, for one that isn't a DataAsset and for a data asset of another
    // type name. The counter goes up after these checks, so refused assets don't count.
    static std::shared_ptr<const Palette> From(const std::shared_ptr<AssetObject>& asset) {
        auto data = std::dynamic_pointer_cast<DataAsset>(asset);
        if (!data || data->TypeName() != "Palette") return nullptr;
        ++made;
        return std::make_shared<Palette>(Palette{data->Json()});
    }
};

namespace {

class Painter : public Component {
public:
    std::shared_ptr<const Palette> palette;
};

// The icon field is written even when its path is empty, which the empty-path check needs; an
// empty frame path leaves that field out of the template altogether.
ObjectTemplate BadgeTemplate(std::string icon, std::string frame = "") {
    ComponentTemplate badge{"Tests.Badge", {{"m_Icon", std::move(icon)}}};
    if (!frame.empty()) badge.fields.emplace_back("m_Frame", std::move(frame));
    return {"Root", true, {std::move(badge)}, {}};
}

// Builds the bundle in memory. The prefab names one sprite that the bundle holds and one,
// shared/frame.png, that it doesn't. The two data assets differ in type name, so one converts to a
// Palette and the other is refused. A failed load is reported with EXPECT, since ASSERT can't be
// used in a function that returns a value; callers therefore assert the result themselves.
std::shared_ptr<AssetBundle> IconBundle() {
    BundleBuilder builder("icons");
    builder.AddData("data/warm.asset", "Palette", R"({"hue": 30})");
    builder.AddData("data/other.asset", "Gradient", "{}");
    // 2 x 2 pixels of 4 bytes each need the 16 bytes given here.
    BundleBuilder::TextureDef tex{"icon_tex", 2, 2, "RGBA32", std::vector<uint8_t>(16, 255)};
    builder.AddSprite("ui/icon.png", tex, {"icon", {0, 0, 2, 2}});
    builder.AddPrefab("ui/badge.prefab", BadgeTemplate("ui/icon.png", "shared/frame.png"));
    std::string error;
    auto bundle = AssetBundle::LoadFromMemory(builder.Build(), &error);
    EXPECT_TRUE(bundle) << error;
    return bundle;
}

// The resolver is process-wide, so the destructor puts an empty one back, also when a failed
// ASSERT leaves the test early. Otherwise a later test would call a lambda whose captured locals
// are gone.
struct ResolverScope {
    explicit ResolverScope(ComponentFields::AssetResolver r) {
        ComponentFields::SetAssetResolver(std::move(r));
    }
    ~ResolverScope() { ComponentFields::SetAssetResolver({}); }
};

TEST(AssetField, ATemplateFromABundleFindsItsAssetThereAndCopiesShareIt) {
    Loop loop;
    RegisterBadge();
    auto bundle = IconBundle();
    ASSERT_TRUE(bundle);
    // The resolver knows the same path with another sprite: the template's own bundle wins,
    // and a path only the resolver knows still resolves.
    auto elsewhere = std::make_shared<Sprite>("other", nullptr, Rect{0, 0, 1, 1}, Vector2{});
    // Answers for both paths, so an icon equal to the bundle's sprite proves that the bundle was
    // asked first: the other order would give elsewhere.
    ResolverScope scope([&](const std::string& path, AssetKind kind) -> std::shared_ptr<AssetObject> {
        EXPECT_EQ(kind, AssetKind::Sprite);
        return path == "ui/icon.png" || path == "shared/frame.png" ? elsewhere : nullptr;
    });
    LogCapture log;
    const auto prefab = bundle->LoadAsset<PrefabAsset>("ui/badge.prefab", AssetKind::Prefab);
    ASSERT_TRUE(prefab);
    EXPECT_EQ(AssetBundle::Holding(*prefab), bundle);
    // The bundle passed as the second argument is what gives the template a place to look before
    // the resolver.
    auto built = ComponentFields::Build(prefab->Root(), AssetBundle::Holding(*prefab));
    auto* badge = built->GetComponent<Badge>();
    ASSERT_NE(badge, nullptr);
    // Loading the path again must return the very object the build used, as the comparison is by
    // pointer.
    const auto inBundle = bundle->LoadAsset<Sprite>("ui/icon.png", AssetKind::Sprite);
    ASSERT_TRUE(inBundle);
    EXPECT_EQ(badge->icon, inBundle);
    EXPECT_EQ(badge->frame, elsewhere);
    EXPECT_EQ(log.Count(LogType::Error), 0u);

    // The stored form and the dump name the paths, not the assets' own names.
    EXPECT_EQ(ComponentFields::ToTemplate(*built).components,
              BadgeTemplate("ui/icon.png", "shared/frame.png").components);
    const auto dump = ComponentFields::Dump(*built);
    EXPECT_NE(dump.find("m_Icon = ui/icon.png"), std::string::npos) << dump;
    EXPECT_NE(dump.find("m_Frame = shared/frame.png"), std::string::npos) << dump;

    auto copy = Instantiate(*built);
    auto* copied = copy->GetComponent<Badge>();
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->icon, inBundle);
    EXPECT_EQ(copied->frame, elsewhere);
    bundle->Unload(true);
}

TEST(AssetField, AMissingPathLogsOneLineAndLeavesTheFieldEmpty) {
    Loop loop;
    RegisterBadge();
    auto bundle = IconBundle();
    ASSERT_TRUE(bundle);
    ResolverScope scope([](const std::string&, AssetKind) { return nullptr; });
    // With the bundle both lookups miss, without it the resolver alone does; either way one line
    // is expected, not one per lookup.
    for (const bool fromBundle : {true, false}) {
        SCOPED_TRACE(fromBundle);
        // Made anew in each pass and before the build, so it counts that build's lines alone.
        LogCapture log;
        auto built =
            ComponentFields::Build(BadgeTemplate("ui/missing.png", ""), fromBundle ? bundle : nullptr);
        auto* badge = built->GetComponent<Badge>();
        ASSERT_NE(badge, nullptr);
        EXPECT_EQ(badge->icon, nullptr);
        EXPECT_EQ(log.Entries().size(), 1u);
        EXPECT_TRUE(log.Contains("ui/missing.png"));
        // The path that failed isn't kept: the field reads back as empty.
        EXPECT_EQ(ComponentFields::Get(*badge, "m_Icon"), "");
    }
    // An empty path is no asset, and no error.
    LogCapture log;
    auto built = ComponentFields::Build(BadgeTemplate(""), bundle);
    EXPECT_EQ(built->GetComponent<Badge>()->icon, nullptr);
    EXPECT_EQ(log.Entries().size(), 0u);
    bundle->Unload(true);
}

TEST(AssetField, ATypeReadFromADataAssetIsMadeOncePerAssetAndNamesItsPath) {
    Loop loop;
    ComponentFields::Define<Painter>("Tests.Painter")
        .Asset<Palette>(
            "m_Palette", [](const Painter& p) { return p.palette; },
            [](Painter& p, std::shared_ptr<const Palette> v) { p.palette = std::move(v); });
    auto bundle = IconBundle();
    ASSERT_TRUE(bundle);
    auto painterAt = [&](const std::string& path) {
        return ComponentFields::Build({"Root", true, {{"Tests.Painter", {{"m_Palette", path}}}}, {}}, bundle);
    };
    auto first = painterAt("data/warm.asset");
    auto second = painterAt("data/warm.asset");
    // A reference into the component, so first has to stay alive while palette is used.
    const auto& palette = first->GetComponent<Painter>()->palette;
    ASSERT_TRUE(palette);
    EXPECT_EQ(palette->json, R"({"hue": 30})");
    // Pointer equality: both builds share one Palette, which is why the counter below is 1 after
    // two fields were filled.
    EXPECT_EQ(second->GetComponent<Painter>()->palette, palette);
    EXPECT_EQ(AssetFieldType<Palette>::made, 1);
    EXPECT_EQ(ComponentFields::Get(*first->GetComponent<Painter>(), "m_Palette"), "data/warm.asset");
    // Palette has no path member, yet the path must still be known for a copy of the second
    // object.
    EXPECT_NE(ComponentFields::Dump(*Instantiate(*second)).find("m_Palette = data/warm.asset"),
              std::string::npos);

    // An asset of the path's kind that does not convert: one line, the field stays empty.
    LogCapture log;
    // The asset is found and is a DataAsset, but its type name is "Gradient", so the conversion
    // returns null.
    auto wrong = painterAt("data/other.asset");
    EXPECT_EQ(wrong->GetComponent<Painter>()->palette, nullptr);
    EXPECT_EQ(log.Entries().size(), 1u);
    bundle->Unload(true);
}

}  // namespace
