// Loads through the facade from bundles the content tool built and nginx serves: every kind
// of asset, shared handles, sprite rules, asynchronous callbacks, release by owners and the
// sweeps that give bundles back; plus the asset handles' own rules.

#include <algorithm>
#include <string>
#include <vector>

#include "engine/Bundle/AssetObjects.hpp"
#include "engine/Log.hpp"
#include "engine/Scene.hpp"
#include "engine/SceneObject.hpp"
#include "resources/Runtime/Asset/AssetLoadRequest.hpp"
#include "resources/Runtime/Asset/AssetRef.hpp"
#include "resources/Runtime/Asset/HookSpriteTextures.hpp"
#include "resources/Runtime/Asset/MultipleSprite.hpp"
#include "resources/Runtime/Asset/UIImage.hpp"
#include "resources/Runtime/Bundle/BundleHandle.hpp"
#include "tests/resources/assets/AssetFixture.hpp"

using namespace QvnAssetTest;
using Qvn::AssetOwner;

namespace {

// Adds nothing to the fixture; it gives these tests one suite name, so they share one content
// build and one server.
class AssetLoad : public AssetFixture {};

// Loads one asset through each of the facade's synchronous loaders, then checks in the server log
// what was really downloaded.
TEST_F(AssetLoad, EveryKindLoadsFromTheContentServerAndThePackage) {
    auto bg = ResourceMgr::LoadTexture("Assets/Res/UI/bg.png");
    ASSERT_TRUE(bg);
    EXPECT_EQ(bg->Width(), 8);
    EXPECT_EQ(bg->Height(), 4);

    auto icon = ResourceMgr::LoadSprite("Assets/Res/UI/icon.png");
    ASSERT_TRUE(icon);
    // LoadSprite answers a failure with the default sprite instead of null, so a non-null result
    // alone would not prove that the icon was found.
    EXPECT_NE(icon, ResourceMgr::DefaultSprite());
    EXPECT_EQ(icon->GetRect(), (Engine::Rect{0, 0, 2, 2}));
    // A sprite asked for as a texture yields the sprite's texture.
    EXPECT_EQ(ResourceMgr::LoadTexture("Assets/Res/UI/icon.png"), icon->Texture());

    // ok.png is not an asset of its own in the content; it is the path of a sprite inside
    // Main.spriteatlas. The load therefore goes through the atlas, whose handle shows up in the
    // table.
    auto ok = ResourceMgr::LoadSprite("Assets/Res/UI/Atlas/Main/ok.png");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->Name(), "ok");
    EXPECT_TRUE(Handle("Assets/Res/UI/Atlas/Main.spriteatlas")) << "the atlas was loaded for its sprite";

    auto b = ResourceMgr::LoadSpriteFromSpriteSheet("Assets/Res/UI/sheet.png", "b");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->GetRect(), (Engine::Rect{2, 2, 2, 2}));
    // An unknown cell name gives null, unlike LoadSprite, which would give the default sprite.
    EXPECT_EQ(ResourceMgr::LoadSpriteFromSpriteSheet("Assets/Res/UI/sheet.png", "zz"), nullptr);

    auto hello = ResourceMgr::LoadResource<Engine::TextAsset>("Assets/Res/Text/hello.txt");
    ASSERT_TRUE(hello);
    EXPECT_EQ(hello->Text(), "hello");

    // The texture, the icon, the atlas and the sheet all live in ui.ab, so four different assets
    // cost a single request. The minimum of 1 gives the server time to write its log line.
    EXPECT_EQ(BundleHits("ui.ab", 1), 1u) << "one download serves every load";
    EXPECT_EQ(BundleHits("text.ab"), 0u) << "package bundles are not downloaded";
    EXPECT_TRUE(ResourceMgr::Exists("Assets/Res/UI/bg.png"));
    // With the second argument set, the question is whether the asset can be had locally. It is
    // true here only because the loads above already brought ui.ab in.
    EXPECT_TRUE(ResourceMgr::Exists("Assets/Res/UI/bg.png", true)) << "downloaded now";
    EXPECT_FALSE(ResourceMgr::Exists(""));
    EXPECT_FALSE(ResourceMgr::Exists("Assets/Res/none.png"));
}

