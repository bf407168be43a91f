#pragma once
// The interactive audio engine's stand-in: banks, events with per-post callbacks, states,
// switches, game parameters, listeners and emitters, a current language and base paths.
// No sound is made; every call is written to a journal that tests read.
//
// Banks are a small format of ours (BankFormat.hpp) naming the events they hold with their
// durations. A bank loaded from memory is read in place: the view must be 16-aligned and
// stay valid and unmoved until the bank is unloaded. Its bytes are hashed at load and again
// at unload; a difference (moved or freed memory) is counted in MemoryFaults().
//
// Posts end after their event's duration on the engine's clock (advanced by RenderAudio) or
// when a test ends them; their callbacks are delivered from RenderAudio, the late per-frame
// dispatch, on the main thread. Results are the engine's codes: 1 success, 2 failure, 36
// path not found. Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Component.hpp"

namespace Engine {
class SceneObject;
}

namespace Engine::Audio {

enum AKRESULT : int { AK_Success = 1, AK_Fail = 2, AK_PathNotFound = 36 };
const char* ResultName(int result);

// Callback bits of a post.
enum AkCallbackType : uint32_t { AK_EndOfEvent = 0x1, AK_Marker = 0x4, AK_Duration = 0x8 };

using AkPlayingID = uint32_t;
using AkBankID = uint32_t;

struct AkCallbackInfo {
    AkPlayingID playingId = 0;
    std::string eventName;
    SceneObject* gameObject = nullptr;
};
using AkCallbackFunc = std::function<void(void* cookie, AkCallbackType type, const AkCallbackInfo& info)>;

// The registration component: makes a scene object an emitter known to the engine.
class AkGameObj : public Component {};
// The listener component.
class AkAudioListener : public Component {};

class SoundEngine {
public:
    // Forgets every bank, post, answer, setting and the journal; the clock starts at 0.
    static void Reset();

    // ---- banks ----
    // Reads the bank in place; refuses (2) a view that is not 16-aligned or not a bank.
    static int LoadBankMemoryView(const void* data, uint32_t size, AkBankID& bankId);
    // By id and the address it was loaded from; 2 for an unknown id or another address.
    static int UnloadBank(AkBankID bankId, const void* data);
    // Bank loads by name (the engine's own file system): the answer is scripted (1 unless
    // SetNameLoadAnswer said otherwise); a loaded name holds no events.
    static int LoadBank(std::string_view name, AkBankID& bankId);
    static int UnloadBank(std::string_view name, const void* data);
    static std::vector<std::string> LoadedBanks();

    // ---- posts ----
    // The playing id, 0 when refused (no loaded bank holds the event, or scripted).
    static AkPlayingID PostEvent(std::string_view eventName, SceneObject* gameObject, uint32_t flags,
                                 AkCallbackFunc callback, void* cookie);
    static AkPlayingID PostEvent(std::string_view eventName, SceneObject* gameObject);
    static void StopAll(SceneObject* gameObject = nullptr);
    // Ends a playing post now; its end callback comes at the next RenderAudio.
    static bool EndPost(AkPlayingID id);
    static std::vector<AkPlayingID> PlayingIds();
    // Advances the clock and delivers the callbacks that are due, in post order.
    static void RenderAudio(double deltaSeconds);
    static double Clock();

    // ---- settings ----
    static void SetState(std::string_view group, std::string_view state);
    static void SetSwitch(std::string_view group, std::string_view state, SceneObject* gameObject);
    static void SetRTPCValue(std::string_view name, float value, SceneObject* gameObject = nullptr);
    static std::optional<float> RTPCValue(std::string_view name, SceneObject* gameObject = nullptr);
    static void RegisterGameObj(SceneObject* gameObject, std::string_view name);
    static void UnregisterGameObj(SceneObject* gameObject);
    static void SetObjectPosition(SceneObject* gameObject, float x, float y, float z);
    static void Suspend(bool renderAnyway);
    static void WakeupFromSuspend();
    static void SetCurrentLanguage(std::string_view language);
    static std::string GetCurrentLanguage();
    static int SetBasePath(std::string_view path);
    static int AddBasePath(std::string_view path);

    // ---- scripted answers (tests) ----
    static void SetLoadAnswer(std::string_view bankName, int result);
    static void SetUnloadAnswer(std::string_view bankName, int result);
    static void SetNameLoadAnswer(std::string_view bankName, int result);
    static void RefusePost(std::string_view eventName, bool refuse = true);

    // ---- inspection ----
    static const std::vector<std::string>& Journal();
    static void ClearJournal();
    // On by default; off, calls leave no lines (long runs, benchmarks).
    static void SetJournalEnabled(bool enabled);
    static int MemoryFaults();
};

}  // namespace Engine::Audio
