/*
 * Keeps one entry per image with the URL it asked for last, so a finished load can check whether
 * it is still wanted. Each new request overwrites the entry, and entries stay after a load until
 * the clean-up finds their image destroyed.
 */
#include "resources/Runtime/Asset/ImageLoadSession.hpp"

#include <vector>

#include "resources/Runtime/Asset/UIImage.hpp"

namespace Qvn::ResourceManagement {

std::map<int64_t, ImageLoadSessionManager::Session>& ImageLoadSessionManager::Sessions() {
    static std::map<int64_t, Session> sessions;
    return sessions;
}

void ImageLoadSessionManager::UpdateLoadingSession(UIImage* owner, const std::string& url) {
    if (!owner) return;
    // Keyed by instance id, which is never reused, so a freed image cannot alias a new one.
    Sessions()[owner->InstanceId()] = Session{Engine::Weak(static_cast<Engine::Object*>(owner)), url};
}

bool ImageLoadSessionManager::ValidateLoadingSession(UIImage* owner, const std::string& url) {
    if (!owner) return false;
    auto it = Sessions().find(owner->InstanceId());
    // After requests for "a" and then "b" on one image, "a" fails here and "b" passes.
    return it != Sessions().end() && it->second.url == url;
}

void ImageLoadSessionManager::CleanInvalidSessions() {
    auto& sessions = Sessions();
    for (auto it = sessions.begin(); it != sessions.end();) {
        // The table holds images weakly, so an entry does not keep its image alive.
        if (Engine::IsAlive(it->second.image))
            ++it;
        else
            it = sessions.erase(it);
    }
}

size_t ImageLoadSessionManager::Count() { return Sessions().size(); }

}  // namespace Qvn::ResourceManagement
