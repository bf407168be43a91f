#pragma once
// Voice messages through the maker's Java audio recorder ("com.kvo.utils.AudioRecordManager",
// static methods): record into a file, play one back, with volume, recording-finished and
// playback-finished callbacks. Calls on the main thread; Java failures reach the caller.
// The recorder answers on Java threads and the callbacks run there.

#include <functional>
#include <mutex>
#include <string>

#include "engine/Java/JavaBridge.hpp"

namespace Zel::Utils {

enum class AudioFormat : int { AAC = 0 };

enum class ZelAudioRecordResultCode : int {
    Unknown = 0,
    Success = 1,
    PermissionDenied = 2,
    RecorderInitFailed = 3,
    RecordFailed = 4,
    EncodeError = 5,
};

class AudioRecordManager {
public:
    using PlayFinished = std::function<void()>;
    using VolumeChanged = std::function<void(float volume)>;
    using RecordingFinished =
        std::function<void(ZelAudioRecordResultCode result, const std::string& message, float duration)>;

    class AudioRecordInterface : public Engine::JavaProxy {
    public:
        AudioRecordInterface();
    };
    class AudioPlayInterface : public Engine::JavaProxy {
    public:
        AudioPlayInterface();
    };

    static AudioRecordManager& Instance();

    void StartRecording(const std::string& path, AudioFormat format, VolumeChanged volumeCallback,
                        RecordingFinished finishCallback);
    void StopRecording();
    void PlayRecording(const std::string& path, PlayFinished onPlayFinished);
    void StopPlaying();
    bool IsRecording();

private:
    AudioRecordManager() = default;

    std::mutex m_mutex;
    PlayFinished OnPlayFinished;
    VolumeChanged OnVolumeChanged;
    RecordingFinished OnRecordingFinished;
};

}  // namespace Zel::Utils
