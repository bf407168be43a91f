/*
 * Drives SDKWwiseMgr from start to unload and compares its counts with the sound engine's journal.
 * A post loads the banks it needs and counts them; when RenderAudio brings the event to its end
 * the counts fall, and a bank at zero goes into BankTimer with 6 s, which two heartbeats of 3 s
 * use up. Pinned banks stay outside this counting. Banks and tables must be written before Init,
 * which reads them; Start does both and then clears the journal. The deployment test needs no
 * started manager and works on a plain object.
 */
#include <gtest/gtest.h>

#include "WwiseFixture.hpp"
#include "core/Runtime/Device/Wwise/WwiseDeployment.hpp"
#include "engine/Loop.hpp"

using Engine::Audio::SoundEngine;
using Qvn::SDKWwiseMgr;

namespace {

class WwiseMgrTest : public QvnTest::WwiseFixture {
protected:
    // SFX (2D and 3D events), UI depending on Common, Music depending on Common, the
    // localized VO (English and Chinese), Init.
    void StandardContent() {
        WriteBank("Init", {});
        WriteBank("SFX", {"Play_Hit", "Play_Far", "Play_Zero", "Play_Flat", "Play_Near"});
        WriteBank("UI", {"Play_Click"});
        WriteBank("Common", {});
        WriteBank("Music", {"Play_Theme"}, 10.0f);
        WriteBank("English(US)/VO", {"Play_Hello"});
        WriteBank("Chinese/VO", {"Play_Hello"});
        // The number is the event's range: about -1 marks a 2D event, other values a 3D one that
        // is dropped once the listener is that far away. Play_Flat and Play_Near lie on either
        // side of the tolerance. Play_Hello names the bare bank VO, and the second table ties each
        // language's file to that name. SFX has an empty dependency set while VO has no entry at
        // all, which GetBankByEventName tells apart.
        WriteTables({{"Play_Hit", {"SFX", -1.0f}},
                     {"Play_Flat", {"SFX", -1.0005f}},
                     {"Play_Far", {"SFX", 10.0f}},
                     {"Play_Near", {"SFX", -1.002f}},
                     {"Play_Zero", {"SFX", 0.0f}},
                     {"Play_Click", {"UI", -1.0f}},
                     {"Play_Theme", {"Music", -1.0f}},
                     {"Play_Hello", {"VO", -1.0f}},
                     {"Play_Orphan", {"", -1.0f}}},
                    {{"English(US)/VO", "VO"}, {"Chinese/VO", "VO"}},
                    {{"UI", {"Common"}}, {"Music", {"Common"}}, {"SFX", {}}});
    }

    void Start() {
        StandardContent();
        SDKWwiseMgr::Init(false);
        // Init has loaded the Init bank, which leaves a journal line; clearing here keeps it out
        // of the tests' counts.
        SoundEngine::ClearJournal();
    }
};

}  // namespace

TEST_F(WwiseMgrTest, InitLoadsTablesGlobalObjectInitBankVolumesAndHeartbeat) {
    StandardContent();
    SDKWwiseMgr::Init(true);
    EXPECT_EQ(SDKWwiseMgr::PathWithPlatform(), "Assets/Audio/Android");
    EXPECT_EQ(SDKWwiseMgr::SoundBankEvents().size(), 9u);
    auto* global = SDKWwiseMgr::WwiseGlobal();
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(global->Name(), "WwiseGlobalSet");
    EXPECT_NE(global->GetComponent<Engine::Audio::AkAudioListener>(), nullptr);
    EXPECT_EQ(SDKWwiseMgr::GetMainAudioListenerGameObject(), global);
    EXPECT_EQ(SoundEngine::RTPCValue("music_volume"), 100.0f);
    EXPECT_EQ(SoundEngine::RTPCValue("master_volume"), 100.0f);
    EXPECT_TRUE(SDKWwiseMgr::HeartBeatRunning());
    // The Init bank is in the engine, in no cache, and not loaded again by a second start.
    EXPECT_EQ(SoundEngine::LoadedBanks(), std::vector<std::string>{"Init"});
    EXPECT_TRUE(SDKWwiseMgr::BankCache().empty());
    // The journal has not been cleared since the first Init, so the one load line covers both
    // starts.
    SDKWwiseMgr::Init(false);
    EXPECT_EQ(Journal("LoadBankMemoryView").size(), 1u);
    EXPECT_GT(LogCount("[Wwise] SDKWwise Init:debugMode: True"), 0);

    // The heartbeat runs on the timer service every 3 s.
    SDKWwiseMgr::PlayEvent("Play_Hit");
    // Play_Hit lasts 1 s, so this render ends it and SFX starts its wait in BankTimer.
    SoundEngine::RenderAudio(1.0);
    ASSERT_EQ(SDKWwiseMgr::BankTimer().size(), 1u);
    // Four steps of 3 s are 12 s, twice the 6 s that a freed bank waits, so the unload has come by
    // then.
    for (int i = 0; i < 4; ++i) {
        Qvn::TimerManager::Update(3.0f);
        Qvn::TimerManager::LateUpdate(3.0f);
    }
    EXPECT_TRUE(SDKWwiseMgr::BankTimer().empty());
    EXPECT_FALSE(SDKWwiseMgr::LoadBankList().contains("SFX"));
}