TEST_F(AssetLoad, CaseVariantsAndAddressesShareOneHandle) {
    // The address "logo" is listed only under "hd", so the variant has to be chosen before the
    // load by address below.
    ResourceMgr::SetUsingVariant("hd");
    auto a = ResourceMgr::LoadSprite("Assets/Res/UI/icon.png");
    auto b = ResourceMgr::LoadSprite("assets/res/ui/ICON.png");
    // The exact path, a path in another case and an address all resolve to the same manifest
    // entry, so three loads make one handle with three references.
    auto c = ResourceMgr::LoadResource<Engine::Sprite>("logo");
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, c);
    auto handle = Handle("Assets/Res/UI/icon.png");
    ASSERT_TRUE(handle);
    EXPECT_EQ(handle->assetPath, "Assets/Res/UI/icon.png") << "keyed by the manifest's own path";
    EXPECT_EQ(handle->references, 3);
    EXPECT_EQ(ResourceMgr::AssetCount(), 1);
}

TEST_F(AssetLoad, MissingSpritesGiveTheOneDefaultSprite) {
    // Captures from here on, so it has to exist before the load whose message is checked.
    Engine::LogCapture log;
    auto first = ResourceMgr::LoadSprite("Assets/Res/UI/none.png");
    EXPECT_TRUE(log.Contains("bundleName is Null Assets/Res/UI/none.png"));
    EXPECT_EQ(first, ResourceMgr::DefaultSprite());
    EXPECT_EQ(ResourceMgr::LoadSprite("Assets/Res/UI/none.png"), first) << "created once";
    // The default sprite covers its whole texture and has its pivot in the middle. The expected
    // rectangle is taken from the texture, so the test does not fix its size.
    ASSERT_TRUE(first->Texture());
    EXPECT_EQ(first->GetRect(), (Engine::Rect{0, 0, static_cast<float>(first->Texture()->Width()),
                                              static_cast<float>(first->Texture()->Height())}));
    EXPECT_EQ(first->Pivot(), (Engine::Vector2{0.5f, 0.5f}));

    // The default stands in only for sprites: a texture request with an empty path gives null and
    // a log line.
    EXPECT_EQ(ResourceMgr::LoadResource<Engine::Texture2D>(""), nullptr);
    EXPECT_TRUE(log.Contains("Failed to load Texture2D, empty path"));
    // A path no bundle holds still yields a handle, done at once without an object.
    EXPECT_EQ(ResourceMgr::LoadTexture("Assets/Res/UI/none.png"), nullptr);
    EXPECT_TRUE(log.Contains("[BundleAsset] Empty bundle path for asset:Assets/Res/UI/none.png"));
}

TEST_F(AssetLoad, AsynchronousLoadsCallBackOnALaterFrameAndFailuresAsAsked) {
    std::shared_ptr<Engine::Texture2D> got;
    // A separate flag is needed because a callback that delivers null would leave `got` looking as
    // if it had not run.
    bool called = false;
    auto handle = ResourceMgr::LoadResourceAsync<Engine::Texture2D>(
        "Assets/Res/UI/bg.png",
        [&](std::shared_ptr<Engine::Texture2D> t) {
            called = true;
            got = std::move(t);
        },
        true);
    ASSERT_TRUE(handle);
    // The bundle cache is fresh for each test, so ui.ab still has to be downloaded and the
    // callback cannot have run yet.
    EXPECT_FALSE(called) << "returns before the download";
    ASSERT_TRUE(RunUntil([&] { return called; }));
    ASSERT_TRUE(got);
    EXPECT_EQ(got->Width(), 8);

    // The awaited form hands over the cell itself; ui.ab is already loaded by the request above.
    auto sheetCell = Await(ResourceMgr::LoadSpriteFromSpriteSheetAsync("Assets/Res/UI/sheet.png", "a"));
    ASSERT_TRUE(sheetCell);
    EXPECT_EQ(sheetCell->Name(), "a");

    // Always-invoke forms call back with nothing; the others log and never call back.
    Engine::LogCapture log;
    // `nothing` becomes true only if the callback runs and gets null, so one flag proves both.
    bool nothing = false, never = false;
    ResourceMgr::LoadResourceAsync<Engine::Sprite>(
        "Assets/Res/UI/gone.png", [&](std::shared_ptr<Engine::Sprite> s) { nothing = !s; }, true);
    // The final false turns off the call on failure, so the only sign of this failure is the log
    // line checked below.
    ResourceMgr::LoadSprite(
        "Assets/Res/UI/gone2.png", [&](std::shared_ptr<Engine::Sprite>) { never = true; }, true, false);
    // Neither path belongs to a bundle, so nothing is downloaded and three frames are enough for
    // both failures to be handled.
    Frames(3);
    EXPECT_TRUE(nothing);
    EXPECT_FALSE(never);
    EXPECT_TRUE(log.Contains("Failed to load Sprite: Assets/Res/UI/gone2.png"));
    // An empty path is refused before a handle is made: the result is null even in the
    // always-invoke form.
    EXPECT_EQ(ResourceMgr::LoadResourceAsync<Engine::Sprite>("", {}, true), nullptr);
    EXPECT_TRUE(log.Contains("Failed to load Sprite, empty asset path"));
}

