// The asset bundle container: built by BundleBuilder, loaded from files and bytes, sync and
// async, typed loads and sub-assets, unload, and refusal of damaged or hostile files.

#include <gtest/gtest.h>

#include "engine/Bundle/AssetBundle.hpp"
#include "engine/Bundle/BundleFormat.hpp"
#include "engine/Bundle/ByteStream.hpp"
#include "engine/Bundle/Zip.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/UI/Material.hpp"
#include "support/TestSupport.hpp"

using namespace Engine;

namespace {

// Fills four bytes for each pixel, so a 4 by 4 texture gets 64 bytes of data.
BundleBuilder::TextureDef Tex(const std::string& name, int w, int h) {
    BundleBuilder::TextureDef t;
    t.name = name;
    t.width = w;
    t.height = h;
    t.data.assign(static_cast<size_t>(w * h * 4), 0x7F);
    return t;
}

// Builds an equal tree on every call, so a test can compare a loaded prefab with a fresh one. The
// child and its false flag make the comparison cover nesting and more than one flag value.
ObjectTemplate Button() {
    ObjectTemplate root{"Button", true, {{"RectTransform", {{"size", "100,40"}}}}, {}};
    root.children.push_back({"Label", false, {{"Text", {{"text", "OK"}, {"font", "K5Noto"}}}}, {}});
    return root;
}

// Holds six assets, each of a different kind, and neither a scene nor a material. The tests count
// on the number six and on the missing material, which keeps the bundle in the first format.
std::vector<uint8_t> SampleBundle() {
    BundleBuilder b("ui.main.ab");
    b.AddText("Assets/UI/hello.txt", {'h', 'i'});
    b.AddData("Assets/Settings/Res.asset", "ResourceSettings", R"({"resRoot":"Assets/Res/"})");
    b.AddTexture("Assets/UI/sheet.png", Tex("", 4, 4),
                 {{"a", {0, 0, 2, 2}, {0.5f, 0.5f}, ""}, {"b", {2, 2, 2, 2}, {0, 0}, ""}});
    b.AddSprite("Assets/UI/icon.png", Tex("icon_tex", 2, 2), {"icon", {0, 0, 2, 2}, {0.5f, 0.5f}, ""});
    // Both sprites have the same rectangle and differ only in the page they name, so a wrong page
    // lookup shows in the name of the texture.
    b.AddAtlas("Assets/UI/Main.spriteatlas", {Tex("page0", 8, 8), Tex("page1", 8, 8)},
               {{"x", {0, 0, 4, 4}, {0.5f, 0.5f}, "page0"}, {"y", {0, 0, 4, 4}, {0.5f, 0.5f}, "page1"}});
    b.AddPrefab("Assets/UI/Button.prefab", Button());
    return b.Build();
}

}  // namespace

