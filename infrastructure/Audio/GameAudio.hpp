#pragma once
// The sound interface of the gameplay scripts: every request goes to the framework's audio
// manager; two notifications tell when the audio system comes up and goes down.

#include <cstdint>
#include <string>

#include "core/Runtime/Device/Wwise/SDKWwiseMgr.hpp"
#include "engine/Event.hpp"

namespace Engine {
class SceneObject;
}

namespace Render {

class GameAudio {
public:
    static Engine::Event<>& OnAudioInitialized();
    static Engine::Event<>& OnAudioUnInitialized();

    static void Initialize();
    static void UnInitialize();

    // The listener moves to `obj` (to the default listener object for null).
    static void SwitchAkAudioListener(Engine::SceneObject* obj);
    static void PlayEvent(const std::string& eventName);
    static void PlayEvent(const std::string& eventName, Engine::SceneObject* obj);
    static void PlayEvent(const std::string& eventName, Engine::SceneObject* obj,
                          Qvn::CustomizeEventCallback cb, uint32_t flags, bool mustPlay);
    static void StopEvent(const std::string& evenName, Engine::SceneObject* obj);
    static void StopAll(Engine::SceneObject* obj);
    static void SetMusicVolume(int value);
    static void SetSoundVolume(int value);
    static void SetState(const std::string& group, const std::string& value);
    // An infinite value is refused with an error line; any other (NaN included) is set.
    static void SetRTPCValue(const std::string& RTPC_Name, float RTPC_Value, Engine::SceneObject* obj);
    static void SetDontFreeMemoryBank(const std::string& bankNameList, bool addOrRemove,
                                      const std::string& pattern);
    static void LoadBankByManual(const std::string& bankNameList, bool addOrRemove,
                                 const std::string& pattern);
};

}  // namespace Render