TEST_F(AssetLoad, AFireAndForgetFailureIsLogged) {
    Engine::LogCapture log;
    // The returned handle is dropped, so nobody could observe the exception through it. It is
    // thrown inside the loop once ui.ab has arrived, hence the wait on the log instead of on a
    // result.
    ResourceMgr::LoadResourceAsync<Engine::Texture2D>(
        "Assets/Res/UI/bg.png",
        [](std::shared_ptr<Engine::Texture2D>) { throw std::runtime_error("callback broke"); }, true);
    ASSERT_TRUE(RunUntil([&] { return log.Contains("callback broke"); }, 10))
        << "no awaiter, yet the failure is reported";
}

TEST_F(AssetLoad, OwnersGiveReferencesBackAndTheSweepsReleaseHandlesAndBundles) {
    // An ordinary type, not an engine object: the owner table can only notice that it is gone when
    // it sweeps.
    struct Plain {};
    auto plain = std::make_shared<Plain>();
    auto named = ResourceMgr::GetOwner("hud");
    // Both assets are in ui.ab but belong to different owners, so the bundle must outlast the
    // first owner and go after the second.
    ResourceMgr::Load<Engine::Texture2D>(AssetOwner(plain), "Assets/Res/UI/bg.png");
    ResourceMgr::LoadSprite(AssetOwner(named), "Assets/Res/UI/icon.png");
    auto bg = Handle("Assets/Res/UI/bg.png");
    auto icon = Handle("Assets/Res/UI/icon.png");
    ASSERT_TRUE(bg && icon);
    ASSERT_TRUE(BundleManager::FindBundle("ui.ab"));

    // Dropping the last pointer only makes the owner collectable; its reference on bg.png stays
    // until the next owner sweep.
    plain.reset();
    // 5 s of owner sweep cadence, then the 2 s release cadence; ui.ab stays for the icon.
    Frames(60, 0.125);
    EXPECT_EQ(bg->references, 0);
    EXPECT_EQ(Handle("Assets/Res/UI/bg.png"), nullptr);
    // The local pointer keeps the handle object readable after the table has dropped it.
    EXPECT_TRUE(bg->disposed);
    EXPECT_TRUE(BundleManager::FindBundle("ui.ab")) << "still held through the icon";

    // The bundle manager's unload of unused bundles is that immediate pass: a bundle still
    // used by a held asset stays.
    auto keeper = ResourceMgr::GetOwner("keeper");
    ResourceMgr::LoadSprite(AssetOwner(keeper), "Assets/Res/UI/icon3.png");
    // A named owner gives its references back at once, without waiting for a sweep, as the next
    // line shows.
    ResourceMgr::DestroyOwner("hud");
    EXPECT_EQ(icon->references, 0);
    // No frame is stepped between DestroyOwner and these checks, so everything seen below happened
    // inside this one call.
    BundleManager::UnloadUnusedBundles();
    // Only icon3.png is left, which the keeper still references.
    EXPECT_EQ(ResourceMgr::AssetCount(), 1);
    EXPECT_FALSE(BundleManager::FindBundle("ui.ab")) << "swept in the pass that released its last handle";
    EXPECT_TRUE(BundleManager::FindBundle("more.ab")) << "its asset is held";
    EXPECT_FALSE(Engine::IsAlive(icon->asset)) << "disposed handles drop their object";
}

