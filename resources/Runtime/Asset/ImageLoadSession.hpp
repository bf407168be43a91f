#pragma once
// The record of each UI image's latest sprite request, so that only the last request for an
// image ends up on it.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "engine/Object.hpp"

namespace Qvn::ResourceManagement {

class UIImage;

class ImageLoadSessionManager {
public:
    static void UpdateLoadingSession(UIImage* owner, const std::string& url);
    // Whether the image's latest request is for `url` (ordinal comparison).
    static bool ValidateLoadingSession(UIImage* owner, const std::string& url);
    // Drops the entries of images that were destroyed.
    static void CleanInvalidSessions();
    static size_t Count();

private:
    struct Session {
        std::weak_ptr<Engine::Object> image;
        std::string url;
    };
    static std::map<int64_t, Session>& Sessions();
};

}  // namespace Qvn::ResourceManagement