TEST(AssetBundleContainer, LoadsEveryKindFromFileAndMemory) {
    QvnTest::TempDir dir;
    auto bytes = SampleBundle();
    // Anything that varies between builds, such as a time stamp in the archive, would break this.
    EXPECT_EQ(bytes, SampleBundle()) << "equal input must give equal bytes";
    QvnTest::WriteFile(dir / "b", std::string(bytes.begin(), bytes.end()));
    // The container is a ZIP archive, so an outside program can test it as well. Where none is
    // found this part is skipped and the rest of the test still runs.
    std::string unzip = QvnTest::FindProgram("unzip");
    if (!unzip.empty()) {
        QvnTest::ChildProcess p;
        ASSERT_TRUE(p.Start({unzip, "-tq", (dir / "b").string()}, dir / "unzip.out", dir / "unzip.err"));
        EXPECT_EQ(p.Wait(std::chrono::seconds(30)), 0) << QvnTest::ReadFile(dir / "unzip.out");
    }
    // Both ways of opening run through the same checks, so a difference between file and memory
    // shows up here.
    for (int fromMemory = 0; fromMemory < 2; ++fromMemory) {
        std::string error;
        auto bundle = fromMemory ? AssetBundle::LoadFromMemory(bytes, &error)
                                 : AssetBundle::LoadFromFile(dir / "b", &error);
        ASSERT_TRUE(bundle) << error;
        EXPECT_EQ(bundle->Name(), "ui.main.ab");
        EXPECT_FALSE(bundle->isStreamedSceneAssetBundle());
        EXPECT_EQ(bundle->GetAllAssetNames().size(), 6u);

        auto text = bundle->LoadAsset<TextAsset>("Assets/UI/hello.txt", AssetKind::TextAsset);
        ASSERT_TRUE(text);
        EXPECT_EQ(text->Text(), "hi");
        EXPECT_EQ(bundle->LoadAsset("Assets/UI/hello.txt").get(), text.get()) << "one object per asset";
        EXPECT_EQ(bundle->LoadAsset("assets/ui/hello.txt"), nullptr) << "names match exactly";
        // The name exists but the kind does not fit, so the load gives null and not an object of
        // another type.
        EXPECT_EQ(bundle->LoadAsset("Assets/UI/hello.txt", AssetKind::Texture2D), nullptr);

        auto data = bundle->LoadAsset<DataAsset>("Assets/Settings/Res.asset", AssetKind::Data);
        ASSERT_TRUE(data);
        EXPECT_EQ(data->TypeName(), "ResourceSettings");

        // A sprite sheet: the texture, and its sprites as sub-assets pointing at it.
        auto sheet = bundle->LoadAssetWithSubAssets("Assets/UI/sheet.png");
        ASSERT_EQ(sheet.size(), 3u);
        auto tex = std::dynamic_pointer_cast<Texture2D>(sheet[0]);
        ASSERT_TRUE(tex);
        EXPECT_EQ(tex->Width(), 4);
        auto a = std::dynamic_pointer_cast<Sprite>(sheet[1]);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->Name(), "a");
        EXPECT_EQ(a->Texture(), tex);
        // The kind filters the whole group: of its three objects the texture drops out and the two
        // sprites remain.
        EXPECT_EQ(bundle->LoadAssetWithSubAssets("Assets/UI/sheet.png", AssetKind::Sprite).size(), 2u);
        // The main object of this asset is a texture. Asked for a sprite, the load answers with
        // the first one of the group, and it is the same object as before.
        EXPECT_EQ(bundle->LoadAsset("Assets/UI/sheet.png", AssetKind::Sprite), sheet[1]);

        auto icon = bundle->LoadAsset<Sprite>("Assets/UI/icon.png", AssetKind::Sprite);
        ASSERT_TRUE(icon && icon->Texture());
        EXPECT_EQ(icon->Texture()->Name(), "icon_tex");
        EXPECT_EQ(icon->GetRect(), (Rect{0, 0, 2, 2}));

        auto atlas = bundle->LoadAsset<SpriteAtlas>("Assets/UI/Main.spriteatlas", AssetKind::SpriteAtlas);
        ASSERT_TRUE(atlas);
        EXPECT_EQ(atlas->SpriteCount(), 2);
        ASSERT_TRUE(atlas->GetSprite("y"));
        EXPECT_EQ(atlas->GetSprite("y")->Texture()->Name(), "page1");
        EXPECT_EQ(atlas->GetSprite("z"), nullptr);

        auto prefab = bundle->LoadAsset<PrefabAsset>("Assets/UI/Button.prefab", AssetKind::Prefab);
        ASSERT_TRUE(prefab);
        EXPECT_EQ(prefab->Root(), Button());

        bundle->Unload(true);
        // The test still holds these pointers, so the objects remain in memory, but they are
        // marked as dead and the text has given up its bytes.
        EXPECT_FALSE(IsAlive(text));
        EXPECT_FALSE(IsAlive(atlas));
        EXPECT_EQ(text->Bytes().size(), 0u);
        EXPECT_EQ(bundle->LoadAsset("Assets/UI/hello.txt"), nullptr);
    }
}

