// A sprite pack reached through a component's asset field: a template built from its bundle
// reads the pack's data; a pack nested deeper than any real one is refused with a logged
// error instead of taking the stack down.
#include <gtest/gtest.h>

#include <string>

#include "core/Runtime/Scene/CoreComponentFields.hpp"
#include "core/Runtime/UI/Component/RichText/QvnSpriteAsset.hpp"
#include "engine/Bundle/AssetBundle.hpp"
#include "engine/Bundle/BundleFormat.hpp"
#include "engine/ComponentFields.hpp"
#include "engine/Log.hpp"
#include "engine/SceneObject.hpp"

namespace {

using Engine::ComponentTemplate;
using Engine::ObjectTemplate;

// Each extra level wraps the one uv object in another array, with as many brackets closed as
// opened. Zero levels give "Uv": [{"x": 1, "y": 0}], two give "Uv": [[[{...}]]], so the JSON stays
// balanced and depth is all that differs between the cases.
std::string Pack(size_t extraLevels) {
    std::string uv = R"({"x": 1, "y": 0})";
    for (size_t i = 0; i < extraLevels; ++i) uv = "[" + uv;
    uv += std::string(extraLevels, ']');
    return R"({"id": 7, "listSpriteGroup": [{"Tag": "star", "ListSpriteInfor": [{"Name": "star", "Uv": [)" +
           uv + "]}]}]}";
}

TEST(SpritePackField, DeepPackIsRefusedWhereAShallowOneLoads) {
    Qvn::RegisterCoreComponentFields();  // as the client's start-up does
    struct Case {
        const char* what;
        size_t extraLevels;
        bool loads;
    };
    for (const Case& c : {Case{"a real pack", 0, true}, Case{"300,000 levels", 300000, false}}) {
        SCOPED_TRACE(c.what);
        Engine::BundleBuilder builder("packs");
        // The entry's path is the very string the component's MQvnSpriteAsset field holds below;
        // if the two differ, the field has nothing to resolve to.
        builder.AddData("ui/pack.asset", Qvn::UI::QvnSpriteAsset::kClassName, Pack(c.extraLevels));
        const ObjectTemplate root{
            "Pack",
            true,
            {ComponentTemplate{"Qvn.UI.QvnSpriteGraphic", {{"MQvnSpriteAsset", "ui/pack.asset"}}}},
            {}};
        builder.AddPrefab("ui/pack.prefab", root);
        std::string error;
        auto bundle = Engine::AssetBundle::LoadFromMemory(builder.Build(), &error);
        ASSERT_TRUE(bundle) << error;
        // The capture has to be live before Build, since the refusal is logged while the field is
        // filled. Loading the bundle has already succeeded for both packs.
        Engine::LogCapture log;
        auto built = Engine::ComponentFields::Build(root, bundle);
        // A refused pack costs only its field: the object and its graphic are built in both cases.
        ASSERT_TRUE(built);
        auto* graphic = built->GetComponent<Qvn::UI::QvnSpriteGraphic>();
        ASSERT_TRUE(graphic);
        if (c.loads) {
            ASSERT_TRUE(graphic->MQvnSpriteAsset);
            ASSERT_EQ(graphic->MQvnSpriteAsset->listSpriteGroup.size(), 1u);
            EXPECT_EQ(graphic->MQvnSpriteAsset->listSpriteGroup[0].ListSpriteInfor[0].Uv.size(), 1u);
        } else {
            EXPECT_FALSE(graphic->MQvnSpriteAsset);
            EXPECT_TRUE(log.Contains("refused: nested too deep"));
        }
        // The object goes before the next case builds its own.
        Engine::DestroyImmediate(built.get());
    }
}

}  // namespace
