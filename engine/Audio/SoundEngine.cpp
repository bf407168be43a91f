/*
 * Simulates an audio engine on one shared state that lasts until Reset replaces it. Loading a bank
 * from memory registers its event durations; PostEvent looks an event up there and queues a post
 * with start and end times; RenderAudio moves the clock, drops the posts that are over and then
 * runs their callbacks. StopAll and EndPost only mark posts, which then end at the next render.
 * Scripted answers are consulted before a load, unload or post takes effect, so they have to be
 * set beforehand. Nothing here locks.
 */
#include "engine/Audio/SoundEngine.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "engine/Audio/BankFormat.hpp"
#include "engine/SceneObject.hpp"

namespace Engine::Audio {

namespace {

struct Bank {
    std::string name;
    const void* data = nullptr;  // null for a bank loaded by name
    uint32_t size = 0;
    uint64_t hash = 0;
    std::map<std::string, float, std::less<>> events;
};

// One playing event, with start and end in seconds on the shared clock. forcedEnd asks the next
// RenderAudio to end it whatever the clock says.
struct Post {
    AkPlayingID id = 0;
    std::string eventName;
    SceneObject* gameObject = nullptr;
    uint32_t flags = 0;
    AkCallbackFunc callback;
    void* cookie = nullptr;
    double start = 0;
    double end = 0;
    bool markerSent = false;
    bool forcedEnd = false;
};

// A callback ready to run, with its own copy of everything it needs, because the post may be gone
// from the list by then.
struct Due {
    AkCallbackFunc callback;
    void* cookie;
    AkCallbackType type;
    AkCallbackInfo info;
};

// Both id counters start at 1, which leaves 0 free as PostEvent's refusal. dueScratch holds no
// entries between renders, only capacity.
struct State {
    std::map<AkBankID, Bank> banks;
    bool journalOn = true;
    std::vector<Due> dueScratch;
    AkBankID nextBank = 1;
    AkPlayingID nextPlaying = 1;
    std::vector<Post> posts;
    std::vector<std::string> journal;
    std::map<std::string, int, std::less<>> loadAnswers, unloadAnswers, nameLoadAnswers;
    std::set<std::string, std::less<>> refusedPosts;
    std::map<std::pair<std::string, SceneObject*>, float> rtpc;
    std::string language = "English(US)";
    double clock = 0;
    int memoryFaults = 0;
};

// Built on first use. Reset assigns over the same object, so a reference held across it stays
// valid but sees the new contents.
State& S() {
    static State state;
    return state;
}

uint64_t Fnv(const void* data, uint32_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    uint64_t h = 1469598103934665603ULL;
    for (uint32_t i = 0; i < size; ++i) h = (h ^ p[i]) * 1099511628211ULL;
    return h;
}

std::string ObjectName(SceneObject* o) { return o ? o->Name() : std::string("(none)"); }

template <class... A>
void Note(fmt::format_string<A...> format, A&&... args) {
    if (S().journalOn) S().journal.push_back(fmt::format(format, std::forward<A>(args)...));
}

int Answer(const std::map<std::string, int, std::less<>>& answers, std::string_view name) {
    auto it = answers.find(name);
    return it == answers.end() ? AK_Success : it->second;
}

}  // namespace

const char* ResultName(int result) {
    switch (result) {
        case AK_Success:
            return "AK_Success";
        case AK_Fail:
            return "AK_Fail";
        case AK_PathNotFound:
            return "AK_PathNotFound";
        default:
            return "AK_Unknown";
    }
}

// Ids start again at 1, so one kept from before could match a new bank or post.
void SoundEngine::Reset() { S() = State{}; }

int SoundEngine::LoadBankMemoryView(const void* data, uint32_t size, AkBankID& bankId) {
    auto& s = S();
    // The low four bits of an address are zero just when it is a multiple of 16; one ending in 0x8
    // is refused.
    if (data == nullptr || (reinterpret_cast<uintptr_t>(data) & 15) != 0) {
        Note("LoadBankMemoryView misaligned size={} -> 2", size);
        return AK_Fail;
    }
    auto content = ReadBank({static_cast<const uint8_t*>(data), size});
    if (!content) {
        Note("LoadBankMemoryView unreadable size={} -> 2", size);
        return AK_Fail;
    }
    int result = Answer(s.loadAnswers, content->name);
    Note("LoadBankMemoryView {} size={} -> {}", content->name, size, result);
    if (result != AK_Success) return result;
    Bank bank{content->name, data, size, Fnv(data, size), {}};
    // When an event name occurs twice in the bank, emplace keeps the first duration.
    for (auto& e : content->events) bank.events.emplace(std::move(e.name), e.duration);
    bankId = s.nextBank++;
    s.banks.emplace(bankId, std::move(bank));
    return AK_Success;
}

int SoundEngine::UnloadBank(AkBankID bankId, const void* data) {
    auto& s = S();
    auto it = s.banks.find(bankId);
    if (it == s.banks.end() || it->second.data != data) {
        Note("UnloadBank id={} -> 2", bankId);
        return AK_Fail;
    }
    int result = Answer(s.unloadAnswers, it->second.name);
    Note("UnloadBank {} -> {}", it->second.name, result);
    if (result != AK_Success) return result;
    // Checked only once the unload is accepted, and a mismatch does not stop it. The bytes must
    // still be readable here, so the caller may free them only afterwards.
    if (data != nullptr && Fnv(data, it->second.size) != it->second.hash) ++s.memoryFaults;
    s.banks.erase(it);
    return AK_Success;
}

int SoundEngine::LoadBank(std::string_view name, AkBankID& bankId) {
    auto& s = S();
    int result = Answer(s.nameLoadAnswers, name);
    Note("LoadBank {} -> {}", name, result);
    if (result != AK_Success) return result;
    bankId = s.nextBank++;
    // Null data is what a later UnloadBank must pass for this bank, and it also skips the hash
    // check there.
    s.banks.emplace(bankId, Bank{std::string(name), nullptr, 0, 0, {}});
    return AK_Success;
}

int SoundEngine::UnloadBank(std::string_view name, const void* data) {
    auto& s = S();
    // With several matches the lowest id, the earliest loaded, is taken.
    auto it = std::find_if(s.banks.begin(), s.banks.end(),
                           [&](const auto& kv) { return kv.second.name == name && kv.second.data == data; });
    if (it == s.banks.end()) {
        Note("UnloadBank {} -> 2", name);
        return AK_Fail;
    }
    return UnloadBank(it->first, data);
}

std::vector<std::string> SoundEngine::LoadedBanks() {
    std::vector<std::string> out;
    for (const auto& [id, bank] : S().banks) out.push_back(bank.name);
    return out;
}

AkPlayingID SoundEngine::PostEvent(std::string_view eventName, SceneObject* gameObject, uint32_t flags,
                                   AkCallbackFunc callback, void* cookie) {
    auto& s = S();
    std::optional<float> duration;
    // Banks are walked in id order, so the earliest loaded one decides the duration of an event
    // that several hold.
    for (const auto& [id, bank] : s.banks) {
        if (auto e = bank.events.find(eventName); e != bank.events.end()) {
            duration = e->second;
            break;
        }
    }
    AkPlayingID id = 0;
    if (duration && !s.refusedPosts.contains(eventName)) {
        id = s.nextPlaying++;
        // A negative or NaN duration becomes 0, which makes the post due at once. A 2 second event
        // posted at clock 1 gets start 1 and end 3.
        s.posts.push_back(Post{id, std::string(eventName), gameObject, flags, std::move(callback), cookie,
                               s.clock, s.clock + std::max(0.0f, *duration), false, false});
    }
    Note("PostEvent {} on {} flags={} -> {}", eventName, ObjectName(gameObject), flags, id);
    return id;
}

AkPlayingID SoundEngine::PostEvent(std::string_view eventName, SceneObject* gameObject) {
    return PostEvent(eventName, gameObject, 0, {}, nullptr);
}

// Marked posts stay in PlayingIds and keep their callbacks until the next RenderAudio; null marks
// every post.
void SoundEngine::StopAll(SceneObject* gameObject) {
    Note("StopAll {}", gameObject ? gameObject->Name() : std::string("(all)"));
    for (auto& p : S().posts) {
        if (gameObject == nullptr || p.gameObject == gameObject) p.forcedEnd = true;
    }
}

bool SoundEngine::EndPost(AkPlayingID id) {
    for (auto& p : S().posts) {
        if (p.id == id) {
            p.forcedEnd = true;
            return true;
        }
    }
    return false;
}

std::vector<AkPlayingID> SoundEngine::PlayingIds() {
    std::vector<AkPlayingID> out;
    for (const auto& p : S().posts) out.push_back(p.id);
    return out;
}

void SoundEngine::RenderAudio(double deltaSeconds) {
    auto& s = S();
    s.clock += deltaSeconds;
    // The scratch list is reused across frames; a nested call gets a fresh one.
    std::vector<Due> due;
    due.swap(s.dueScratch);
    // One pass that keeps the playing posts in order.
    size_t kept = 0;
    for (size_t i = 0; i < s.posts.size(); ++i) {
        Post& p = s.posts[i];
        const bool ended = p.forcedEnd || s.clock >= p.end;
        // The marker falls halfway: start 1 and end 3 put it at clock 2. It is queued before the
        // end, so a step that jumps past both still delivers them in order, while a post stopped
        // before its midpoint gets no marker.
        if ((p.flags & AK_Marker) && !p.markerSent && s.clock >= (p.start + p.end) / 2) {
            p.markerSent = true;
            if (p.callback)
                due.push_back({p.callback, p.cookie, AK_Marker, {p.id, p.eventName, p.gameObject}});
        }
        if (ended) {
            if ((p.flags & AK_EndOfEvent) && p.callback) {
                // The callback can be moved out because an ended post is dropped below; the marker
                // above copies it, as the end may still need it.
                due.push_back(
                    {std::move(p.callback), p.cookie, AK_EndOfEvent, {p.id, p.eventName, p.gameObject}});
            }
        } else {
            // The test avoids moving a post onto itself, which could leave its string or callback
            // empty.
            if (kept != i) s.posts[kept] = std::move(p);
            ++kept;
        }
    }
    s.posts.resize(kept);
    // Outside the walk: a callback may post or end other events.
    for (auto& d : due) d.callback(d.cookie, d.type, d.info);
    due.clear();
    // Hands the larger buffer back for the next render. A nested call may already have left its
    // own there, so the capacities are compared.
    if (S().dueScratch.capacity() < due.capacity()) due.swap(S().dueScratch);
}

double SoundEngine::Clock() { return S().clock; }

void SoundEngine::SetState(std::string_view group, std::string_view state) {
    Note("SetState {} {}", group, state);
}

void SoundEngine::SetSwitch(std::string_view group, std::string_view state, SceneObject* gameObject) {
    Note("SetSwitch {} {} on {}", group, state, ObjectName(gameObject));
}

void SoundEngine::SetRTPCValue(std::string_view name, float value, SceneObject* gameObject) {
    S().rtpc[{std::string(name), gameObject}] = value;
    Note("SetRTPCValue {} {} on {}", name, value, gameObject ? gameObject->Name() : "(global)");
}

// Looks up the exact pair of name and object; a value set globally is not returned for an object.
std::optional<float> SoundEngine::RTPCValue(std::string_view name, SceneObject* gameObject) {
    auto& m = S().rtpc;
    auto it = m.find({std::string(name), gameObject});
    if (it == m.end()) return std::nullopt;
    return it->second;
}

// Registration is only journaled: PostEvent takes objects that were never registered.
void SoundEngine::RegisterGameObj(SceneObject* gameObject, std::string_view name) {
    Note("RegisterGameObj {} {}", ObjectName(gameObject), name);
}

void SoundEngine::UnregisterGameObj(SceneObject* gameObject) {
    Note("UnregisterGameObj {}", ObjectName(gameObject));
}

void SoundEngine::SetObjectPosition(SceneObject* gameObject, float x, float y, float z) {
    Note("SetObjectPosition {} {} {} {}", ObjectName(gameObject), x, y, z);
}

void SoundEngine::Suspend(bool renderAnyway) { Note("Suspend {}", renderAnyway); }
void SoundEngine::WakeupFromSuspend() { Note("WakeupFromSuspend"); }

void SoundEngine::SetCurrentLanguage(std::string_view language) {
    S().language = language;
    Note("SetCurrentLanguage {}", language);
}

std::string SoundEngine::GetCurrentLanguage() { return S().language; }

int SoundEngine::SetBasePath(std::string_view path) {
    Note("SetBasePath {}", path);
    return AK_Success;
}

int SoundEngine::AddBasePath(std::string_view path) {
    Note("AddBasePath {}", path);
    return AK_Success;
}

// Memory loads are matched on the name stored inside the bank, as the caller gives none.
void SoundEngine::SetLoadAnswer(std::string_view bankName, int result) {
    S().loadAnswers[std::string(bankName)] = result;
}
// Shared by both ways to unload; a bank whose unload is refused stays loaded.
void SoundEngine::SetUnloadAnswer(std::string_view bankName, int result) {
    S().unloadAnswers[std::string(bankName)] = result;
}
void SoundEngine::SetNameLoadAnswer(std::string_view bankName, int result) {
    S().nameLoadAnswers[std::string(bankName)] = result;
}
void SoundEngine::RefusePost(std::string_view eventName, bool refuse) {
    if (refuse) {
        S().refusedPosts.emplace(eventName);
    } else if (auto it = S().refusedPosts.find(eventName); it != S().refusedPosts.end()) {
        S().refusedPosts.erase(it);
    }
}

const std::vector<std::string>& SoundEngine::Journal() { return S().journal; }
void SoundEngine::SetJournalEnabled(bool enabled) { S().journalOn = enabled; }
void SoundEngine::ClearJournal() { S().journal.clear(); }
int SoundEngine::MemoryFaults() { return S().memoryFaults; }

}  // namespace Engine::Audio