TEST(AssetBundleContainer, UnloadWithoutObjectsKeepsThemUsable) {
    auto bundle = AssetBundle::LoadFromMemory(SampleBundle());
    ASSERT_TRUE(bundle);
    // Taken after the load, so this bundle is included. The check below is relative, because
    // bundles from elsewhere may be counted too.
    size_t before = AssetBundle::LoadedCount();
    auto text = bundle->LoadAsset<TextAsset>("Assets/UI/hello.txt", AssetKind::TextAsset);
    bundle->Unload(false);
    EXPECT_EQ(AssetBundle::LoadedCount(), before - 1);
    EXPECT_FALSE(bundle->IsLoaded());
    EXPECT_TRUE(IsAlive(text));
    EXPECT_EQ(text->Text(), "hi");
    // The first call already parted the bundle from its objects, so asking now for their
    // destruction must not reach them.
    bundle->Unload(true);  // a second unload does nothing
    EXPECT_TRUE(IsAlive(text));
}

// Objects a bundle keeps from its loads go once nothing else holds them; held ones stay the
// same object for every later load.
TEST(AssetBundleContainer, UnusedLoadedObjectsAreLetGoAndReadAfresh) {
    Loop loop;
    auto bundle = AssetBundle::LoadFromMemory(SampleBundle());
    ASSERT_TRUE(bundle);
    auto held = bundle->LoadAsset<TextAsset>("Assets/UI/hello.txt", AssetKind::TextAsset);
    // Only the id is kept, and the pointer goes at the end of the statement, which leaves the
    // bundle as the sole holder. An id is compared and not an address, because a new object could
    // be placed where the old one was.
    const auto droppedId = bundle->LoadAsset("Assets/Settings/Res.asset")->InstanceId();
    ASSERT_EQ(bundle->LoadAsset("Assets/Settings/Res.asset")->InstanceId(), droppedId) << "kept while loaded";

    auto release = UnloadUnusedAssets();
    EXPECT_FALSE(release.IsCompleted()) << "the release runs in the next frame";
    EXPECT_TRUE(loop.RunUntil([&] { return release.IsCompleted(); }, 5));
    // The test's own pointer kept this object through the release, so the load gives it back and
    // does not read a second copy.
    EXPECT_EQ(bundle->LoadAsset<TextAsset>("Assets/UI/hello.txt", AssetKind::TextAsset), held);
    auto again = bundle->LoadAsset("Assets/Settings/Res.asset");
    ASSERT_TRUE(again);
    EXPECT_NE(again->InstanceId(), droppedId) << "read afresh";
    again.reset();
    held.reset();
    // With both pointers reset, the bundle alone holds the text and the data object, so exactly
    // these two go.
    EXPECT_EQ(AssetBundle::ReleaseUnusedObjects(), 2u);
}

TEST(AssetBundleContainer, AsyncLoadsFinishOnAWorker) {
    QvnTest::TempDir dir;
    auto bytes = SampleBundle();
    QvnTest::WriteFile(dir / "b", std::string(bytes.begin(), bytes.end()));
    auto create = AssetBundle::LoadFromFileAsync(dir / "b");
    ASSERT_TRUE(create);
    // There is no loop in this test, so the request has to complete without one being stepped.
    create->Wait();
    ASSERT_TRUE(create->IsDone());
    EXPECT_FLOAT_EQ(create->Progress(), 1.f);
    auto bundle = create->assetBundle();
    ASSERT_TRUE(bundle) << create->Error();

    auto req = bundle->LoadAssetWithSubAssetsAsync("Assets/UI/Main.spriteatlas", AssetKind::Sprite);
    ASSERT_TRUE(req);
    // Polls instead of calling Wait, to show that the request finishes with nobody blocking on it.
    // The deadline turns a request that never ends into a failed assertion.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!req->IsDone() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    ASSERT_TRUE(req->IsDone());
    // The kind leaves just the two sprites, without the atlas they belong to.
    EXPECT_EQ(req->allAssets().size(), 2u);
    auto one = bundle->LoadAssetAsync("Assets/UI/Button.prefab");
    one->Wait();
    EXPECT_TRUE(std::dynamic_pointer_cast<PrefabAsset>(one->asset()));
    // An unknown name gives no request at all, so the pointer has to be checked before it is
    // waited on. A missing file is different: its request exists, completes, and carries the
    // error.
    EXPECT_EQ(bundle->LoadAssetAsync("Assets/none"), nullptr);

    auto missing = AssetBundle::LoadFromFileAsync(dir / "missing");
    missing->Wait();
    EXPECT_EQ(missing->assetBundle(), nullptr);
    EXPECT_FALSE(missing->Error().empty());
}

