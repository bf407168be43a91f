#pragma once
// Android runtime permissions as the engine offers them: a request shows the system's
// question (journalled here), and a permission counts as granted from the frame a test or
// the host chose. Nothing is granted by default. Main thread only.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Engine {

class Permission {
public:
    static bool HasUserAuthorizedPermission(std::string_view permission);
    static void RequestUserPermission(std::string_view permission);

    // Granted from frame `frame` on (Time::FrameCount); 0 grants at once.
    static void GrantAtFrame(std::string_view permission, std::int64_t frame = 0);
    static void Revoke(std::string_view permission);
    // The permissions asked for, in order.
    static std::vector<std::string> Requests();
    static void Reset();
};

}  // namespace Engine
