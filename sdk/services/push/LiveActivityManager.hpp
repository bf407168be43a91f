#pragma once
// Registration of a Live Activity's push token with the message service, under the
// activity's name. Starting, ending and opening activities belong to the other platform's
// native side: here Init, Open and End do nothing.

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "sdk/core/Results/TextForm.hpp"

namespace Zel {

// The parameter record the gameplay builds for an activity; subclasses add their own
// entries through Append.
class LiveActivityTemplateParam {
public:
    virtual ~LiveActivityTemplateParam() = default;
    int32_t TemplateId = 0;
    std::optional<std::string> LiveActivityName;
    virtual void Append(ObjectMap& param) const {}
    // "templateId" and "liveActivityName" (absent while unset), in that order, then Append's.
    ObjectMap ToDictionary() const;
};

class LiveActivityManager {
public:
    using LiveActivityGotoCallback = std::function<void(const std::string& gotoParam)>;
    using LiveActivityOpenCallback = std::function<void(bool success, const std::string& liveActivityName)>;

    static LiveActivityManager& Instance();
    void Init(LiveActivityGotoCallback gotoCallback) {}
    void Open(const LiveActivityTemplateParam& param, LiveActivityOpenCallback openCallback) {}
    void End(const std::string& liveActivityName) {}
    // The outcome reaches the log and, once set, the open callback on the main thread.
    void UploadPushToken(const std::string& pushToken, const std::string& liveActivityName);

protected:
    LiveActivityManager() = default;
    std::mutex m_mutex;
    // Kept for the native side of the other platform; nothing here sets or reads them.
    std::string _gotoParam;
    LiveActivityGotoCallback _gotoCallback;
    LiveActivityOpenCallback _openCallback;
};

}  // namespace Zel
