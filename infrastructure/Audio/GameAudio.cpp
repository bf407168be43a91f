/*
 * Forwards sound requests to SDKWwiseMgr and keeps no playback state of its own. The shorter
 * PlayEvent overloads fill in defaults and end in the longest one, the only one that calls the
 * manager. Initialize and UnInitialize do nothing but raise the two notifications, so whatever
 * happens at those moments is up to their subscribers.
 */
#include "infrastructure/Audio/GameAudio.hpp"

#include <cmath>

#include "common/Runtime/Debug/D.hpp"
#include "engine/Text/Format.hpp"

namespace Render {

using Qvn::SDKWwiseMgr;

Engine::Event<>& GameAudio::OnAudioInitialized() {
    // A function-local static is built on the first call, so subscribing works even from another
    // file's static initializer.
    static Engine::Event<> event;
    return event;
}
Engine::Event<>& GameAudio::OnAudioUnInitialized() {
    static Engine::Event<> event;
    return event;
}

void GameAudio::Initialize() { OnAudioInitialized().Raise(); }
void GameAudio::UnInitialize() { OnAudioUnInitialized().Raise(); }

void GameAudio::SwitchAkAudioListener(Engine::SceneObject* obj) { SDKWwiseMgr::SwitchAkAudioListener(obj); }

void GameAudio::PlayEvent(const std::string& eventName) { PlayEvent(eventName, nullptr); }
void GameAudio::PlayEvent(const std::string& eventName, Engine::SceneObject* obj) {
    // The defaults are no callback, flags of 1 and no insistence on playing.
    PlayEvent(eventName, obj, {}, 1, false);
}
void GameAudio::PlayEvent(const std::string& eventName, Engine::SceneObject* obj,
                          Qvn::CustomizeEventCallback cb, uint32_t flags, bool mustPlay) {
    SDKWwiseMgr::PlayEvent(eventName, obj, std::move(cb), flags, mustPlay, {}, {});
}

void GameAudio::StopEvent(const std::string& evenName, Engine::SceneObject* obj) {
    SDKWwiseMgr::StopEvent(evenName, obj);
}
void GameAudio::StopAll(Engine::SceneObject* obj) { SDKWwiseMgr::StopAll(obj); }

void GameAudio::SetMusicVolume(int value) {
    // D::I() is null while logging is off, so the text is formatted only when it will be written;
    // the volume is set either way.
    if (const auto* d = Qvn::D::I())
        d->Log(Engine::Format("[GameAudio] SetMusicVolume: {0}", value), "SetMusicVolume");
    SDKWwiseMgr::SetMusicVolume(value);
}
void GameAudio::SetSoundVolume(int value) {
    if (const auto* d = Qvn::D::I())
        d->Log(Engine::Format("[GameAudio] SetSoundVolume: {0}", value), "SetSoundVolume");
    SDKWwiseMgr::SetSoundVolume(value);
}

void GameAudio::SetState(const std::string& group, const std::string& value) {
    SDKWwiseMgr::SetState(group, value);
}

void GameAudio::SetRTPCValue(const std::string& RTPC_Name, float RTPC_Value, Engine::SceneObject* obj) {
    // Catches both signs of infinity and returns before the manager is called, so the parameter
    // keeps its earlier value.
    if (std::isinf(RTPC_Value)) {
        Qvn::D::Error("Infinity rtpc value");
        return;
    }
    SDKWwiseMgr::SetRTPCValue(RTPC_Name, RTPC_Value, obj);
}

void GameAudio::SetDontFreeMemoryBank(const std::string& bankNameList, bool addOrRemove,
                                      const std::string& pattern) {
    SDKWwiseMgr::SetDontFreeMemoryBank(bankNameList, addOrRemove, pattern);
}
void GameAudio::LoadBankByManual(const std::string& bankNameList, bool addOrRemove,
                                 const std::string& pattern) {
    SDKWwiseMgr::LoadBankByManual(bankNameList, addOrRemove, pattern);
}

}  // namespace Render
