/*
 * Builds the parameter map of an activity and registers push tokens with the message service,
 * carrying the outcome from the request's answer to the log and then to the main thread.
 */
#include "sdk/services/push/LiveActivityManager.hpp"

#include "sdk/core/Http/SDKCore.hpp"
#include "sdk/core/Threading/ThreadManager.hpp"
#include "sdk/core/Utils/CommonUtil.hpp"
#include "sdk/core/Utils/LogUtil.hpp"

namespace Zel {

namespace {
void Log(const std::string& line) {
    if (auto* log = Utils::LogUtil::I()) log->Log(line);
}
}  // namespace

ObjectMap LiveActivityTemplateParam::ToDictionary() const {
    ObjectMap param;
    param.InsertOrAssign("templateId", Object(TemplateId));
    // The key is written even while the name is unset, then with an empty Object.
    param.InsertOrAssign("liveActivityName", LiveActivityName ? Object(*LiveActivityName) : Object());
    // Runs last, so a subclass that assigns one of the two keys above replaces its value.
    Append(param);
    return param;
}

LiveActivityManager& LiveActivityManager::Instance() {
    static LiveActivityManager* instance = new LiveActivityManager();
    return *instance;
}

void LiveActivityManager::UploadPushToken(const std::string& pushToken, const std::string& liveActivityName) {
    Log("LiveActivityManager upload pushToken");
    ObjectMap param;
    param.InsertOrAssign("push_token", Object(pushToken));
    param.InsertOrAssign("name", Object(liveActivityName));
    param.InsertOrAssign("bundle_id", Object(Utils::CommonUtil::GetBundleId()));
    param.InsertOrAssign("endpoint_type", Object("apns"));
    SDKCore::ZELCharacterRequest(
        ServerName::Message, "/liveactivity/register", SDKCore::Method::Post, std::move(param),
        [this, liveActivityName](bool success, const std::string& message, const std::string& content) {
            if (success) {
                Log("LiveActivityManager UploadPushToken Success. liveActivityName " + liveActivityName);
            } else {
                Log("LiveActivityManager UploadPushToken Failed. error is " + message + ",data is " +
                    content);
            }
            // The lambda keeps its own copy of the name, as it can run after UploadPushToken has
            // returned; this stays valid because Instance never deletes the manager.
            ThreadManager::RunInMainThread([this, success, liveActivityName] {
                LiveActivityOpenCallback callback;
                {
                    // Copied under the lock and called after it, so the callback may use the
                    // manager without blocking on m_mutex. A failure hands it an empty name.
                    std::lock_guard lock(m_mutex);
                    callback = _openCallback;
                }
                if (callback) callback(success, success ? liveActivityName : std::string());
            });
        });
}

}  // namespace Zel
