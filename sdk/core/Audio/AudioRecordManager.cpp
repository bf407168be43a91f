#include "sdk/core/Audio/AudioRecordManager.hpp"

#include "engine/Text/NumberParse.hpp"
#include "sdk/core/Native/AndroidObject.hpp"
#include "sdk/core/Native/NativeCallbacks.hpp"
#include "sdk/core/Utils/CommonUtil.hpp"
#include "sdk/core/Utils/LogUtil.hpp"

namespace Zel::Utils {
namespace {

using Engine::JavaValue;

constexpr const char* kRecorderClass = "com.kvo.utils.AudioRecordManager";

void Log(const std::string& text) {
    if (auto* log = LogUtil::I()) log->Log(text, "AudioRecordManager");
}

// A static call of the recorder class on a fresh object of it.
template <class T = JavaValue, class... A>
T Recorder(const char* method, const A&... args) {
    sdkzel::Runtime::Native::AndroidObject recorder(kRecorderClass);
    return recorder.CallStatic<T>(method, args...);
}

template <class F>
F Take(std::mutex& mutex, const F& f) {
    std::lock_guard lock(mutex);
    return f;
}

}  // namespace

AudioRecordManager::AudioRecordInterface::AudioRecordInterface()
    : Engine::JavaProxy("com.kvo.utils.AudioRecordManager$AudioRecordInterface") {
    On("onVolumeChanged", [](const std::vector<JavaValue>& args) -> JavaValue {
        // The recorder writes the number with the invariant (en-US) rules.
        const auto volume = Engine::TryParseSingle(NativeDetail::TextArg(args, 0));
        AudioRecordManager& self = Instance();
        if (volume) {
            if (auto callback = Take(self.m_mutex, self.OnVolumeChanged)) callback(*volume);
        }
        return std::monostate{};
    });
    On("onRecordingFinished", [](const std::vector<JavaValue>& args) -> JavaValue {
        const int32_t code = NativeDetail::IntArg(args, 1);
        const std::string message = NativeDetail::TextArg(args, 2);
        const float* duration = args.size() > 3 ? std::get_if<float>(&args[3]) : nullptr;
        AudioRecordManager& self = Instance();
        if (auto callback = Take(self.m_mutex, self.OnRecordingFinished)) {
            callback(static_cast<ZelAudioRecordResultCode>(code), message, duration ? *duration : 0.0f);
        }
        return std::monostate{};
    });
}

AudioRecordManager::AudioPlayInterface::AudioPlayInterface()
    : Engine::JavaProxy("com.kvo.utils.AudioRecordManager$AudioPlayInterface") {
    On("onPlayFinish", [](const std::vector<JavaValue>&) -> JavaValue {
        AudioRecordManager& self = Instance();
        if (auto callback = Take(self.m_mutex, self.OnPlayFinished)) callback();
        return std::monostate{};
    });
}

AudioRecordManager& AudioRecordManager::Instance() {
    static AudioRecordManager* instance = new AudioRecordManager();
    return *instance;
}

void AudioRecordManager::StartRecording(const std::string& path, AudioFormat format,
                                        VolumeChanged volumeCallback, RecordingFinished finishCallback) {
    Log("AudioRecordManager.StartRecording: path = " + path + ", format = " +
        (format == AudioFormat::AAC ? std::string("AAC") : std::to_string(static_cast<int>(format))));
    {
        std::lock_guard lock(m_mutex);
        OnVolumeChanged = std::move(volumeCallback);
        OnRecordingFinished = std::move(finishCallback);
    }
    Engine::JavaObject activity = CommonUtil::GetAndroidCurrentActivity();
    Recorder("startRecording", activity, path, std::make_shared<AudioRecordInterface>());
}

void AudioRecordManager::StopRecording() {
    Log("AudioRecordManager.StopRecording");
    Recorder("stopRecording");
}

void AudioRecordManager::PlayRecording(const std::string& path, PlayFinished onPlayFinished) {
    {
        std::lock_guard lock(m_mutex);
        OnPlayFinished = std::move(onPlayFinished);
    }
    Log("AudioRecordManager.PlayRecording: path = " + path);
    Recorder("playRecording", path, std::make_shared<AudioPlayInterface>());
}

void AudioRecordManager::StopPlaying() {
    Log("AudioRecordManager.StopPlaying");
    Recorder("stopPlaying");
}

bool AudioRecordManager::IsRecording() {
    Log("AudioRecordManager.IsRecording");
    return Recorder<bool>("isRecording");
}

}  // namespace Zel::Utils