TEST_F(WwiseMgrTest, StartStopsEarlyOnBlackListedDevicesAndBrokenTables) {
    StandardContent();
    auto facts = Engine::SystemInfo::Get();
    // The model is set before Init, which ends on it before any table is taken in: no events, no
    // global object, no heartbeat.
    facts.deviceModel = "OPPO OPPO R9s";
    Engine::SystemInfo::Set(facts);
    SDKWwiseMgr::Init(true);
    EXPECT_TRUE(SDKWwiseMgr::SoundBankEvents().empty());
    EXPECT_EQ(SDKWwiseMgr::WwiseGlobal(), nullptr);
    EXPECT_FALSE(SDKWwiseMgr::HeartBeatRunning());
    // Exact comparison: another spelling starts.
    facts.deviceModel = "oppo OPPO R9s";
    Engine::SystemInfo::Set(facts);

    // A missing table ends the start before the global object and the heartbeat.
    std::filesystem::remove(m_Dir / "content" / kPlatformDir / "dependenceBank.bytes");
    SDKWwiseMgr::Init(false);
    // Nine events although the start fails: the event table is read before the missing dependency
    // table. It also shows that the other spelling of the model was let through.
    EXPECT_EQ(SDKWwiseMgr::SoundBankEvents().size(), 9u);
    EXPECT_EQ(SDKWwiseMgr::WwiseGlobal(), nullptr);
    EXPECT_FALSE(SDKWwiseMgr::HeartBeatRunning());
    EXPECT_GT(LogCount("Init failed reading the sound tables"), 0);

    // A table holding another type reads as empty; damaged bytes stop the start.
    WriteContent(std::string(kPlatformDir) + "/dependenceBank.bytes",
                 Qvn::DataFormatter::ToBytes(std::vector<std::string>{"x"}));
    SDKWwiseMgr::Init(false);
    EXPECT_TRUE(SDKWwiseMgr::BankDependencies().empty());
    EXPECT_TRUE(SDKWwiseMgr::HeartBeatRunning());
    // The start above left the heartbeat running. The reset ends it, so that the last check speaks
    // for the damaged table alone.
    SDKWwiseMgr::ResetForTests();
    WriteContent(std::string(kPlatformDir) + "/soundBankEvents.bytes", {0, 1, 2, 3, 0xFF, 0xFF});
    SDKWwiseMgr::Init(false);
    EXPECT_FALSE(SDKWwiseMgr::HeartBeatRunning());
}