TEST(AssetBundleContainer, CompletionRunsOnTheMainLoop) {
    Loop loop;
    auto req = AssetBundle::LoadFromMemoryAsync(SampleBundle());
    // A plain bool is enough, because the callback writes it on the thread that steps the loop,
    // and that is the thread of the test.
    bool ran = false;
    std::thread::id ranOn;
    req->OnCompleted([&] {
        ran = true;
        ranOn = std::this_thread::get_id();
    });
    EXPECT_TRUE(loop.RunUntil([&] { return ran; }, 10.0));
    EXPECT_TRUE(ranOn == std::this_thread::get_id());
    ASSERT_TRUE(req->assetBundle());
    // Asked after the end: at once, on the main thread.
    bool late = false;
    req->OnCompleted([&] { late = true; });
    EXPECT_TRUE(late);
}

TEST(AssetBundleContainer, SceneBundlesHoldOnlyScenes) {
    BundleBuilder b("scenes.ab");
    b.AddScene("Assets/Scenes/World.unity", {Button(), ObjectTemplate{"Camera", true, {}, {}}});
    // A builder that holds a scene refuses other assets, and it refuses a second scene of the same
    // path. Both calls throw and add nothing, so the bundle built below has its one scene.
    EXPECT_THROW(b.AddText("Assets/x.txt", {}), std::invalid_argument);
    EXPECT_THROW(b.AddScene("Assets/Scenes/World.unity", {}), std::invalid_argument);
    auto bundle = AssetBundle::LoadFromMemory(b.Build());
    ASSERT_TRUE(bundle);
    EXPECT_TRUE(bundle->isStreamedSceneAssetBundle());
    EXPECT_EQ(bundle->GetAllScenePaths(), std::vector<std::string>{"Assets/Scenes/World.unity"});
    // A scene path is not an asset name: the plain loads, sync and async, give null, and the scene
    // comes only through LoadScene.
    EXPECT_EQ(bundle->LoadAsset("Assets/Scenes/World.unity"), nullptr);
    EXPECT_EQ(bundle->LoadAssetAsync("Assets/Scenes/World.unity"), nullptr);
    auto scene = bundle->LoadScene("Assets/Scenes/World.unity");
    ASSERT_TRUE(scene);
    ASSERT_EQ(scene->Roots().size(), 2u);
    EXPECT_EQ(scene->Roots()[1].name, "Camera");
}

