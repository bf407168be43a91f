#pragma once
// The client's one door to the audio engine. Every post loads the bank that holds its event
// and the banks that bank depends on, and counts them as held until the post ends; a bank
// whose count reaches zero is unloaded by the 3-second heartbeat 3 to 6 seconds later unless
// a new post needs it first. Banks live in the content, in memory read in place by the
// engine (MemoryBankInfo). Main thread only: calls, the heartbeat and the engine's callbacks.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/Runtime/Timer/TimerManager.hpp"
#include "core/Runtime/Device/Wwise/BankNameSet.hpp"
#include "core/Runtime/Device/Wwise/MemoryBankInfo.hpp"
#include "core/Runtime/Utils/DataFormatter.hpp"
#include "engine/Audio/SoundEngine.hpp"
#include "resources/Runtime/Settings/ProjectSettings.hpp"

namespace Engine {
class SceneObject;
class Transform;
}  // namespace Engine

namespace SDK::Wwise {

class WwiseSettings : public Qvn::Settings::QvnProjectSetting<WwiseSettings> {
public:
    std::string audioRootPath;

    // The settings asset's decoder for bundles: {"audioRootPath": s}.
    static void RegisterAssetType();
};

}  // namespace SDK::Wwise

namespace Qvn {

struct EventInfo {
    std::string bankName;
    float maxAttenuation = -1.0f;
};

template <>
struct DataContract<EventInfo> {
    static constexpr std::string_view Name = "Qvn.EventInfo";
    static constexpr std::string_view Library = "Assembly-CSharp";
    static constexpr auto Fields = std::make_tuple(DataField("bankName", &EventInfo::bankName),
                                                   DataField("maxAttenuation", &EventInfo::maxAttenuation));
};

enum class CustomizeAkCallbackType : uint32_t {
    AkEndOfEvent = 1,
    AkEndOfDynamicSequenceItem = 2,
    AkMarker = 4,
    AkDuration = 8,
    AkSpeakerVolumeMatrix = 16,
    AkStarvation = 32,
    AkMusicPlaylistSelect = 64,
    AkMusicPlayStarted = 128,
    AkMusicSyncBeat = 256,
    AkMusicSyncBar = 512,
    AkMusicSyncEntry = 1024,
    AkMusicSyncExit = 2048,
    AkMusicSyncGrid = 4096,
    AkMusicSyncUserCue = 8192,
    AkMusicSyncPoint = 16384,
    AkMusicSyncAll = 32512,
    AkMidiEvent = 65536,
    AkCallbackBits = 1048575,
    AkEnableGetSourcePlayPosition = 1048576,
    AkEnableGetMusicPlayPosition = 2097152,
    AkEnableGetSourceStreamBuffering = 4194304,
    AkMonitoring = 536870912,
    AkAudioSourceChange = 587202560,
    AkBank = 1073741824,
    AkAudioInterruption = 570425344,
};

enum class AkWwiseComponent : int32_t { AkGameObj = 1, AkAudioListener = 2 };

using CustomizeEventCallback =
    std::function<void(CustomizeAkCallbackType type, const std::string& eventName,
                       const std::string& bankName, const Engine::Audio::AkCallbackInfo& data)>;

class SDKWwiseMgr {
public:
    // ---- constants ----
    static constexpr std::string_view BankExtensionName = ".bnk";
    static constexpr std::string_view ExtensionNameAddBytes = ".bytes";
    static constexpr std::string_view SoundBankEventsTableName = "soundBankEvents";
    static constexpr std::string_view MultilingualSoundBankTableName = "multilingualSoundBankDics";
    static constexpr std::string_view BankDependenciesTableName = "dependenceBank";
    static constexpr std::string_view InitBankNameWithoutExtension = "Init";
    static constexpr std::string_view InitBankName = "Init.bnk";
    static constexpr std::string_view WwiseGlobalPrefabName = "WwiseGlobal.prefab";
    static constexpr std::string_view Music = "Music";
    static constexpr std::string_view DefaultLanguage = "English(US)";
    static constexpr float NormalDurationValue = -1.0f;
    static constexpr int MinVolumeNotPlay = 1;
    static constexpr double HeartBeatInterval = 3.0;
    static constexpr double MaxLongHeartBeatInterval = 6.0;
    static constexpr int InvalidVolume = -1;
    static constexpr int DefaultVolumeValue = 100;
    static constexpr std::string_view MusicVolumePrefKey = "music_volume";
    static constexpr std::string_view SoundVolumePrefKey = "master_volume";

    using EventTable = std::unordered_map<std::string, EventInfo>;
    using MultilingualTable = std::unordered_map<std::string, std::string>;
    // A bank's dependencies keep the order the table stores them in.
    using DependencyTable = std::unordered_map<std::string, Wwise::BankNameSet>;

    // What the manager asks of the resource system; the defaults call it. Tests may put
    // others in place (an empty member keeps its default).
    struct ContentServices {
        // The bundle that holds a content path, empty when none is known.
        std::function<std::string(const std::string& path)> bundleName;
        std::function<std::string(const std::string& bundleName)> bundleHash;
        std::function<bool(const std::string& bundleName, const std::string& hash)> inPackOrCached;
        std::function<bool(const std::string& assetPath)> assetExists;
        std::function<std::shared_ptr<Engine::SceneObject>(const std::string& assetPath)> loadSceneObject;
    };
    static void SetContentServices(ContentServices services);