TEST_F(WwiseMgrTest, PostsLoadDependenciesFirstAndCountUntilTheEnd) {
    Start();
    int ends = 0;
    // The callback gets the event's own bank, UI, not the Common that was loaded with it.
    auto cb = [&](Qvn::CustomizeAkCallbackType type, const std::string& eventName,
                  const std::string& bankName, const Engine::Audio::AkCallbackInfo&) {
        EXPECT_EQ(type, Qvn::CustomizeAkCallbackType::AkEndOfEvent);
        EXPECT_EQ(eventName, "Play_Click");
        EXPECT_EQ(bankName, "UI");
        ++ends;
    };
    // Both posts go out with flags 1, which ask for the end. The second finds the banks loaded, so
    // it adds no load line but raises both counts to 2.
    SDKWwiseMgr::PlayEvent("Play_Click", nullptr, cb);
    SDKWwiseMgr::PlayEvent("Play_Click", nullptr, cb);
    EXPECT_EQ(Journal("LoadBankMemoryView"),
              (std::vector<std::string>{"LoadBankMemoryView Common size=20 -> 1",
                                        "LoadBankMemoryView UI size=32 -> 1"}));
    EXPECT_EQ(Journal("PostEvent"),
              (std::vector<std::string>{"PostEvent Play_Click on WwiseGlobalSet flags=1 -> 1",
                                        "PostEvent Play_Click on WwiseGlobalSet flags=1 -> 2"}));
    EXPECT_EQ(SDKWwiseMgr::BankTimerReferenceCount(), (std::map<std::string, int>{{"Common", 2}, {"UI", 2}}));
    // Both events last 1 s, so this render ends both: two callbacks, no counts left, and UI and
    // Common begin their 6 s.
    SoundEngine::RenderAudio(1.0);
    EXPECT_EQ(ends, 2);
    EXPECT_TRUE(SDKWwiseMgr::BankTimerReferenceCount().empty());
    EXPECT_EQ(SDKWwiseMgr::PostsInFlight(), 0);
    ASSERT_EQ(SDKWwiseMgr::BankTimer().size(), 2u);

    // The first heartbeat keeps them, a post inside the window cancels the unload of its banks.
    Beat();
    EXPECT_TRUE(SDKWwiseMgr::LoadBankList().contains("UI"));
    SDKWwiseMgr::PlayEvent("Play_Click");
    EXPECT_TRUE(SDKWwiseMgr::BankTimer().empty());
    SoundEngine::RenderAudio(1.0);
    // The countdown began anew at 6 s: this beat leaves 3, the next one 0. Had the 3 s left over
    // from before the post been kept, this beat would already have unloaded UI.
    Beat();
    EXPECT_TRUE(SDKWwiseMgr::LoadBankList().contains("UI"));
    Beat();
    EXPECT_FALSE(SDKWwiseMgr::LoadBankList().contains("UI"));
    EXPECT_FALSE(SDKWwiseMgr::LoadBankList().contains("Common"));
    EXPECT_TRUE(SDKWwiseMgr::BankCache().empty());
    EXPECT_EQ(SoundEngine::LoadedBanks(), std::vector<std::string>{"Init"});
    EXPECT_EQ(SoundEngine::MemoryFaults(), 0);
    // Loaded once for the three posts.
    EXPECT_EQ(Journal("LoadBankMemoryView UI").size(), 1u);
    // Music's own dependencies are not loaded.
    SDKWwiseMgr::PlayEvent("Play_Theme");
    // The table names Common for Music just as it does for UI, yet only Music is counted.
    // GetBankByEventName still lists both.
    EXPECT_EQ(SDKWwiseMgr::BankTimerReferenceCount(), (std::map<std::string, int>{{"Music", 1}}));
}