TEST_F(AssetLoad, TextHandlesMarkedUnloadableUnloadTheirTextOnDisposal) {
    auto text = ResourceMgr::LoadResource<Engine::TextAsset>("Assets/Res/Text/hello.txt");
    auto tex = ResourceMgr::LoadTexture("Assets/Res/UI/bg.png");
    // Each asset was loaded once, so one Unload brings its count to 0 and makes the handle ready
    // for Collect. Both are marked unloadable, so the type is the only difference between them.
    for (const char* path : {"Assets/Res/Text/hello.txt", "Assets/Res/UI/bg.png"}) {
        auto h = Handle(path);
        h->assetUnloadable = true;
        h->Unload();
    }
    // Passing false leaves loaded objects alive, so if the text is gone afterwards, it was the
    // handle's disposal that ended it.
    BundleManager::UnloadAllBundles(false);  // the objects stay unless the handle unloads them
    ResourceMgr::Collect();
    // The test still owns both pointers. IsAlive tells whether the engine object was unloaded, not
    // whether its memory was freed.
    EXPECT_FALSE(Engine::IsAlive(text));
    EXPECT_TRUE(Engine::IsAlive(tex)) << "only text assets are unloaded by the handle";
}

TEST_F(AssetLoad, AContentUpdateDownloadsTheBootBundlesAndReportsEachDownload) {
    // SetUp registers this source as on demand. Moving it to the boot type makes its bundles part
    // of the update, so the size to download becomes more than 0.
    BundleSourceMgr::Remote()->sources[0]->update_type = UpdateType::UpdateInLogo;
    EXPECT_GT(AssetManager::GetChangedSize(), 0);
    std::vector<std::string> urls;
    ResourceMgr::AssetDownloaded().Add([&](const std::string& url, float, uint64_t size) {
        urls.push_back(url);
        EXPECT_GT(size, 0u);
    });
    // No real progress report is -1. If the progress callback never ran, done and total would
    // still be equal, which is why total is also checked to be above 0.
    float done = -1, total = -1;
    int finished = 0;
    bool succeeded = false;
    Await(ResourceMgr::UpdateChanges(
        [&](float d, float t) {
            done = d;
            total = t;
        },
        [&](bool ok) {
            // Counted rather than flagged, so a second call would be noticed.
            ++finished;
            succeeded = ok;
        },
        [](RetrieveResult) { return Engine::CompletedTask(); }));
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(succeeded);
    // All four bundles of "extra" are fetched, though no asset was asked for; text.ab is in the
    // package and is not among them.
    EXPECT_EQ(urls.size(), 4u) << "ui, prefab, more and scenes";
    EXPECT_GT(total, 0.f);
    EXPECT_EQ(done, total);
    EXPECT_EQ(AssetManager::GetChangedSize(), 0);
    EXPECT_TRUE(ResourceMgr::Exists("Assets/Res/UI/bg.png", true));
    EXPECT_TRUE(fs::exists(BundleSourceMgr::GetCachedSourceManifestPath()))
        << "the remote source list became the cached one";
    // Compares the count before and after the load, so the check does not depend on how many
    // requests the update itself made.
    const size_t hits = BundleHits("ui.ab");
    EXPECT_TRUE(ResourceMgr::LoadTexture("Assets/Res/UI/bg.png"));
    EXPECT_EQ(BundleHits("ui.ab"), hits) << "served from the download cache";
}

TEST_F(AssetLoad, AssetReferencesLoadForTheirOwner) {
    auto owner = ResourceMgr::GetOwner("refs");
    // Creating the reference only stores the path; Resolve does the loading and binds the result
    // to the given owner.
    TextureRef bg("Assets/Res/UI/bg.png");
    auto tex = bg.Resolve<Engine::Texture2D>(AssetOwner(owner));
    ASSERT_TRUE(tex);
    EXPECT_EQ(ResourceMgr::BoundCount(AssetOwner(owner), Handle("Assets/Res/UI/bg.png")), 1);
    // The sprite rule holds through references too: a missing path resolves to the default sprite,
    // not to null.
    EXPECT_EQ(AssetRef("Assets/Res/UI/missing.png").Resolve<Engine::Sprite>(AssetOwner(owner)),
              ResourceMgr::DefaultSprite());
    // Without a resolver nothing is loaded.
    AssetRef icon("Assets/Res/UI/icon.png");
    // An empty resolver gives null and does not fall back to the facade, so no handle for the icon
    // appears.
    EXPECT_EQ(icon.Resolve<Engine::Sprite>(AssetRef::Resolver<Engine::Sprite>{}, AssetOwner(owner)), nullptr);
    EXPECT_FALSE(Handle("Assets/Res/UI/icon.png"));
    auto viaResolver = icon.Resolve<Engine::Sprite>(
        [](const std::string& path, const AssetOwner& o) { return ResourceMgr::LoadSprite(o, path); },
        AssetOwner(owner));
    EXPECT_NE(viaResolver, ResourceMgr::DefaultSprite());
    ResourceMgr::DestroyOwner("refs");
    // The handle can still be looked up at count 0, because no frame or Collect has run since the
    // owner was destroyed.
    EXPECT_EQ(Handle("Assets/Res/UI/bg.png")->references, 0);
}