TEST(AssetBundleContainer, RefusesDamagedAndHostileFiles) {
    std::string error;
    EXPECT_EQ(AssetBundle::LoadFromFile("/nonexistent/bundle", &error), nullptr);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(AssetBundle::LoadFromMemory({1, 2, 3}, &error), nullptr);

    // A ZIP that is not a bundle, and indexes with hostile counts or kinds.
    auto zipOf = [](std::vector<uint8_t> index) {
        return Zip::Write(std::vector<Zip::Entry>{{BundleFormat::kIndexEntry, std::move(index), true}});
    };
    EXPECT_EQ(AssetBundle::LoadFromMemory(Zip::Write(std::vector<Zip::Entry>{{"other", {1}, true}}), &error),
              nullptr);
    // Writes the start that the indexes below share, up to the point where the asset count
    // follows. Each block then appends its own bad part.
    auto header = [] {
        ByteWriter w;
        w.WriteBytes(std::vector<uint8_t>{'Q', 'V', 'N', 'B'});
        w.WriteU32(1);
        w.WriteString("x.ab");
        w.WriteU8(0);
        return w;
    };
    {
        ByteWriter w = header();
        // Claims 1,073,741,824 records with no bytes after the count. The error text is checked
        // too, so a refusal for some other reason would not pass.
        w.WriteI32(0x40000000);
        EXPECT_EQ(AssetBundle::LoadFromMemory(zipOf(w.Take()), &error), nullptr);
        EXPECT_NE(error.find("exceeds"), std::string::npos) << error;
    }
    {
        ByteWriter w = header();
        w.WriteI32(1);
        w.WriteString("a");
        // The record is complete except that no asset kind has this number, so the kind check has
        // to be what refuses it.
        w.WriteU8(99);
        w.WriteString("");
        w.WriteI32(0);
        EXPECT_EQ(AssetBundle::LoadFromMemory(zipOf(w.Take()), &error), nullptr);
        EXPECT_NE(error.find("Unknown asset kind"), std::string::npos) << error;
    }
    {
        // Two records naming one payload: each load would inflate it once more.
        ByteWriter w = header();
        w.WriteI32(1);
        w.WriteString("a");
        w.WriteU8(static_cast<uint8_t>(AssetKind::TextAsset));
        w.WriteString("p/0");
        // This is the number of sub-assets of record a, so b is one of them and not a second
        // asset. The rule that a payload has one owner therefore covers main and sub records
        // together.
        w.WriteI32(1);
        w.WriteString("b");
        w.WriteU8(static_cast<uint8_t>(AssetKind::TextAsset));
        w.WriteString("p/0");
        auto archive = Zip::Write(std::vector<Zip::Entry>{{BundleFormat::kIndexEntry, w.Take(), true},
                                                          {"p/0", std::vector<uint8_t>(1 << 16, 'x'), true}});
        EXPECT_EQ(AssetBundle::LoadFromMemory(archive, &error), nullptr);
        EXPECT_NE(error.find("Payload entry p/0 named by two records"), std::string::npos) << error;
    }
    // A prefab nested deeper than the cap is refused when loaded, with a logged error.
    ObjectTemplate deep{"n", true, {}, {}};
    // Each turn wraps the tree so far in a new parent, which gives 101 levels in the end.
    for (int i = 0; i < 100; ++i) deep = ObjectTemplate{"n", true, {}, {deep}};
    BundleBuilder b("deep.ab");
    b.AddPrefab("Assets/deep.prefab", deep);
    auto bundle = AssetBundle::LoadFromMemory(b.Build());
    // The bundle itself opens, because the depth is checked only when the prefab is loaded.
    ASSERT_TRUE(bundle);
    LogCapture log;
    EXPECT_EQ(bundle->LoadAsset("Assets/deep.prefab"), nullptr);
    EXPECT_TRUE(log.Contains("nested too deep"));
}