TEST_F(WwiseMgrTest, ChecksBeforeAPostAsOneTable) {
    Start();
    auto hero = Engine::SceneObject::CreateTemplate("Hero");
    auto listener = Engine::SceneObject::CreateTemplate("Ear");
    // Hero stands 10 away from the listener. Play_Far has range 10, so its distance equals its
    // range, and that already counts as out of range.
    hero->SetPosition({10, 0, 0});
    struct Case {
        const char* name;
        const char* eventName;
        bool withObject;
        bool withListener;
        int soundVolume;
        bool mustPlay;
        bool posted;
    };
    // The distance of -1.0005 from -1 is 0.0005 and still 2D, that of -1.002 is 0.002 and 3D, so
    // the tolerance lies between the two. Volume 1 blocks a post and volume 2 does not, while
    // mustPlay passes the volume check by. A 3D event without an object is dropped, but one
    // without a listener plays, as there is no distance to measure. An event that the table lacks
    // is posted with no bank.
    const Case cases[] = {
        {"2D without object plays on the global object", "Play_Hit", false, true, 100, false, true},
        {"-1.0005 is 2D", "Play_Flat", false, true, 100, false, true},
        {"-1.002 is 3D: needs an object", "Play_Near", false, true, 100, false, false},
        {"3D without object", "Play_Far", false, true, 100, false, false},
        {"3D at exactly its distance", "Play_Far", true, true, 100, false, false},
        {"3D with no listener plays", "Play_Far", true, false, 100, false, true},
        {"0 with an object and a listener", "Play_Zero", true, true, 100, false, false},
        {"volume 1 drops music too", "Play_Theme", false, true, 1, false, false},
        {"volume 2 lets through", "Play_Theme", false, true, 2, false, true},
        {"mustPlay at volume 0", "Play_Hit", false, true, 0, true, true},
        {"unknown event posts with no bank", "Play_Unknown", false, true, 100, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SoundEngine::ClearJournal();
        // Volume and listener are set in each row because the manager keeps them from one row to
        // the next.
        SDKWwiseMgr::SetSoundVolume(c.soundVolume);
        SDKWwiseMgr::SetMainAudioListenerGameObject(c.withListener ? listener.get() : nullptr);
        SDKWwiseMgr::PlayEvent(c.eventName, c.withObject ? hero.get() : nullptr, {}, 1, c.mustPlay);
        EXPECT_EQ(Journal("PostEvent").size(), c.posted ? 1u : 0u);
        if (c.posted && !c.withObject) {
            EXPECT_NE(Journal("PostEvent")[0].find("on WwiseGlobalSet"), std::string::npos);
        }
    }
    // Stop events are refused with a message even with logging off; StopEvent posts them.
    SoundEngine::ClearJournal();
    // The last row left the volume at 100, and Play_Unknown showed that a name outside the table
    // is posted, so it is the name StopMusic itself that is refused here.
    SDKWwiseMgr::PlayEvent("StopMusic");
    EXPECT_TRUE(Journal("PostEvent").empty());
    EXPECT_EQ(LogCount("检测到疑是StopMusic 为StopEvent事件"), 1);
    SDKWwiseMgr::StopEvent("StopMusic");
    EXPECT_EQ(Journal("PostEvent"),
              std::vector<std::string>{"PostEvent StopMusic on WwiseGlobalSet flags=0 -> 0"});
}

TEST_F(WwiseMgrTest, RefusedPostsAndMarkersReleaseTheirBanksAtTheRightTime) {
    Start();
    // Refused by the engine: counts and cookie come back at once, no callback.
    SoundEngine::RefusePost("Play_Hit");
    bool called = false;
    // SFX is loaded before the engine refuses the post. No end will ever come for it, so the
    // manager must give the count back itself, and SFX waits in BankTimer as after a normal end.
    SDKWwiseMgr::PlayEvent("Play_Hit", nullptr, [&](auto...) { called = true; });
    EXPECT_TRUE(SDKWwiseMgr::BankTimerReferenceCount().empty());
    EXPECT_EQ(SDKWwiseMgr::PostsInFlight(), 0);
    EXPECT_EQ(SDKWwiseMgr::BankTimer().size(), 1u);
    EXPECT_FALSE(called);
    SoundEngine::RefusePost("Play_Hit", false);

    // A marker reaches the caller while the banks stay held; the end frees them. A post that
    // asked for no callback still ends.
    std::vector<Qvn::CustomizeAkCallbackType> types;
    SDKWwiseMgr::PlayEvent(
        "Play_Click", nullptr, [&](auto type, auto&&...) { types.push_back(type); },
        Engine::Audio::AK_Marker);
    SDKWwiseMgr::PlayEvent(
        "Play_Hit", nullptr, [&](auto...) { called = true; }, 0);
    // At 0.6 s the marker has passed but the 1 s events still play, so UI keeps its count; the
    // second render reaches 1.2 s, when both are over.
    SoundEngine::RenderAudio(0.6);
    EXPECT_EQ(types, std::vector{Qvn::CustomizeAkCallbackType::AkMarker});
    EXPECT_EQ(SDKWwiseMgr::BankTimerReferenceCount().at("UI"), 1);
    SoundEngine::RenderAudio(0.6);
    EXPECT_EQ(types.size(), 1u);  // the end was not asked for
    EXPECT_FALSE(called);
    // Neither post asked for the end, yet both are settled: the manager follows the end for its
    // own counts and filters only what it hands to the caller.
    EXPECT_TRUE(SDKWwiseMgr::BankTimerReferenceCount().empty());
    EXPECT_EQ(SDKWwiseMgr::PostsInFlight(), 0);
}

TEST_F(WwiseMgrTest, LocalizedBanksFollowTheLanguageWithEnglishFallback) {
    Start();
    // The table has no French entry for VO, so the bare name resolves to the English bank.
    SDKWwiseMgr::SetCurrentLanguage("French");
    SDKWwiseMgr::PlayEvent("Play_Hello");
    EXPECT_TRUE(SDKWwiseMgr::LoadBankList().contains("English(US)/VO"));
    SoundEngine::RenderAudio(1.0);
    SDKWwiseMgr::SetCurrentLanguage("Chinese");
    SDKWwiseMgr::PlayEvent("Play_Hello");
    EXPECT_TRUE(SDKWwiseMgr::LoadBankList().contains("Chinese/VO"));
    EXPECT_EQ(SDKWwiseMgr::GetBankByEventName("Play_Hello"), "Chinese/VO");
    // Two beats use up the 6 s of the English bank, whose post was rendered to its end. The
    // Chinese bank is still held by a post that has not ended, so it stays.
    Beat(2);
    EXPECT_FALSE(SDKWwiseMgr::LoadBankList().contains("English(US)/VO"));
    EXPECT_TRUE(SDKWwiseMgr::LoadBankList().contains("Chinese/VO"));
    // An unload by the bare name frees the current language's bank.
    SDKWwiseMgr::AkUnloadBankFromBundle("VO");
    // No heartbeat lies between the unload and these checks: it takes effect at once, although the
    // Chinese post has not ended.
    EXPECT_FALSE(SDKWwiseMgr::LoadBankList().contains("Chinese/VO"));
    EXPECT_FALSE(SDKWwiseMgr::BankCache().contains("Chinese/VO"));
    EXPECT_EQ(SoundEngine::MemoryFaults(), 0);
}

TEST_F(WwiseMgrTest, PinsAndManualLoads) {
    Start();
    SDKWwiseMgr::SetDontFreeMemoryBank("SFX,UI");
    EXPECT_EQ(SDKWwiseMgr::DontFreeMemoryBank(), (std::set<std::string>{"SFX", "UI"}));
    SDKWwiseMgr::PlayEvent("Play_Hit");
    EXPECT_TRUE(SDKWwiseMgr::BankTimerReferenceCount().empty());
    // Unpinning hands the bank to the countdown with its full 6 s, although Play_Hit has not been
    // rendered to its end: the post made while pinned left no count that could hold it.
    SDKWwiseMgr::SetDontFreeMemoryBank("SFX", false);
    EXPECT_EQ(SDKWwiseMgr::BankTimer(), (std::vector<std::pair<std::string, double>>{{"SFX", 6.0}}));

    // The full stop occurs in the text and matches every character: nothing pinned. "A|B"
    // does not contain the pattern's text, so it is one name.
    SDKWwiseMgr::SetDontFreeMemoryBank("A.B", true, ".");
    EXPECT_EQ(SDKWwiseMgr::DontFreeMemoryBank(), (std::set<std::string>{"UI"}));
    // The pattern is first looked for as plain text. Its two characters, backslash and bar, do not
    // occur in the text, so no split is tried, though as an expression they would match the bar.
    SDKWwiseMgr::SetDontFreeMemoryBank("Music|Common", true, "\\|");
    EXPECT_TRUE(SDKWwiseMgr::DontFreeMemoryBank().contains("Music|Common"));
    // Case-insensitive split; a broken expression changes nothing.
    SDKWwiseMgr::SetDontFreeMemoryBank("AxBXC", true, "x");
    EXPECT_TRUE(SDKWwiseMgr::DontFreeMemoryBank().contains("A") &&
                SDKWwiseMgr::DontFreeMemoryBank().contains("C"));
    const auto before = SDKWwiseMgr::DontFreeMemoryBank();
    // The text does hold the opening bracket, so the split is tried; the expression does not
    // compile and the pins stay as they were.
    SDKWwiseMgr::SetDontFreeMemoryBank("a(b", true, "(");
    EXPECT_EQ(SDKWwiseMgr::DontFreeMemoryBank(), before);

    // A manual load pins and loads; a manual unload forgets the count and unloads later.
    SDKWwiseMgr::LoadBankByManual("Music");
    EXPECT_TRUE(SDKWwiseMgr::LoadBankList().contains("Music"));
    SDKWwiseMgr::PlayEvent("Play_Theme");
    // Play_Theme lasts 10 s and is not rendered, so it has not ended. The unpinning leaves no
    // count for Music and starts the countdown, and two beats unload the bank under the running
    // post.
    SDKWwiseMgr::LoadBankByManual("Music", false);
    EXPECT_FALSE(SDKWwiseMgr::BankTimerReferenceCount().contains("Music"));
    Beat(2);
    EXPECT_FALSE(SDKWwiseMgr::LoadBankList().contains("Music"));
}

TEST_F(WwiseMgrTest, BanksOfAnEventAndListenerSwitchesAndVolumes) {
    Start();
    // The event's own bank comes first and its dependencies follow, while loading goes the other
    // way round. The separator is added once a dependency entry exists, even an empty one: SFX
    // gives "SFX;", whereas VO, which has no entry, gives "Chinese/VO" with nothing after it. An
    // event with no bank and an unknown event both give an empty text.
    EXPECT_EQ(SDKWwiseMgr::GetBankByEventName("Play_Click"), "UI,Common");
    EXPECT_EQ(SDKWwiseMgr::GetBankByEventName("Play_Hit", ";"), "SFX;");
    EXPECT_EQ(SDKWwiseMgr::GetBankByEventName("Play_Theme"), "Music,Common");
    EXPECT_EQ(SDKWwiseMgr::GetBankByEventName("Play_Orphan"), "");
    EXPECT_EQ(SDKWwiseMgr::GetBankByEventName("Nope"), "");

    auto* global = SDKWwiseMgr::WwiseGlobal();
    auto x = Engine::SceneObject::CreateTemplate("X");
    // nullptr stands for the global object, which has the listener already, so nothing changes.
    SDKWwiseMgr::SwitchAkAudioListener(nullptr);
    EXPECT_NE(global->GetComponent<Engine::Audio::AkAudioListener>(), nullptr);
    SDKWwiseMgr::SwitchAkAudioListener(x.get());
    EXPECT_EQ(global->GetComponent<Engine::Audio::AkAudioListener>(), nullptr);
    SDKWwiseMgr::AddComponent(x.get(), Qvn::AkWwiseComponent::AkGameObj);
    // Handing the listener on strips x of both components, even of the AkGameObj that was added
    // separately. The RemoveComponent below therefore finds nothing and returns false.
    SDKWwiseMgr::SwitchAkAudioListener(global);
    EXPECT_EQ(x->GetComponent<Engine::Audio::AkAudioListener>(), nullptr);
    EXPECT_EQ(x->GetComponent<Engine::Audio::AkGameObj>(), nullptr);
    EXPECT_FALSE(SDKWwiseMgr::RemoveComponent(x.get(), Qvn::AkWwiseComponent::AkGameObj));
    EXPECT_FALSE(SDKWwiseMgr::RemoveComponent(x.get(), static_cast<Qvn::AkWwiseComponent>(3)));

    // Fresh install: the first write stores (the cache was unread), the second only applies.
    SDKWwiseMgr::ResetForTests();
    Engine::Prefs::DeleteAll();
    SDKWwiseMgr::SetMusicVolume(100);
    EXPECT_TRUE(Engine::Prefs::HasKey("music_volume"));
    // With the key gone, a second store would bring it back. It stays away because 100 equals the
    // cached value, while the engine still gets its SetRTPCValue.
    Engine::Prefs::DeleteKey("music_volume");
    SoundEngine::ClearJournal();
    SDKWwiseMgr::SetMusicVolume(100);
    EXPECT_FALSE(Engine::Prefs::HasKey("music_volume"));
    EXPECT_EQ(Journal("SetRTPCValue"), std::vector<std::string>{"SetRTPCValue music_volume 100 on (global)"});
    SDKWwiseMgr::SetSoundVolume(250);  // not clamped
    // The reload makes the check read the stored preferences, so 250 was written and not only kept
    // in memory.
    Engine::Prefs::Reload();
    EXPECT_EQ(Engine::Prefs::GetInt("master_volume"), 250);
}

// The listener object is destroyed and released while the manager still names it: it then
// counts as missing (run under the address sanitizer, a stale pointer is an invalid read).
// Only the stop post falls back to the global object; a switch goes to the object given.
TEST_F(WwiseMgrTest, WithoutAnObjectOnlyTheStopPostGoesToTheGlobalObject) {
    Engine::Loop loop;
    Start();
    SDKWwiseMgr::StopEvent("Stop_Theme", nullptr);
    SDKWwiseMgr::SetSwitch("Surface", "Grass", nullptr);
    auto hero = Engine::SceneObject::Create("Hero");
    SDKWwiseMgr::SetSwitch("Surface", "Stone", hero.get());
    ASSERT_EQ(Journal("PostEvent").size(), 1u);
    // The space that closes the prefix ends the object name, so a longer name would not match.
    EXPECT_EQ(Journal("PostEvent")[0].rfind("PostEvent Stop_Theme on WwiseGlobalSet ", 0), 0u)
        << Journal("PostEvent")[0];
    EXPECT_EQ(Journal("SetSwitch"), (std::vector<std::string>{"SetSwitch Surface Grass on (none)",
                                                              "SetSwitch Surface Stone on Hero"}));
}

TEST_F(WwiseMgrTest, ADestroyedListenerCountsAsMissing) {
    Engine::Loop loop;
    Start();
    auto* global = SDKWwiseMgr::WwiseGlobal();
    ASSERT_NE(global, nullptr);
    auto hero = Engine::SceneObject::CreateTemplate("Hero");
    hero->SetPosition({10, 0, 0});
    {
        // The inner scope drops the test's own handle right after Destroy, so the manager cannot
        // count on the test to keep the object alive.
        auto ear = Engine::SceneObject::Create("Ear");
        ASSERT_NE(ear, nullptr);
        SDKWwiseMgr::SwitchAkAudioListener(ear.get());
        ASSERT_EQ(SDKWwiseMgr::GetMainAudioListenerGameObject(), ear.get());
        // Ear is 10 away from Hero, the full range of Play_Far, so a live listener blocks the
        // post. The same call after the destruction goes through.
        SDKWwiseMgr::PlayEvent("Play_Far", hero.get());
        EXPECT_TRUE(Journal("PostEvent").empty()) << "out of range of a live listener";
        Engine::Destroy(ear.get());
    }
    // The loop is stepped after Destroy so that the object is gone before the manager is asked for
    // it.
    loop.Step(0.02);
    loop.Step(0.02);
    EXPECT_EQ(SDKWwiseMgr::GetMainAudioListenerGameObject(), nullptr);
    // No listener: a 3D event with an object plays whatever its distance.
    SDKWwiseMgr::PlayEvent("Play_Far", hero.get());
    // One line for both Play_Far calls, as the journal was not cleared between them.
    EXPECT_EQ(Journal("PostEvent").size(), 1u);
    // The switch leaves the missing object alone and gives the listener to the global object.
    SDKWwiseMgr::SwitchAkAudioListener(nullptr);
    EXPECT_EQ(SDKWwiseMgr::GetMainAudioListenerGameObject(), global);
    EXPECT_NE(global->GetComponent<Engine::Audio::AkAudioListener>(), nullptr);

    // The global object destroyed in turn: posts without an object go out with none.
    SDKWwiseMgr::SwitchAkAudioListener(hero.get());
    Engine::Destroy(global);
    loop.Step(0.02);
    loop.Step(0.02);
    EXPECT_EQ(SDKWwiseMgr::WwiseGlobal(), nullptr);
    SoundEngine::ClearJournal();
    SDKWwiseMgr::PlayEvent("Play_Hit");
    ASSERT_EQ(Journal("PostEvent").size(), 1u);
    EXPECT_EQ(Journal("PostEvent")[0].find("WwiseGlobalSet"), std::string::npos);
    // Without a global object there is nothing to fall back to: the main listener becomes null and
    // does not stay on Hero.
    SDKWwiseMgr::SwitchAkAudioListener(nullptr);
    EXPECT_EQ(SDKWwiseMgr::GetMainAudioListenerGameObject(), nullptr);
}

// A bank's dependencies are loaded, counted and joined in the order the table stores them.
TEST_F(WwiseMgrTest, DependenciesFollowTheStoredOrder) {
    WriteBank("Init", {});
    WriteBank("Battle", {"Play_Boom"});
    WriteBank("Zeta", {});
    WriteBank("Common", {});
    // Zeta before Common is not alphabetical, so a sorted set would come out as Common, Zeta and
    // fail the checks below.
    WriteTables({{"Play_Boom", {"Battle", -1.0f}}}, {}, {{"Battle", {"Zeta", "Common"}}});
    SDKWwiseMgr::Init(true);
    SoundEngine::ClearJournal();
    SDKWwiseMgr::PlayEvent("Play_Boom");
    std::vector<std::string> loads;
    // The prefix with its space is 19 characters long, so the search for the next space starts at
    // the bank name and cuts off the size and result behind it. This needs bank names without
    // spaces.
    for (const auto& line : Journal("LoadBankMemoryView "))
        loads.push_back(line.substr(0, line.find(' ', 19)));
    EXPECT_EQ(loads, (std::vector<std::string>{"LoadBankMemoryView Zeta", "LoadBankMemoryView Common",
                                               "LoadBankMemoryView Battle"}));
    EXPECT_EQ(LogCount("All Load Bnk=Zeta,Common,Battle"), 1);
    EXPECT_EQ(SDKWwiseMgr::GetBankByEventName("Play_Boom"), "Battle,Zeta,Common");
}

TEST_F(WwiseMgrTest, DeploymentAddsAndRemovesComponentsByTypeName) {
    auto x = Engine::SceneObject::CreateTemplate("X");
    EXPECT_EQ(Qvn::WwiseDeployment::AddComponent(x.get(), "AkNothing"), nullptr);
    // The failed add logs only when the third argument is true, so the count goes from 0 here to 1
    // after the next call.
    EXPECT_EQ(LogCount("Wwise-AddComponent"), 0);
    EXPECT_EQ(Qvn::WwiseDeployment::AddComponent(x.get(), "AkNothing", true), nullptr);
    EXPECT_EQ(LogCount("Wwise-AddComponent"), 1);
    auto* added = Qvn::WwiseDeployment::AddComponent(x.get(), "AkGameObj");
    ASSERT_NE(added, nullptr);
    // A second add is no failure: it returns the component that is already there and, with the
    // flag set, leaves one message.
    EXPECT_EQ(Qvn::WwiseDeployment::AddComponent(x.get(), "AkGameObj", true), added);
    EXPECT_EQ(LogCount("已增加指定组件无需再次增加:AkGameObj"), 1);
    EXPECT_EQ(Qvn::WwiseDeployment::AddComponent(nullptr, "AkGameObj"), nullptr);
    EXPECT_TRUE(Qvn::WwiseDeployment::RemoveComponent(x.get(), "AkGameObj"));
    EXPECT_EQ(x->GetComponent<Engine::Audio::AkGameObj>(), nullptr);
    // A second removal does count as failed: it returns false, and the flag makes it leave its
    // message.
    EXPECT_FALSE(Qvn::WwiseDeployment::RemoveComponent(x.get(), "AkGameObj", true));
    EXPECT_EQ(LogCount("已删除指定组件无需再次删除:AkGameObj"), 1);
    EXPECT_FALSE(Qvn::WwiseDeployment::RemoveComponent(x.get(), "AkNothing"));
}

// Tables written by the independent python writer of the object-graph format, shaped as the
// managed formatter writes them.
TEST_F(WwiseMgrTest, ReadsTablesWrittenByAnIndependentWriter) {
    const std::string python = QvnTest::PythonPath();
    if (python.empty()) GTEST_SKIP() << "no python3";
    QvnTest::ChildProcess child;
    // The writer runs as a child process and must have ended with exit code 0 before its files are
    // read.
    ASSERT_TRUE(child.Start({python, (QvnTest::SourceDir() / "tests/fixtures/nrbf/nrbf_peer.py").string(),
                             "write", (m_Dir / "nrbf").string()}));
    ASSERT_EQ(child.Wait(std::chrono::seconds(60)), 0);
    // Puts a written file under the name by which the manager looks for a table, so these files
    // take the place of WriteTables.
    auto copy = [&](const char* from, const char* to) {
        const auto bytes = QvnTest::ReadFile(m_Dir / "nrbf" / from);
        WriteContent(std::string(kPlatformDir) + "/" + to, std::vector<uint8_t>(bytes.begin(), bytes.end()));
    };
    copy("record_dict.bin", "soundBankEvents.bytes");
    copy("string_dict.bin", "multilingualSoundBankDics.bytes");
    copy("set_dict.bin", "dependenceBank.bytes");
    // Init is the one bank file written here. The checks below read names and table values and
    // post nothing, so Battle needs no file.
    WriteBank("Init", {});
    SDKWwiseMgr::Init(false);
    ASSERT_TRUE(SDKWwiseMgr::HeartBeatRunning());
    const auto& events = SDKWwiseMgr::SoundBankEvents();
    ASSERT_TRUE(events.contains("Play_Boom"));
    EXPECT_EQ(events.at("Play_Boom").bankName, "Battle");
    EXPECT_EQ(events.at("Play_Boom").maxAttenuation, 100.0f);
    EXPECT_EQ(events.at("Play_Click").maxAttenuation, 30.5f);
    // The writer stores Battle's set as Init, Common.
    EXPECT_EQ(SDKWwiseMgr::GetBankByEventName("Play_Boom"), "Battle,Init,Common");
    // An empty set must survive as an entry of its own: at() would throw if the key had been
    // dropped.
    EXPECT_EQ(SDKWwiseMgr::BankDependencies().at("Empty"), Qvn::Wwise::BankNameSet{});
    // "Init" is a localized bank of that table: without the current language's entry it
    // falls back to English.
    EXPECT_EQ(SDKWwiseMgr::TryGetMultilingualBankName("Init"), "English(US)/Init");
    SDKWwiseMgr::SetCurrentLanguage("cn");
    EXPECT_EQ(SDKWwiseMgr::TryGetMultilingualBankName("Init"), "cn/Init");
}