// ---- handles on their own -----------------------------------------------------------------

TEST(AssetHandle, SheetsKeepTheFirstSpriteOfANameAndTheFirstTexture) {
    // RGBA32 takes four bytes a pixel: 4 by 4 needs 64 bytes, 2 by 2 needs 16.
    auto tex = std::make_shared<Engine::Texture2D>("t", 4, 4, "RGBA32", std::vector<uint8_t>(64));
    auto other = std::make_shared<Engine::Texture2D>("u", 2, 2, "RGBA32", std::vector<uint8_t>(16));
    auto a1 = std::make_shared<Engine::Sprite>("a", tex, Engine::Rect{0, 0, 1, 1}, Engine::Vector2{});
    auto b = std::make_shared<Engine::Sprite>("b", tex, Engine::Rect{1, 1, 1, 1}, Engine::Vector2{});
    auto a2 = std::make_shared<Engine::Sprite>("a", tex, Engine::Rect{2, 2, 1, 1}, Engine::Vector2{});
    auto text = std::make_shared<Engine::TextAsset>("x", std::vector<uint8_t>{});
    // The order matters: b comes before a1 to show that sprites are not sorted by name, a2 follows
    // a1 to lose as the duplicate, text is neither sprite nor texture, and the second texture
    // comes last.
    std::vector<std::shared_ptr<Engine::AssetObject>> objects{tex, b, a1, text, a2, other};
    auto sheet = MultipleSprite::Create(&objects);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->texture, tex);
    EXPECT_EQ(sheet->GetAllSprites(), (std::vector<std::shared_ptr<Engine::Sprite>>{b, a1}))
        << "in the order they came";
    EXPECT_EQ(sheet->GetSprite("a"), a1);
    EXPECT_EQ(sheet->GetSprite("c"), nullptr);
    // A missing object list gives a null sheet, while a missing output list below is a caller's
    // error and throws.
    EXPECT_EQ(MultipleSprite::Create(nullptr), nullptr);
    EXPECT_THROW(sheet->GetAllSprites(nullptr), std::invalid_argument);
}

TEST(AssetHandle, AsynchronousHandlesWithoutABundleAreDoneAtOnce) {
    Engine::LogCapture log;
    // Built directly, without the facade, and with an empty bundle path, so there is nothing to
    // download or wait for.
    PackageAssetAsync handle("Assets/x.png", "", AssetTypeInfo::Texture());
    EXPECT_THROW(handle.WaitForComplete(), std::logic_error);
    EXPECT_FALSE(handle.isDone()) << "not initialised";
    // The handle ends in Initialize itself, not on a later frame: done, with progress 1 and no
    // object, so a waiter is not left hanging.
    handle.Initialize();
    EXPECT_TRUE(handle.isDone());
    EXPECT_EQ(handle.progress(), 1.f);
    EXPECT_FALSE(handle.asset);
    EXPECT_TRUE(log.Contains("Empty bundle path for asset: Assets/x.png"));
}

}  // namespace

