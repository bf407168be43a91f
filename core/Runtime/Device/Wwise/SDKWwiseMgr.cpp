/*
 * Plays sound events by name and keeps their banks in memory just as long as they are needed. Init
 * reads the event, language and dependency tables, sets up the global object and starts the
 * heartbeat. PlayEvent looks up the event's bank, loads it with its dependencies, counts them as
 * used and posts the event; the end-of-event callback counts them down. A bank whose count runs
 * out gets a waiting time, which TimerCallback lowers at each beat before unloading the bank. The
 * functions share one State object, so Init has to come before the posts.
 */
#include "core/Runtime/Device/Wwise/SDKWwiseMgr.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/Runtime/Collection/ObjectPool.hpp"
#include "common/Runtime/Debug/D.hpp"
#include "core/Runtime/TextAssetEx/TextAssetSource.hpp"
#include "core/Runtime/Utils/RegexUtil.hpp"
#include "engine/Application.hpp"
#include "engine/File/AtomicFile.hpp"
#include "engine/File/PathSafety.hpp"
#include "engine/Log.hpp"
#include "engine/MainThread.hpp"
#include "engine/Prefs.hpp"
#include "engine/SceneObject.hpp"
#include "engine/SystemInfo.hpp"
#include "resources/Runtime/Asset/ResourceMgr.hpp"
#include "resources/Runtime/Bundle/BundleManager.hpp"
#include "resources/Runtime/Settings/SettingsAssetTypes.hpp"

namespace SDK::Wwise {

// Builds a WwiseSettings from the fields of a settings asset of that name. InitPath later takes
// its audioRootPath as the root of the table and bank paths.
void WwiseSettings::RegisterAssetType() {
    using Qvn::Settings::SettingsAssetTypes;
    SettingsAssetTypes::Register("WwiseSettings", [](const nlohmann::json& fields) {
        auto settings = std::make_shared<WwiseSettings>();
        SettingsAssetTypes::Read(fields, "audioRootPath", settings->audioRootPath);
        return settings;
    });
}

}  // namespace SDK::Wwise