// A material keeps its values and the textures of its group, and carries a shader object of
// its shader's name that is not the registered one. Bundles without a material stay in the
// first format, so their bytes (and hashes) do not change; the first format knows no
// material kind, and a material naming a texture outside its group loads as nothing.
TEST(AssetBundleContainer, MaterialsAndTheFormatThatHoldsThem) {
    // Reads the format number straight from the bytes: the index is entry 0 of the archive, and
    // the number follows its first four bytes.
    auto formatOf = [](const std::vector<uint8_t>& archive) {
        auto reader = Zip::Reader::OpenView(archive);
        auto index = reader->Read(0, BundleFormat::kMaxIndexBytes);
        ByteReader r(index);
        r.ReadBytes(4);
        return r.ReadU32();
    };
    EXPECT_EQ(formatOf(SampleBundle()), BundleFormat::kFormatVersion);

    // Registered under the name that the material uses, so there is a shared shader for the loaded
    // one to differ from.
    const auto registered = Shader::Register("Test/Glow");
    BundleBuilder b("mat.ab");
    BundleBuilder::MaterialDef def;
    def.shader = "Test/Glow";
    def.keywords = {"GLOW_ON"};
    def.floats = {{"_Glow", 0.25f}};
    def.colors = {{"_Color", Color{1, 0.5f, 0, 1}}};
    def.vectors = {{"_Offset", Vector4{1, 2, 3, 4}}};
    def.textures = {{"_MainTex", Tex("", 2, 4)}};
    b.AddMaterial("Assets/Mat/glow.mat", def);
    // Gives the bundle an asset that is not a material, which the check for a wrong kind needs
    // further down.
    b.AddText("Assets/Mat/note.txt", {'n'});
    const auto bytes = b.Build();
    EXPECT_EQ(formatOf(bytes), BundleFormat::kMaterialFormatVersion);

    auto bundle = AssetBundle::LoadFromMemory(bytes);
    ASSERT_TRUE(bundle);
    auto material = bundle->LoadAsset<Material>("Assets/Mat/glow.mat", AssetKind::Material);
    ASSERT_TRUE(material);
    EXPECT_EQ(material->Name(), "Assets/Mat/glow.mat");
    ASSERT_TRUE(material->GetShader());
    EXPECT_EQ(material->GetShader()->Name(), "Test/Glow");
    EXPECT_NE(material->GetShader(), registered) << "the bundle's own shader object";
    EXPECT_TRUE(material->IsKeywordEnabled("GLOW_ON"));
    EXPECT_FLOAT_EQ(material->GetFloat("_Glow"), 0.25f);
    EXPECT_EQ(material->GetColor("_Color"), (Color{1, 0.5f, 0, 1}));
    EXPECT_EQ(material->GetVector("_Offset"), (Vector4{1, 2, 3, 4}));
    auto group = bundle->LoadAssetWithSubAssets("Assets/Mat/glow.mat");
    ASSERT_EQ(group.size(), 2u);
    auto tex = std::dynamic_pointer_cast<Texture2D>(group[1]);
    ASSERT_TRUE(tex);
    EXPECT_EQ(tex->Height(), 4);
    // The material refers to the same object that the group lists, not to a second copy of the
    // texture.
    EXPECT_EQ(material->MainTexture(), tex);
    EXPECT_EQ(bundle->LoadAsset("Assets/Mat/glow.mat", AssetKind::TextAsset), nullptr);
    EXPECT_EQ(bundle->LoadAsset("Assets/Mat/note.txt", AssetKind::Material), nullptr);
    bundle->Unload(true);
    EXPECT_FALSE(IsAlive(material));

    // The same index, claimed to be of the first format, and a material whose texture is
    // not in its group.
    auto reader = Zip::Reader::OpenView(bytes);
    auto index = BundleFormat::ParseIndex(reader->Read(0, BundleFormat::kMaxIndexBytes));
    std::vector<Zip::Entry> entries;
    // Starts at 1 because entry 0 is the index, which the next lambda puts back in changed form.
    // The payloads are carried over with their contents unchanged.
    for (size_t i = 1; i < reader->EntryCount(); ++i)
        entries.push_back({reader->EntryName(i), reader->Read(i, BundleFormat::kMaxPayloadBytes), true});
    // The index goes in front, where it was in the built archive. The payloads are copied and not
    // moved, so this can be called more than once.
    auto rebuilt = [&](std::vector<uint8_t> indexBytes) {
        std::vector<Zip::Entry> all{{BundleFormat::kIndexEntry, std::move(indexBytes), true}};
        all.insert(all.end(), entries.begin(), entries.end());
        return Zip::Write(all);
    };
    auto first = BundleFormat::EncodeIndex(index);
    // The format number starts right after the four leading bytes, so this changes it to 1 while
    // the rest of the index still describes a material.
    first[4] = 1;
    std::string error;
    EXPECT_EQ(AssetBundle::LoadFromMemory(rebuilt(first), &error), nullptr);
    EXPECT_NE(error.find("Unknown asset kind 8"), std::string::npos) << error;

    // The material's payload still names its texture, but the group no longer has one. The index
    // remains well formed, so the bundle opens and the refusal comes only with the load of the
    // asset.
    index.assets[0].subs.clear();
    auto orphan = AssetBundle::LoadFromMemory(rebuilt(BundleFormat::EncodeIndex(index)));
    ASSERT_TRUE(orphan);
    LogCapture log;
    EXPECT_EQ(orphan->LoadAsset("Assets/Mat/glow.mat"), nullptr);
    EXPECT_TRUE(log.Contains("names texture _MainTex outside its group"));
}