namespace {

// Something to start routines on.
class Runner : public Engine::Component {};

TEST_F(AssetLoad, TypedRequestsLoadForTheirOwner) {
    // The requests' LoadAsync routines need a component to run on; this object exists only to
    // carry it.
    auto holder = Engine::SceneObject::Create("Requests");
    auto* runner = holder->AddComponent<Runner>();
    auto owner = ResourceMgr::GetOwner("requests");

    auto sync = AssetLoadRequest<Engine::Texture2D>::Get("Assets/Res/UI/bg.png", AssetOwner(owner));
    ASSERT_TRUE(sync->Load());
    // Load hands its result back directly; only the asynchronous path fills Object.
    EXPECT_FALSE(sync->Object) << "the synchronous load leaves Object alone";
    EXPECT_EQ(ResourceMgr::BoundCount(AssetOwner(owner), Handle("Assets/Res/UI/bg.png")), 1);

    // A sprite asked for as a texture, a missing path, and a template: the template's
    // instance is the one the facade made, so exactly one copy exists.
    auto texture = AssetLoadRequest<Engine::Texture2D>::Get("Assets/Res/UI/icon.png", AssetOwner(owner));
    auto missing = AssetLoadRequest<Engine::Texture2D>::Get("Assets/Res/UI/none.png", AssetOwner(owner));
    auto hero =
        AssetLoadRequest<Engine::SceneObject>::Get("Assets/Res/Prefabs/Hero.prefab", AssetOwner(owner));
    // StartRoutine runs a routine up to its first wait at once, so m_Asset is set before any frame
    // is stepped.
    auto a = runner->StartRoutine(texture->LoadAsync());
    auto b = runner->StartRoutine(missing->LoadAsync());
    auto c = runner->StartRoutine(hero->LoadAsync());
    ASSERT_TRUE(texture->m_Asset && missing->m_Asset && hero->m_Asset)
        << "handles are there from the first step";
    ASSERT_TRUE(RunUntil([&] { return a.IsDone() && b.IsDone() && c.IsDone(); }));
    ASSERT_TRUE(texture->Object);
    EXPECT_EQ(texture->Object, ResourceMgr::LoadSprite("Assets/Res/UI/icon.png")->Texture());
    // A missing path still ends its routine, with a handle but no object, and the last check shows
    // that even this handle is bound to the owner.
    EXPECT_FALSE(missing->Object);
    ASSERT_TRUE(hero->Object);
    EXPECT_EQ(hero->Object->Name(), "Hero(Clone)");
    size_t copies = 0;
    // Counts the roots of the active scene: a request that instantiated the template again would
    // leave a second "Hero(Clone)" here.
    for (const auto& root : Engine::SceneManager::GetActiveScene()->GetRootObjects())
        if (root->Name() == "Hero(Clone)") ++copies;
    EXPECT_EQ(copies, 1u);
    EXPECT_EQ(ResourceMgr::BoundCount(AssetOwner(owner), hero->m_Asset), 1);
    EXPECT_EQ(ResourceMgr::BoundCount(AssetOwner(owner), missing->m_Asset), 1);
}

// The holder keeps every shown sprite's texture below it, inactive images included, one
// reference per sprite, until it is destroyed.
TEST_F(AssetLoad, SpriteTextureHolderKeepsTexturesWhileItLives) {
    auto window = Engine::SceneObject::Create("Window");
    auto sheetA = ResourceMgr::LoadSpriteFromSpriteSheet("Assets/Res/UI/sheet.png", "a");
    auto sheetB = ResourceMgr::LoadSpriteFromSpriteSheet("Assets/Res/UI/sheet.png", "b");
    ASSERT_TRUE(sheetA && sheetB);
    // Two cells, one texture. This is what makes the holder's list contain the same texture twice
    // below.
    ASSERT_EQ(sheetA->Texture(), sheetB->Texture());
    auto addImage = [&](const char* name, Engine::SceneObject* parent,
                        std::shared_ptr<Engine::Sprite> sprite) {
        auto child = Engine::SceneObject::Create(name, parent);
        child->AddComponent<UIImage>()->setSprite(std::move(sprite));
        return child;
    };
    auto one = addImage("A", window.get(), sheetA);
    // B sits below A and not directly below the window, so the holder has to search deeper than
    // its own children.
    auto two = addImage("B", one.get(), sheetB);
    auto hidden = addImage("C", window.get(), ResourceMgr::LoadSprite("Assets/Res/UI/icon.png"));
    hidden->SetActive(false);
    // An image without a sprite adds nothing, so four images give three entries.
    addImage("Empty", window.get(), nullptr);

    // Held past the object's destruction, so its list can be read afterwards.
    auto hook = Engine::Weak(window->AddComponent<HookSpriteTextures>()).lock();
    ASSERT_TRUE(hook);
    ASSERT_EQ(hook->textures.size(), 3u);
    EXPECT_EQ(std::count(hook->textures.begin(), hook->textures.end(), sheetA->Texture()), 2);
    // Taken before the count is read, so this pointer is part of both numbers being compared.
    const auto held = sheetA->Texture();
    const long before = held.use_count();
    Engine::DestroyImmediate(window.get());
    EXPECT_TRUE(hook->textures.empty());
    // Exactly the holder's two entries are gone. sheetA and sheetB are still held by the test, so
    // their own hold on the texture does not change.
    EXPECT_EQ(held.use_count(), before - 2);
}

}  // namespace