namespace Qvn {

namespace {

using Engine::SceneObject;
using Engine::Audio::SoundEngine;

// Trace lines; present only while logging is on.
class WwiseLogger {
public:
    void Log(std::string_view msg) const { Engine::Log::Info("[Wwise] " + std::string(msg)); }
    void Error(std::string_view msg) const { Engine::Log::Error("[Wwise] " + std::string(msg)); }
};

// The banks a post holds, in the order they were added, each once.
using BankSet = std::vector<std::string>;

// What one post has to remember until it ends: whom to call back, the names to report, and the
// banks it counted up. Cookies are pooled, so PlayEvent sets the fields it relies on again at each
// post and EndPost drops the callback and the bank set.
struct EventCookie {
    CustomizeEventCallback cb;
    std::string eventName;
    std::string bankName;
    std::string info;
    std::shared_ptr<BankSet> banks;
    // True when the set came from bankSetPool, so that EndPost empties it and gives it back.
    bool pooledBanks = false;
    // The flags the caller asked for. The post itself also carries AK_EndOfEvent, so the callback
    // needs these to tell what to pass on.
    uint32_t askedFlags = 0;
};

struct State {
    State() = default;
    // Weak: a destroyed object reads as missing, never as freed memory.
    Engine::Ref<SceneObject> wwiseGlobal;
    // The owning reference to the object loaded by Init; wwiseGlobal alone would not keep it
    // alive.
    std::shared_ptr<SceneObject> wwiseGlobalOwner;
    // The object whose position WithinTheScope measures distances from. It may be empty, and then
    // no event is dropped for distance.
    Engine::Ref<SceneObject> mainListener;
    std::string rootPath, pathWithPlatform, initBankPath;
    TimerManager::Handle heartBeat;
    // Banks waiting to be freed, with the time each has left. A bank stands here at most once;
    // being counted up or pinned takes it out again.
    std::vector<std::pair<std::string, double>> bankTimer;
    // Pinned banks. ChangeReferenceCount passes over them, so the end of a post never starts their
    // waiting time.
    std::set<std::string> dontFree;
    // How many posts hold each bank. The counts kept here are 1 or more: an entry is erased when
    // its count would fall to 0.
    std::map<std::string, int> referenceCount;
    int musicVolume = SDKWwiseMgr::InvalidVolume;
    int soundVolume = SDKWwiseMgr::InvalidVolume;
    std::vector<std::string> blackList{"OPPO OPPO R9s", "OnePlus ONEPLUS A3010"};
    // Names taken as loaded in the engine, which stops a second load. Loads from content and loads
    // by plain name share this list.
    std::set<std::string> loadBankList;
    // Bank memory by the name it was loaded under. An entry can outlast the bank's place in
    // loadBankList when the engine refuses the unload, because the memory must stay while the
    // engine may still read it.
    std::map<std::string, std::shared_ptr<Wwise::MemoryBankInfo>> bankCache;
    // The Init bank's memory lives as long as the process.
    std::vector<std::shared_ptr<Wwise::MemoryBankInfo>> uncachedBanks;
    SDKWwiseMgr::EventTable events;
    SDKWwiseMgr::MultilingualTable multilingual;
    // The plain bank names that have language versions: the values of the table above, kept as a
    // set so that TryGetMultilingualBankName can look a bank up without its language.
    std::set<std::string> multilingualValues;
    SDKWwiseMgr::DependencyTable dependencies;
    std::unique_ptr<WwiseLogger> logger;
    std::unique_ptr<Utility::ObjectPool<EventCookie>> cookiePool;
    Utility::ObjectPool<BankSet> bankSetPool;
    // Posts in flight. The engine carries a slot number with its generation, not the
    // cookie's address: a late callback of an ended post finds nothing, even when the slot
    // or the cookie was reused.
    struct Slot {
        std::shared_ptr<EventCookie> cookie;
        uint32_t generation = 0;
    };
    std::vector<Slot> slots;
    // Indexes of ended slots, reused before the vector grows. The slots themselves stay, since
    // their generations must outlive the posts.
    std::vector<uint32_t> freeSlots;
    int inFlight = 0;
    SDKWwiseMgr::ContentServices services;
};

// Created at first use, so it does not depend on the order in which static objects are set up.
State& S() {
    static State state;
    return state;
}

// Null while logging is off. Callers test it before they build a message, so the formatting costs
// nothing then.
WwiseLogger* Logger() { return S().logger.get(); }

// Puts the separator between items, not after the last: A and B with "," give "A,B", and an empty
// list gives an empty string.
std::string Join(const auto& items, std::string_view sep) {
    std::string out;
    bool first = true;
    for (const auto& item : items) {
        if (!first) out += sep;
        first = false;
        out += item;
    }
    return out;
}

// For log lines: the counts BankA = 2 and BankB = 1 read "[BankA, 2],[BankB, 1]".
std::string JoinPairs(const auto& items) {
    std::string out;
    bool first = true;
    for (const auto& [k, v] : items) {
        if (!first) out += ",";
        first = false;
        out += fmt::format("[{}, {}]", k, v);
    }
    return out;
}

SDKWwiseMgr::ContentServices DefaultServices() {
    using ResourceManagement::BundleManager;
    SDKWwiseMgr::ContentServices s;
    s.bundleName = [](const std::string& path) {
        auto name = BundleManager::GetBundleName(path);
        return name ? name->bundleName : std::string();
    };
    s.bundleHash = [](const std::string& bundle) { return BundleManager::GetBundleHash(bundle); };
    s.inPackOrCached = [](const std::string& bundle, const std::string& hash) {
        return BundleManager::IsBundleInPackOrCached(bundle, hash);
    };
    s.assetExists = [](const std::string& path) { return ResourceMgr::Exists(path, false); };
    s.loadSceneObject = [](const std::string& path) { return ResourceMgr::LoadSceneObject(path); };
    return s;
}

// A missing bundleName marks services that were never set. Testing that one function is enough,
// because SetContentServices fills every gap and DefaultServices sets them all.
SDKWwiseMgr::ContentServices& Services() {
    auto& s = S().services;
    if (!s.bundleName) s = DefaultServices();
    return s;
}

// Adds a slash only where one is missing: "Audio" and "Audio/" both give "Audio/Init.bytes". An
// empty first part gives the second part alone, so a missing root path does not turn into a
// leading slash.
std::string JoinPath(const std::string& a, std::string_view b) {
    if (a.empty()) return std::string(b);
    if (a.back() == '/' || a.back() == '\\') return a + std::string(b);
    return a + "/" + std::string(b);
}

std::string Slashes(std::string s) {
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

// The folder name under the audio root that holds this platform's banks and tables. A platform not
// listed here reads the Android folder.
std::string GetPlatform() {
    switch (Engine::SystemInfo::Platform()) {
        case 0:
        case 1:
            return "Mac";
        case 2:
        case 7:
            return "Windows";
        case 8:
            return "iOS";
        default:
            return "Android";
    }
}

// Names of a list: split on `pattern` (a case-insensitive expression) when the list holds
// it as plain text; empty names dropped. A pattern that fails gives no names.
std::vector<std::string> SplitNames(const std::string& list, const std::string& pattern) {
    std::vector<std::string> names;
    if (pattern.empty() || list.find(pattern) == std::string::npos) {
        if (!list.empty()) names.push_back(list);
        return names;
    }
    // Each match becomes one control character, so the loop below can split on a single char
    // whatever length the pattern matched. With the pattern ",", the list "A,,B" gives A and B:
    // the empty name between the commas is dropped.
    constexpr char kMark = '\x1f';
    RegexUtil::Error error;
    auto marked = RegexUtil::Replace(list, "(?i)" + pattern, std::string(1, kMark), &error);
    if (!marked) {
        if (auto* log = Logger()) log->Error("bank list pattern failed: " + error.message);
        return names;
    }
    size_t start = 0;
    // Runs one step past the end, so the last name is closed in the same way as the others.
    for (size_t i = 0; i <= marked->size(); ++i) {
        if (i == marked->size() || (*marked)[i] == kMark) {
            if (i > start) names.push_back(marked->substr(start, i - start));
            start = i + 1;
        }
    }
    return names;
}

void AddUnique(BankSet& set, const std::string& bank) {
    if (std::find(set.begin(), set.end(), bank) == set.end()) set.push_back(bank);
}

void RemoveTimer(const std::string& bank) {
    auto& timers = S().bankTimer;
    auto it = std::find_if(timers.begin(), timers.end(), [&](const auto& t) { return t.first == bank; });
    if (it != timers.end()) timers.erase(it);
}

// Starts the full wait for a bank, or starts it over if the bank is already waiting. Nothing is
// unloaded here; TimerCallback does that when the time has run out.
void SetTimeForFreeMemory(const std::string& bank) {
    auto& timers = S().bankTimer;
    auto it = std::find_if(timers.begin(), timers.end(), [&](const auto& t) { return t.first == bank; });
    if (it != timers.end()) {
        it->second = SDKWwiseMgr::MaxLongHeartBeatInterval;
    } else {
        timers.emplace_back(bank, SDKWwiseMgr::MaxLongHeartBeatInterval);
    }
}

// Counts one post's hold on a bank up or down. Two posts of one bank give 1, then 2; the first end
// brings it back to 1, and the second erases the entry and starts the wait. Counting down a bank
// with no entry changes nothing, so a count dropped by LoadBankByManual does no harm when its post
// ends later.
void ChangeReferenceCount(const std::string& bank, bool add) {
    auto& s = S();
    auto* log = Logger();
    if (log) log->Log("ChangeReferenceCount-bankName:" + bank);
    if (s.dontFree.contains(bank)) return;
    if (log) log->Log("ChangeReferenceCount-bankName-CanReferenceCount:" + bank);
    auto it = s.referenceCount.find(bank);
    if (add) {
        int before = it == s.referenceCount.end() ? 0 : it->second;
        s.referenceCount[bank] = before + 1;
        // A bank in use again must leave the waiting list, as TimerCallback frees by time alone
        // and does not look at the counts.
        RemoveTimer(bank);
        if (log)
            log->Log(fmt::format("ChangeReferenceCount-bankName-CanReferenceCount+1:{},{}->{}", bank, before,
                                 before + 1));
    } else if (it != s.referenceCount.end()) {
        int after = it->second - 1;
        if (log)
            log->Log(fmt::format("ChangeReferenceCount-bankName-CanReferenceCount-1:{},{}->{}", bank,
                                 it->second, after));
        if (after < 1) {
            s.referenceCount.erase(it);
            if (log)
                log->Log("ChangeReferenceCount-bankName-CanReferenceCount-FreeMemory-by-immediately:" + bank);
            SetTimeForFreeMemory(bank);
        } else {
            it->second = after;
        }
    }
    if (log) {
        log->Log(fmt::format("_bankTimerReferenceCount:{}|All Value:{}", s.referenceCount.size(),
                             JoinPairs(s.referenceCount)));
    }
}

void ChangeReferenceCountAllBank(const BankSet& banks, bool add) {
    for (const auto& b : banks) ChangeReferenceCount(b, add);
}

void CommonLoadBank(const std::string& bank) { SDKWwiseMgr::AkLoadBankFromBundle(bank); }

// Pins a bank or releases the pin. TimerCallback does not consult the pins, so pinning has to take
// the bank off the waiting list. Releasing does not unload at once but starts the full wait.
void AddOrRemoveBank(const std::string& name, bool add) {
    auto& s = S();
    if (add) {
        s.dontFree.insert(name);
        RemoveTimer(name);
    } else {
        s.dontFree.erase(name);
        if (auto* log = Logger()) log->Log("AddOrRemoveBank-Remove-FreeMemory:" + name);
        SetTimeForFreeMemory(name);
    }
    if (auto* log = Logger()) {
        log->Log(fmt::format("AddOrRemoveBank:{}|item:{}|addOrRemove:{}", s.dontFree.size(), name,
                             add ? "True" : "False"));
    }
}

// The end of a post: caller's callback, banks counted down, set and cookie given back.
void EndPost(const std::shared_ptr<EventCookie>& cookie) {
    auto& s = S();
    // Has to come first: the set is emptied and given back just below, and these names are what
    // gets counted down.
    ChangeReferenceCountAllBank(*cookie->banks, false);
    if (cookie->pooledBanks) {
        cookie->banks->clear();
        s.bankSetPool.Release(std::move(cookie->banks));
    }
    cookie->banks.reset();
    // Drops whatever the callback captured now, rather than when the pooled cookie is next used.
    cookie->cb = nullptr;
    if (s.cookiePool) s.cookiePool->Release(cookie);
}

static_assert(sizeof(void*) == 8, "a cookie handle carries a slot and its generation");

// Stores the cookie in a free slot, or a new one, and returns the handle the engine carries. The
// generation sits in the upper 32 bits and the index plus 1 in the lower: index 0 in generation 2
// gives 0x0000000200000001.
void* TakeSlot(std::shared_ptr<EventCookie> cookie) {
    auto& s = S();
    uint32_t index;
    if (s.freeSlots.empty()) {
        index = static_cast<uint32_t>(s.slots.size());
        s.slots.emplace_back();
    } else {
        index = s.freeSlots.back();
        s.freeSlots.pop_back();
    }
    auto& slot = s.slots[index];
    slot.cookie = std::move(cookie);
    ++s.inFlight;
    // Slot numbers start at 1 so that no cookie is null.
    return reinterpret_cast<void*>((uint64_t{slot.generation} << 32) | (uint64_t{index} + 1));
}

// Turns a handle back into its cookie, or gives null when the post has ended. The pointer leads
// into the slots vector, so it holds only until another post makes that vector grow.
std::shared_ptr<EventCookie>* FindSlot(void* handle) {
    auto& s = S();
    const auto bits = reinterpret_cast<uint64_t>(handle);
    const auto index = static_cast<uint32_t>(bits & 0xFFFFFFFFu);
    if (index == 0 || index > s.slots.size()) return nullptr;
    auto& slot = s.slots[index - 1];
    if (!slot.cookie || slot.generation != static_cast<uint32_t>(bits >> 32)) return nullptr;
    return &slot.cookie;
}

// Ends the use of a slot and hands its cookie to the caller. The handle is not checked here, so it
// must come from TakeSlot or have passed FindSlot, and be freed once.
std::shared_ptr<EventCookie> FreeSlot(void* handle) {
    auto& s = S();
    const auto index = static_cast<uint32_t>(reinterpret_cast<uint64_t>(handle) & 0xFFFFFFFFu) - 1;
    auto& slot = s.slots[index];
    auto cookie = std::move(slot.cookie);
    slot.cookie = nullptr;
    // Makes old handles fail in FindSlot: one made in generation 2 no longer matches once the slot
    // is at 3, even after a new post has taken it.
    ++slot.generation;
    s.freeSlots.push_back(index);
    --s.inFlight;
    return cookie;
}

// Called by the engine for each event of a post. The local shared pointer keeps the cookie alive
// through the caller's callback, which may itself start posts and move the slots.
void OnPostEventCallback(void* handle, Engine::Audio::AkCallbackType type,
                         const Engine::Audio::AkCallbackInfo& info) {
    auto* found = FindSlot(handle);
    if (found == nullptr) return;
    const bool end = (type & Engine::Audio::AK_EndOfEvent) != 0;
    // A post ends with its end of event; any earlier callback it asked for only reaches the
    // caller, so markers no longer free banks while the sound plays.
    std::shared_ptr<EventCookie> cookie = end ? FreeSlot(handle) : *found;
    // The end of event is always requested for the bookkeeping here, so the caller hears of it
    // only when its own flags include it.
    if (cookie->cb && (cookie->askedFlags & type) != 0) {
        cookie->cb(static_cast<CustomizeAkCallbackType>(type), cookie->eventName, cookie->bankName, info);
    }
    // Comes after the callback on purpose. If the callback plays the same bank again, its count
    // goes 1, 2, 1 and the bank never enters the waiting list. The cookie is not back in the pool
    // yet either, so the new post cannot overwrite it.
    if (end) EndPost(cookie);
}

// Whether the object is near enough to the listener to be heard. A negative limit means no limit.
// The test is strict: with a limit of 50, a distance of 49.9 plays and exactly 50 does not. With
// no object or no listener there is nothing to measure, and the answer is true.
bool WithinTheScope(float maxAtt, SceneObject* gameObject) {
    if (maxAtt < 0) return true;
    auto* listener = S().mainListener.Get();
    auto* log = Logger();
    if (gameObject && listener) {
        float distance = Engine::Vector3::Distance(gameObject->Position(), listener->Position());
        bool result = distance < maxAtt;
        if (log) {
            log->Log(fmt::format("WithinTheScope.maxAttenuationCurrentEvent:{}", maxAtt));
            log->Log(
                fmt::format("WithinTheScope.distance:{},WithinTheScope.maxAttenuationCurrentEvent > "
                            "distance:BOOL:{}",
                            distance, result ? "True" : "False"));
        }
        return result;
    }
    if (log) {
        log->Log(fmt::format("WithinTheScope.gameObject:{},audioListenerGameObject:{}",
                             gameObject ? gameObject->Name() : "null", listener ? listener->Name() : "null"));
    }
    return true;
}

template <class T>
T* FindComponent(SceneObject* o) {
    return o ? o->GetComponent<T>() : nullptr;
}

bool Alive(SceneObject* o) { return o != nullptr && !o->Destroyed(); }

// Reads the three tables from the platform folder, so InitPath must have run. A table that gives
// no value becomes an empty one.
void LoadTables() {
    auto& s = S();
    auto* log = Logger();
    const std::string eventsPath = s.pathWithPlatform + "/" +
                                   std::string(SDKWwiseMgr::SoundBankEventsTableName) +
                                   std::string(SDKWwiseMgr::ExtensionNameAddBytes);
    if (log) log->Log("Read sound bank events: " + eventsPath);
    // A null record reads as a missing event rather than failing every later post.
    auto events =
        DataFormatter::Deserialize<std::unordered_map<std::string, std::shared_ptr<EventInfo>>>(eventsPath);
    // Cleared only once the new table has been read, so a read that throws leaves the old events
    // in place.
    s.events.clear();
    if (events) {
        for (auto& [name, info] : *events)
            if (info) s.events.emplace(name, *info);
    }

    const std::string multiPath = s.pathWithPlatform + "/" +
                                  std::string(SDKWwiseMgr::MultilingualSoundBankTableName) +
                                  std::string(SDKWwiseMgr::ExtensionNameAddBytes);
    if (log) log->Log("Read multilingual sound banks: " + multiPath);
    auto multi = DataFormatter::Deserialize<SDKWwiseMgr::MultilingualTable>(multiPath);
    s.multilingual = multi ? std::move(*multi) : SDKWwiseMgr::MultilingualTable{};
    s.multilingualValues.clear();
    for (const auto& [key, bank] : s.multilingual) s.multilingualValues.insert(bank);

    const std::string depPath = s.pathWithPlatform + "/" +
                                std::string(SDKWwiseMgr::BankDependenciesTableName) +
                                std::string(SDKWwiseMgr::ExtensionNameAddBytes);
    if (log) log->Log("Read sound bank dependencies: " + depPath);
    auto deps = DataFormatter::Deserialize<SDKWwiseMgr::DependencyTable>(depPath);
    s.dependencies = deps ? std::move(*deps) : SDKWwiseMgr::DependencyTable{};
}

}  // namespace

// Replaces the content lookups. A function left empty gets its default, so a caller can replace
// just one of them.
void SDKWwiseMgr::SetContentServices(ContentServices services) {
    auto defaults = DefaultServices();
    if (!services.bundleName) services.bundleName = defaults.bundleName;
    if (!services.bundleHash) services.bundleHash = defaults.bundleHash;
    if (!services.inPackOrCached) services.inPackOrCached = defaults.inPackOrCached;
    if (!services.assetExists) services.assetExists = defaults.assetExists;
    if (!services.loadSceneObject) services.loadSceneObject = defaults.loadSceneObject;
    S().services = std::move(services);
}

// ---- start ----

void SDKWwiseMgr::Init(bool debugMode) {
    QVN_ASSERT_MAIN_THREAD();
    auto& s = S();
    const auto model = Engine::SystemInfo::Get().deviceModel;
    // On a listed device model Init stops here: no tables, no global object, no heartbeat.
    if (std::find(s.blackList.begin(), s.blackList.end(), model) != s.blackList.end()) return;

    if (debugMode && !s.logger) s.logger = std::make_unique<WwiseLogger>();
    if (!debugMode) s.logger.reset();
    if (auto* log = Logger())
        log->Log(std::string("SDKWwise Init:debugMode: ") + (debugMode ? "True" : "False"));

    // Must come before the tables are read, because their paths are built from pathWithPlatform.
    InitPath();
    try {
        InitXmlData();
    } catch (const std::exception& e) {
        // Downloaded tables: a broken one stops the start here, as a failed read would.
        D::Error("[Wwise] Init failed reading the sound tables: " + std::string(e.what()));
        return;
    }

    // The global object.
    if (!s.wwiseGlobal) {
        const std::string path = Slashes(JoinPath(s.rootPath, WwiseGlobalPrefabName));
        if (Services().assetExists(path)) {
            s.wwiseGlobalOwner = Services().loadSceneObject(path);
            s.wwiseGlobal = s.wwiseGlobalOwner.get();
        }
        if (auto* log = Logger()) log->Log("WwiseABPath:" + path);
        if (auto* g = s.wwiseGlobal.Get()) {
            std::string name = g->Name();
            // An instance named "WwiseGlobal(Clone)" becomes "WwiseGlobalSet". Each replacement
            // shortens the name, so the loop ends.
            for (auto at = name.find("(Clone)"); at != std::string::npos; at = name.find("(Clone)")) {
                name.replace(at, 7, "Set");
            }
            g->SetName(name);
            g->SetLocalPosition({0, 0, 0});
            AddWwiseGlobalListener();
            Engine::DontDestroyOnLoad(g);
            if (auto* log = Logger()) log->Log("WwiseGlobal != null-----000");
        }
        // Loaded without the cache and without an entry in loadBankList, so neither ClearBanks nor
        // the heartbeat comes across this bank.
        DoLoadBankFromBundle(std::string(InitBankNameWithoutExtension), false);
        if (auto* log = Logger())
            log->Log("Get-InitWwiseGlobal-----" + (s.wwiseGlobal ? s.wwiseGlobal->Name() : "null"));
    }

    s.mainListener = s.wwiseGlobal;

    // The engine is given the stored volumes at the start; otherwise they would reach it only at
    // the next change.
    SoundEngine::SetRTPCValue(MusicVolumePrefKey, static_cast<float>(GetMusicVolume()));
    SoundEngine::SetRTPCValue(SoundVolumePrefKey, static_cast<float>(GetSoundVolume()));

    if (auto* log = Logger()) log->Log("WwiseHeartBeat-Init:");
    // A later Init restarts the timer it already has. A second one would lower the waiting times
    // twice per beat and free banks too early.
    if (s.heartBeat) {
        s.heartBeat->Restart();
    } else {
        s.heartBeat =
            TimerManager::Tick(9223372036854775808.0, static_cast<float>(HeartBeatInterval), &TimerCallback);
    }
}

bool SDKWwiseMgr::EnableLog() { return S().logger != nullptr; }

// ---- posts ----

void SDKWwiseMgr::PlayEvent(const std::string& eventName, SceneObject* gameObject, CustomizeEventCallback cb,
                            uint32_t flags, bool mustPlay, const std::string&, const std::string&) {
    QVN_ASSERT_MAIN_THREAD();
    auto& s = S();
    auto* log = Logger();
    if (eventName.empty()) {
        if (log) log->Error("PlayEvent-ERROR-1-传入的音效事件不合法直接返回，不走下一步[IsNullOrEmpty]");
        return;
    }
    // Tests the plain prefix, so any event whose name begins with "Stop" is refused here and
    // belongs in StopEvent. The error is written even while logging is off.
    if (eventName.starts_with("Stop")) {
        Engine::Log::Error(
            "检测到疑是" + eventName +
            " 为StopEvent事件通过PlayeEvent接口来转发调用,请酌情修改成直接调用StopEvent这个接口");
        return;
    }
    std::string bank;
    float maxAtt = -1.0f;
    // An event missing from the table is still posted: it keeps the -1 that means no distance
    // limit, and an empty bank name, which loads nothing.
    if (auto it = s.events.find(eventName); it != s.events.end()) {
        bank = it->second.bankName;
        maxAtt = it->second.maxAttenuation;
    } else if (log) {
        log->Error("Wwise-loading-bank_is_null-------------------------:" + eventName);
    }
    if (log) log->Log(fmt::format("maxAttenuation->:{},maxAttenuation:{}", eventName, maxAtt));
    if (!WithinTheScope(maxAtt, gameObject)) return;
    // A limit of -1 marks a sound without a place; the small tolerance allows for float rounding.
    // Any other limit makes the sound 3D, and a 3D sound needs an object of its own instead of
    // falling back to the global one.
    const bool is3D = std::fabs(maxAtt + 1.0f) > 0.001f;
    if (is3D && gameObject == nullptr) return;
    // mustPlay passes over the volume test alone; the distance test above has already been
    // applied.
    if (mustPlay) {
        if (log) log->Log("MustPlay--------------------");
    } else if (GetSoundVolume() <= MinVolumeNotPlay) {
        return;
    }
    // From here on the language version of the name is used, since the dependency table, the bank
    // cache and the counts are all looked up by it.
    const std::string bankPrime = TryGetMultilingualBankName(bank);
    if (log)
        log->Log("CheckMultilingual_bank_is_null_or_no-------------------------:" + bankPrime +
                 ",eventName:" + eventName);

    // Points into the dependency table, which stays unchanged while the banks are loaded, so it
    // can be used again below to collect the names. It stays null for the Music bank and for banks
    // without an entry.
    const Wwise::BankNameSet* deps = nullptr;
    if (bankPrime != Music) {
        if (bankPrime.empty()) {
            if (log) log->Log("加载的LoadDependenceBank-IsNullOrEmpty");
        } else if (auto it = s.dependencies.find(bankPrime); it != s.dependencies.end()) {
            deps = &it->second;
            for (const auto& d : *deps) {
                if (log) log->Log("LoadDependenceBank-add-other:有包的依赖关系，要加载其它的包:" + d);
                CommonLoadBank(d);
            }
        }
    }
    // The bank itself is loaded last, after the banks it depends on.
    CommonLoadBank(bankPrime);

    auto banks = s.bankSetPool.Get();
    if (deps)
        for (const auto& d : *deps) AddUnique(*banks, d);
    // A bank that also appears among its own dependencies is held once, so it is counted up once
    // and down once.
    AddUnique(*banks, bankPrime);

    SceneObject* target = gameObject ? gameObject : s.wwiseGlobal.Get();
    if (log) {
        log->Log(fmt::format("Play_eventName:{}|LoadBank_Count:{}| All Load Bnk={}", eventName, banks->size(),
                             Join(*banks, ",")));
        log->Log(fmt::format("Play_eventName:{},gameObject:{},------------is3DSound:{}", eventName,
                             target ? target->Name() : "null", is3D ? "True" : "False"));
    }
    // Counted before the post, so that the callback that counts down always finds the count
    // already taken.
    ChangeReferenceCountAllBank(*banks, true);

    if (!s.cookiePool) s.cookiePool = std::make_unique<Utility::ObjectPool<EventCookie>>();
    auto cookie = s.cookiePool->Get();
    cookie->cb = std::move(cb);
    cookie->eventName = eventName;
    cookie->bankName = bankPrime;
    cookie->banks = std::move(banks);
    // The set came from the pool above, so EndPost has to return it.
    cookie->pooledBanks = true;
    cookie->askedFlags = flags;
    void* handle = TakeSlot(cookie);
    // The end of event is added to the caller's flags because the slot, the cookie and the bank
    // counts are released on it.
    const auto id = SoundEngine::PostEvent(eventName, target, flags | Engine::Audio::AK_EndOfEvent,
                                           &OnPostEventCallback, handle);
    if (id == 0) {
        // Refused: no callback will come, so the post ends here.
        if (log) log->Error("PlayEvent refused by the sound engine:" + eventName);
        EndPost(FreeSlot(handle));
    }
}

// Posts the event with no callback, and neither loads nor counts banks. Without an object it goes
// to the global one, the same target PlayEvent falls back to.
void SDKWwiseMgr::StopEvent(const std::string& eventName, SceneObject* gameObject) {
    SoundEngine::PostEvent(eventName, gameObject ? gameObject : S().wwiseGlobal.Get());
}

void SDKWwiseMgr::StopAll() { SoundEngine::StopAll(); }
void SDKWwiseMgr::StopAll(SceneObject* gameObject) { SoundEngine::StopAll(gameObject); }

// ---- engine settings ----

void SDKWwiseMgr::SetState(const std::string& stateGroup, const std::string& state) {
    SoundEngine::SetState(stateGroup, state);
}
void SDKWwiseMgr::SetSwitch(const std::string& switchGroup, const std::string& switchState,
                            SceneObject* gameObject) {
    SoundEngine::SetSwitch(switchGroup, switchState, gameObject);
}
void SDKWwiseMgr::SetRTPCValue(const std::string& name, float value) {
    SoundEngine::SetRTPCValue(name, value);
}
void SDKWwiseMgr::SetRTPCValue(const std::string& name, float value, SceneObject* gameObject) {
    SoundEngine::SetRTPCValue(name, value, gameObject);
}
void SDKWwiseMgr::RegisterGameObj(SceneObject* gameObject, const std::string& name) {
    SoundEngine::RegisterGameObj(gameObject, name);
}
void SDKWwiseMgr::UnregisterGameObj(SceneObject* gameObject) { SoundEngine::UnregisterGameObj(gameObject); }
void SDKWwiseMgr::SetObjectPosition(SceneObject* gameObject, const SceneObject& transform) {
    auto p = transform.Position();
    SoundEngine::SetObjectPosition(gameObject, p.x, p.y, p.z);
}
void SDKWwiseMgr::Suspend(bool renderAnyway) { SoundEngine::Suspend(renderAnyway); }
void SDKWwiseMgr::WakeupFromSuspend() { SoundEngine::WakeupFromSuspend(); }
void SDKWwiseMgr::SetCurrentLanguage(const std::string& language) {
    SoundEngine::SetCurrentLanguage(language);
}
void SDKWwiseMgr::SetBasePath(const std::string& newPath) { SoundEngine::SetBasePath(newPath); }
void SDKWwiseMgr::AddBasePath(const std::string& newPath) { SoundEngine::AddBasePath(newPath); }

// ---- volumes ----

namespace {

// Reads the stored value once and then answers from the cache; InvalidVolume marks a cache not
// filled yet.
int ReadVolume(int& cache, std::string_view key) {
    if (cache == SDKWwiseMgr::InvalidVolume)
        cache = Engine::Prefs::GetInt(key, SDKWwiseMgr::DefaultVolumeValue);
    return cache;
}

// Saves at once, but only when the value differs from the cached one, so a repeated call with the
// same volume does not write the preferences again.
void WriteVolume(int& cache, std::string_view key, int volume) {
    if (volume == cache) return;
    cache = volume;
    Engine::Prefs::SetInt(key, volume);
    Engine::Prefs::Save();
}

}  // namespace

int SDKWwiseMgr::GetMusicVolume() { return ReadVolume(S().musicVolume, MusicVolumePrefKey); }
int SDKWwiseMgr::GetSoundVolume() { return ReadVolume(S().soundVolume, SoundVolumePrefKey); }

void SDKWwiseMgr::SetMusicVolume(int volume) {
    WriteVolume(S().musicVolume, MusicVolumePrefKey, volume);
    // Sent even when the value did not change, which brings the engine back in line with the
    // stored volume.
    SoundEngine::SetRTPCValue(MusicVolumePrefKey, static_cast<float>(GetMusicVolume()));
}

void SDKWwiseMgr::SetSoundVolume(int volume) {
    WriteVolume(S().soundVolume, SoundVolumePrefKey, volume);
    SoundEngine::SetRTPCValue(SoundVolumePrefKey, static_cast<float>(GetSoundVolume()));
}

// ---- pinned and manual banks ----

void SDKWwiseMgr::SetDontFreeMemoryBank(const std::string& bankNameList, bool addOrRemove,
                                        const std::string& pattern) {
    for (const auto& name : SplitNames(bankNameList, pattern)) AddOrRemoveBank(name, addOrRemove);
    if (auto* log = Logger()) {
        log->Log(fmt::format("_dontFreeMemoryBank:{}|bankNameList:{}|pattern:{}", S().dontFree.size(),
                             bankNameList, pattern));
    }
}

// Pins and loads the banks of a list, or releases them to the waiting list. The names are used as
// they are given: neither the language folder nor dependencies are added.
void SDKWwiseMgr::LoadBankByManual(const std::string& bankNameList, bool addOrRemove,
                                   const std::string& pattern) {
    auto& s = S();
    for (const auto& name : SplitNames(bankNameList, pattern)) {
        AddOrRemoveBank(name, addOrRemove);
        // The pin takes the place of the count. A post still playing finds no entry when it ends,
        // and so starts no wait of its own.
        s.referenceCount.erase(name);
        if (auto* log = Logger()) {
            log->Log("AddOrRemoveBankFrom-bankName-CanReferenceCount:" + name);
            log->Log(fmt::format("AddOrRemoveBankFrom_bankTimerReferenceCount:{}|All Value:{}",
                                 s.referenceCount.size(), JoinPairs(s.referenceCount)));
        }
        if (addOrRemove) CommonLoadBank(name);
    }
    if (auto* log = Logger()) {
        log->Log(fmt::format("_dontFreeMemoryBank-LoadBankByManual:{}|bankNameList:{}|pattern:{}",
                             s.dontFree.size(), bankNameList, pattern));
    }
}

// The event's bank in its language version, followed by its dependencies in table order: bank A
// needing B and C, with ";" as separator, gives "A;B;C". Every failure gives an empty string.
// Nothing is loaded.
std::string SDKWwiseMgr::GetBankByEventName(const std::string& eventName, const std::string& separator) {
    auto& s = S();
    auto* log = Logger();
    if (eventName.empty()) {
        if (log) log->Log("eventName-IsNullOrEmpty:" + eventName);
        return "";
    }
    auto it = s.events.find(eventName);
    if (it == s.events.end()) {
        if (log) log->Error("GetEventBank-is-null-------------------------:" + eventName);
        return "";
    }
    if (it->second.bankName.empty()) {
        if (log) log->Error("bankName-IsNullOrEmpty" + eventName);
        return "";
    }
    if (log) log->Log("GetEventBank-is-null-------------------------:" + it->second.bankName);
    const std::string bank = TryGetMultilingualBankName(it->second.bankName);
    if (log)
        log->Log("CheckMultilingual_GetEventBank-------------------------:" + bank +
                 ",eventName:" + eventName);
    auto dep = s.dependencies.find(bank);
    if (dep == s.dependencies.end()) return bank;
    if (log)
        log->Log(fmt::format("this_bank_dependencebank-------------------------:{}|bankName:{}",
                             dep->second.size(), bank));
    return bank + separator + Join(dep->second, separator);
}

// ---- banks by name through the engine ----

void SDKWwiseMgr::AkBankManagerLoadBank(const std::string& bankName, bool, bool) {
    auto& s = S();
    if (bankName.empty() || s.loadBankList.contains(bankName)) return;
    Engine::Audio::AkBankID id = 0;
    SoundEngine::LoadBank(bankName, id);
    s.loadBankList.insert(bankName);
}

void SDKWwiseMgr::AkBankManagerUnLoadBank(const std::string& bankName) {
    auto& s = S();
    if (!s.loadBankList.contains(bankName)) return;
    SoundEngine::UnloadBank(bankName, nullptr);
    s.loadBankList.erase(bankName);
}

// Lists the name only after the engine accepted it, so a failed load can be tried again.
void SDKWwiseMgr::AkSoundEngineLoadBank(const std::string& bankName) {
    auto& s = S();
    if (bankName.empty() || s.loadBankList.contains(bankName)) return;
    Engine::Audio::AkBankID id = 0;
    if (SoundEngine::LoadBank(bankName, id) == Engine::Audio::AK_Success) s.loadBankList.insert(bankName);
}

void SDKWwiseMgr::AkSoundEngineUnloadBank(const std::string& bankName, uintptr_t inMemoryBankPtr) {
    auto& s = S();
    if (!s.loadBankList.contains(bankName)) return;
    // A refused unload leaves the name listed, since the engine still holds the bank.
    if (SoundEngine::UnloadBank(bankName, reinterpret_cast<const void*>(inMemoryBankPtr)) ==
        Engine::Audio::AK_Success) {
        s.loadBankList.erase(bankName);
    }
}

// ---- banks from the content ----

void SDKWwiseMgr::InitPath() {
    auto& s = S();
    auto settings = Settings::ProjectSettings::Get<SDK::Wwise::WwiseSettings>();
    s.rootPath = settings ? settings->audioRootPath : std::string();
    s.pathWithPlatform = Slashes(JoinPath(s.rootPath, GetPlatform()));
    s.initBankPath = Slashes(JoinPath(s.pathWithPlatform, "Init.bytes"));
}

void SDKWwiseMgr::InitXmlData() { LoadTables(); }

// Loads a bank once. The name is listed only on success, so after a failure the next post that
// needs the bank tries again.
void SDKWwiseMgr::AkLoadBankFromBundle(const std::string& bankName) {
    auto& s = S();
    if (bankName.empty()) {
        if (auto* log = Logger()) log->Log("AKLoadBankFromBundle-IsNullOrEmpty");
        return;
    }
    if (s.loadBankList.contains(bankName)) return;
    int result = DoLoadBankFromBundle(bankName, true);
    if (result == Engine::Audio::AK_Success) {
        s.loadBankList.insert(bankName);
    } else if (auto* log = Logger()) {
        log->Error(fmt::format("AkLoadBankFromBundle failed:{},result:{}", bankName,
                               Engine::Audio::ResultName(result)));
    }
}

// Finds or reads the bank's bytes and gives them to the engine; the result is an engine result
// code. With cache true the memory can be found again and unloaded by name. With false it is kept
// in uncachedBanks for good.
int SDKWwiseMgr::DoLoadBankFromBundle(const std::string& bankName, bool cache) {
    auto& s = S();
    auto* log = Logger();
    std::shared_ptr<Wwise::MemoryBankInfo> info;
    if (auto it = s.bankCache.find(bankName); it != s.bankCache.end()) {
        // Memory left by a refused load or unload is offered to the engine again instead of being
        // read a second time.
        info = it->second;
    } else {
        // The name becomes part of a path, so it is checked before the path is built. Names found
        // in the cache passed this check when they were first loaded.
        if (!SDKWwiseMgr::IsSafeBankName(bankName)) {
            D::Error("[Wwise] Refused bank name: " + bankName);
            return Engine::Audio::AK_PathNotFound;
        }
        const std::string path = s.pathWithPlatform + "/" + bankName + std::string(ExtensionNameAddBytes);
        if (log) log->Log("WwiseABPathWithPlatform + bankName + ExtensionNameAddBytes:" + path);
        if (!BankBundleExists(path)) {
            if (log) log->Log("DoLoadBankFromBundle not find:" + path);
            return Engine::Audio::AK_PathNotFound;
        }
        try {
            info = std::make_shared<Wwise::MemoryBankInfo>();
            uint32_t size = info->Load(Misc::TextAssets::LoadTextUnmanagedStream(path));
            // Covers a missing stream, an empty one and one too large for a 32-bit size, as Load
            // answers 0 for each.
            if (size == 0) {
                if (log) log->Error(fmt::format("DoLoadBankFromBundle size:{}", size));
                D::Error("[Wwise] Failed to load audio bank: " + path);
                return Engine::Audio::AK_Fail;
            }
        } catch (const std::exception& e) {
            if (log) log->Error(std::string("DoLoadBankFromBundle:") + e.what());
            return Engine::Audio::AK_Fail;
        }
        // Stored before the engine is asked: the engine reads this memory in place, so it must be
        // owned beyond this call.
        if (cache) {
            s.bankCache[bankName] = info;
        } else {
            s.uncachedBanks.push_back(info);
        }
    }
    if (log) {
        log->Log(fmt::format("DoLoadBankFromBundle bankName:{},ptr:{:#x},size:{}", bankName,
                             info->inMemoryBankPtr, info->inMemoryBankSize));
    }
    // Passes the info's own bankID, which Unload later uses together with the same pointer.
    return SoundEngine::LoadBankMemoryView(reinterpret_cast<const void*>(info->inMemoryBankPtr),
                                           info->inMemoryBankSize, info->bankID);
}

// Whether the bank can be read without a download. A path that belongs to no bundle is logged as
// an error; a bundle that is known but neither packed nor cached just gives false.
bool SDKWwiseMgr::BankBundleExists(const std::string& path) {
    if (path.empty()) return false;
    auto& services = Services();
    const std::string bundle = services.bundleName(path);
    if (bundle.empty()) {
        D::Error("[Wwise] Audio bank asset not found: " + path);
        return false;
    }
    return services.inPackOrCached(bundle, services.bundleHash(bundle));
}

void SDKWwiseMgr::AkUnloadBankFromBundle(const std::string& bankName) {
    DoAkUnloadBankFromBundle(bankName, true);
}

// Unloads the language version of the bank and frees its memory if the engine agrees. forceDelete
// also takes the name off loadBankList, so that the next post loads the bank again.
void SDKWwiseMgr::DoAkUnloadBankFromBundle(const std::string& bankName, bool forceDelete) {
    auto& s = S();
    const std::string bank = TryGetMultilingualBankName(bankName);
    if (auto it = s.bankCache.find(bank); it != s.bankCache.end()) {
        // A refused unload keeps the memory and its entry: the next unload tries again.
        if (it->second->Unload()) s.bankCache.erase(it);
    }
    if (forceDelete) s.loadBankList.erase(bank);
}

void SDKWwiseMgr::ClearBanks() {
    auto& s = S();
    if (auto* log = Logger()) {
        log->Log("ClearBanks-function-_loadBankList:" + Join(s.loadBankList, ","));
        log->Log(fmt::format("_loadBankList.Count:{}", s.loadBankList.size()));
    }
    // Passing false leaves the list alone during the loop; it is cleared in one go afterwards.
    // Banks without cached memory, such as those loaded by plain name, are only taken off the
    // list.
    const auto names = s.loadBankList;
    for (const auto& name : names) {
        if (auto* log = Logger()) log->Log("UnloadBankName:" + name);
        DoAkUnloadBankFromBundle(name, false);
    }
    s.loadBankList.clear();
}

// Puts the Init bank into a folder the engine can search by path, and writes the file only when
// its content differs. Throws when the bank cannot be read or the file cannot be written, so the
// caller has to expect that.
void SDKWwiseMgr::CopyInitBankToPersistentDataPath() {
    // The editors read the bank from the project.
    const int platform = Engine::SystemInfo::Platform();
    if (platform == 0 || platform == 7) return;
    const std::string folder = Engine::Application::PersistentDataPath() + "/Wwise/";
    const std::string file = folder + std::string(InitBankName);
    auto* log = Logger();
    if (log) log->Log("CopyInitBankToPersistentDataPath::---------------path:" + folder);
    int result = SoundEngine::AddBasePath(folder);
    if (log) log->Log(fmt::format("AddBasePath:{}", Engine::Audio::ResultName(result)));
    std::filesystem::create_directories(folder);
    auto stream = Misc::TextAssets::LoadTextUnmanagedStream(S().initBankPath);
    if (!stream) throw std::runtime_error("the Init bank cannot be read: " + S().initBankPath);
    auto bytes = stream->Bytes();
    const std::string_view content(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Comparing the bytes decides what comparing their digests would.
    bool write = true;
    // When the file is absent or cannot be opened, write stays true and the file is created.
    if (std::ifstream in(file, std::ios::binary); in) {
        std::string existing((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        write = existing != content;
    }
    if (log) log->Log(fmt::format("write_file::{}", write ? "True" : "False"));
    if (!write) return;
    if (auto failure = Engine::WriteFileAtomic(file, content); !failure.empty())
        throw std::runtime_error(failure);
}

// Accepts a plain name or a name with one folder, such as "VO" or "English/VO", and checks each
// part by itself. Everything after the first slash is checked as a single part.
bool SDKWwiseMgr::IsSafeBankName(const std::string& bankName) {
    auto slash = bankName.find('/');
    if (slash == std::string::npos) return Engine::PathSafety::IsSafeComponent(bankName);
    return Engine::PathSafety::IsSafeComponent(std::string_view(bankName).substr(0, slash)) &&
           Engine::PathSafety::IsSafeComponent(std::string_view(bankName).substr(slash + 1));
}

// Puts the language in front of banks that have language versions. For the bank "VO" and the
// current language "French", the result is "French/VO" if the table has that key, otherwise
// DefaultLanguage + "/VO". Other names come back unchanged, and so do names that already carry
// their language, because the set holds plain ones.
std::string SDKWwiseMgr::TryGetMultilingualBankName(const std::string& bankName) {
    auto& s = S();
    if (!s.multilingualValues.contains(bankName)) return bankName;
    std::string key = SoundEngine::GetCurrentLanguage() + "/" + bankName;
    std::string result = s.multilingual.contains(key) ? key : std::string(DefaultLanguage) + "/" + bankName;
    if (auto* log = Logger()) log->Log("Use multilingualSoundBankDics******:" + result);
    return result;
}

// ---- objects and listeners ----

SceneObject* SDKWwiseMgr::WwiseGlobal() { return S().wwiseGlobal.Get(); }
void SDKWwiseMgr::SetWwiseGlobal(SceneObject* gameObject) { S().wwiseGlobal = gameObject; }
SceneObject* SDKWwiseMgr::GetMainAudioListenerGameObject() { return S().mainListener.Get(); }
void SDKWwiseMgr::SetMainAudioListenerGameObject(SceneObject* gameObject) { S().mainListener = gameObject; }

// Moves the listener to another object, or back to the global one when the object is null or
// destroyed. The old listener is removed before the new one is added, so the switch does not leave
// both.
void SDKWwiseMgr::SwitchAkAudioListener(SceneObject* gameObject) {
    auto& s = S();
    if (!Alive(gameObject)) gameObject = s.wwiseGlobal.Get();
    SceneObject* current = s.mainListener.Get();
    // Without this the component would be found on the object, removed and added again for
    // nothing.
    if (gameObject == current) return;
    if (current) {
        RemoveComponent(current, AkWwiseComponent::AkAudioListener);
        // The global object keeps its AkGameObj, as events without an object of their own are
        // posted on it.
        if (current != s.wwiseGlobal.Get()) RemoveComponent(current, AkWwiseComponent::AkGameObj);
    }
    AddComponent(gameObject, AkWwiseComponent::AkAudioListener);
    s.mainListener = gameObject;
}

// Adds the component alone. mainListener stays as it was, so distances are still measured from the
// earlier object; SwitchAkAudioListener changes both.
void SDKWwiseMgr::AddAkAudioListener(SceneObject* gameObject) {
    AddComponent(gameObject, AkWwiseComponent::AkAudioListener);
}

void SDKWwiseMgr::RemoveAkAudioListener(SceneObject* gameObject) {
    RemoveComponent(gameObject, AkWwiseComponent::AkAudioListener);
    RemoveComponent(gameObject, AkWwiseComponent::AkGameObj);
}

void SDKWwiseMgr::AddWwiseGlobalListener() {
    AddComponent(S().wwiseGlobal.Get(), AkWwiseComponent::AkAudioListener);
}
void SDKWwiseMgr::RemoveWwiseGlobalListener() {
    RemoveComponent(S().wwiseGlobal.Get(), AkWwiseComponent::AkAudioListener);
}
void SDKWwiseMgr::StopWwiseGlobalAudio() { SoundEngine::StopAll(S().wwiseGlobal.Get()); }

// Returns the component already present instead of adding a second one, so repeated calls are
// harmless. Null for a missing or destroyed object.
Engine::Component* SDKWwiseMgr::AddComponent(SceneObject* gameObject, AkWwiseComponent componentType) {
    if (!Alive(gameObject)) return nullptr;
    switch (componentType) {
        case AkWwiseComponent::AkGameObj: {
            auto* c = gameObject->GetComponent<Engine::Audio::AkGameObj>();
            return c ? c : gameObject->AddComponent<Engine::Audio::AkGameObj>();
        }
        case AkWwiseComponent::AkAudioListener: {
            auto* c = gameObject->GetComponent<Engine::Audio::AkAudioListener>();
            return c ? c : gameObject->AddComponent<Engine::Audio::AkAudioListener>();
        }
    }
    return nullptr;
}

// Whether there was a component to remove; a missing object or component gives false.
bool SDKWwiseMgr::RemoveComponent(SceneObject* gameObject, AkWwiseComponent componentType) {
    if (!Alive(gameObject)) return false;
    Engine::Component* c = nullptr;
    if (componentType == AkWwiseComponent::AkGameObj)
        c = gameObject->GetComponent<Engine::Audio::AkGameObj>();
    if (componentType == AkWwiseComponent::AkAudioListener)
        c = gameObject->GetComponent<Engine::Audio::AkAudioListener>();
    if (c == nullptr) return false;
    Engine::Destroy(c);
    return true;
}

// ---- heartbeat ----

void SDKWwiseMgr::TimerCallback() {
    auto& s = S();
    if (auto* log = Logger()) {
        std::vector<std::string> cache;
        for (const auto& [name, info] : s.bankCache) cache.push_back(name);
        log->Log(fmt::format(
            "Timer-sender-_bankCache.Count:{}|_bankCacheALL:{},_loadBankList.Count:{}|_loadBankList:{}|"
            "_bankTimer:{}|_bankTimer:{}",
            s.bankCache.size(), Join(cache, ","), s.loadBankList.size(), Join(s.loadBankList, ","),
            s.bankTimer.size(), JoinPairs(s.bankTimer)));
    }
    if (s.cookiePool && s.cookiePool->CountInactive() > 0) s.cookiePool->Get();
    // Goes backwards because entries are erased on the way: with A, B, C, erasing B at index 1
    // moves only C, which has been handled already.
    for (size_t i = s.bankTimer.size(); i-- > 0;) {
        double remaining = s.bankTimer[i].second - HeartBeatInterval;
        if (remaining <= 0) {
            // A copy, since erasing the entry destroys the name that the unload still needs.
            const std::string bank = s.bankTimer[i].first;
            if (auto* log = Logger()) log->Log("FreeMemory:" + bank);
            s.bankTimer.erase(s.bankTimer.begin() + static_cast<std::ptrdiff_t>(i));
            AkUnloadBankFromBundle(bank);
        } else {
            s.bankTimer[i].second = remaining;
        }
    }
}

// ---- inspection ----

const std::string& SDKWwiseMgr::RootPath() { return S().rootPath; }
const std::string& SDKWwiseMgr::PathWithPlatform() { return S().pathWithPlatform; }
const std::string& SDKWwiseMgr::InitBankFileFullPathFromAB() { return S().initBankPath; }
const std::set<std::string>& SDKWwiseMgr::LoadBankList() { return S().loadBankList; }
const std::map<std::string, std::shared_ptr<Wwise::MemoryBankInfo>>& SDKWwiseMgr::BankCache() {
    return S().bankCache;
}
const std::map<std::string, int>& SDKWwiseMgr::BankTimerReferenceCount() { return S().referenceCount; }
const std::vector<std::pair<std::string, double>>& SDKWwiseMgr::BankTimer() { return S().bankTimer; }
const std::set<std::string>& SDKWwiseMgr::DontFreeMemoryBank() { return S().dontFree; }
const SDKWwiseMgr::EventTable& SDKWwiseMgr::SoundBankEvents() { return S().events; }
const SDKWwiseMgr::DependencyTable& SDKWwiseMgr::BankDependencies() { return S().dependencies; }
const std::vector<std::string>& SDKWwiseMgr::BlackList() { return S().blackList; }
bool SDKWwiseMgr::HeartBeatRunning() { return S().heartBeat != nullptr; }
int SDKWwiseMgr::PostsInFlight() { return S().inFlight; }

void SDKWwiseMgr::ResetForTests() {
    auto& s = S();
    // Done while the handle is still there; the next line overwrites it, and the timer could not
    // be reached from here any more.
    if (s.heartBeat) s.heartBeat->Destroy();
    s = State{};
}

}  // namespace Qvn