    // ---- start ----
    static void Init(bool debugMode = false);
    static bool EnableLog();

    // ---- posts ----
    static void PlayEvent(const std::string& eventName, Engine::SceneObject* gameObject = nullptr,
                          CustomizeEventCallback cb = {}, uint32_t flags = 1, bool mustPlay = false,
                          const std::string& unused1 = {}, const std::string& unused2 = {});
    static void StopEvent(const std::string& eventName, Engine::SceneObject* gameObject = nullptr);
    static void StopAll();
    static void StopAll(Engine::SceneObject* gameObject);

    // ---- engine settings ----
    static void SetState(const std::string& stateGroup, const std::string& state);
    static void SetSwitch(const std::string& switchGroup, const std::string& switchState,
                          Engine::SceneObject* gameObject);
    static void SetRTPCValue(const std::string& name, float value);
    static void SetRTPCValue(const std::string& name, float value, Engine::SceneObject* gameObject);
    static void RegisterGameObj(Engine::SceneObject* gameObject, const std::string& name);
    static void UnregisterGameObj(Engine::SceneObject* gameObject);
    static void SetObjectPosition(Engine::SceneObject* gameObject, const Engine::SceneObject& transform);
    static void Suspend(bool renderAnyway = false);
    static void WakeupFromSuspend();
    static void SetCurrentLanguage(const std::string& language);
    static void SetBasePath(const std::string& newPath);
    static void AddBasePath(const std::string& newPath);

    // ---- volumes ----
    static void SetMusicVolume(int volume);
    static void SetSoundVolume(int volume);
    static int GetMusicVolume();
    static int GetSoundVolume();

    // ---- pinned and manual banks ----
    static void SetDontFreeMemoryBank(const std::string& bankNameList, bool addOrRemove = true,
                                      const std::string& pattern = ",");
    static void LoadBankByManual(const std::string& bankNameList, bool addOrRemove = true,
                                 const std::string& pattern = ",");
    static std::string GetBankByEventName(const std::string& eventName, const std::string& separator = ",");

    // ---- banks by name through the engine ----
    static void AkBankManagerLoadBank(const std::string& bankName, bool varDecodeBank = false,
                                      bool varSaveDecodedBank = false);
    static void AkBankManagerUnLoadBank(const std::string& bankName);
    static void AkSoundEngineLoadBank(const std::string& bankName);
    static void AkSoundEngineUnloadBank(const std::string& bankName, uintptr_t inMemoryBankPtr);

    // ---- banks from the content ----
    static void InitPath();
    static void InitXmlData();
    static void AkLoadBankFromBundle(const std::string& bankName);
    static int DoLoadBankFromBundle(const std::string& bankName, bool cache = true);
    static bool BankBundleExists(const std::string& path);
    static void AkUnloadBankFromBundle(const std::string& bankName);
    static void DoAkUnloadBankFromBundle(const std::string& bankName, bool forceDelete = true);
    static void ClearBanks();
    static void CopyInitBankToPersistentDataPath();
    static std::string TryGetMultilingualBankName(const std::string& bankName);
    // A bank name that may become a file path: one safe component, or "language/bank".
    static bool IsSafeBankName(const std::string& bankName);

    // ---- objects and listeners ----
    static Engine::SceneObject* WwiseGlobal();
    static void SetWwiseGlobal(Engine::SceneObject* gameObject);
    static Engine::SceneObject* GetMainAudioListenerGameObject();
    static void SetMainAudioListenerGameObject(Engine::SceneObject* gameObject);
    static void SwitchAkAudioListener(Engine::SceneObject* gameObject);
    static void AddAkAudioListener(Engine::SceneObject* gameObject);
    static void RemoveAkAudioListener(Engine::SceneObject* gameObject);
    static void AddWwiseGlobalListener();
    static void RemoveWwiseGlobalListener();
    static void StopWwiseGlobalAudio();
    static Engine::Component* AddComponent(Engine::SceneObject* gameObject, AkWwiseComponent componentType);
    static bool RemoveComponent(Engine::SceneObject* gameObject, AkWwiseComponent componentType);

    // ---- state, read-only (inspection) ----
    static const std::string& RootPath();
    static const std::string& PathWithPlatform();
    static const std::string& InitBankFileFullPathFromAB();
    static const std::set<std::string>& LoadBankList();
    static const std::map<std::string, std::shared_ptr<Wwise::MemoryBankInfo>>& BankCache();
    static const std::map<std::string, int>& BankTimerReferenceCount();
    static const std::vector<std::pair<std::string, double>>& BankTimer();
    static const std::set<std::string>& DontFreeMemoryBank();
    static const EventTable& SoundBankEvents();
    static const DependencyTable& BankDependencies();
    static const std::vector<std::string>& BlackList();
    static bool HeartBeatRunning();
    // Posts sent and not yet ended.
    static int PostsInFlight();

    // The heartbeat's work, also run by the repeating timer.
    static void TimerCallback();
    // Back to a class never used (tests): tables, banks, counts, volumes, objects, timer.
    static void ResetForTests();
};

}  // namespace Qvn
